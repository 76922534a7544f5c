//===- OptimizationPipeline.cpp - The module pipelines of each level ------===//
//
// Level 0 keeps what a program needs to be correct (always-inline functions,
// the sanitizers, the NVPTX denormal mode); levels 1 to 3 share one pipeline
// shaped like LLVM's speed-level-3 pipeline, without the loop vectoriser, the
// loop unrollers and several of its interprocedural passes. Every extension
// point of the optimising pipeline is handed level O3, whatever level was
// asked for. Apple GPU modules run the Metal pass group alone.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/pipeline/LLVMPipeline.h"
#include "ZADO/codegen/pipeline/PipelinePasses.h"
#include "ZADO/codegen/pipeline/SetFunctionAttributes.h"

#include "ZADO/codegen/metal/MetalPasses.h"

#include "ZADO/support/cli/CompilationOptions.h"

#include "llvm/Analysis/AliasAnalysis.h"
#include "llvm/Analysis/CGSCCPassManager.h"
#include "llvm/Analysis/GlobalsModRef.h"
#include "llvm/Analysis/InlineAdvisor.h"
#include "llvm/Analysis/InlineCost.h"
#include "llvm/Analysis/OptimizationRemarkEmitter.h"
#include "llvm/Analysis/ProfileSummaryInfo.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Transforms/IPO/AlwaysInliner.h"
#include "llvm/Transforms/IPO/ConstantMerge.h"
#include "llvm/Transforms/IPO/FunctionAttrs.h"
#include "llvm/Transforms/IPO/GlobalDCE.h"
#include "llvm/Transforms/IPO/InferFunctionAttrs.h"
#include "llvm/Transforms/IPO/Inliner.h"
#include "llvm/Transforms/Instrumentation/CGProfile.h"
#include "llvm/Transforms/Scalar/AlignmentFromAssumptions.h"
#include "llvm/Transforms/Scalar/AnnotationRemarks.h"
#include "llvm/Transforms/Scalar/CallSiteSplitting.h"
#include "llvm/Transforms/Scalar/DivRemPairs.h"
#include "llvm/Transforms/Scalar/EarlyCSE.h"
#include "llvm/Transforms/Scalar/Float2Int.h"
#include "llvm/Transforms/Scalar/InstSimplifyPass.h"
#include "llvm/Transforms/Scalar/LoopDeletion.h"
#include "llvm/Transforms/Scalar/LoopDistribute.h"
#include "llvm/Transforms/Scalar/LoopLoadElimination.h"
#include "llvm/Transforms/Scalar/LoopPassManager.h"
#include "llvm/Transforms/Scalar/LoopRotation.h"
#include "llvm/Transforms/Scalar/LoopSink.h"
#include "llvm/Transforms/Scalar/LowerConstantIntrinsics.h"
#include "llvm/Transforms/Scalar/LowerExpectIntrinsic.h"
#include "llvm/Transforms/Scalar/SROA.h"
#include "llvm/Transforms/Scalar/SimplifyCFG.h"
#include "llvm/Transforms/Scalar/TailRecursionElimination.h"
#include "llvm/Transforms/Utils/InjectTLIMappings.h"
#include "llvm/Transforms/Utils/Mem2Reg.h"
#include "llvm/Transforms/Utils/RelLookupTableConverter.h"
#include "llvm/Transforms/Vectorize/SLPVectorizer.h"
#include "llvm/Transforms/Vectorize/VectorCombine.h"

using namespace llvm;
using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Level 0
//===----------------------------------------------------------------------===//

namespace {
/// The CGSCC adaptor of the level-0 pipeline when no callback put a pass in
/// its pass manager. It holds that empty pass manager, stands where the
/// adaptor stands and prints and reports itself as the adaptor, but does not
/// build the module's call graph only to run nothing on each of its
/// components: with nothing to run, the adaptor changes no function and
/// preserves every analysis. At level 0 that walk cost about 10 K
/// instructions per function, more than the rest of the pipeline.
class EmptyCGSCCAdaptor : public ModuleToPostOrderCGSCCPassAdaptor {
public:
  explicit EmptyCGSCCAdaptor(ModuleToPostOrderCGSCCPassAdaptor &&adaptor)
      : ModuleToPostOrderCGSCCPassAdaptor(std::move(adaptor)) {}

  PreservedAnalyses run(Module &, ModuleAnalysisManager &) {
    return PreservedAnalyses::all();
  }
};
} // namespace

