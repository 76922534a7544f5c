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

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace mlir {
class MLIRContext;
} // namespace mlir

namespace V {

/// Holds the diagnostics of per-item work, item by item, until the caller
/// shows those of the items whose work it keeps: work that a single thread
/// would have stopped after a failing item can run on every item, and the
/// diagnostics still be those the single thread gave.
class HeldItemDiagnostics {
public:
  HeldItemDiagnostics(::mlir::MLIRContext *context, size_t count);
  ~HeldItemDiagnostics();
  HeldItemDiagnostics(const HeldItemDiagnostics &) = delete;

  /// Runs `work` on the calling thread with the diagnostics it emits held
  /// for `index`.
  void runHolding(size_t index, ::llvm::function_ref<void()> work);
  /// Whether anything is held for `index`; asked by the thread running
  /// that item's work, or once the work has ended.
  bool holdsAny(size_t index) const { return !held[index].empty(); }
  /// Emits what is held for `index`, in the order it was emitted; called
  /// from a thread that is not running work, once that work has ended.
  void emit(size_t index);
  /// Emits what is held for every item, in item order.
  void emitAll();

private:
  ::mlir::MLIRContext *context;
  std::optional<::mlir::DiagnosticEngine::HandlerID> handler;
  std::vector<std::vector<::mlir::Diagnostic>> held;
};

/// How many workers `runWorkers` uses for `count` items: one when the
/// context's multithreading is off or there is at most one item, else the
/// pool's concurrency bounded by the count.
size_t getWorkerCount(::mlir::MLIRContext *context, size_t count);

/// Runs `work(worker, index)` once for each index in [0, count), `worker`
/// being below `workers`, which is `getWorkerCount(context, count)`. With
/// one worker the items run in order on the calling thread. The items'
/// diagnostics are held in `held` when given, else they come out in item
/// order as the workers end.
void runWorkers(::mlir::MLIRContext *context, size_t count, size_t workers,
                ::llvm::function_ref<void(size_t worker, size_t index)> work,
                HeldItemDiagnostics *held = nullptr);

/// Runs `work(index)` for each index in [0, count) on the context's threads;
/// the diagnostics go as `runWorkers` says. Unlike MLIR's parallelForEach,
/// an item takes no lock that the workers share and asks for no thread id.
template <typename WorkFn>
void forEachIndex(::mlir::MLIRContext *context, size_t count, WorkFn &&work) {
  runWorkers(context, count, getWorkerCount(context, count),
             [&](size_t, size_t index) { work(index); });
}

/// Runs `work(index, state)` for each index in [0, count), `state` being
/// the running worker's own, made by `makeState`; gives the states. The
/// diagnostics go as `runWorkers` says.
template <typename State, typename MakeFn, typename WorkFn>
::llvm::SmallVector<State, 1>
forEachWithWorkerState(::mlir::MLIRContext *context, size_t count,
                       MakeFn makeState, WorkFn work,
                       HeldItemDiagnostics *held = nullptr) {
  size_t workers = getWorkerCount(context, count);
  ::llvm::SmallVector<State, 1> states;
  states.reserve(workers);
  for (size_t i = 0; i < workers; ++i)
    states.push_back(makeState());
  runWorkers(
      context, count, workers,
      [&](size_t worker, size_t index) { work(index, states[worker]); }, held);
  return states;
}

} // namespace V

#endif // ZADO_SUPPORT_IR_PARALLELWORK_H
