//===- LLVMThreadPool.h - MLIR's parallel work on the CPU device -*- C++ -*-===//
//
// MLIR's parallel passes and parallel loops submit work through LLVM's
// thread-pool interface. This adapter runs that work on the CPU device's
// workers instead of a second pool. Waits go through the device's helping
// wait, so a worker that waits for a task group keeps running queued tasks.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_LLVMTHREADPOOL_H
#define ZADO_SUPPORT_LLVMTHREADPOOL_H

#include "ZADO/support/async/AsyncValue.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/ThreadPool.h"

#include <atomic>
#include <memory>
#include <shared_mutex>

namespace V {
class Context;

namespace VLRT {
class CPUDevice;

/// Outstanding tasks of a group plus the waiter's share, and a Chain that
/// completes when the count reaches zero.
struct TaskGroupRecord {
  explicit TaskGroupRecord(uint8_t deviceIndex);
  ~TaskGroupRecord();
  /// Drops one share; the last completes the Chain.
  void arrive();

  std::atomic<int32_t> outstanding{1};
  /// The record's own reference; the producer's is consumed on completion.
  AsyncValue *completion;
};

class LLVMThreadPool final : public llvm::ThreadPoolInterface {
public:
  explicit LLVMThreadPool(CPUDevice *device);
  ~LLVMThreadPool() override;

  void wait() override;
  void wait(llvm::ThreadPoolTaskGroup &group) override;
  unsigned getMaxConcurrency() const override;

private:
  void asyncEnqueue(llvm::unique_function<void()> task,
                    llvm::ThreadPoolTaskGroup *group) override;
  static void await(TaskGroupRecord &record);

  CPUDevice *device;
  std::shared_mutex mutex;
  llvm::DenseMap<llvm::ThreadPoolTaskGroup *, std::shared_ptr<TaskGroupRecord>> groups;
  std::shared_ptr<TaskGroupRecord> pool;
};

/// The type-info id of "V::VLRT::LLVMThreadPool" (destroy: delete).
uint16_t getLLVMThreadPoolTypeId();

/// The adapter registered in \p context, made for \p device and registered
/// when there is none.
LLVMThreadPool *getOrCreateLLVMThreadPool(Context &context, CPUDevice *device);

} // namespace VLRT
} // namespace V

#endif // ZADO_SUPPORT_LLVMTHREADPOOL_H
