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
    llvm::function_ref<bool(size_t, ParamScopeWalkCache &)> work) {
  size_t workers = 1;
  if (context->isMultithreadingEnabled())
    workers = std::min<size_t>(context->getThreadPool().getMaxConcurrency(), count);
  if (workers <= 1) {
    for (size_t index = 0; index < count; ++index)
      if (!work(index, shared))
        return;
    return;
  }
  std::vector<ParamScopeWalkCache> copies(workers - 1, shared);
  std::atomic<size_t> next{0};
  // The lowest item whose work stopped the run. Items after it may have
  // started on other threads before it failed; one thread would not have
  // run them, so their diagnostics are dropped. Every item before it was
  // taken earlier and runs to its end.
  std::atomic<size_t> firstStop{count};
  V::HeldItemDiagnostics held(context, count);
  llvm::ThreadPoolTaskGroup group(context->getThreadPool());
  for (size_t worker = 0; worker < workers; ++worker)
    group.async([&, worker] {
      ParamScopeWalkCache &cache = worker == 0 ? shared : copies[worker - 1];
      while (firstStop.load() == count) {
        size_t index = next.fetch_add(1);
        if (index >= count)
          break;
        bool keepGoing = true;
        held.runHolding(index, [&] { keepGoing = work(index, cache); });
        if (keepGoing)
          continue;
        size_t seen = firstStop.load();
        while (index < seen && !firstStop.compare_exchange_weak(seen, index)) {
        }
      }
    });
  group.wait();
  size_t end = std::min(count, firstStop.load() + 1);
  for (size_t index = 0; index < end; ++index)
    held.emit(index);
}
