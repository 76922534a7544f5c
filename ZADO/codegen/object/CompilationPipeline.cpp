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
#include "ZADO/support/cache/CacheLog.h"
#include "ZADO/support/diagnostics/CachedDiagnostics.h"
#include "ZADO/support/host/Process.h"
#include "ZADO/support/profiling/Profiler.h"
#include "ZADO/transforms/elaborator/Pipelines.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include <mutex>
#include <optional>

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
    AsyncValueRef deviceChain, TransformHook onCacheMiss, TransformHook onCacheHit,
    TransformStepRecord *record) {
  ProfileRegion region("Main pipeline");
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
                         std::move(onCacheMiss), std::move(onCacheHit), record);
  // Waiting helps run queued work, so the passes' own tasks cannot starve
  // behind this thread.
  awaitAsyncValues({done.get()});
  if (AsyncErrorRecord *error = done->getErrorIfAny())
    return error->takeMessage();

  if (callbacks.options.intermediateOutputPrefix.empty())
    return ErrorOrSuccess::success();
  // The files go, and with them an attribute of the module: the stored
  // bytecode no longer says what the module is.
  if (record) {
    record->storedModule.reset();
    record->pendingModule.reset();
  }
  return writeOffloadDebugFiles(module, callbacks.options.intermediateOutputPrefix);
}

namespace {
/// The chain of a compilation's transform cache and the device it runs on.
struct CompileStepSetUp {
  RCRef<CacheChainHolder> holder;
  VLRT::CPUDevice *device = nullptr;
};
} // namespace

static ErrorOr<CompileStepSetUp> setUpCompileStep(OffloadCompileCallbacks &callbacks) {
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
  return CompileStepSetUp{makeRCRef<CacheChainHolder>(std::move(*cache)), device};
}

/// Runs the main pipeline over \p module through \p setUp's cache.
static ErrorOrSuccess runCompileStep(OffloadCompileCallbacks &callbacks,
                                     CompileStepSetUp &setUp,
                                     mlir::ModuleOp module,
                                     TargetInfoAttr targetInfo,
                                     TransformHook onCacheHit,
                                     TransformStepRecord *record) {
  // The pipeline runs behind whatever the device's chain still holds.
  VLRT::CPUDevice *device = setUp.device;
  AsyncValueRef chain =
      device->getHeldValue()
          ? AsyncValueRef::share(device->getHeldValue())
          : makeAvailableAsyncValue<VLRT::Chain>(device->getIndex());
  auto nothing = [](mlir::ModuleOp) {};
  return runElaborationPipelines(callbacks, module, targetInfo, setUp.holder,
                                 std::move(chain), nothing,
                                 onCacheHit ? std::move(onCacheHit) : nothing,
                                 record);
}

ErrorOrSuccess V::ZADO::setUpParallelCompilation(OffloadCompileCallbacks &callbacks,
                                                 mlir::ModuleOp module,
                                                 TargetInfoAttr targetInfo) {
  ErrorOr<CompileStepSetUp> setUp = setUpCompileStep(callbacks);
  if (setUp.isError())
    return setUp.takeError();
  return runCompileStep(callbacks, *setUp, module, targetInfo, nullptr, nullptr);
}

namespace {
/// Holds back the diagnostics of a context, from any thread, until they are
/// shown or dropped.
class HeldDiagnostics {
public:
  explicit HeldDiagnostics(mlir::MLIRContext *context) : context(context) {}
  ~HeldDiagnostics() { stop(); }

