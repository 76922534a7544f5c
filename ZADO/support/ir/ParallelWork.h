//===- ParallelWork.h - Per-item work on the context's threads --*- C++ -*-===//
//
// Work over the items of a module (its functions, its declarations) that a
// pass spreads over the context's thread pool. Each worker keeps a state of
// its own from one item to the next (a walker's or replacer's memo, what it
// collected), so no item takes a lock; the caller merges the states after
// the workers end. Diagnostics come out in item order whatever the thread
// count.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_PARALLELWORK_H
#define ZADO_SUPPORT_IR_PARALLELWORK_H

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <cstddef>

namespace mlir {
class MLIRContext;
} // namespace mlir

namespace V {

/// How many workers `runWorkers` uses for `count` items: one when the
/// context's multithreading is off or there is at most one item, else the
/// pool's concurrency bounded by the count.
size_t getWorkerCount(::mlir::MLIRContext *context, size_t count);

/// Runs `work(worker, index)` once for each index in [0, count), `worker`
/// being below `workers`, which is `getWorkerCount(context, count)`. With
/// one worker the items run in order on the calling thread.
void runWorkers(::mlir::MLIRContext *context, size_t count, size_t workers,
                ::llvm::function_ref<void(size_t worker, size_t index)> work);

/// Runs `work(index, state)` for each index in [0, count), `state` being
/// the running worker's own, made by `makeState`; gives the states, the
/// first one that of the worker that ran first when there is one.
template <typename State, typename MakeFn, typename WorkFn>
::llvm::SmallVector<State, 1> forEachWithWorkerState(::mlir::MLIRContext *context,
                                                     size_t count,
                                                     MakeFn makeState,
                                                     WorkFn work) {
  size_t workers = getWorkerCount(context, count);
  ::llvm::SmallVector<State, 1> states;
  states.reserve(workers);
  for (size_t i = 0; i < workers; ++i)
    states.push_back(makeState());
  runWorkers(context, count, workers, [&](size_t worker, size_t index) {
    work(index, states[worker]);
  });
  return states;
}

} // namespace V

#endif // ZADO_SUPPORT_IR_PARALLELWORK_H
