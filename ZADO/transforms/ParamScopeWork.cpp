//===- ParamScopeWork.cpp - Parallel work over parameter scopes -----------===//

#include "ZADO/transforms/ParamScopeWork.h"

#include "ZADO/support/ir/ParallelWork.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/ThreadPool.h"

#include <algorithm>
#include <atomic>

using namespace mlir;
using namespace V::ZADO;

void V::ZADO::forEachWithCollector(
    MLIRContext *context, size_t count, ParamScopeWalkCache &shared,
    llvm::function_ref<bool(size_t, ParamScopeWalkCache &)> work,
    llvm::function_ref<size_t(size_t, size_t)> sizeUpTo) {
  size_t workers = 1;
  if (context->isMultithreadingEnabled())
    workers = std::min<size_t>(context->getThreadPool().getMaxConcurrency(), count);
  if (workers <= 1) {
    for (size_t index = 0; index < count; ++index)
      if (!work(index, shared))
        return;
    return;
  }
  llvm::SmallVector<size_t> order;
  if (sizeUpTo)
    order = V::orderLargeItemsFirst(workers, count, sizeUpTo);
  std::vector<ParamScopeWalkCache> copies(workers - 1, shared);
  // The lowest item whose work stopped the run. Items after it may have
  // started on other threads before it failed; one thread would not have
  // run them, so their diagnostics are dropped. Every item before it runs
  // to its end: in item order it was taken earlier, in the order of sizes
  // it is still taken after the stop.
  std::atomic<size_t> firstStop{count};
  V::HeldItemDiagnostics held(context, count);
  // The calling thread is worker 0 and takes the first item (the largest,
  // when ordered by size).
  V::takeSlots(context, count, workers, [&](size_t worker, size_t slot) {
    size_t index = order.empty() ? slot : order[slot];
    // In item order nothing after the stop is left to run.
    if (index > firstStop.load())
      return !order.empty();
    ParamScopeWalkCache &cache = worker == 0 ? shared : copies[worker - 1];
    bool keepGoing = true;
    held.runHolding(index, [&] { keepGoing = work(index, cache); });
    if (keepGoing)
      return true;
    size_t seen = firstStop.load();
    while (index < seen && !firstStop.compare_exchange_weak(seen, index)) {
    }
    return true;
  });
  size_t end = std::min(count, firstStop.load() + 1);
  for (size_t index = 0; index < end; ++index)
    held.emit(index);
}
