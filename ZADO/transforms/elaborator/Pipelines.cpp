//===- Pipelines.cpp - The middle end's pass pipelines --------------------===//
//
// The order of the passes is fixed: later passes rely on what earlier ones
// established (structured control flow before lifetime checking, flat
// generators before the zado passes, concrete functions after elaboration).
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Pipelines.h"

#include "ZADO/dialects/debuginfo/Passes.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/Pass/PassManager.h"
#include "mlir/Transforms/Passes.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {
unsigned getOptLevel(const CompilationOptions &options) {
  return options.getOptimizationLevel();
}

// Tests for the C constant alone, so whatever else the option holds falls through to Zelk.
DebugInfoLang getDebugInfoLang(const CompilationOptions &options) {
  return options.debugInfoLang == kDebugInfoLangC ? DebugInfoLang::C
                                                  : DebugInfoLang::Zelk;
}

/// The nested pipelines run on every generator or every concrete function.
OpPassManager &nestOnGenerators(OpPassManager &pm) {
  // Each call appends a new nested pipeline at the current end of `pm` and returns a reference
  // that `pm` owns. Its place in the order is fixed at this call: passes added to `pm` afterwards
  // run after the nested ones, even if the nested pipeline is filled later.
  return pm.nest("zado.generator");
}
OpPassManager &nestOnFuncs(OpPassManager &pm) { return pm.nest("zado.func"); }

// The order matters: SROA splits aggregate slots into pieces, and Mem2Reg can then promote those
// pieces to values. `pm` may be a nested pipeline or, as in the inliner's callback, the one handed
// in.
void addSROAMem2Reg(OpPassManager &pm) {
  pm.addPass(createSROAPass());
  pm.addPass(createMem2RegPass());
}

/// `check-lifetimes`, with debug lifetimes extended at level 0.
void addCheckLifetimes(OpPassManager &pm, const CompilationOptions &options) {
  pm.addPass(createCheckLifetimesPass(
      /*extendTrivialDebugLifetimes=*/getOptLevel(options) == 0));
}

/// `inline-param` of the no-debug generators only, updating debug info when
/// there is any.
void addInlineParametric(OpPassManager &pm, const CompilationOptions &options) {
  // Synthetic counts as having debug info here, although its real debug info was stripped earlier;
  // None alone turns the update off.
  pm.addPass(createInlineParametricPass(
      /*nodebugOnly=*/true, getOptLevel(options),
      /*updateDebugInfo=*/options.debugLevel != DebugLevel::None));
}

/// `remove-unused-params`, which runs from level 2.
void addRemoveUnusedParams(OpPassManager &pm, const CompilationOptions &options) {
  // Levels 0 and 1 add nothing, so callers can ask for this pass without testing the level
  // themselves.
  if (getOptLevel(options) >= 2)
    pm.addPass(createRemoveUnusedParamsPass());
}
} // namespace

// Adds the same lowering and lifetime check that `addPreElaborationPasses` puts ahead of LIT
// lowering, but stops there and strips no debug info.
void V::ZADO::addLITCheckPasses(OpPassManager &pm,
                                const CompilationOptions &options) {
  pm.addPass(createLowerSemanticCFPass());
  addCheckLifetimes(pm, options);
}

