//===- SharedOptionsTest.cpp - The shared compile option reader -----------===//

#include "ZADO/tools/zelk/SharedOptions.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <functional>

using namespace V;

// Both macros must be set before OptTable.inc is included. The fixture below uses the class under
// the name given here, TestOptTable.
#define ZELK_OPTIONS_INC "TestCompileOptions.inc"
#define ZELK_OPT_TABLE_CLASS TestOptTable
#include "ZADO/support/cli/OptTable.inc"

namespace {

/// Source files the reader can open.
class SharedOptionsTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("shared-options", dir));
    for (const char *name : {"a.zelk", "b.zelk", "prog.zelk"}) {
      std::string path = (dir + "/" + name).str();
      std::error_code error;
      // The stream is closed at the end of each pass, so the text is on disk before a test opens
      // the file.
      llvm::raw_fd_ostream os(path, error);
      os << "def main():\n    pass\n";
    }
  }
  void TearDown() override { llvm::sys::fs::remove_directories(dir); }

  /// Runs the reader over \p words ("%d" is replaced by the folder).
  ErrorOr<ParsedCompileArgs> read(std::vector<std::string> words,
                                  SharedReadMode mode = {}) {
    // The folder's name is known only after SetUp, so the tests write "%d" for it. With dir
    // "/tmp/x", "%d/a.zelk" becomes "/tmp/x/a.zelk". Only the first "%d" in a word is replaced.
    for (std::string &word : words)
      if (size_t at = word.find("%d"); at != std::string::npos)
        word.replace(at, 2, dir.str());
    // storage owns the text that pointers refers to. It must be complete before the first c_str()
    // is taken, since a later change to the vector could move the strings. Both are members, so
    // the words outlive this call, but the next read replaces them.
    storage = std::move(words);
    pointers.clear();
    for (const std::string &word : storage)
      pointers.push_back(word.c_str());
    // A fresh invocation keeps settings of an earlier read out of this one. sourceMgr, context and
    // table are not reset, so a test that counts buffers should read only once.
    invocation = CommandInvocation();
    invocation.programPath = "zelk";
    // The list starts with the first argument; the program's name is passed separately in
    // programPath.
    invocation.args = pointers.data();
    invocation.argCount = pointers.size();
    return readSharedCompileOptions(invocation, sourceMgr, context, table,
                                    ZELK_SHARED_OPTION_IDS, mode);
  }

  llvm::SmallString<128> dir;
  std::vector<std::string> storage;
  std::vector<const char *> pointers;
  CommandInvocation invocation;
  llvm::SourceMgr sourceMgr;
  mlir::MLIRContext context;
  TestOptTable table;
};

// A command line and the exact error expected for it. An empty message means that only the failure
// itself is checked, not its wording.
struct ErrorCase {
  std::vector<std::string> args;
  std::string message;
};
} // namespace

