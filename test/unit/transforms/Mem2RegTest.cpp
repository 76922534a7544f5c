//===- Mem2RegTest.cpp - What mem-2-reg leaves cached ---------------------===//
//
// mem-2-reg keeps the control-flow analysis for the passes after it only
// when it recreated no node: the predecessor lists name operations, and a
// recreated node would leave them pointing at an erased one. The analysis
// is made before mem-2-reg runs, as a pass before it may have left it: on
// its own, mem-2-reg makes it only for a node that needs it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/transforms/CFGAnalysis.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include <gtest/gtest.h>

using namespace mlir;

namespace {

/// Makes the analysis and keeps it for the passes after it.
struct ComputeAnalysis
    : public PassWrapper<ComputeAnalysis, OperationPass<>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(ComputeAnalysis)
  void runOnOperation() override {
    (void)getAnalysis<V::HLCF::CFGAnalysis>();
    markAllAnalysesPreserved();
  }
};

/// Records whether the analysis is still cached when it runs.
struct ProbeCachedAnalysis
    : public PassWrapper<ProbeCachedAnalysis, OperationPass<>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(ProbeCachedAnalysis)
  explicit ProbeCachedAnalysis(bool &cached) : cached(cached) {}
  void runOnOperation() override {
    cached = getCachedAnalysis<V::HLCF::CFGAnalysis>().has_value();
  }
  bool &cached;
};

bool isAnalysisKept(StringRef body) {
  DialectRegistry registry;
  V::registerCompilerDialects(registry);
  MLIRContext context(registry);
  context.allowUnregisteredDialects();
  context.loadAllAvailableDialects();
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(body, &context);
  EXPECT_TRUE(module);
  bool cached = false;
  PassManager pm(&context);
  pm.addPass(std::make_unique<ComputeAnalysis>());
  pm.addPass(V::ZADO::createMem2RegPass());
  pm.addPass(std::make_unique<ProbeCachedAnalysis>(cached));
  EXPECT_TRUE(succeeded(pm.run(*module)));
  return cached;
}

TEST(Mem2RegTest, KeepsAnalysisOnlyWithoutRecreatedNodes) {
  // Straight-line promotion and a loop that only reads: no node changes.
  EXPECT_TRUE(isAnalysisKept(R"(
    zado.func @f(%a: !zado.scalar<si32>) {
      %p = pop.stack_allocation 1 x !zado.scalar<si32>
      pop.store %a, %p : !zado.pointer<!zado.scalar<si32>>
      hlcf.loop {
        %x = pop.load %p : !zado.pointer<!zado.scalar<si32>>
        "test.use"(%x) : (!zado.scalar<si32>) -> ()
        hlcf.break
      }
      zado.return
    })"));
  // A store inside the loop recreates it with one more result.
  EXPECT_FALSE(isAnalysisKept(R"(
    zado.func @f(%a: !zado.scalar<si32>) {
      %p = pop.stack_allocation 1 x !zado.scalar<si32>
      hlcf.loop {
        pop.store %a, %p : !zado.pointer<!zado.scalar<si32>>
        hlcf.break
      }
      %x = pop.load %p : !zado.pointer<!zado.scalar<si32>>
      "test.use"(%x) : (!zado.scalar<si32>) -> ()
      zado.return
    })"));
}

} // namespace
