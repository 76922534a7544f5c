//===- ParallelWork.cpp - Per-item work on the context's threads ----------===//

#include "ZADO/support/ir/ParallelWork.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/ThreadPool.h"

#include <algorithm>
#include <atomic>

using namespace mlir;

size_t V::getWorkerCount(MLIRContext *context, size_t count) {
  if (count <= 1 || !context->isMultithreadingEnabled())
    return 1;
  return std::max<size_t>(
      1, std::min<size_t>(context->getThreadPool().getMaxConcurrency(), count));
}

void V::runWorkers(MLIRContext *context, size_t count, size_t workers,
                   llvm::function_ref<void(size_t, size_t)> work) {
  if (workers <= 1) {
    for (size_t index = 0; index < count; ++index)
      work(0, index);
    return;
  }
  std::atomic<size_t> next{0};
  ParallelDiagnosticHandler diagnostics(context);
  llvm::ThreadPoolTaskGroup group(context->getThreadPool());
  for (size_t worker = 0; worker < workers; ++worker)
    group.async([&, worker] {
      for (;;) {
        size_t index = next.fetch_add(1);
        if (index >= count)
          break;
        diagnostics.setOrderIDForThread(index);
        work(worker, index);
        diagnostics.eraseOrderIDForThread();
      }
    });
  group.wait();
}