void V::ZADO::addPreElaborationPasses(OpPassManager &pm,
                                      const CompilationOptions &options) {
  unsigned level = getOptLevel(options);
  DebugLevel debug = options.debugLevel;
  // Full skips the strip. LineTables runs it but keeps the line tables, while None and Synthetic
  // both lose everything; for Synthetic, new debug info is made after elaboration, in the cleanup
  // passes.
  if (debug != DebugLevel::Full)
    pm.addPass(DebugInfo::createDebugInfoStripPass(
        /*preserveLineTables=*/debug == DebugLevel::LineTables));
  pm.addPass(createLowerSemanticCFPass());
  addCheckLifetimes(pm, options);
  pm.addPass(createLowerLITPass(getDebugInfoLang(options)));
  pm.addPass(createOutlineClosuresNewPass(
      /*debugBuild=*/debug != DebugLevel::None));
  addRemoveUnusedParams(pm, options);
  pm.addPass(createEliminateDeadSymbolsPass());
  // This round simplifies generator bodies before the first parametric inlining, so the inliner
  // copies the reduced bodies. Level 0 inlines them as they were lowered.
  if (level >= 1) {
    OpPassManager &generators = nestOnGenerators(pm);
    addSROAMem2Reg(generators);
    generators.addPass(createCanonicalizerPass());
  }
  addInlineParametric(pm, options);
  pm.addPass(createVerifyParametersPass(/*simplify=*/true));
  // Level 0 ends here, after one inlining and one parameter verification. Higher levels repeat the
  // cycle of cleanup, inlining and verification once more.
  if (level == 0)
    return;

  // Inlining can leave parameters and symbols without users, so both removals are asked for again.
  // At level 2 the parameter removal runs four times in this function; at level 1 just the dead
  // symbol passes remain.
  addRemoveUnusedParams(pm, options);
  pm.addPass(createEliminateDeadSymbolsPass());
  {
    OpPassManager &generators = nestOnGenerators(pm);
    addSROAMem2Reg(generators);
    generators.addPass(createSCCPPass());
    generators.addPass(createCanonicalizerPass());
  }
  addRemoveUnusedParams(pm, options);
  pm.addPass(createEliminateDeadSymbolsPass());
  pm.addPass(createApplyInlinerPass());
  addInlineParametric(pm, options);
  pm.addPass(createVerifyParametersPass(/*simplify=*/true));
  {
    OpPassManager &generators = nestOnGenerators(pm);
    addSROAMem2Reg(generators);
    generators.addPass(createCanonicalizerPass());
  }
  addRemoveUnusedParams(pm, options);
}

ElaborateGeneratorsOptions
V::ZADO::getElaborateGeneratorsOptions(const CompilationOptions &options) {
  ElaborateGeneratorsOptions result;
  // This is the limit `ParametricInterpreter::enterFunction` compares with its base depth plus its
  // own depth. With a limit of 100, an entry at a sum of 100 is accepted and one at 101 fails,
  // reported as 101 levels deep.
  result.razDepth = options.elaborationRazDepth;
  // Synthetic is left out: its debug info was stripped before elaboration and is not made again
  // until afterwards, so there is none to carry into the instances.
  result.elaborateDebugInfo = options.debugLevel == DebugLevel::LineTables ||
                              options.debugLevel == DebugLevel::Full;
  result.optimizeInterpret = getOptLevel(options) == 0;
  result.useParametricInterpret = options.useParametricInterpret;
  result.errorIncludePrelude = options.elaborationErrorIncludePrelude;
  result.errorVerbose =
      ElaborationErrorVerbosity(options.elaborationErrorVerbose);
  result.loopUnrollingWarnThreshold =
      uint32_t(options.loopUnrollingWarnThreshold);
  return result;
}

void V::ZADO::addElaborationPasses(OpPassManager &pm, TargetInfoAttr targetInfo,
                                   const CompilationOptions &options,
                                   OffloadCallbacks callbacks) {
  // Without debug information the pre-elaboration passes stripped all of it
  // before lowering LIT, and none of the passes since makes any where there
  // is none to start from: a second strip here would find nothing.
  pm.addPass(createEliminateDeadSymbolsPass());
  pm.addPass(createOutlineClosuresPass(
      /*debugBuild=*/options.debugLevel != DebugLevel::None));
  if (getOptLevel(options) >= 1)
    nestOnGenerators(pm).addPass(mlir::createCSEPass());
  pm.addPass(createLiftAndFoldApplyPass());
  pm.addPass(createReorderParamOpsPass(/*preserveAllAnalyses=*/true));
  // Comes last because it ends the generator stage: passes nested on generators belong before it,
  // and those nested on concrete functions after it.
  pm.addPass(createElaborateGeneratorsPass(getElaborateGeneratorsOptions(options),
                                           targetInfo, options, callbacks));
}

void V::ZADO::buildAutomaticInlineFunctionPipeline(
    const CompilationOptions &options, OpPassManager &pm) {
  // At level 0 the pipeline stays empty, so the inliner's callback adds no passes.
  if (getOptLevel(options) == 0)
    return;
  pm.addPass(createSimplifyCFPass());
  addSROAMem2Reg(pm);
  pm.addPass(createCanonicalizerPass());
  pm.addPass(mlir::createCSEPass());
  pm.addPass(createHoistTrivialInvariantsPass());
  pm.addPass(createCanonicalizerPass());
  pm.addPass(createSimplifyCFPass());
  addSROAMem2Reg(pm);
  pm.addPass(createStackReusePass());
  pm.addPass(mlir::createCSEPass());
  pm.addPass(createCanonicalizerPass());
}

