//===- SourceModuleLoaderTest.cpp - The loader around the parse callback --===//

#include "ZADO/tools/zelk/SourceModuleLoader.h"

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/support/diagnostics/SourceDiagnostic.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

using namespace V;

// These name the option list and the class for the include below; the fixture parses its words
// with the resulting BuildOptTable.
#define ZELK_OPTIONS_INC "BuildOptions.inc"
#define ZELK_OPT_TABLE_CLASS BuildOptTable
#include "ZADO/support/cli/OptTable.inc"

namespace {

// Runs loadSourceModule with a callback in place of a parser. load turns words into parsed
// arguments, the callback stores the request in seen, and the test then checks that copy and the
// module returned. options and ids are members that tests change between loads, and such changes
// last until the test ends.
class SourceModuleLoaderTest : public testing::Test {
protected:
  SourceModuleLoaderTest()
      : options(CompilationOptions::getHostDefaults("")) {
    // The loader finds its options through these ids, so it does not depend on one command's
    // table.
    ids.diagnoseMissingDocStrings = OPT_diagnose_missing_doc_strings;
    ids.razNotesPerDiagnostic = OPT_raz_notes_per_diagnostic;
    ids.define = OPT_D;
    ids.stripFilePrefix = OPT_strip_file_prefix;
    ids.disableBuiltins = OPT_disable_builtins;
    ids.searchPaths = OPT_zelk_search_paths;
    ids.experimentalFixit = OPT_experimental_fixit;
    ids.experimentalExportFixit = OPT_experimental_export_fixit;
  }

  /// Loads with \p words as the command line; the callback records the
  /// request and answers \p module (an empty module when true).
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>>
  load(std::vector<const char *> words, bool module = true,
       std::function<void(const ZADO::ParseRequest &)> inspect = {}) {
    unsigned missingIndex, missingCount;
    // The parsed arguments are kept in a member, so they still exist when a test reads seen after
    // load has returned.
    args = std::make_unique<llvm::opt::InputArgList>(
        table.ParseArgs(words, missingIndex, missingCount));
    return loadSourceModule(
        *args, options, context, ids,
        [&](const ZADO::ParseRequest &request, mlir::TimingScope &) {
          // The copy serves checks made after the load. inspect runs during it, while the objects
          // the request points to are in use, which the fix-it test relies on.
          seen = request;
          if (inspect)
            inspect(request);
          // Left null, this reference tells the loader that parsing failed.
          mlir::OwningOpRef<mlir::ModuleOp> result;
          if (module)
            result = mlir::ModuleOp::create(mlir::UnknownLoc::get(&context));
          return result;
        });
  }

