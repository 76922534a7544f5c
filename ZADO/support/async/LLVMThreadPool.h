//===- LLVMThreadPool.h - MLIR's parallel work on the CPU device -*- C++ -*-===//
//
// MLIR's parallel passes and parallel loops submit work through LLVM's
// thread-pool interface. This adapter runs that work on the CPU device's
// workers instead of a second pool. The thread that waits for a task group
// runs the group's tasks that no worker has taken yet, so a small parallel
// region finishes on its waiter without waking a worker, and a worker that
// waits inside a task rarely has to hand its place to another.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_LLVMTHREADPOOL_H
#define ZADO_SUPPORT_LLVMTHREADPOOL_H

#include "ZADO/support/async/AsyncValue.h"
#include "ZADO/support/async/HandOffQueue.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/ThreadPool.h"

#include "llvm/ADT/FunctionExtras.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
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

  /// Takes the oldest task no thread has taken, or gives null.
  llvm::unique_function<void()> take();

  std::atomic<int32_t> outstanding{1};
  /// The record's own reference; the producer's is consumed on completion.
  AsyncValue *completion;
  /// The group's tasks that no thread has taken yet, in the order they came.
  HandOffQueue<llvm::unique_function<void()>> queued;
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
  /// Queues a call for one worker to take the group's next task.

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
