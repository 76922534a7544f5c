//===- Pipelines.h - The middle end's pass pipelines ------------*- C++ -*-===//
//
// The builders that fill a pass manager with the compiler's middle end in its
// fixed order: the lit passes and early zado passes, the elaboration stage,
// and the clean-up and lowering of concrete functions. Each pass's presence
// and options follow from the compilation options alone; the builders report
// nothing, errors appear when the pass manager runs.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_ELABORATOR_PIPELINES_H
#define ZADO_TRANSFORMS_ELABORATOR_PIPELINES_H

#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/async/ErrorOr.h"

#include "mlir/Pass/Pass.h"

#include <memory>

namespace V {
class TargetInfoAttr;

namespace ZADO {

/// The option record of `elaborate-generators`, handed by value from the
/// pipeline builder through the pass to the elaborator.
#define GEN_PASS_DECL_ELABORATEGENERATORS
#include "ZADO/transforms/elaborator/ElaboratorPasses.h.inc"

/// What the object compiler's offload services receive; defined with them.
struct OffloadFunctionsRequest;
struct OffloadBundleRequest;

/// Compiles functions for an offload target while compile-time code runs.
using CompileOffloadFunctionsFn = ErrorOrSuccess (*)(OffloadFunctionsRequest &request);
/// Compiles the offload bundle collected by one elaboration, once all its
/// instantiation tasks have finished.
using CompileOffloadBundleFn = ErrorOrSuccess (*)(OffloadBundleRequest &request);

/// The two offload services the elaborator calls. Both are null when the
/// pass comes from a textual pipeline.
struct OffloadCallbacks {
  CompileOffloadFunctionsFn compileFunctions = nullptr;
  CompileOffloadBundleFn compileBundle = nullptr;
};

/// The check-only pipeline of a package's precompile check.
void addLITCheckPasses(mlir::OpPassManager &pm, const CompilationOptions &options);
/// The lit passes and the zado passes that prepare generators.
void addPreElaborationPasses(mlir::OpPassManager &pm,
                             const CompilationOptions &options);
/// The last preparation of generators and `elaborate-generators`.
void addElaborationPasses(mlir::OpPassManager &pm, TargetInfoAttr targetInfo,
                          const CompilationOptions &options,
                          OffloadCallbacks callbacks);
/// The interprocedural clean-up, then the lowering of concrete functions.
void addPostElaborationPasses(mlir::OpPassManager &pm,
                              const CompilationOptions &options);
void addPostElaborationCleanupPasses(mlir::OpPassManager &pm,
                                     const CompilationOptions &options);
void addPostElaborationLoweringPasses(mlir::OpPassManager &pm,
                                      const CompilationOptions &options);
/// The inner function pipeline of the automatic inliner.
void buildAutomaticInlineFunctionPipeline(const CompilationOptions &options,
                                          mlir::OpPassManager &pm);

/// The option values the elaboration stage gives `elaborate-generators`.
ElaborateGeneratorsOptions
getElaborateGeneratorsOptions(const CompilationOptions &options);

/// `elaborate-generators` with its options set from \p options (so that a
/// printed pipeline shows them), the target it starts from, its own copy of
/// the compilation options and the offload services.
std::unique_ptr<mlir::Pass>
createElaborateGeneratorsPass(const ElaborateGeneratorsOptions &options,
                              TargetInfoAttr targetInfo,
                              const CompilationOptions &compilationOptions,
                              OffloadCallbacks callbacks);

/// Registers `elaborate-generators` for textual pipelines.
void registerElaboratorPasses();

} // namespace ZADO
} // namespace V

#endif // ZADO_TRANSFORMS_ELABORATOR_PIPELINES_H
