//===- ModuleImportBenchmark.cpp - Finding modules on a wide import path --===//
//
// Imports 32 top-level modules through an import path of 8 folders, each
// with 128 folders below it in two levels and a few files in every folder;
// the modules lie in the last folders searched. Every new top-level name
// walks the whole tree, so this measures the search order's cost per
// import. Reports imports per second.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/support/cli/CompilationOptions.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <benchmark/benchmark.h>

using namespace V;
using namespace V::ZADO;
namespace fs = llvm::sys::fs;

namespace {

// Lays out a folder tree on disk and times how long a session takes to find modules in it by name.
// The comma-separated roots reach each session through the compilation options, and the names
// asked for, m0 to m31, exist only in the last leaf folder. The tree is shared by all runs, while
// session and root module are rebuilt in each iteration.
constexpr unsigned kRoots = 8, kWide = 16, kDeep = 8, kModules = 32;

void touch(const llvm::Twine &path) {
  std::error_code error;
  llvm::raw_fd_ostream os(path.str(), error);
}

/// The import path, built once.
struct Tree {
  // Makes 8 * 16 * 8 = 1024 leaf folders with two files each that match no imported name.
  Tree() {
    (void)fs::createUniqueDirectory("zelk-import-bench", root);
    for (unsigned r = 0; r < kRoots; ++r) {
      std::string dir = (root + "/r" + llvm::Twine(r)).str();
      // The comma goes in front of every root but the first, so two roots give
      // "<root>/r0,<root>/r1".
      searchPaths += (searchPaths.empty() ? "" : ",") + dir;
      for (unsigned w = 0; w < kWide; ++w)
        for (unsigned d = 0; d < kDeep; ++d) {
          std::string leaf =
              (dir + "/w" + llvm::Twine(w) + "/d" + llvm::Twine(d)).str();
          (void)fs::create_directories(leaf);
          touch(leaf + "/other.zelk");
          touch(leaf + "/notes.txt");
        }
    }
    // With the constants above this is r7/w15/d7, the last folder created.
    std::string last = (root + "/r" + llvm::Twine(kRoots - 1) + "/w" +
                        llvm::Twine(kWide - 1) + "/d" + llvm::Twine(kDeep - 1))
                           .str();
    for (unsigned m = 0; m < kModules; ++m)
      touch(last + "/m" + llvm::Twine(m) + ".zelk");
  }
  ~Tree() { (void)fs::remove_directories(root); }

  llvm::SmallString<128> root;
  std::string searchPaths;
};

void BM_ImportOverAWideImportPath(benchmark::State &state) {
  // The library may call this function several times to settle the iteration count; a static tree
  // is built once, before the timed loop, and removed at program exit.
  static Tree tree;
  mlir::MLIRContext context;
  context.allowUnregisteredDialects();
  CompilationOptions options(3, DebugLevel::None, std::nullopt, 0, "", "", "",
                             "", 20, false, 1, 4294967295u, kDebugInfoLangZelk,
                             tree.searchPaths);
  uint64_t imports = 0;
  for (auto _ : state) {
    llvm::SourceMgr sourceMgr;
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy("pass\n", "main.zelk"),
        llvm::SMLoc());
    ParserSessionOptions sessionOptions;
    sessionOptions.mlirContext = &context;
    sessionOptions.compilationOptions = &options;
    sessionOptions.preludeEnabled = false;
    // A fresh session makes the 32 names new again in each iteration. Its construction falls
    // inside the timed region.
    ParserSession session(sourceMgr, sessionOptions);
    auto module = mlir::ModuleOp::create(mlir::UnknownLoc::get(&context));
    DeclNode *root = session.getDeclResolver().createResolvedDecl(
        module, {}, {}, llvm::SMLoc(), nullptr);
    session.initRootModule(root);
    for (unsigned m = 0; m < kModules; ++m) {
      ModuleEntry *entry = session.importModule(
          ("m" + llvm::Twine(m)).str(), root, llvm::SMLoc());
      if (entry->decl->isInvalid())
        state.SkipWithError("a module was not found");
      ++imports;
    }
    // No OwningOpRef holds the module, so it is erased by hand, while the session is still alive.
    module.erase();
  }
  // The count covers all iterations, so 10 iterations (320 imports) in 2 seconds report 160 per
  // second.
  state.counters["imports/s"] =
      benchmark::Counter(imports, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportOverAWideImportPath)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
