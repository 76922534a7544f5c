//===- FunctionSimplificationPipeline.cpp - Per-function simplification ---===//
//
// The scalar and loop passes that run on each function inside the inliner's
// bottom-up walk, so that a caller sees its callees already simplified. The
// list is fixed: no option adds, drops or reorders a pass, and LLVM's
// pipeline-tuning switches are not consulted. Only the peephole extension
// point is invoked, at its three usual places.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/pipeline/LLVMPipeline.h"
#include "ZADO/codegen/pipeline/PipelinePasses.h"

#include "ZADO/support/cli/CompilationOptions.h"

#include "llvm/Passes/PassBuilder.h"
#include "llvm/Transforms/AggressiveInstCombine/AggressiveInstCombine.h"
#include "llvm/Transforms/Scalar/ADCE.h"
#include "llvm/Transforms/Scalar/BDCE.h"
#include "llvm/Transforms/Scalar/ConstraintElimination.h"
#include "llvm/Transforms/Scalar/CorrelatedValuePropagation.h"
#include "llvm/Transforms/Scalar/DeadStoreElimination.h"
#include "llvm/Transforms/Scalar/EarlyCSE.h"
#include "llvm/Transforms/Scalar/GVN.h"
#include "llvm/Transforms/Scalar/IndVarSimplify.h"
#include "llvm/Transforms/Scalar/JumpThreading.h"
#include "llvm/Transforms/Scalar/LoopDeletion.h"
#include "llvm/Transforms/Scalar/LoopIdiomRecognize.h"
#include "llvm/Transforms/Scalar/LoopInstSimplify.h"
#include "llvm/Transforms/Scalar/LoopPassManager.h"
#include "llvm/Transforms/Scalar/LoopRotation.h"
#include "llvm/Transforms/Scalar/LoopSimplifyCFG.h"
#include "llvm/Transforms/Scalar/MemCpyOptimizer.h"
#include "llvm/Transforms/Scalar/MergedLoadStoreMotion.h"
#include "llvm/Transforms/Scalar/Reassociate.h"
#include "llvm/Transforms/Scalar/SCCP.h"
#include "llvm/Transforms/Scalar/SROA.h"
#include "llvm/Transforms/Scalar/SimpleLoopUnswitch.h"
#include "llvm/Transforms/Scalar/SimplifyCFG.h"
#include "llvm/Transforms/Scalar/SpeculativeExecution.h"
#include "llvm/Transforms/Scalar/TailRecursionElimination.h"
#include "llvm/Transforms/Utils/LibCallsShrinkWrap.h"
#include "llvm/Transforms/Vectorize/VectorCombine.h"

using namespace llvm;
using namespace V;
using namespace V::ZADO;

namespace {
/// Loop canonicalisation, invariant code motion, rotation and unswitching.
LoopPassManager buildFirstLoopPipeline() {
  LoopPassManager loopPasses;
  loopPasses.addPass(LoopInstSimplifyPass());
  loopPasses.addPass(LoopSimplifyCFGPass());
  loopPasses.addPass(createLICM(/*allowSpeculation=*/false));
  loopPasses.addPass(LoopRotatePass(/*EnableHeaderDuplication=*/true,
                                    /*PrepareForLTO=*/false));
  loopPasses.addPass(createLICM(/*allowSpeculation=*/true));
  loopPasses.addPass(
      SimpleLoopUnswitchPass(/*NonTrivial=*/true, /*Trivial=*/true));
  return loopPasses;
}

/// Idioms, induction variables and dead loops; no unrolling.
LoopPassManager buildSecondLoopPipeline() {
  LoopPassManager loopPasses;
  loopPasses.addPass(LoopIdiomRecognizePass());
  loopPasses.addPass(IndVarSimplifyPass(/*WidenIndVars=*/true));
  loopPasses.addPass(LoopDeletionPass());
  return loopPasses;
}
} // namespace

FunctionPassManager
V::ZADO::buildLLVMFunctionSimplificationPipeline(PassBuilder &passBuilder,
                                                 const CompilationOptions &options) {
  OptimizationLevel peepholeLevel = options.getOptimizationLevel() == 0
                                        ? OptimizationLevel::O0
                                        : OptimizationLevel::O3;
  // GPUs take a second bonus instruction when folding branches into
  // predicated code: divergent branches cost them more than an instruction.
  int bonusInstructions = options.isGPU() ? 2 : 1;
  SimplifyCFGOptions cleanup = SimplifyCFGOptions()
                                   .bonusInstThreshold(bonusInstructions)
                                   .convertSwitchRangeToICmp(true);
  SimplifyCFGOptions final = cleanup;
  final.hoistCommonInsts(true).sinkCommonInsts(true);

  FunctionPassManager passes;
  passes.addPass(SROAPass(SROAOptions::ModifyCFG));
  passes.addPass(EarlyCSEPass(/*UseMemorySSA=*/true));
  passes.addPass(SpeculativeExecutionPass(/*OnlyIfDivergentTarget=*/true));
  passes.addPass(JumpThreadingPass());
  passes.addPass(CorrelatedValuePropagationPass());
  passes.addPass(SimplifyCFGPass(cleanup));
  passes.addPass(createInstCombine());
  passes.addPass(AggressiveInstCombinePass());
  passBuilder.invokePeepholeEPCallbacks(passes, peepholeLevel);

  passes.addPass(ConstraintEliminationPass());
  passes.addPass(LibCallsShrinkWrapPass());
  passes.addPass(TailCallElimPass(/*UpdateFunctionEntryCount=*/true));
  passes.addPass(SimplifyCFGPass(cleanup));
  passes.addPass(ReassociatePass());
  passes.addPass(createFunctionToLoopPassAdaptor(buildFirstLoopPipeline(),
                                                 /*UseMemorySSA=*/true));
  passes.addPass(SimplifyCFGPass(cleanup));
  passes.addPass(createInstCombine());
  passes.addPass(createFunctionToLoopPassAdaptor(buildSecondLoopPipeline(),
                                                 /*UseMemorySSA=*/false));

  passes.addPass(SROAPass(SROAOptions::ModifyCFG));
  passes.addPass(VectorCombinePass(/*TryEarlyFoldsOnly=*/true));
  passes.addPass(MergedLoadStoreMotionPass());
  passes.addPass(GVNPass());
  passes.addPass(SCCPPass());
  passes.addPass(BDCEPass());
  passes.addPass(createInstCombine());
  passBuilder.invokePeepholeEPCallbacks(passes, peepholeLevel);

  passes.addPass(JumpThreadingPass());
  passes.addPass(CorrelatedValuePropagationPass());
  passes.addPass(ADCEPass());
  passes.addPass(MemCpyOptPass());
  passes.addPass(DSEPass());
  passes.addPass(createFunctionToLoopPassAdaptor(
      createLICM(/*allowSpeculation=*/true), /*UseMemorySSA=*/true));
  passes.addPass(SimplifyCFGPass(final));
  passes.addPass(createInstCombine());
  passBuilder.invokePeepholeEPCallbacks(passes, peepholeLevel);
  return passes;
}
