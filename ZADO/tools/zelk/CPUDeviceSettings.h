//===- CPUDeviceSettings.h - The worker pool the compiling commands want --===//
//
// build, run and precompile describe the CPU device of the task runtime
// (worker count, busy-wait time, affinity) from the environment and the
// command's thread-count option, and hand it to process-context creation.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_CPUDEVICESETTINGS_H
#define ZADO_TOOLS_ZELK_CPUDEVICESETTINGS_H

#include "ZADO/support/async/CPUDevice.h"

#include "llvm/ADT/ArrayRef.h"

#include <cstddef>

namespace mlir {
class ModuleOp;
} // namespace mlir

namespace V {
class Context;
struct CompilationOptions;

/// The defaults with $VANTREL_THREAD_BUSY_WAIT_US and
/// $VANTREL_ENABLE_AFFINITY applied.
VLRT::CPUDeviceOptions getDefaultCPUDeviceOptions();

/// Stores a non-zero `numThreads` of \p options into \p settings.
void updateRuntimeThreadCount(VLRT::CPUDeviceOptions &settings,
                              const CompilationOptions &options);

/// How many of \p available workers can shorten the passes over functions
/// of \p functionSizes operations each: the total over the largest, at
/// least one.
size_t getUsefulWorkerCount(llvm::ArrayRef<size_t> functionSizes,
                            size_t available);

/// How many of \p available workers a program of few declarations of its
/// own, whose functions (the library's included) hold \p functionSizes
/// operations each, is built on: one for each share of operations large
/// enough to pay for a worker's wake-ups, at least one, and no more than
/// getUsefulWorkerCount gives.
size_t getSmallProgramWorkerCount(llvm::ArrayRef<size_t> functionSizes,
                                  size_t available);

/// Without a thread count in \p options, builds \p module, a program as the
/// front end read it, on as many threads of \p context's CPU device as
/// getSmallProgramWorkerCount gives for all its functions when it has few
/// declarations of its own, else as getUsefulWorkerCount gives for its own
/// functions.
void fitThreadCountToProgram(Context &context, mlir::ModuleOp module,
                             const CompilationOptions &options);

/// Starts the worker threads of \p context's CPU device, up to \p count (all
/// that may run at once when none is given), ahead of the work they will
/// take.
void startCompileWorkers(Context &context, unsigned count = ~0u);
} // namespace V

#endif // ZADO_TOOLS_ZELK_CPUDEVICESETTINGS_H
