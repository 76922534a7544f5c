//===- ExpressionEmissionBenchmark.cpp - Emitting long operator chains ----===//
//
// Parses and emits a function whose body returns `a + a + ... + a`, a chain
// of N additions, each a call of `Int.__add__` found through the special-
// method table and resolved as an overloaded call, against a small
// standard library written to a temporary folder. The parse of that
// library is measured once on its own (N = 0); the difference to it is the
// chain's cost. Reports operators per second.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/session/ParseEntry.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/config/Context.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <benchmark/benchmark.h>

using namespace V;
using namespace V::ZADO;
namespace fs = llvm::sys::fs;

namespace {

void write(const llvm::Twine &path, llvm::StringRef text) {
  std::error_code error;
  llvm::raw_fd_ostream os(path.str(), error);
  os << text;
}

/// A standard library with an `Int` that adds.
struct Library {
  Library() {
    (void)fs::createUniqueDirectory("zelk-emission-bench", root);
    (void)fs::create_directories(root + "/std/prelude");
    write(root + "/std/__init__.zelk", "pass\n");
    write(root + "/std/prelude/__init__.zelk",
          "trait AnyType:\n    pass\n"
          "trait ImplicitlyDeletable:\n    pass\n"
          "trait Movable:\n    pass\n"
          "trait Copyable(Movable):\n    pass\n"
          "trait RegisterPassable(Movable):\n    pass\n"
          "trait TrivialRegisterPassable(RegisterPassable, Copyable):\n"
          "    pass\n"
          "struct Int(TrivialRegisterPassable):\n"
          "    var _mlir_value: __mlir_type.index\n"
          "    def __init__(out self, *, mlir_value: __mlir_type.index):\n"
          "        self._mlir_value = mlir_value\n"
          "    def __add__(self, rhs: Int) -> Int:\n"
          "        return Int(mlir_value=__mlir_op.`index.add`("
          "self._mlir_value, rhs._mlir_value))\n");
  }
  ~Library() { (void)fs::remove_directories(root); }

  llvm::SmallString<128> root;
};

void BM_EmitOperatorChain(benchmark::State &state) {
  static Library library;
  int64_t operators = state.range(0);
  std::string source = "def f(a: Int) -> Int:\n    return a";
  for (int64_t i = 0; i < operators; ++i)
    source += " + a";
  source += "\n";

  mlir::MLIRContext context;
  context.allowUnregisteredDialects();
  Context processContext;
  CompilationOptions options(3, DebugLevel::None, std::nullopt, 0, "", "", "",
                             "", 20, false, 1, 4294967295u, kDebugInfoLangZelk,
                             library.root.str().str());
  uint64_t emitted = 0;
  for (auto _ : state) {
    llvm::SourceMgr sourceMgr;
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(source, "chain.zelk"),
        llvm::SMLoc());
    ParseRequest request;
    request.context = &context;
    request.options = &options;
    mlir::OwningOpRef<mlir::ModuleOp> module =
        parseSourceModule(processContext, sourceMgr, request);
    if (!module)
      state.SkipWithError("the chain did not compile");
    emitted += operators;
  }
  state.counters["operators/s"] =
      benchmark::Counter(emitted, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmitOperatorChain)
    ->Arg(0)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
