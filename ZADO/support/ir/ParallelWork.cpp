//===- ParallelWork.cpp - Per-item work on the context's threads ----------===//

#include "ZADO/support/ir/ParallelWork.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/Region.h"
#include "llvm/Support/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <optional>

using namespace mlir;

size_t V::getWorkerCount(MLIRContext *context, size_t count) {
  if (count <= 1 || !context->isMultithreadingEnabled())
    return 1;
  return std::max<size_t>(
      1, std::min<size_t>(context->getThreadPool().getMaxConcurrency(), count));
}

namespace {
/// An item is large when it alone is at least this part of one worker's
/// share of the items.
constexpr size_t kLargeShareDivisor = 4;

/// How far each item is counted at first. Counting touches every operation
/// counted, mostly out of the cache; the small items are counted whole, and
/// the total of the counts is a lower bound of the one the share is taken
/// from.
constexpr size_t kFirstCount = 256;
} // namespace

llvm::SmallVector<size_t>
V::findLargeItems(size_t workers, size_t count,
                  llvm::function_ref<size_t(size_t, size_t)> sizeUpTo) {
  if (workers < 2 || count < 2)
    return {};
  llvm::SmallVector<size_t> sizes(count);
  size_t total = 0;
  for (size_t index = 0; index < count; ++index)
    total += sizes[index] = sizeUpTo(index, kFirstCount);
  // A share from the lower bound of the total takes in some items that the
  // whole count would leave: they start early too, which is what matters,
  // and the rest keep their order.
  size_t share = std::max<size_t>(1, total / (kLargeShareDivisor * workers));
  llvm::SmallVector<size_t> large;
  for (size_t index = 0; index < count; ++index)
    if (sizes[index] >= share ||
        (sizes[index] == kFirstCount && sizeUpTo(index, share) == share))
      large.push_back(index);
  return large;
}

llvm::SmallVector<size_t>
V::orderLargeItemsFirst(size_t workers, size_t count,
                        llvm::function_ref<size_t(size_t, size_t)> sizeUpTo) {
  llvm::SmallVector<size_t> order = findLargeItems(workers, count, sizeUpTo);
  // Nothing to do when they already lead.
  if (order.empty() || order.back() == order.size() - 1)
    return {};
  llvm::SmallVector<bool> large(count, false);
  for (size_t index : order)
    large[index] = true;
  for (size_t index = 0; index < count; ++index)
    if (!large[index])
      order.push_back(index);
  return order;
}

size_t V::countOperationsUpTo(Region &region, size_t limit) {
  size_t count = 0;
  for (Block &block : region)
    for (Operation &nested : block) {
      if (++count >= limit)
        return limit;
      for (Region &inner : nested.getRegions()) {
        count += countOperationsUpTo(inner, limit - count);
        if (count >= limit)
          return limit;
      }
    }
  return count;
}

size_t V::countOperationsUpTo(Operation *op, size_t limit) {
  size_t count = 0;
  for (Region &region : op->getRegions()) {
    count += countOperationsUpTo(region, limit - count);
    if (count >= limit)
      return limit;
  }
  return count;
}

llvm::SmallVector<size_t>
V::orderLargeOperationsFirst(size_t workers, llvm::ArrayRef<Operation *> ops) {
  return orderLargeItemsFirst(workers, ops.size(),
                              [&](size_t index, size_t limit) {
                                return countOperationsUpTo(ops[index], limit);
                              });
}

void V::takeSlots(MLIRContext *context, size_t count, size_t workers,
                  llvm::function_ref<bool(size_t, size_t)> take) {
  std::atomic<size_t> next{1};
  auto takeFrom = [&](size_t worker, size_t slot) {
    for (; slot < count; slot = next.fetch_add(1))
      if (!take(worker, slot))
        return;
  };
  llvm::ThreadPoolTaskGroup group(context->getThreadPool());
  for (size_t worker = 1; worker < workers; ++worker)
    group.async([&, worker] { takeFrom(worker, next.fetch_add(1)); });
  takeFrom(0, 0);
  group.wait();
}

void V::runWorkers(MLIRContext *context, size_t count, size_t workers,
                   llvm::function_ref<void(size_t, size_t)> work,
                   HeldItemDiagnostics *held, llvm::ArrayRef<size_t> order) {
  assert((order.empty() || order.size() == count) &&
         "an order takes every item once");
  auto run = [&](size_t worker, size_t index) {
    if (held)
      held->runHolding(index, [&] { work(worker, index); });
    else
      work(worker, index);
  };
  if (workers <= 1) {
    for (size_t index = 0; index < count; ++index)
      run(0, index);
    return;
  }
  // Without a holder of the caller's, the items' diagnostics are held here
  // and shown in item order once the workers end. The holder finds an item
  // through a thread-local mark: no lock and no thread id per item, where a
  // handler keyed by thread id took a lock shared by all the workers, and
  // asked the kernel for the thread's id, twice for each item.
  std::optional<HeldItemDiagnostics> ordered;
  if (!held)
    held = &ordered.emplace(context, count);
  takeSlots(context, count, workers, [&](size_t worker, size_t slot) {
    run(worker, order.empty() ? slot : order[slot]);
    return true;
  });
  if (ordered)
    ordered->emitAll();
}

namespace {
/// The holder and item whose work the current thread runs.
struct HoldingItem {
  const V::HeldItemDiagnostics *holder = nullptr;
  size_t index = 0;
};
thread_local HoldingItem currentItem;
} // namespace

V::HeldItemDiagnostics::HeldItemDiagnostics(MLIRContext *context, size_t count)
    : context(context), held(count) {
  // The engine calls handlers one at a time; each item's list is written
  // by the one thread that runs the item.
  handler = context->getDiagEngine().registerHandler(
      [this](Diagnostic &diagnostic) -> LogicalResult {
        if (currentItem.holder != this)
          return failure();
        held[currentItem.index].push_back(std::move(diagnostic));
        return success();
      });
}

V::HeldItemDiagnostics::~HeldItemDiagnostics() {
  if (handler)
    context->getDiagEngine().eraseHandler(*handler);
}

void V::HeldItemDiagnostics::runHolding(size_t index,
                                        llvm::function_ref<void()> work) {
  HoldingItem outer = currentItem;
  currentItem = {this, index};
  work();
  currentItem = outer;
}

void V::HeldItemDiagnostics::emit(size_t index) {
  for (Diagnostic &diagnostic : held[index])
    context->getDiagEngine().emit(std::move(diagnostic));
  held[index].clear();
}

void V::HeldItemDiagnostics::emitAll() {
  for (size_t index = 0; index < held.size(); ++index)
    emit(index);
}
