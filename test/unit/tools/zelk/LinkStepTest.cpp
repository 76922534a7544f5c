//===- LinkStepTest.cpp - Writing and linking the emitted archive ---------===//

#include "ZADO/tools/zelk/LinkStep.h"

#include "ZADO/support/ir/LLVMBackends.h"
#include "ZADO/tools/zelk/TargetOptions.h"

#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/config/Config.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Object/ArchiveWriter.h"
#include "llvm/Option/OptTable.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Host.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <fstream>

using namespace V;

// These two macros must be defined before OptTable.inc is included, which uses them to build the
// option table class that the fixture instantiates and the OPT_ identifiers passed to linkOutput.
#define ZELK_OPTIONS_INC "BuildOptions.inc"
#define ZELK_OPT_TABLE_CLASS BuildOptTable
#include "ZADO/support/cli/OptTable.inc"

namespace {

/// An archive holding one object whose main returns 7, emitted by LLVM.
std::string emitArchive() {
  // The targets have to be registered before lookupTarget can find one.
  initializeCompilerTargets();
  llvm::LLVMContext context;
  llvm::SMDiagnostic error;
  std::unique_ptr<llvm::Module> module = llvm::parseAssemblyString(
      "define i32 @main() {\n  ret i32 7\n}\n", error, context);
  EXPECT_TRUE(module);
  // The host's own triple is used because a test runs the linked program on this machine.
  llvm::Triple triple(llvm::sys::getDefaultTargetTriple());
  initializeTargetMachines(triple);
  std::string message;
  const llvm::Target *target = llvm::TargetRegistry::lookupTarget(triple, message);
  EXPECT_TRUE(target) << message;
  // Position-independent code lets the object be linked into a position-independent executable,
  // which many C compiler drivers produce by default.
  std::unique_ptr<llvm::TargetMachine> machine(target->createTargetMachine(
      triple, "generic", "", llvm::TargetOptions(), llvm::Reloc::PIC_));
  module->setDataLayout(machine->createDataLayout());
  llvm::SmallVector<char, 0> object;
  llvm::raw_svector_ostream os(object);
  llvm::legacy::PassManager pm;
  // addPassesToEmitFile returns true when the target cannot emit this kind of file, so false is
  // the success value.
  EXPECT_FALSE(machine->addPassesToEmitFile(pm, os, nullptr,
                                            llvm::CodeGenFileType::ObjectFile));
  pm.run(*module);

  std::vector<llvm::NewArchiveMember> members;
  // The member only refers to the bytes in the object buffer, which therefore has to live until
  // the archive is written.
  members.emplace_back(llvm::MemoryBufferRef(
      llvm::StringRef(object.data(), object.size()), "main.o"));
  llvm::Expected<std::unique_ptr<llvm::MemoryBuffer>> archive =
      llvm::writeArchiveToBuffer(members, llvm::SymtabWritingMode::NormalSymtab,
                                 llvm::object::Archive::K_GNU,
                                 /*Deterministic=*/true, /*Thin=*/false);
  EXPECT_TRUE(bool(archive));
  return archive ? (*archive)->getBuffer().str() : "";
}

// Gives each test a folder of its own, known linker settings and helpers that run linkOutput
// either with the real C compiler or with a fake one that records its arguments.
class LinkStepTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("link-step", dir));
    // TMPDIR points to a subfolder of its own, so leftovers of the link step are not mixed up with
    // the outputs, the fake driver and its record, which lie directly in dir.
    tmp = (dir + "/tmp").str();
    llvm::sys::fs::create_directory(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // Tests change these settings, so they are set again before each one. An empty linker_driver
    // leaves the choice to the search for cc on PATH.
    setConfigOverride("zelk-qeb.compilerrt_path", ZELK_TEST_COMPILER_RT);
    setConfigOverride("zelk-qeb.shared_libs", "-lm");
    setConfigOverride("zelk-qeb.linker_driver", "");
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    llvm::sys::fs::remove_directories(dir);
  }

  // Parses the words as a command line, runs linkOutput on them and returns its status. What it
  // printed to stderr is handed back only if the caller asks for it.
  int link(EmitKind kind, std::vector<std::string> words,
           const CompilationOptions &options, llvm::StringRef archive,
           std::string *errors = nullptr) {
    // The parsed arguments keep pointers into the strings of words, which is a by-value parameter
    // and so outlives them.
    std::vector<const char *> pointers;
    for (const std::string &word : words)
      pointers.push_back(word.c_str());
    unsigned missingIndex, missingCount;
    llvm::opt::InputArgList args =
        table.ParseArgs(pointers, missingIndex, missingCount);
    CommandInvocation invocation;
    invocation.programPath = "zelk";
    // linkOutput gets the option numbers of this test's table, so that it can find the inputs, the
    // -o and the -Xlinker arguments in the parsed list.
    LinkOptionIds ids{OPT_INPUT, OPT_o, OPT_Xlinker};
    testing::internal::CaptureStderr();
    int status = linkOutput(kind, invocation, args, ids, options, archive, {});
    std::string printed = testing::internal::GetCapturedStderr();
    if (errors)
      *errors = printed;
    return status;
  }

  /// A fake C compiler driver that records its arguments, creates the file
  /// its `-o` names and exits with \p status; asked for its version, it
  /// prints \p version when one is given.
  std::string fakeDriver(int status, llvm::StringRef version = "") {
    // The path is the same for each call, so a new fake driver replaces the one before it.
    std::string path = (dir + "/fake-cc").str();
    std::error_code error;
    llvm::raw_fd_ostream os(path, error);
    os << "#!/bin/sh\n";
    // The version query exits before anything is recorded, so it leaves the arguments of an
    // earlier link in place.
    if (!version.empty())
      os << "[ \"$1\" = --version ] && { echo '" << version << "'; exit 0; }\n";
    // Each run overwrites the args file, one argument per line. The second loop remembers the
    // previous argument: for "-o /x/p" it sees "-o" before "/x/p" and creates /x/p as an empty
    // file.
    os << "for a in \"$@\"; do echo \"$a\"; done > " << dir
       << "/args\nprevious=\nfor a in \"$@\"; do\n  [ \"$previous\" = -o ] && : > \"$a\"\n"
       << "  previous=$a\ndone\nexit " << status << "\n";
    // The script must be written out and closed before it is run, since Linux refuses to execute a
    // file that is still open for writing.
    os.close();
    llvm::sys::fs::setPermissions(path, llvm::sys::fs::perms(0700));
    return path;
  }

  bool temporaryFolderIsEmpty() {
    std::error_code error;
    // A begin iterator equal to the end iterator means that there is no entry.
    return llvm::sys::fs::directory_iterator(tmp, error) ==
           llvm::sys::fs::directory_iterator();
  }

  llvm::SmallString<128> dir;
  std::string tmp;
  BuildOptTable table;
  // GoogleTest builds a new fixture for each test, so changes to the options last for the later
  // links of one test but do not reach the next.
  CompilationOptions options = CompilationOptions::getHostDefaults("");
};
} // namespace

