//===- FunctionPassesBenchmark.cpp - Cost of the zado function passes -----===//
//
// Runs the function pipeline the automatic inliner applies to every function
// it processes, and sparse conditional constant propagation, on one
// generated function of a given number of operations whose code sits in
// loop nests of a given depth. Every statement reads, updates and writes a
// stack slot of its nest, so promotion threads values through every loop
// level. Items processed are operations: the rate is operations per second.
//
// Run: build/benchmarks/FunctionPassesBenchmark
//
//===----------------------------------------------------------------------===//

#include "../PassBenchmark.h"

#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/Transforms/Passes.h"

#include <string>

using namespace mlir;

namespace {

/// A function of at least \p operations operations (the count is returned
/// in \p emitted) made of loop nests \p depth deep.
std::string makeFunction(int64_t operations, int64_t depth, int64_t &emitted) {
  std::string text = "zado.func export @f(%c: !zado.scalar<bool>, %x: index) {\n"
                     "  %one = index.constant 1\n";
  emitted = 2;
  int64_t value = 0;
  auto statement = [&](const std::string &slot, const std::string &indent) {
    std::string n = std::to_string(value++);
    text += indent + "%l" + n + " = pop.load " + slot + " : !zado.pointer<index>\n";
    text += indent + "%a" + n + " = index.add %l" + n + ", %one\n";
    text += indent + "%m" + n + " = index.mul %a" + n + ", %x\n";
    text += indent + "pop.store %m" + n + ", " + slot + " : !zado.pointer<index>\n";
    emitted += 4;
  };
  for (int64_t nest = 0; emitted < operations; ++nest) {
    std::string slot = "%s" + std::to_string(nest);
    text += "  " + slot + " = pop.stack_allocation 1 x index\n";
    text += "  pop.store %x, " + slot + " : !zado.pointer<index>\n";
    emitted += 2;
    std::string indent = "  ";
    for (int64_t level = 0; level < depth; ++level) {
      text += indent + "hlcf.loop {\n";
      indent += "  ";
      statement(slot, indent);
      statement(slot, indent);
      emitted += 1;
    }
    for (int64_t level = 0; level < depth; ++level) {
      text += indent + "hlcf.if %c {\n" + indent + "  hlcf.break\n" + indent +
              "} else {\n" + indent + "  hlcf.yield\n" + indent + "}\n" +
              indent + "hlcf.continue\n";
      emitted += 4;
      indent.resize(indent.size() - 2);
      text += indent + "}\n";
    }
    statement(slot, indent);
  }
  text += "  zado.return\n}\n";
  return text;
}

void addInlinerFunctionPipeline(PassManager &pm) {
  OpPassManager &func = pm.nest<V::ZADO::FuncOp>();
  func.addPass(V::ZADO::createSimplifyCFPass());
  func.addPass(V::ZADO::createSROAPass());
  func.addPass(V::ZADO::createMem2RegPass());
  func.addPass(V::ZADO::createCanonicalizerPass());
  func.addPass(createCSEPass());
  func.addPass(V::ZADO::createHoistTrivialInvariantsPass());
  func.addPass(V::ZADO::createCanonicalizerPass());
  func.addPass(V::ZADO::createSimplifyCFPass());
  func.addPass(V::ZADO::createSROAPass());
  func.addPass(V::ZADO::createMem2RegPass());
  func.addPass(V::ZADO::createStackReusePass());
  func.addPass(createCSEPass());
  func.addPass(V::ZADO::createCanonicalizerPass());
}

void BM_InlinerFunctionPipeline(benchmark::State &state) {
  int64_t operations = 0;
  std::string text = makeFunction(state.range(0), state.range(1), operations);
  V::benchmarks::runPassPipeline(state, text, operations,
                                 addInlinerFunctionPipeline);
}

void BM_SCCP(benchmark::State &state) {
  int64_t operations = 0;
  std::string text = makeFunction(state.range(0), state.range(1), operations);
  V::benchmarks::runPassPipeline(state, text, operations, [](PassManager &pm) {
    pm.nest<V::ZADO::FuncOp>().addPass(V::ZADO::createSCCPPass());
  });
}

void sizes(benchmark::internal::Benchmark *benchmark) {
  for (int64_t operations : {1000, 10000, 100000})
    for (int64_t depth : {1, 8})
      benchmark->Args({operations, depth});
  benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_InlinerFunctionPipeline)->Apply(sizes);
BENCHMARK(BM_SCCP)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
