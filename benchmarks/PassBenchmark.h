//===- PassBenchmark.h - Timing a pass pipeline on a generated module -----===//
//
// The pass benchmarks share one loop: parse the generated module afresh for
// every iteration and time only the pipeline, not parsing or destruction.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_BENCHMARKS_PASSBENCHMARK_H
#define ZELK_BENCHMARKS_PASSBENCHMARK_H

#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <benchmark/benchmark.h>

namespace V::benchmarks {

/// Times the pipeline \p addPasses builds on \p text, in a single-threaded
/// context with every compiler dialect loaded (unregistered test operations
/// parse too); each iteration counts \p items processed.
inline void
runPassPipeline(benchmark::State &state, llvm::StringRef text, int64_t items,
                llvm::function_ref<void(mlir::PassManager &)> addPasses) {
  mlir::DialectRegistry registry;
  V::registerCompilerDialects(registry);
  mlir::MLIRContext context(registry, mlir::MLIRContext::Threading::DISABLED);
  context.allowUnregisteredDialects();
  context.loadAllAvailableDialects();
  for (auto _ : state) {
    state.PauseTiming();
    mlir::OwningOpRef<mlir::ModuleOp> module =
        mlir::parseSourceString<mlir::ModuleOp>(text, &context);
    if (!module) {
      state.SkipWithError("the generated module does not parse");
      return;
    }
    mlir::PassManager passes(&context);
    addPasses(passes);
    state.ResumeTiming();
    bool succeeded = mlir::succeeded(passes.run(*module));
    state.PauseTiming();
    module = nullptr;
    state.ResumeTiming();
    if (!succeeded) {
      state.SkipWithError("the pipeline failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * items);
}

} // namespace V::benchmarks

#endif // ZELK_BENCHMARKS_PASSBENCHMARK_H