static ModulePassManager buildUnoptimizedPipeline(PassBuilder &passBuilder,
                                                  const CompilationOptions &options) {
  ModulePassManager modulePasses;
  OptimizationLevel level = OptimizationLevel::O0;
  if (options.isNVPTX())
    modulePasses.addPass(SetFunctionAttributes());
  passBuilder.invokePipelineStartEPCallbacks(modulePasses, level);
  passBuilder.invokePipelineEarlySimplificationEPCallbacks(
      modulePasses, level, ThinOrFullLTOPhase::None);
  modulePasses.addPass(AlwaysInlinerPass(/*InsertLifetime=*/false));

  // The adaptor is added even when no callback fills it, so the pipeline's
  // shape does not depend on the target.
  CGSCCPassManager lateCGSCCPasses;
  passBuilder.invokeCGSCCOptimizerLateEPCallbacks(lateCGSCCPasses, level);
  bool noLateCGSCCPasses = lateCGSCCPasses.isEmpty();
  ModuleToPostOrderCGSCCPassAdaptor lateCGSCCAdaptor =
      createModuleToPostOrderCGSCCPassAdaptor(std::move(lateCGSCCPasses));
  if (noLateCGSCCPasses)
    modulePasses.addPass(EmptyCGSCCAdaptor(std::move(lateCGSCCAdaptor)));
  else
    modulePasses.addPass(std::move(lateCGSCCAdaptor));

  passBuilder.invokeOptimizerLastEPCallbacks(modulePasses, level,
                                             ThinOrFullLTOPhase::None);
  addSanitizerPasses(modulePasses, options);
  modulePasses.addPass(createModuleToFunctionPassAdaptor(
      AnnotationRemarksPass(), /*EagerlyInvalidate=*/false));
  return modulePasses;
}

ModulePassManager
V::ZADO::buildLLVMOptimizationPipeline(PassBuilder &passBuilder,
                                       const CompilationOptions &options) {
  if (options.getOptimizationLevel() != 0)
    return buildLLVMModuleOptimizationPipeline(passBuilder, options);
  if (options.isAppleGPU()) {
    ModulePassManager modulePasses;
    addAppleGPUPassGroup(modulePasses);
    return modulePasses;
  }
  return buildUnoptimizedPipeline(passBuilder, options);
}

//===----------------------------------------------------------------------===//
// Levels 1 to 3
//===----------------------------------------------------------------------===//

namespace {
/// The three SimplifyCFG option sets of the module pipeline. GPUs take a
/// second bonus instruction when folding branches: their branches cost more
/// than a straight-line instruction.
struct ModuleSimplifyCFGOptions {
  SimplifyCFGOptions early;
  SimplifyCFGOptions cleanup;
  SimplifyCFGOptions late;

  explicit ModuleSimplifyCFGOptions(bool gpu) {
    int bonusInstructions = gpu ? 2 : 1;
    cleanup.convertSwitchRangeToICmp(true).bonusInstThreshold(
        bonusInstructions);
    late.bonusInstThreshold(bonusInstructions)
        .forwardSwitchCondToPhi(true)
        .convertSwitchRangeToICmp(true)
        .convertSwitchToLookupTable(true)
        .needCanonicalLoops(false)
        .hoistCommonInsts(true)
        .sinkCommonInsts(true);
  }
};
} // namespace

/// LLVM's inliner at level 3 around the function-attribute inference and the
/// per-function simplification, walking the call graph bottom-up.
static ModuleInlinerWrapperPass
buildInlinerStage(PassBuilder &passBuilder, const CompilationOptions &options) {
  ModuleInlinerWrapperPass inliner(
      getInlineParams(3, 0), /*MandatoryFirst=*/true,
      InlineContext{ThinOrFullLTOPhase::None, InlinePass::CGSCCInliner},
      InliningAdvisorMode::Default, /*MaxDevirtIterations=*/4);
  inliner.addModulePass(RequireAnalysisPass<GlobalsAA, Module>());
  inliner.addModulePass(createModuleToFunctionPassAdaptor(
      InvalidateAnalysisPass<AAManager>(), /*EagerlyInvalidate=*/false));
  inliner.addModulePass(RequireAnalysisPass<ProfileSummaryAnalysis, Module>());

  CGSCCPassManager &callGraphPasses = inliner.getPM();
  callGraphPasses.addPass(PostOrderFunctionAttrsPass(/*SkipNonRecursive=*/false));
  callGraphPasses.addPass(createCGSCCToFunctionPassAdaptor(
      buildLLVMFunctionSimplificationPipeline(passBuilder, options),
      /*EagerlyInvalidate=*/true, /*NoRerun=*/true));
  return inliner;
}