  BuildOptTable table;
  std::unique_ptr<llvm::opt::InputArgList> args;
  CompilationOptions options;
  mlir::MLIRContext context;
  SourceLoaderOptionIds ids;
  ZADO::ParseRequest seen;
};

TEST_F(SourceModuleLoaderTest, RequestFromTheOptions) {
  auto module = load({"--diagnose-missing-doc-strings", "--disable-builtins",
                      "-strip-file-prefix", "/src/", "-zelk-search-paths",
                      "a,b", "--raz-notes-per-diagnostic", "3"});
  ASSERT_FALSE(module.isError());
  EXPECT_EQ(seen.context, &context);
  EXPECT_TRUE(seen.diagnoseMissingDocStrings);
  EXPECT_FALSE(seen.useBuiltins);
  EXPECT_EQ(seen.stripFilePrefix, "/src/");
  // The search paths go into the compilation options and not into the request, so the loader
  // changes the options it is given.
  EXPECT_EQ(options.searchPaths, "a,b");
  EXPECT_EQ(seen.razNotesPerDiagnostic, 3);
  // There is a collector only if a fix-it option asks for one; none was passed here.
  EXPECT_EQ(seen.fixItCollector, nullptr);
}

TEST_F(SourceModuleLoaderTest, UnusableNotesLimitKeepsTen) {
  // Not a number, one more than 32 bits can hold, a hexadecimal form, and nothing at all. Each is
  // passed over without an error, and the limit stays at its default.
  for (const char *value : {"abc", "4294967296", "0x5", ""}) {
    ASSERT_FALSE(load({"--raz-notes-per-diagnostic", value}).isError());
    EXPECT_EQ(seen.razNotesPerDiagnostic, 10) << value;
  }
}

TEST_F(SourceModuleLoaderTest, ModuleAttributes) {
  options.bitcodeLibs = {"/lib/a.bc", "/lib/b.bc"};
  auto module = load({"-DX=1"});
  ASSERT_FALSE(module.isError());
  mlir::Operation *op = module->get();
  auto libraries = op->getAttrOfType<ZADO::LLVMBitcodeLibArrayAttr>(
      "zado.llvm.bitcode.libs");
  ASSERT_TRUE(libraries);
  EXPECT_EQ(libraries.getValue().size(), 2u);
  EXPECT_TRUE(op->getAttr("zado.env"));

  // Without bitcode libraries no list is written; the environment always is.
  options.bitcodeLibs.clear();
  // The same fixture is loaded again, so only the cleared library list differs in the options.
  auto plain = load({});
  ASSERT_FALSE(plain.isError());
  EXPECT_FALSE(plain->get()->getAttr("zado.llvm.bitcode.libs"));
  EXPECT_TRUE(plain->get()->getAttr("zado.env"));

  // A command without -D (precompile) gets no environment.
  ids.define = 0;
  // Id 0 stands for an option the command does not have, and the loader then leaves out the
  // attribute altogether.
  auto precompile = load({});
  ASSERT_FALSE(precompile.isError());
  EXPECT_FALSE(precompile->get()->getAttr("zado.env"));
}

TEST_F(SourceModuleLoaderTest, FailedParse) {
  // The callback returns no module and no fix-its were requested, so the load is an error. The
  // next test returns no module either but ends in success.
  auto module = load({}, /*module=*/false);
  ASSERT_TRUE(module.isError());
  EXPECT_EQ(module.getMessage(), "failed to parse the provided Zelk source module");
}

TEST_F(SourceModuleLoaderTest, AppliedFixItsEndTheCommand) {
  llvm::SmallString<128> path;
  int fd;
  ASSERT_FALSE(llvm::sys::fs::createTemporaryFile("loader", "zelk", fd, path));
  {
    // The stream owns the descriptor and closes it at the end of the block, so the text is written
    // before the file is read back.
    llvm::raw_fd_ostream os(fd, /*shouldClose=*/true);
    os << "x = fn\n";
  }
  auto buffer = llvm::MemoryBuffer::getFile(path);
  ASSERT_TRUE(buffer);
  // In "x = fn" the name starts at offset 4, so the range from 4 to 6 covers exactly "fn". The
  // locations point into buffer, which must stay alive during the load.
  const char *fn = (*buffer)->getBufferStart() + 4;
  testing::internal::CaptureStdout();
  auto module = load({"--experimental-fixit"}, /*module=*/false,
                     [&](const ZADO::ParseRequest &request) {
                       ASSERT_TRUE(request.fixItCollector);
                       request.fixItCollector->add(
                           buffer->get(),
                           llvm::SMFixIt(llvm::SMRange(
                                             llvm::SMLoc::getFromPointer(fn),
                                             llvm::SMLoc::getFromPointer(fn + 2)),
                                         "def"));
                     });
  // llvm::outs() may hold text back in its buffer; without the flush the capture could end before
  // the line arrives.
  llvm::outs().flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fixits applied.\n");
  ASSERT_FALSE(module.isError());
  // Success with a null module means there is nothing left to compile, so a caller must test the
  // module before using it.
  EXPECT_FALSE(*module);
  auto rewritten = llvm::MemoryBuffer::getFile(path);
  // The loader wrote the change back to the file itself: "fn" became "def" and the rest is
  // untouched.
  EXPECT_EQ((*rewritten)->getBuffer(), "x = def\n");
  llvm::sys::fs::remove(path);
}

} // namespace
