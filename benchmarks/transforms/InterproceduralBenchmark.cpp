//===- InterproceduralBenchmark.cpp - Cost of the call-graph passes -------===//
//
// Builds the call graph of a generated module and schedules its functions
// bottom-up, and runs duplicate-function elimination over many equal
// leaves. Each function calls the two before it, so the graph has as many
// components as functions and long dependency chains; the cost per
// function must stay flat as the module grows.
//
// Run: build/benchmarks/InterproceduralBenchmark
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/transforms/FunctionGraph.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace mlir;
using namespace V::ZADO;

namespace {

/// Function i calls functions i-1 and i-2.
std::string makeChainModule(int64_t functions) {
  std::string text = "module {\n";
  for (int64_t i = 0; i < functions; ++i) {
    text += "  zado.func @f" + std::to_string(i) + "() {\n";
    for (int64_t callee = std::max<int64_t>(0, i - 2); callee < i; ++callee)
      text += "    zado.call @f" + std::to_string(callee) + "() : () -> ()\n";
    text += "    zado.return\n  }\n";
  }
  return text + "}\n";
}

/// `leaves` equal leaves, each called by its own caller.
std::string makeLeavesModule(int64_t leaves) {
  std::string text = "module {\n";
  for (int64_t i = 0; i < leaves; ++i) {
    std::string n = std::to_string(i);
    text += "  zado.func @leaf" + n +
            "(%a: index loc(\"x.zelk\":1:1)) -> index {\n"
            "    %b = index.add %a, %a loc(\"x.zelk\":1:1)\n"
            "    zado.return %b : index loc(\"x.zelk\":2:1)\n  }\n"
            "  zado.func export @user" + n +
            "(%a: index) -> index {\n"
            "    %r = zado.call @leaf" + n +
            "(%a) : (index) -> index\n"
            "    zado.return %r : index\n  }\n";
  }
  return text + "}\n";
}

struct Fixture {
  explicit Fixture(const std::string &text) {
    DialectRegistry registry;
    V::registerCompilerDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
    module = parseSourceString<ModuleOp>(text, &context);
  }
  MLIRContext context;
  OwningOpRef<ModuleOp> module;
};

void BM_BuildAndScheduleBottomUp(benchmark::State &state) {
  Fixture fixture(makeChainModule(state.range(0)));
  SymbolTable symbols(*fixture.module);
  for (auto _ : state) {
    FunctionGraph graph(*fixture.module, symbols, [](Operation *op) {
      return isa<FuncOp>(op) ? std::make_unique<FunctionNode>() : nullptr;
    });
    graph.collectEdges([&](Operation *op, FunctionNode &) {
      return graph.lookupCallee(op, /*flatOnly=*/true);
    });
    graph.computeComponents();
    std::atomic<int64_t> visited{0};
    TaskGroup components(getPassCPUDevice(&fixture.context));
    scheduleComponentsBottomUp(graph, components,
                               [&](CallGraphSCC &) { visited.fetch_add(1); });
    TaskGroup functions(getPassCPUDevice(&fixture.context));
    scheduleFunctionsBottomUp(graph, functions,
                              [&](FunctionNode &) { visited.fetch_add(1); });
    benchmark::DoNotOptimize(visited.load());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildAndScheduleBottomUp)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_EliminateDuplicateLeaves(benchmark::State &state) {
  std::string text = makeLeavesModule(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto fixture = std::make_unique<Fixture>(text);
    auto pm = std::make_unique<PassManager>(&fixture->context);
    pm->enableVerifier(false);
    pm->addPass(createEliminateDuplicateFunctionsPass());
    state.ResumeTiming();
    if (failed(pm->run(*fixture->module)))
      state.SkipWithError("pass failed");
    state.PauseTiming();
    pm.reset();
    fixture.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EliminateDuplicateLeaves)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
