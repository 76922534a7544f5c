//===- CompilationPipeline.cpp - The compile step of a command ------------===//
//
// The main pipeline runs as a task of the CPU device behind the device's
// chain, so that the elaborator's and the zado passes' parallel work shares
// the one worker pool; the command's thread blocks until the module holds
// the result. A repeated compilation of an unchanged module with the same
// pipeline text restores the result and replays its diagnostics from the
// transform cache instead of running the passes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/CompilationPipeline.h"
#include "ZADO/codegen/object/OffloadCallbacks.h"
#include "ZADO/codegen/object/TempOutputs.h"

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/transforms/elaborator/Pipelines.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/PassManager.h"

using namespace V;
using namespace V::ZADO;

OffloadCompileCallbacks::OffloadCompileCallbacks(
    mlir::MLIRContext *mlirContext, CompilationOptions &&options,
    PassManagerConfig &&passManagerConfig)
    : options(std::move(options)),
      passManagerConfig(std::move(passManagerConfig)), mlirContext(mlirContext) {}

/// A pass manager of the compilation, anchored where the configuration says
/// (any operation by default), with explicit nesting.
static mlir::PassManager makePassManager(const OffloadCompileCallbacks &callbacks) {
  return mlir::PassManager(callbacks.mlirContext,
                           callbacks.passManagerConfig.anchorOpName.value_or("any"),
                           mlir::OpPassManager::Nesting::Explicit);
}

void V::ZADO::buildMainPipeline(mlir::OpPassManager &pm, TargetInfoAttr targetInfo,
                                const CompilationOptions &options) {
  addPreElaborationPasses(pm, options);
  addElaborationPasses(pm, targetInfo, options, getOffloadCallbacks());
  addPostElaborationPasses(pm, options);
}

ErrorOrSuccess V::ZADO::runElaborationPipelines(
    OffloadCompileCallbacks &callbacks, mlir::ModuleOp module,
    TargetInfoAttr targetInfo, RCRef<CacheChainHolder> cache,
    AsyncValueRef deviceChain, TransformHook onCacheMiss, TransformHook onCacheHit) {
  // A target the module already names wins over the command's.
  if (!getModuleTargetInfo(module))
    setModuleTargetInfo(module, targetInfo);

  mlir::PassManager pm = makePassManager(callbacks);
  ErrorOrSuccess configured = configurePassManager(callbacks.passManagerConfig, pm);
  if (configured.isError())
    return configured;
  buildMainPipeline(pm, targetInfo, callbacks.options);

  AsyncValueRef done =
      runCachedTransform(module, std::move(cache), deviceChain.get(), pm,
                         std::move(onCacheMiss), std::move(onCacheHit));
  // Waiting helps run queued work, so the passes' own tasks cannot starve
  // behind this thread.
  awaitAsyncValues({done.get()});
  if (AsyncErrorRecord *error = done->getErrorIfAny())
    return error->takeMessage();

  if (callbacks.options.intermediateOutputPrefix.empty())
    return ErrorOrSuccess::success();
  return writeOffloadDebugFiles(module, callbacks.options.intermediateOutputPrefix);
}

ErrorOrSuccess V::ZADO::setUpParallelCompilation(OffloadCompileCallbacks &callbacks,
                                                 mlir::ModuleOp module,
                                                 TargetInfoAttr targetInfo) {
  ErrorOr<RCRef<CacheBackend>> cache =
      createTransformCache(callbacks.options.cacheBaseExtra);
  if (cache.isError())
    return cache.takeError();

  // The process context stays alive for the whole run, and with it the
  // CPU device whose workers run the pipeline.
  RuntimeContextRef processContext =
      getDialectRuntimeContext(callbacks.mlirContext);
  VLRT::CPUDevice *device = getDialectCPUDevice(callbacks.mlirContext);
  if (!processContext || !device)
    return ErrorOrSuccess::staticError(
        "the compilation has no CPU device to run its pipeline on");

  RCRef<CacheChainHolder> holder = makeRCRef<CacheChainHolder>(std::move(*cache));
  // The pipeline runs behind whatever the device's chain still holds.
  AsyncValueRef chain =
      device->getHeldValue()
          ? AsyncValueRef::share(device->getHeldValue())
          : makeAvailableAsyncValue<VLRT::Chain>(device->getIndex());
  auto nothing = [](mlir::ModuleOp) {};
  return runElaborationPipelines(callbacks, module, targetInfo, std::move(holder),
                                 std::move(chain), nothing, nothing);
}

bool ZADOCompiler::runCheckLITPipeline(OffloadCompileCallbacks &callbacks,
                                       mlir::ModuleOp module) {
  mlir::PassManager pm = makePassManager(callbacks);
  ErrorOrSuccess configured =
      configurePassManager(callbacks.passManagerConfig, pm);
  if (configured.isError()) {
    // The caller reports only that the checks failed: say why here.
    mlir::emitError(module.getLoc())
        << "configure PassManager in ZADOCompiler::runCheckLITPipeline "
           "failed, "
        << configured.getMessage();
    return false;
  }
  addLITCheckPasses(pm, callbacks.options);
  return mlir::succeeded(pm.run(module));
}
