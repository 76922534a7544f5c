//===- Passes.h - The zado function passes ----------------------*- C++ -*-===//
//
// Create functions of the passes that optimise zado code within a function
// or a module, and their registration under their arguments.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_PASSES_H
#define ZADO_TRANSFORMS_PASSES_H

#include "mlir/Pass/Pass.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace V::ZADO {

std::unique_ptr<mlir::Pass> createMem2RegPass();
std::unique_ptr<mlir::Pass> createCanonicalizerPass();
/// The same pass for a pipeline that runs inside a pass that has loaded the
/// canonicalizer's dialects: it declares none of its own, so that a run of
/// the pipeline does not gather and load them again.
std::unique_ptr<mlir::Pass> createCanonicalizerPassForLoadedDialects();
/// Callbacks of a canonicalizer run on one operation.
struct CanonicalizerRunHooks {
  /// Asked before the run; false leaves the operation as it is.
  std::function<bool(mlir::Operation *)> shouldRun;
  /// Told after the run whether every region of the operation reached a
  /// fixed point within the iteration limit.
  std::function<void(mlir::Operation *, bool converged)> finished;
};
/// The pass for loaded dialects, with \p hooks around each run.
std::unique_ptr<mlir::Pass>
createCanonicalizerPassForLoadedDialects(CanonicalizerRunHooks hooks);
std::unique_ptr<mlir::Pass> createHoistTrivialInvariantsPass();
std::unique_ptr<mlir::Pass> createSROAPass();
/// Constants propagated through the structured control flow.
std::unique_ptr<mlir::Pass> createSCCPPass();
/// Loops that run at most once and tries that never raise, inlined.
std::unique_ptr<mlir::Pass> createSimplifyCFPass();
/// Unrolling decided by each loop's unroll level and the optimisation level.
std::unique_ptr<mlir::Pass> createLoopUnrollingPass(unsigned level = 3);
/// Loads of local copies served by the slots they copy; write-only slots and
/// large constant arrays on the stack removed.
std::unique_ptr<mlir::Pass> createStackReusePass();
/// Small in-memory arguments of functions only called directly passed by
/// value, written ones handed back as extra results.
std::unique_ptr<mlir::Pass> createArgPromotionPass();
/// Lexical `return`/`raise`/`break`/`continue` of lit functions into
/// structured control flow, with unreachable code pruned.
std::unique_ptr<mlir::Pass> createLowerSemanticCFPass();
std::unique_ptr<mlir::Pass>
createCheckLifetimesPass(bool extendTrivialDebugLifetimes = false);

/// When the automatic inliner gives inlined operations their call-site
/// locations.
enum class DebugInfoUpdateMode : uint32_t { immediate = 0, deferred = 1, never = 2 };

// Module passes over the call graph.
std::unique_ptr<mlir::Pass> createEliminateDeadSymbolsPass();
std::unique_ptr<mlir::Pass> createZADOVerifierPass();
std::unique_ptr<mlir::Pass> createInferFunctionAttrsPass();
std::unique_ptr<mlir::Pass> createEliminateDuplicateFunctionsPass();
std::unique_ptr<mlir::Pass> createDeadArgumentEliminationPass();
std::unique_ptr<mlir::Pass> createResolveCompilerPromisesPass();
/// With `simplify`, bound parameter values are substituted into the verified
/// scopes and their declarations removed.
std::unique_ptr<mlir::Pass> createVerifyParametersPass(bool simplify = false);
std::unique_ptr<mlir::Pass> createApplyInlinerPass();
/// Inlining of always-inline generators into their calling generators.
std::unique_ptr<mlir::Pass>
createInlineParametricPass(bool nodebugOnly = false,
                           unsigned optimizationLevel = 1,
                           bool updateDebugInfo = true);
/// `apply` expressions lifted into `zado.param.apply` declarations, one per
/// expression and scope.
std::unique_ptr<mlir::Pass> createLiftAndFoldApplyPass();
/// Copies of called generators without the arguments and parameters they
/// never use, with their calls redirected.
std::unique_ptr<mlir::Pass> createRemoveUnusedParamsPass();
/// With `preserveAllAnalyses`, the reordering keeps every analysis valid.
std::unique_ptr<mlir::Pass> createReorderParamOpsPass(bool preserveAllAnalyses);

/// The DWARF language codes the debug information of a compilation names.
enum class DebugInfoLang : unsigned { C = 2, Zelk = 0x33 };
/// lit declarations into flat zado generators and struct generators.
std::unique_ptr<mlir::Pass>
createLowerLITPass(DebugInfoLang language = DebugInfoLang::Zelk);

#define GEN_PASS_DECL
#define GEN_PASS_REGISTRATION
#include "ZADO/transforms/TransformsPasses.h.inc"
#define GEN_PASS_DECL
#define GEN_PASS_REGISTRATION
#include "ZADO/transforms/InterproceduralPasses.h.inc"

// Lowering after elaboration: conventions, closures, loops, coroutines.
std::unique_ptr<mlir::Pass> createLowerArgConventionsPass();
std::unique_ptr<mlir::Pass> createLowerCallingConventionsPass();
std::unique_ptr<mlir::Pass> createRaiseForLoopsPass();
std::unique_ptr<mlir::Pass> createLowerLoopsPass();
std::unique_ptr<mlir::Pass> createLowerClosuresPass();
/// Async functions split into ramp, hot ramp and resume functions over a
/// coroutine frame; coroutine starts and accesses into calls and memory.
std::unique_ptr<mlir::Pass> createLowerAsyncFunctionsPass();
/// Parameter regions into generators fed through context variables.
std::unique_ptr<mlir::Pass> createOutlineClosuresPass(bool debugBuild = false);
/// Runtime closures into body and method generators over a closure struct.
std::unique_ptr<mlir::Pass>
createOutlineClosuresNewPass(bool debugBuild = false);
/// Line tables made from the locations, naming \p language as the source.
std::unique_ptr<mlir::Pass>
createSynthesizeDebugInfoPass(DebugInfoLang language = DebugInfoLang::Zelk);

#define GEN_PASS_DECL
#define GEN_PASS_REGISTRATION
#include "ZADO/transforms/PostElaborationPasses.h.inc"

/// Fills the inner pipeline the automatic inliner runs on each function.
using FuncPipelineBuilder = std::function<void(mlir::OpPassManager &)>;
/// The automatic inliner with its options; a builder, when given, stands for
/// the `func-pipeline` text.
std::unique_ptr<mlir::Pass>
createAutomaticInlinePass(const AutomaticInlineOptions &options,
                          FuncPipelineBuilder builder = {});

} // namespace V::ZADO

#endif // ZADO_TRANSFORMS_PASSES_H