TEST_F(LinkStepTest, LinksARunnableExecutableAndWritesObjects) {
  if (!llvm::sys::findProgramByName("cc"))
    GTEST_SKIP() << "no C compiler driver on PATH";
  std::string archive = emitArchive();
  std::string exe = (dir + "/prog").str();
  std::string errors;
  ASSERT_EQ(link(EmitKind::Exe, {"app.zelk", "-o", exe}, options, archive, &errors), 0)
      << errors;
  // The exit code 7 can only come from the emitted main, so the archive was really linked in.
  EXPECT_EQ(llvm::sys::ExecuteAndWait(exe, {exe}), 7);
  // The archive handed to the linker and other temporary files must be gone after a successful
  // link.
  EXPECT_TRUE(temporaryFolderIsEmpty());

  std::string object = (dir + "/out.o").str();
  ASSERT_EQ(link(EmitKind::Object, {"app.zelk", "-o", object}, options, archive), 0);
  auto written = llvm::MemoryBuffer::getFile(object);
  ASSERT_TRUE(bool(written));
  // For the object kind the archive's bytes are written to the output unchanged.
  EXPECT_EQ((*written)->getBuffer(), archive);
}

TEST_F(LinkStepTest, CommandLineOfTheDriver) {
  setConfigOverride("zelk-qeb.linker_driver", fakeDriver(0).c_str());
  // The empty entry between the two commas must be dropped: a.so and b.so follow each other
  // directly in the recorded lines below.
  setConfigOverride("zelk-qeb.shared_libs", "a.so,,b.so");
  setConfigOverride("zelk-qeb.system_libs", "-lm");
  options.sanitizers = SanitizeAddress;
  options.sharedLibasan = true;
  // With an explicit library path, that path itself goes on the command line. The sixteen expected
  // lines leave no room for a -fsanitize=address or -shared-libasan switch.
  options.externalLibasanPath = "/x/libasan.so";
  std::string errors;
  // The archive is just the magic string of an empty one, which is enough because the fake driver
  // never reads its inputs.
  ASSERT_EQ(link(EmitKind::SharedLib,
                 {"src/app.zelk", "-o", (dir + "/libapp.so").str(), "-Xlinker",
                  "first", "-Xlinker=second"},
                 options, "!<arch>\n", &errors),
            0)
      << errors;
  auto recorded = llvm::MemoryBuffer::getFile(dir + "/args");
  ASSERT_TRUE(bool(recorded));
  llvm::SmallVector<llvm::StringRef> lines;
  (*recorded)->getBuffer().split(lines, '\n', -1, false);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "-shared");
  EXPECT_EQ(lines[1], "-Wl,--whole-archive");
  // The archive gets a temporary name, so only its ending can be checked.
  EXPECT_TRUE(lines[2].ends_with(".a"));
  EXPECT_EQ(lines[3], "-Wl,--no-whole-archive");
  EXPECT_EQ(lines[4], ZELK_TEST_COMPILER_RT);
  EXPECT_EQ(lines[5], "a.so");
  EXPECT_EQ(lines[6], "b.so");
  EXPECT_EQ(lines[7], "-o");
  EXPECT_EQ(lines[9], "/x/libasan.so");
  EXPECT_EQ(lines[10], "-Wl,--gc-sections");
  EXPECT_EQ(lines[11], "-lm");
  // "-Xlinker first" and "-Xlinker=second" both reach the driver as two separate words, in the
  // order they were given.
  EXPECT_EQ(lines[12], "-Xlinker");
  EXPECT_EQ(lines[13], "first");
  EXPECT_EQ(lines[14], "-Xlinker");
  EXPECT_EQ(lines[15], "second");
  // SetUp does not set system_libs, so the test clears it itself, or the value would carry over to
  // later tests.
  setConfigOverride("zelk-qeb.system_libs", "");
}

