//===- RuntimeContext.cpp - The process context of an MLIR context --------===//

#include "ZADO/dialects/target/RuntimeContext.h"

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Context.h"
#include "ZADO/support/async/LLVMThreadPool.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"

using namespace V;

const RuntimeContextRef::Counting *V::getContextCounting() {
  static const RuntimeContextRef::Counting counting{&retainContext, &releaseContext};
  return &counting;
}

/// Stores the process context in the V dialect and installs the runtime
/// thread pool.
static void applyRuntimeContext(mlir::MLIRContext *mlirContext, VDialect *dialect,
                                const RuntimeContextRef &reference, bool installPool) {
  dialect->setRuntimeContext(reference);
  Context *context = reference.get();
  if (!context || mlirContext->isMultithreadingEnabled() || !installPool)
    return;
  // The lookups see the context's CPU-device slot first, then its registry.
  auto *pool = static_cast<VLRT::LLVMThreadPool *>(
      context->lookup(VLRT::getLLVMThreadPoolTypeId()));
  if (!pool) {
    VLRT::CPUDevice *device = Context::getCPUDevice(*context);
    if (!device)
      return;
    pool = VLRT::getOrCreateLLVMThreadPool(*context, device);
  }
  // The pool lives in the process context, which the dialect keeps alive.
  mlirContext->setThreadPool(*pool);
}

namespace V {
/// Applied when the V dialect is loaded into a context.
struct RuntimeContextExtension
    : mlir::DialectExtension<RuntimeContextExtension, VDialect> {
  RuntimeContextExtension(RuntimeContextRef reference, bool installPool)
      : reference(std::move(reference)), installPool(installPool) {}
  void apply(mlir::MLIRContext *mlirContext, VDialect *dialect) const final {
    applyRuntimeContext(mlirContext, dialect, reference, installPool);
  }

  RuntimeContextRef reference;
  bool installPool;
};
} // namespace V

MLIR_DECLARE_EXPLICIT_TYPE_ID(V::RuntimeContextExtension)
MLIR_DEFINE_EXPLICIT_TYPE_ID(V::RuntimeContextExtension)

void V::attachRuntimeContext(mlir::MLIRContext *mlirContext, Context *context,
                             bool installPool) {
  RuntimeContextRef reference(context, getContextCounting());
  // A loaded dialect is updated at once: a registry whose extension type is
  // already known to the context would be skipped.
  if (auto *dialect = mlirContext->getLoadedDialect<VDialect>())
    return applyRuntimeContext(mlirContext, dialect, reference, installPool);
  mlir::DialectRegistry registry;
  registry.addExtension(
      mlir::TypeID::get<RuntimeContextExtension>(),
      std::make_unique<RuntimeContextExtension>(std::move(reference), installPool));
  mlirContext->appendDialectRegistry(registry);
}

void V::registerRuntimeContext(mlir::DialectRegistry &registry,
                               Context *context, bool installPool) {
  RuntimeContextRef reference(context, getContextCounting());
  registry.addExtension(
      mlir::TypeID::get<RuntimeContextExtension>(),
      std::make_unique<RuntimeContextExtension>(std::move(reference), installPool));
}

void V::detachRuntimeContext(mlir::MLIRContext *mlirContext) {
  auto *dialect = mlirContext->getLoadedDialect<VDialect>();
  if (!dialect || !dialect->getRuntimeContext())
    return;
  if (mlirContext->isMultithreadingEnabled())
    mlirContext->disableMultithreading();
  dialect->setRuntimeContext(RuntimeContextRef());
}

RuntimeContextRef V::getDialectRuntimeContext(mlir::MLIRContext *mlirContext) {
  auto *dialect = mlirContext->getOrLoadDialect<VDialect>();
  return dialect ? dialect->getRuntimeContext() : RuntimeContextRef();
}

VLRT::CPUDevice *V::getDialectCPUDevice(mlir::MLIRContext *mlirContext) {
  RuntimeContextRef runtime = getDialectRuntimeContext(mlirContext);
  return runtime ? Context::getCPUDevice(*runtime.get()) : nullptr;
}