TEST_F(SharedOptionsTest, Errors) {
  // Several rows sit just past a limit: 2147483648 is one more than a signed 32-bit number holds,
  // and 4294967296 is one more than an unsigned one holds. "03" is refused although its value
  // would be 3, so the level is matched as text and not by value. Options that exclude each other
  // fail whichever spelling is used, as "-j4" with "--num-threads=8" shows.
  ErrorCase cases[] = {
      {{}, "no input file provided"},
      {{"%d/a.zelk", "%d/b.zelk"},
       "too many input files, cannot process both '" + dir.str().str() +
           "/a.zelk' and '" + dir.str().str() + "/b.zelk'"},
      {{"-O03", "%d/a.zelk"}, "invalid optimization level '03', expected number from 0-3 inclusive"},
      {{"-O4", "%d/a.zelk"}, "invalid optimization level '4', expected number from 0-3 inclusive"},
      {{"--optimization-level=", "%d/a.zelk"}, "invalid optimization level '', expected number from 0-3 inclusive"},
      {{"--debug-level", "max", "%d/a.zelk"},
       "invalid debug level 'max', expected one of: `none` (the default value), `line-tables`, or `full`"},
      {{"-j4", "--num-threads=8", "%d/a.zelk"}, "Number of threads can only be specified once"},
      {{"-j", "x", "%d/a.zelk"}, "Invalid number of threads: x"},
      {{"--elaboration-error-limit=2147483648", "%d/a.zelk"},
       "invalid elaboration-error-limit'2147483648', expected an integer number"},
      {{"--elaboration-raz-depth=4294967296", "%d/a.zelk"},
       "invalid elaboration-raz-depth'4294967296', expected an unsigned number"},
      {{"--elaboration-error-verbose", "some", "%d/a.zelk"},
       "invalid elaboration-error-verbose 'some', expected one of: `simple-params` (the default value), `no-params`, or `all-params`"},
      {{"--sanitize", "thread", "--shared-libasan", "%d/a.zelk"},
       "cannot enable --shared-libasan without enabling --sanitize=address"},
      {{"--sanitize", "memory", "%d/a.zelk"}, "invalid sanitizer 'memory', expected one of: `address` or `thread`"},
      {{"--sanitize=address", "--sanitize=thread", "%d/a.zelk"},
       "too many specified sanitizers, expected exactly one"},
      {{"--external-libasan", "/x.so", "%d/a.zelk"},
       "cannot use --external-libasan without enabling --sanitize=address"},
      {{"--sanitize=address", "--shared-libasan", "--external-libasan", "/x.so", "%d/a.zelk"},
       "--external-libasan cannot be used with --shared-libasan"},
      {{"--debug-info-language", "Rust", "%d/a.zelk"},
       "invalid debug info language 'Rust', expected one of: `C` or `Zelk`"},
      {{"--loop-unrolling-warn-threshold=1.5", "%d/a.zelk"},
       "invalid loop-unrolling-warn-threshold'1.5', expected an integer number"},
      {{"%d/a.zelk", "--sanitize"}, "missing value for argument '--sanitize'"},
      {{"%d/a.txt"}, ""}, // the opener's own message
      {{"--target-triple=x", "--target-triple=y", "%d/a.zelk"},
       "too many specified target triples, expected exactly one"},
      {{"--mcpu=znver4", "--target-cpu=znver3", "%d/a.zelk"},
       "--target-cpu cannot be used with --march or --mcpu; use either "
       "--target-cpu/--target-features or --march/--mcpu/--mtune"},
      {{"--march=x86-64", "--target-features=+avx", "%d/a.zelk"},
       "--target-features cannot be used with --march or --mcpu; use "
       "--target-cpu with --target-features, or use --march/--mcpu with "
       "extension syntax (e.g., --march=skylake-avx512)"},
      {{"--mcmodel=tiny", "%d/a.zelk"},
       "invalid mcmodel'tiny', expected one of: `small`, `medium` or `large`"},
      {{"--large-data-threshold=-1", "%d/a.zelk"},
       "invalid large-data-threshold'-1', expected a positive integer number"},
      {{"--relocation-model=pic", "--relocation-model=static", "%d/a.zelk"},
       "too many specified relocation models, expected exactly one"},
      {{"--relocation-model=bogus", "%d/a.zelk"}, ""},
  };
  for (const ErrorCase &c : cases) {
    ErrorOr<ParsedCompileArgs> result = read(c.args);
    // A row that is accepted ends the test here, because the message below exists only for a
    // failed result. A wrong message does not stop the remaining rows.
    ASSERT_TRUE(result.isError()) << llvm::join(c.args, " ");
    if (!c.message.empty())
      EXPECT_EQ(result.getMessage(), c.message);
  }
}

TEST_F(SharedOptionsTest, Values) {
  // One command line that mixes short, long, joined and separate spellings, with some options
  // given twice, to show which are replaced and which add up.
  ErrorOr<ParsedCompileArgs> result =
      read({"-O2", "--optimization-level=1", "-g", "-j", "0x10", "-I", "inc1",
            "-Iinc2", "--debug-info-language=C", "--bitcode-libs", "a.bc",
            "--bitcode-libs=b.bc", "--elaboration-error-limit=-1",
            "--elaboration-error-verbose=all-params", "--elaboration-raz-depth",
            "010", "--sanitize=address", "--shared-libasan",
            "--external-libasan=", "--Werror", "--warn-on-unstable-apis",
            "--ignore-incompatible-precompiled-file-errors", "%d/a.zelk"});
  ASSERT_FALSE(result.isError()) << result.getMessage().str();
  // This refers into result, so it is taken only after the check above and is valid as long as
  // result is.
  const CompilationOptions &o = result->options;
  EXPECT_FALSE(result->earlyExitStatus);
  // "-O2" came first and "--optimization-level=1" second: both spellings set one value, and the
  // later one wins.
  EXPECT_EQ(o.optimizationLevel, 1);
  // A plain "-g" asks for the full level, not for line tables.
  EXPECT_EQ(o.debugLevel, DebugLevel::Full);
  // The prefix selects the base, so "0x10" is 16.
  EXPECT_EQ(o.numThreads, 16u);
  EXPECT_EQ(o.debugInfoLang, kDebugInfoLangC);
  // Unlike the optimization level, this option collects its values: a.bc and b.bc are both kept.
  EXPECT_EQ(o.bitcodeLibs.size(), 2u);
  // The limit is signed, and -1 is accepted.
  EXPECT_EQ(o.elaborationErrorLimit, -1);
  EXPECT_EQ(o.elaborationErrorVerbose, 2);
  // A leading zero means octal, so "010" is 8 and not 10.
  EXPECT_EQ(o.elaborationRazDepth, 8u);
  EXPECT_EQ(o.sanitizers, unsigned(SanitizeAddress));
  EXPECT_TRUE(o.sharedLibasan);
  // An empty path counts as not given. That is why it may stand beside "--shared-libasan", a pair
  // that is refused in the Errors test when the path is "/x.so".
  EXPECT_EQ(o.externalLibasanPath, "");
  EXPECT_TRUE(o.warningsAsErrors);
  EXPECT_TRUE(o.warnOnUnstableApis);
  EXPECT_TRUE(o.ignoreIncompatiblePrecompiledFileErrors);
  EXPECT_EQ(sourceMgr.getNumBuffers(), 1u);
  // "-I" with a separate and with a joined value feed the same list, in the order of the command
  // line.
  EXPECT_EQ(std::vector<std::string>(sourceMgr.getIncludeDirs()), (std::vector<std::string>{"inc1", "inc2"}));
}