TEST_F(LinkStepTest, SanitizerSwitchesAndFailures) {
  // The line break is kept, since the script prints the text from within single quotes. The driver
  // thus answers with several lines, as GCC does.
  constexpr llvm::StringLiteral gcc =
      "cc (Debian 12.2.0-14) 12.2.0\nCopyright (C) 2022 Free Software "
      "Foundation, Inc.";
  // Reads the record anew at each call, so it shows the latest link. It is empty if no driver has
  // recorded anything.
  auto recordedArgs = [&] {
    auto recorded = llvm::MemoryBuffer::getFile(dir + "/args");
    return recorded ? (*recorded)->getBuffer().str() : std::string();
  };
  std::string errors;
  // GCC's AddressSanitizer runtime is the shared one already; it knows no
  // -shared-libasan.
  options.sanitizers = SanitizeAddress;
  options.sharedLibasan = true;
  setConfigOverride("zelk-qeb.linker_driver", fakeDriver(0, gcc).c_str());
  ASSERT_EQ(link(EmitKind::Exe, {"app.zelk", "-o", (dir + "/p").str()}, options,
                 "!<arch>\n", &errors),
            0)
      << errors;
  // The line break in the searched text makes sure that the argument ends there and is not the
  // start of a longer one.
  EXPECT_TRUE(llvm::StringRef(recordedArgs()).contains("-fsanitize=address\n"));
  EXPECT_FALSE(llvm::StringRef(recordedArgs()).contains("-shared-libasan"));
  // clang (or a driver that does not say) gets it.
  setConfigOverride("zelk-qeb.linker_driver",
                    fakeDriver(0, "clang version 22.1.0").c_str());
  ASSERT_EQ(link(EmitKind::Exe, {"app.zelk", "-o", (dir + "/p").str()}, options,
                 "!<arch>\n"),
            0);
  EXPECT_TRUE(llvm::StringRef(recordedArgs()).contains("-shared-libasan\n"));

  // A sanitized link that fails says what may be the cause; another does
  // not.
  options.sanitizers = SanitizeThread;
  setConfigOverride("zelk-qeb.linker_driver", fakeDriver(1).c_str());
  EXPECT_EQ(link(EmitKind::Exe, {"app.zelk", "-o", (dir + "/p").str()}, options,
                 "!<arch>\n", &errors),
            1);
  // Only the beginning is compared, because the text after the quote depends on the driver's path.
  EXPECT_TRUE(llvm::StringRef(errors).starts_with(
      "zelk: error: failed to link executable\nzelk: note: the sanitizer "
      "runtime of the C compiler '"))
      << errors;
  // The failing driver stays configured, so the missing note can only be due to the sanitizer
  // being switched off.
  options.sanitizers = 0;
  EXPECT_EQ(link(EmitKind::Exe, {"app.zelk", "-o", (dir + "/p").str()}, options,
                 "!<arch>\n", &errors),
            1);
  EXPECT_EQ(errors, "zelk: error: failed to link executable\n");
}