/// The function passes that run once over the whole module after inlining:
/// vectorisation, loop-invariant code motion and the last cleanups.
static FunctionPassManager
buildLateFunctionPipeline(const ModuleSimplifyCFGOptions &simplifyCFG) {
  FunctionPassManager functionPasses;
  functionPasses.addPass(Float2IntPass());
  functionPasses.addPass(LowerConstantIntrinsicsPass());

  LoopPassManager rotation;
  rotation.addPass(LoopRotatePass(/*EnableHeaderDuplication=*/true,
                                  /*PrepareForLTO=*/false));
  rotation.addPass(LoopDeletionPass());
  functionPasses.addPass(createFunctionToLoopPassAdaptor(
      std::move(rotation), /*UseMemorySSA=*/false));

  functionPasses.addPass(LoopDistributePass());
  functionPasses.addPass(InjectTLIMappings());
  functionPasses.addPass(LoopLoadEliminationPass());
  functionPasses.addPass(createInstCombine());
  functionPasses.addPass(SimplifyCFGPass(simplifyCFG.late));
  functionPasses.addPass(SLPVectorizerPass());
  functionPasses.addPass(VectorCombinePass(/*TryEarlyFoldsOnly=*/false));
  functionPasses.addPass(createInstCombine());
  functionPasses.addPass(SROAPass(SROAOptions::PreserveCFG));
  functionPasses.addPass(createInstCombine());
  functionPasses.addPass(
      RequireAnalysisPass<OptimizationRemarkEmitterAnalysis, Function>());
  functionPasses.addPass(createFunctionToLoopPassAdaptor(
      createLICM(/*allowSpeculation=*/true),
      /*UseMemorySSA=*/true));
  functionPasses.addPass(AlignmentFromAssumptionsPass());
  functionPasses.addPass(LoopSinkPass());
  functionPasses.addPass(InstSimplifyPass());
  functionPasses.addPass(DivRemPairsPass());
  functionPasses.addPass(TailCallElimPass(/*UpdateFunctionEntryCount=*/true));
  functionPasses.addPass(SimplifyCFGPass(simplifyCFG.cleanup));
  return functionPasses;
}

ModulePassManager
V::ZADO::buildLLVMModuleOptimizationPipeline(PassBuilder &passBuilder,
                                             const CompilationOptions &options) {
  ModulePassManager modulePasses;
  if (options.isAppleGPU()) {
    addAppleGPUPassGroup(modulePasses);
    return modulePasses;
  }

  OptimizationLevel level = OptimizationLevel::O3;
  ModuleSimplifyCFGOptions simplifyCFG(options.isGPU());

  if (options.isNVPTX())
    modulePasses.addPass(SetFunctionAttributes());
  modulePasses.addPass(InferFunctionAttrsPass());
  passBuilder.invokePipelineStartEPCallbacks(modulePasses, level);

  FunctionPassManager earlyPasses;
  earlyPasses.addPass(LowerExpectIntrinsicPass());
  earlyPasses.addPass(SimplifyCFGPass(simplifyCFG.early));
  earlyPasses.addPass(SROAPass(SROAOptions::ModifyCFG));
  earlyPasses.addPass(EarlyCSEPass(/*UseMemorySSA=*/false));
  earlyPasses.addPass(CallSiteSplittingPass());
  modulePasses.addPass(createModuleToFunctionPassAdaptor(
      std::move(earlyPasses), /*EagerlyInvalidate=*/true));

  passBuilder.invokePipelineEarlySimplificationEPCallbacks(
      modulePasses, level, ThinOrFullLTOPhase::None);
  modulePasses.addPass(createModuleToFunctionPassAdaptor(
      PromotePass(), /*EagerlyInvalidate=*/false));

  FunctionPassManager globalCleanup;
  globalCleanup.addPass(createInstCombine());
  passBuilder.invokePeepholeEPCallbacks(globalCleanup, level);
  globalCleanup.addPass(SimplifyCFGPass(simplifyCFG.cleanup));
  modulePasses.addPass(createModuleToFunctionPassAdaptor(
      std::move(globalCleanup), /*EagerlyInvalidate=*/true));

  modulePasses.addPass(buildInlinerStage(passBuilder, options));
  modulePasses.addPass(GlobalDCEPass(/*InLTOPostLink=*/false));

  CGSCCPassManager lateCGSCCPasses;
  passBuilder.invokeCGSCCOptimizerLateEPCallbacks(lateCGSCCPasses, level);
  modulePasses.addPass(
      createModuleToPostOrderCGSCCPassAdaptor(std::move(lateCGSCCPasses)));

  modulePasses.addPass(ReversePostOrderFunctionAttrsPass());
  modulePasses.addPass(RecomputeGlobalsAAPass());
  modulePasses.addPass(createModuleToFunctionPassAdaptor(
      buildLateFunctionPipeline(simplifyCFG), /*EagerlyInvalidate=*/true));

  passBuilder.invokeOptimizerLastEPCallbacks(modulePasses, level,
                                             ThinOrFullLTOPhase::None);
  addSanitizerPasses(modulePasses, options);
  modulePasses.addPass(GlobalDCEPass(/*InLTOPostLink=*/false));
  modulePasses.addPass(ConstantMergePass());
  modulePasses.addPass(CGProfilePass(/*InLTO=*/false));
  modulePasses.addPass(RelLookupTableConverterPass());
  modulePasses.addPass(createModuleToFunctionPassAdaptor(
      AnnotationRemarksPass(), /*EagerlyInvalidate=*/false));
  return modulePasses;
}
