//===- ParamScopeWork.cpp - Parallel work over parameter scopes -----------===//

#include "ZADO/transforms/ParamScopeWork.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/ThreadPool.h"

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
  std::atomic<bool> stopped{false};
  ParallelDiagnosticHandler diagnostics(context);
  llvm::ThreadPoolTaskGroup group(context->getThreadPool());
  for (size_t worker = 0; worker < workers; ++worker)
    group.async([&, worker] {
      ParamScopeWalkCache &cache = worker == 0 ? shared : copies[worker - 1];
      while (!stopped.load()) {
        size_t index = next.fetch_add(1);
        if (index >= count)
          break;
        diagnostics.setOrderIDForThread(index);
        if (!work(index, cache))
          stopped.store(true);
        diagnostics.eraseOrderIDForThread();
      }
    });
  group.wait();
}