TEST_F(SharedOptionsTest, RunLeavesTheProgramsArgumentsAlone) {
  // With parseAllArguments off, reading ends at the input file and the rest belongs to the program
  // being run.
  SharedReadMode run{/*parseAllArguments=*/false, /*inputRequired=*/true};
  ErrorOr<ParsedCompileArgs> result =
      read({"-O1", "%d/prog.zelk", "--foo", "-O2"}, run);
  ASSERT_FALSE(result.isError()) << result.getMessage().str();
  // "--foo" follows the input file, so it is not reported as unknown.
  EXPECT_FALSE(result->earlyExitStatus);
  // The "-O2" after the file is not read either; otherwise the level would be 2.
  EXPECT_EQ(result->options.optimizationLevel, 1);
  // inputRequired still holds in this mode: options without a file are an error.
  EXPECT_TRUE(read({"-O1"}, run).isError());
}

// Covers the second way of stopping. The reader prints the problem itself and returns a successful
// result that carries an exit status, so a caller has to check earlyExitStatus as well as
// isError().
TEST_F(SharedOptionsTest, EarlyExits) {
  testing::internal::CaptureStderr();
  // Both unknown words are reported, in order, before the reader gives up.
  ErrorOr<ParsedCompileArgs> unknown = read({"--foo", "--bar", "%d/a.zelk"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zelk: error: unrecognized argument '--foo'\n"
            "zelk: error: unrecognized argument '--bar'\n");
  ASSERT_FALSE(unknown.isError());
  EXPECT_EQ(unknown->earlyExitStatus, 1);

  // An invalid format stops before the unknown-argument check.
  testing::internal::CaptureStderr();
  ErrorOr<ParsedCompileArgs> format =
      read({"--diagnostic-format", "JSON", "--foo", "%d/a.zelk"});
  std::string printed = testing::internal::GetCapturedStderr();
  // The whole output is compared, so a line about "--foo" would make this fail.
  EXPECT_EQ(printed, "zelk: error: invalid diagnostic format 'JSON', expected "
                     "one of: `text` (the default), or `json`\n");
  ASSERT_FALSE(format.isError());
  EXPECT_EQ(format->earlyExitStatus, 1);
}

TEST_F(SharedOptionsTest, TargetOptions) {
  ErrorOr<ParsedCompileArgs> cross =
      read({"--target-triple", "aarch64-unknown-linux-gnu", "--mcmodel=large",
            "--large-data-threshold=0x100", "--relocation-model=static",
            "--target-accelerator=sm_90", "%d/a.zelk"});
  ASSERT_FALSE(cross.isError()) << cross.getMessage().str();
  const CompilationOptions &o = cross->options;
  EXPECT_EQ(o.targetTriple, "aarch64-unknown-linux-gnu");
  // Another architecture than the host's: no CPU, so its default features.
  EXPECT_EQ(o.targetCPU, "");
  // The number is LLVM's own value for the large code model.
  EXPECT_EQ(o.codeModel, std::optional<int32_t>(4));
  // The threshold accepts a base prefix too: 0x100 is 256.
  EXPECT_EQ(o.largeDataThreshold, std::optional<uint64_t>(256));
  // In LLVM's numbering of relocation models, static is 0.
  EXPECT_EQ(o.relocModel, 0);
  EXPECT_EQ(o.targetAccelerator, "sm_90");
  // Records that the accelerator was named on the command line. The last case below, which names
  // none, leaves the flag false and the text empty.
  EXPECT_TRUE(o.targetAcceleratorExplicit);
  ASSERT_TRUE(cross->targetInfo);

  ErrorOr<ParsedCompileArgs> mcpu = read({"--mcpu=znver4+avx512f", "%d/a.zelk"});
  ASSERT_FALSE(mcpu.isError()) << mcpu.getMessage().str();
  // Only the part before "+" becomes the CPU name; the extension is split off.
  EXPECT_EQ(mcpu->options.targetCPU, "znver4");
  ASSERT_TRUE(mcpu->targetInfo);

  // --mtune alone changes nothing; the host's description is used.
  ErrorOr<ParsedCompileArgs> host = read({"--mtune=znver4", "%d/a.zelk"});
  ASSERT_FALSE(host.isError()) << host.getMessage().str();
  EXPECT_FALSE(host->options.targetAcceleratorExplicit);
  EXPECT_EQ(host->options.targetAccelerator, "");
  ASSERT_TRUE(host->targetInfo);
}
