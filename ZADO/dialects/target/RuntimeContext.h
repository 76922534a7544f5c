//===- RuntimeContext.h - The process context of an MLIR context -*- C++ -*-===//
//
// Compilation code that has only an MLIR context reaches the process context
// (and through it the CPU device) through the V dialect, which holds a
// reference to it. Attaching also makes MLIR's parallel work run on the CPU
// device's workers, through the runtime thread-pool adapter.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_TARGET_RUNTIMECONTEXT_H
#define ZADO_DIALECTS_TARGET_RUNTIMECONTEXT_H

#include "ZADO/dialects/target/RuntimeContextRef.h"

namespace mlir {
class DialectRegistry;
class MLIRContext;
} // namespace mlir

namespace V {
namespace VLRT {
class CPUDevice;
} // namespace VLRT

/// The counting operations of process contexts, for RuntimeContextRef.
const RuntimeContextRef::Counting *getContextCounting();

/// Makes \p context reachable from \p mlirContext (now or when the V dialect
/// is loaded); with \p installPool, MLIR's parallel work runs on the
/// context's CPU device unless multithreading is already enabled there.
void attachRuntimeContext(mlir::MLIRContext *mlirContext, Context *context,
                          bool installPool);

/// Makes \p context reachable from every MLIR context that loads the V
/// dialect with \p registry (for drivers that create their contexts
/// themselves).
void registerRuntimeContext(mlir::DialectRegistry &registry, Context *context,
                            bool installPool);

/// Releases the V dialect's reference to the process context of
/// \p mlirContext; the last reference ends the process context (its
/// telemetry flushed, its CPU device's workers stopped). The thread pool
/// lives in the process context, so the MLIR context's multithreading is
/// switched off first.
void detachRuntimeContext(mlir::MLIRContext *mlirContext);

/// A new reference to the process context attached to \p mlirContext (the V
/// dialect is loaded when needed), or null.
RuntimeContextRef getDialectRuntimeContext(mlir::MLIRContext *mlirContext);

/// The CPU device of the process context attached to \p mlirContext, or null
/// when no context or no device is attached.
VLRT::CPUDevice *getDialectCPUDevice(mlir::MLIRContext *mlirContext);

} // namespace V

#endif // ZADO_DIALECTS_TARGET_RUNTIMECONTEXT_H