  // The engine calls the handler holding its own lock, and the handler then
  // takes ours: registering under ours is safe because the handler is not in
  // the engine's list until registration returns, but erasing under ours
  // could wait on the engine while a worker in the handler waits on us.
  void start() {
    std::lock_guard<std::mutex> lock(mutex);
    if (handler)
      return;
    handler = context->getDiagEngine().registerHandler(
        [this](mlir::Diagnostic &diagnostic) {
          std::lock_guard<std::mutex> lock(mutex);
          (void)captureDiagnostic(held, diagnostic);
          return mlir::success();
        });
  }
  void stop() {
    std::optional<mlir::DiagnosticEngine::HandlerID> id;
    {
      std::lock_guard<std::mutex> lock(mutex);
      std::swap(id, handler);
    }
    if (id)
      context->getDiagEngine().eraseHandler(*id);
  }
  /// Emits what was held, in order, as if now.
  void show() {
    stop();
    for (const CachedDiagnostic &diagnostic : held)
      emitCachedDiagnostic(context, diagnostic);
    held.clear();
  }
  void drop() {
    stop();
    held.clear();
  }

private:
  mlir::MLIRContext *context;
  std::mutex mutex;
  /// Set while diagnostics are held.
  std::optional<mlir::DiagnosticEngine::HandlerID> handler;
  CachedDiagnosticList held;
};
} // namespace

ErrorOrSuccess V::ZADO::compileThroughCache(
    OffloadCompileCallbacks &callbacks, mlir::OwningOpRef<mlir::ModuleOp> &module,
    TargetInfoAttr targetInfo, llvm::function_ref<ErrorOrSuccess()> check,
    llvm::function_ref<ErrorOrSuccess(StoredModuleBytecode)> compile) {
  ErrorOr<CompileStepSetUp> setUp = setUpCompileStep(callbacks);
  if (setUp.isError())
    return setUp.takeError();
  // The hit is known on a worker, before the entry's diagnostics are
  // emitted again.
  HeldDiagnostics held(callbacks.mlirContext);
  TransformStepRecord record;
  // A build of one job runs everything in turn.
  record.storeInBackground = callbacks.options.numThreads != 1;
  // The front end's and then the passes' garbage lies in the heaps of the
  // threads that made it, where the next phase's threads cannot reuse it.
  releaseFreeHeapPages();
  ErrorOrSuccess step = runCompileStep(
      callbacks, *setUp, *module, targetInfo,
      [&held](mlir::ModuleOp) { held.start(); }, &record);
  releaseFreeHeapPages();
  if (step.isError() || !record.hit) {
    held.show();
    // The checks only read the module: its bytecode is still the stored one.
    ErrorOrSuccess result = std::move(step);
    if (result.isSuccess())
      result = check();
    if (result.isSuccess())
      result = compile({record.storedModule.get(), record.pendingModule.get()});
    // Writing the module comes before everything after the step.
    if (AsyncValue *stored = record.pendingStore.get()) {
      awaitAsyncValues({stored});
      if (AsyncErrorRecord *error = stored->getErrorIfAny())
        return error->takeMessage();
    }
    return result;
  }
  // The checks fail alike on every compilation of the input: a failure is
  // the program's, never a sign of a damaged entry.
  ErrorOrSuccess checked = check();
  if (checked.isError()) {
    held.show();
    return checked;
  }
  ErrorOrSuccess compiled = compile({record.storedModule.get(), nullptr});
  if (!compiled.isError()) {
    held.show();
    return compiled;
  }

  // The input the entry was stored for, which the hit set aside.
  auto inputModule = llvm::dyn_cast_or_null<mlir::ModuleOp>(record.input.get());
  if (!inputModule) {
    held.show();
    return compiled;
  }
  record.input.release();
  cacheLog("fs") << "compileThroughCache: the cached result does not compile, "
                    "recompiling: " << record.key << "\n";
  held.drop();
  setUp->holder->chain->removeThroughChain(record.key);
  module = mlir::OwningOpRef<mlir::ModuleOp>(inputModule);
  step = runCompileStep(callbacks, *setUp, *module, targetInfo, nullptr, nullptr);
  if (step.isError())
    return step;
  checked = check();
  return checked.isError() ? std::move(checked) : compile({});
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
