//===- ParallelWork.cpp - Per-item work on the context's threads ----------===//

#include "ZADO/support/ir/ParallelWork.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <optional>

using namespace mlir;

size_t V::getWorkerCount(MLIRContext *context, size_t count) {
  if (count <= 1 || !context->isMultithreadingEnabled())
    return 1;
  return std::max<size_t>(
      1, std::min<size_t>(context->getThreadPool().getMaxConcurrency(), count));
}

void V::runWorkers(MLIRContext *context, size_t count, size_t workers,
                   llvm::function_ref<void(size_t, size_t)> work,
                   HeldItemDiagnostics *held) {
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
  std::atomic<size_t> next{0};
  // Without a holder of the caller's, the items' diagnostics are held here
  // and shown in item order once the workers end. The holder finds an item
  // through a thread-local mark: no lock and no thread id per item, where a
  // handler keyed by thread id took a lock shared by all the workers, and
  // asked the kernel for the thread's id, twice for each item.
  std::optional<HeldItemDiagnostics> ordered;
  if (!held)
    held = &ordered.emplace(context, count);
  llvm::ThreadPoolTaskGroup group(context->getThreadPool());
  for (size_t worker = 0; worker < workers; ++worker)
    group.async([&, worker] {
      for (;;) {
        size_t index = next.fetch_add(1);
        if (index >= count)
          break;
        run(worker, index);
      }
    });
  group.wait();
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
