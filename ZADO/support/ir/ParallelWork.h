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
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace mlir {
class MLIRContext;
class Operation;
class Region;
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

/// The items that `workers` workers should start first, in item order: those
/// at least a quarter of one worker's share of the `count` items.
/// `sizeUpTo(index, limit)` is item `index`'s size counted no further than
/// `limit`; each item is counted up to a small bound, and only those that
/// reach it further, so a large item is never counted whole. Empty for one
/// worker or one item.
::llvm::SmallVector<size_t>
findLargeItems(size_t workers, size_t count,
               ::llvm::function_ref<size_t(size_t index, size_t limit)>
                   sizeUpTo);

/// The order in which `workers` workers should take `count` items so that
/// the large ones start first: those at least a quarter of one worker's
/// share, in item order, then the others in item order. `sizeUpTo(index,
/// limit)` is item `index`'s size counted no further than `limit`; each item
/// is counted up to a small bound, and only those that reach it further, so
/// a large item is never counted whole. Empty when the items may go in item
/// order: one worker, or the large items lead already.
::llvm::SmallVector<size_t> orderLargeItemsFirst(
    size_t workers, size_t count,
    ::llvm::function_ref<size_t(size_t index, size_t limit)> sizeUpTo);

/// The operations nested in `op` / in `region`, counted up to `limit`: the
/// size of an item of `orderLargeItemsFirst`.
size_t countOperationsUpTo(::mlir::Operation *op, size_t limit);
size_t countOperationsUpTo(::mlir::Region &region, size_t limit);

/// Hands the slots [0, count) out to `workers` threads of the context's
/// pool: the calling thread is worker 0 and takes slot 0 before any other
/// worker is queued, then every worker takes the next free slot, until none
/// is left or `take(worker, slot)` returns false for it. A long item (the
/// first, when the slots are ordered largest first) runs about twice as
/// fast on the thread that waits as on a worker beside the other tasks, and
/// taken by a worker it would leave the caller waiting for it.
void takeSlots(::mlir::MLIRContext *context, size_t count, size_t workers,
               ::llvm::function_ref<bool(size_t worker, size_t slot)> take);

/// Runs `work(worker, index)` once for each index in [0, count), `worker`
/// being below `workers`, which is `getWorkerCount(context, count)`. With
/// one worker the items run in order on the calling thread. With several,
/// the workers take the items in `order` when it is given (a permutation of
/// the indices, see `orderLargeItemsFirst`), else in item order, the
/// calling thread being worker 0 and taking the first; the work of one item
/// must then depend neither on the work of others nor on which items its
/// worker ran before it. The items' diagnostics are held in
/// `held` when given, else they come out in item order as the workers end.
void runWorkers(::mlir::MLIRContext *context, size_t count, size_t workers,
                ::llvm::function_ref<void(size_t worker, size_t index)> work,
                HeldItemDiagnostics *held = nullptr,
                ::llvm::ArrayRef<size_t> order = {});

/// Runs `work(index)` for each index in [0, count) on the context's threads;
/// the diagnostics go as `runWorkers` says. Unlike MLIR's parallelForEach,
/// an item takes no lock that the workers share and asks for no thread id.
template <typename WorkFn>
void forEachIndex(::mlir::MLIRContext *context, size_t count, WorkFn &&work) {
  runWorkers(context, count, getWorkerCount(context, count),
             [&](size_t, size_t index) { work(index); });
}

/// `forEachIndex` with the large items started first, `sizeUpTo` being as
/// `orderLargeItemsFirst` takes it, and the diagnostics as `runWorkers`
/// says: the work of an item must depend on no other item's.
template <typename SizeFn, typename WorkFn>
void forEachIndexLargeFirst(::mlir::MLIRContext *context, size_t count,
                            SizeFn &&sizeUpTo, WorkFn &&work,
                            HeldItemDiagnostics *held = nullptr) {
  size_t workers = getWorkerCount(context, count);
  runWorkers(
      context, count, workers, [&](size_t, size_t index) { work(index); },
      held, orderLargeItemsFirst(workers, count, sizeUpTo));
}

/// `orderLargeItemsFirst` of operations, each sized by what it holds.
::llvm::SmallVector<size_t>
orderLargeOperationsFirst(size_t workers,
                          ::llvm::ArrayRef<::mlir::Operation *> ops);

/// `forEachIndex` over operations, the large ones started first: the work
/// of an operation must depend on no other's.
template <typename WorkFn>
void forEachOperationLargeFirst(::mlir::MLIRContext *context,
                                ::llvm::ArrayRef<::mlir::Operation *> ops,
                                WorkFn &&work) {
  forEachIndexLargeFirst(
      context, ops.size(),
      [&](size_t index, size_t limit) {
        return countOperationsUpTo(ops[index], limit);
      },
      std::forward<WorkFn>(work));
}

/// Runs `work(index, state)` for each index in [0, count), `state` being
/// the running worker's own, made by `makeState`; gives the states. The
/// diagnostics go as `runWorkers` says, and so does the order the workers
/// take the items in, which `orderOf(workers)` gives when it is given.
template <typename State, typename MakeFn, typename WorkFn>
::llvm::SmallVector<State, 1> forEachWithWorkerState(
    ::mlir::MLIRContext *context, size_t count, MakeFn makeState, WorkFn work,
    HeldItemDiagnostics *held = nullptr,
    ::llvm::function_ref<::llvm::SmallVector<size_t>(size_t workers)> orderOf =
        nullptr) {
  size_t workers = getWorkerCount(context, count);
  ::llvm::SmallVector<size_t> order;
  if (orderOf && workers > 1)
    order = orderOf(workers);
  ::llvm::SmallVector<State, 1> states;
  states.reserve(workers);
  for (size_t i = 0; i < workers; ++i)
    states.push_back(makeState());
  runWorkers(
      context, count, workers,
      [&](size_t worker, size_t index) { work(index, states[worker]); }, held,
      order);
  return states;
}

} // namespace V

#endif // ZADO_SUPPORT_IR_PARALLELWORK_H