TEST_F(LinkStepTest, Failures) {
  std::string errors;
  // The driver exits with 2, but linkOutput reports its own status 1.
  setConfigOverride("zelk-qeb.linker_driver", fakeDriver(2).c_str());
  EXPECT_EQ(link(EmitKind::Exe, {"app.zelk", "-o", (dir + "/p").str()}, options,
                 "!<arch>\n", &errors),
            1);
  EXPECT_EQ(errors, "zelk: error: failed to link executable\n");
  // Temporary files must also be removed when the link fails.
  EXPECT_TRUE(temporaryFolderIsEmpty());

  // The folder "out" was never created. The message names that folder and not the output file in
  // it.
  EXPECT_EQ(link(EmitKind::Exe, {"app.zelk", "-o", (dir + "/out/prog").str()},
                 options, "", &errors),
            1);
  EXPECT_EQ(errors, "zelk: error: unable to write file. The path '" +
                        (dir + "/out").str() + "' does not exist.\n");
  // A folder that is a file exists, but nothing can be written below it.
  { std::ofstream((dir + "/file").str()) << "x"; }
  EXPECT_EQ(link(EmitKind::Object, {"app.zelk", "-o", (dir + "/file/p.o").str()},
                 options, "", &errors),
            1);
  EXPECT_EQ(errors, "zelk: error: unable to write file. The path '" +
                        (dir + "/file").str() + "' is not a directory.\n");

  // The driver is still the failing one, yet the error is about the library, so the missing
  // library is reported before any link is tried.
  setConfigOverride("zelk-qeb.compilerrt_path", (dir + "/missing.so").str().c_str());
  EXPECT_EQ(link(EmitKind::Exe, {"app.zelk", "-o", (dir + "/p").str()}, options,
                 "", &errors),
            1);
  EXPECT_EQ(errors, "zelk: error: unable to locate Zelk CompilerRT library\n");

  // No configured driver and no cc on PATH: even objects need one.
  setConfigOverride("zelk-qeb.linker_driver", "");
  // PATH is copied before it is changed and put back afterwards, as later tests in this process
  // need it. Meanwhile it names only dir, which holds fake-cc but no program called cc.
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", dir.c_str(), 1);
  EXPECT_EQ(link(EmitKind::Object, {"app.zelk", "-o", (dir + "/p.o").str()},
                 options, "", &errors),
            1);
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(errors, "zelk: error: unable to find suitable c compiler for linking\n");
}
