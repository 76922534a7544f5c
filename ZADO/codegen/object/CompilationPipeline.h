//===- CompilationPipeline.h - The compile step of a command ----*- C++ -*-===//
//
// The step that `zelk build`, `run` and `precompile` share between parsing
// and code generation. `build` and `run` run the whole middle end (the lit
// passes, the early zado passes, elaboration with the offload services, the
// post-elaboration lowering) through the transform cache on the CPU device;
// `precompile` runs only the lit checks. After success the module holds the
// post-elaboration zado code that the object compiler takes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_OBJECT_COMPILATIONPIPELINE_H
#define ZADO_CODEGEN_OBJECT_COMPILATIONPIPELINE_H

#include "ZADO/codegen/object/ObjectCompiler.h"

#include "ZADO/support/async/AsyncValue.h"
#include "ZADO/support/cache/CachedTransform.h"

#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"

namespace V {
class TargetInfoAttr;
} // namespace V

namespace V::ZADO {

/// The settings of one compilation, handed to the pipeline builders and,
/// through the elaborator, to the offload services.
struct OffloadCompileCallbacks {
  /// Takes over \p options and \p passManagerConfig; the caller's records
  /// are left empty.
  OffloadCompileCallbacks(mlir::MLIRContext *mlirContext,
                          CompilationOptions &&options,
                          PassManagerConfig &&passManagerConfig);

  CompilationOptions options;
  PassManagerConfig passManagerConfig;
  /// Not owned.
  mlir::MLIRContext *mlirContext;
};

/// Runs the main pipeline over \p module through the transform cache of the
/// options' cache folder and blocks until it has finished. \p targetInfo is
/// stored on a module that has no target yet.
ErrorOrSuccess setUpParallelCompilation(OffloadCompileCallbacks &callbacks,
                                        mlir::ModuleOp module,
                                        TargetInfoAttr targetInfo);

/// Builds the main pipeline and runs it over \p module through \p cache,
/// scheduled behind \p deviceChain; \p onCacheMiss or \p onCacheHit is
/// called first thing when the passes run or a cached result is restored.
/// With a save-temps prefix the offload debug files are written afterwards.
ErrorOrSuccess runElaborationPipelines(OffloadCompileCallbacks &callbacks,
                                       mlir::ModuleOp module,
                                       TargetInfoAttr targetInfo,
                                       RCRef<CacheChainHolder> cache,
                                       AsyncValueRef deviceChain,
                                       TransformHook onCacheMiss,
                                       TransformHook onCacheHit,
                                       TransformStepRecord *record = nullptr);

/// setUpParallelCompilation, then \p check and \p compile (what the command
/// makes of the result: lowering, code generation) as one step that the
/// cache never fails. \p check holds the user-error checks of the compiled
/// module (a missing `main`): its failure is the program's, reported as it
/// is. When the result came from the transform cache and \p compile fails
/// on it, the entry is damaged however its digest reads. It is then
/// dropped, and the input module, read back from the key, is compiled
/// again, with \p check and \p compile after it. Until \p compile has
/// succeeded on a cached result, the diagnostics of both wait, so that a
/// damaged entry's say nothing. \p check must not change the module:
/// \p compile gets the module's bytecode when the main pipeline wrote it
/// for the cache or restored the module from it (neither otherwise), for a
/// key of its own to take instead of writing the module again; on a miss
/// it is still being written. The call returns once the cache entry is
/// stored, and fails as the main pipeline would have when the module
/// could not be written.
ErrorOrSuccess
compileThroughCache(OffloadCompileCallbacks &callbacks,
                    mlir::OwningOpRef<mlir::ModuleOp> &module,
                    TargetInfoAttr targetInfo,
                    llvm::function_ref<ErrorOrSuccess()> check,
                    llvm::function_ref<ErrorOrSuccess(StoredModuleBytecode)> compile);

/// Fills \p pm with the main pipeline: the lit and early zado passes,
/// elaboration for \p targetInfo with the offload services, then the
/// post-elaboration lowering.
void buildMainPipeline(mlir::OpPassManager &pm, TargetInfoAttr targetInfo,
                       const CompilationOptions &options);

struct ZADOCompiler {
  /// The lit checks of `precompile`, on the calling thread without the
  /// cache; true when they passed. The module keeps what the passes did.
  static bool runCheckLITPipeline(OffloadCompileCallbacks &callbacks,
                                  mlir::ModuleOp module);
};

} // namespace V::ZADO

#endif // ZADO_CODEGEN_OBJECT_COMPILATIONPIPELINE_H