void V::ZADO::addPostElaborationCleanupPasses(OpPassManager &pm,
                                              const CompilationOptions &options) {
  unsigned level = getOptLevel(options);
  pm.addPass(createEliminateDuplicateFunctionsPass());
  pm.addPass(createEliminateDeadSymbolsPass());
  pm.addPass(createResolveCompilerPromisesPass());
  // The two function pipelines around the calling convention pass must stay separate. That pass is
  // added to the outer manager, so filling a single nested pipeline would move Mem2Reg ahead of
  // it.
  nestOnFuncs(pm).addPass(createLowerArgConventionsPass());
  pm.addPass(createLowerCallingConventionsPass());
  nestOnFuncs(pm).addPass(createMem2RegPass());
  pm.addPass(createInferFunctionAttrsPass());

  AutomaticInlineOptions inlineOptions;
  // The debug level is tested before the optimization level. None gives never at any level; Full
  // at level 0 gives deferred, and LineTables at level 2 gives immediate.
  inlineOptions.updateDebugInfo = options.debugLevel == DebugLevel::None
                                      ? DebugInfoUpdateMode::never
                                  : level == 0 ? DebugInfoUpdateMode::deferred
                                               : DebugInfoUpdateMode::immediate;
  inlineOptions.optimizationLevel = level;
  // The callback owns its copy of the options: the pass may outlive them.
  auto captured = std::make_shared<CompilationOptions>(options);
  pm.addPass(createAutomaticInlinePass(
      inlineOptions, [captured](OpPassManager &inner) {
        buildAutomaticInlineFunctionPipeline(*captured, inner);
      }));
  // Placed after inlining, so the debug info is synthesized for function bodies as the inliner
  // left them.
  if (options.debugLevel == DebugLevel::Synthetic)
    pm.addPass(createSynthesizeDebugInfoPass(getDebugInfoLang(options)));
  {
    // This block has no level test: even level 0 promotes slots, raises loops and runs the
    // unrolling pass, which is told the level.
    OpPassManager &funcs = nestOnFuncs(pm);
    addSROAMem2Reg(funcs);
    funcs.addPass(createCanonicalizerPass());
    funcs.addPass(createRaiseForLoopsPass());
    funcs.addPass(createLoopUnrollingPass(level));
  }
  if (level >= 1) {
    OpPassManager &funcs = nestOnFuncs(pm);
    addSROAMem2Reg(funcs);
    funcs.addPass(createSCCPPass());
    funcs.addPass(createCanonicalizerPass());
    funcs.addPass(mlir::createCSEPass());
  }
  pm.addPass(createEliminateDeadSymbolsPass());
}

void V::ZADO::addPostElaborationLoweringPasses(OpPassManager &pm,
                                               const CompilationOptions &options) {
  unsigned level = getOptLevel(options);
  if (level >= 1) {
    pm.addPass(createArgPromotionPass());
    {
      OpPassManager &funcs = nestOnFuncs(pm);
      funcs.addPass(createRaiseForLoopsPass());
      funcs.addPass(createLoopUnrollingPass(level));
      addSROAMem2Reg(funcs);
      funcs.addPass(createCanonicalizerPass());
      funcs.addPass(mlir::createCSEPass());
    }
    // Level 2 and above repeat the loop round on the result of the first, adding control flow
    // simplification. Counting the cleanup passes, unrolling is scheduled once at level 0, twice
    // at level 1 and three times at level 2.
    if (level >= 2) {
      OpPassManager &funcs = nestOnFuncs(pm);
      funcs.addPass(createRaiseForLoopsPass());
      funcs.addPass(createLoopUnrollingPass(level));
      addSROAMem2Reg(funcs);
      funcs.addPass(createSimplifyCFPass());
      funcs.addPass(createCanonicalizerPass());
      funcs.addPass(mlir::createCSEPass());
    }
  }
  // Must follow the last raising and unrolling round, since those passes work on the loop form
  // that is lowered here. It runs at all levels.
  nestOnFuncs(pm).addPass(createLowerLoopsPass());
  pm.addPass(createLowerClosuresPass());
  pm.addPass(createLowerAsyncFunctionsPass());
  if (level >= 2)
    pm.addPass(createDeadArgumentEliminationPass());
  pm.addPass(createEliminateDeadSymbolsPass());
}

// Cleanup has to come first: argument promotion, which opens the lowering half from level 1, then
// sees functions whose argument and calling conventions are already lowered.
void V::ZADO::addPostElaborationPasses(OpPassManager &pm,
                                       const CompilationOptions &options) {
  addPostElaborationCleanupPasses(pm, options);
  addPostElaborationLoweringPasses(pm, options);
}
