//===- WorkQueue.h - Worker pool of a CPU device ----------------*- C++ -*-===//
//
// The task runtime's worker pool. Tasks are move-only callables run
// on worker threads. A thread that has to wait for something (a worker inside
// a task, or the main thread) waits with runUntil. A worker that waits hands
// its place over: the pool starts another worker so that queued work keeps
// running, and a pool whose every worker waits on work still in the queue
// makes progress instead of deadlocking.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_RUNTIME_WORKQUEUE_H
#define ZADO_SUPPORT_RUNTIME_WORKQUEUE_H

#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <cstdint>
#include <memory>
#include <string>

namespace V {
namespace VLRT {

struct WorkQueueOptions {
  /// Number of worker threads; 0 picks the hardware concurrency.
  unsigned numThreads = 0;
  /// How long an idle worker spins for new work before it sleeps.
  uint64_t busyWaitMicroseconds = 200;
  /// Pin worker k to the k-th processor of the process's affinity mask.
  bool enableAffinity = false;
  /// Name given to the worker threads (at most 15 bytes are kept).
  std::string threadName;
};

class WorkQueue {
public:
  using Task = llvm::unique_function<void()>;

  explicit WorkQueue(const WorkQueueOptions &options);
  /// Shuts the queue down when that has not happened yet.
  virtual ~WorkQueue();

  /// Runs \p task on a worker. After shut-down the task runs on the calling
  /// thread, so that late continuations still complete.
  void addTask(Task task);
  /// The same with a placement hint; the hint (the program passes -1) only
  /// says "any worker".
  void addTask(Task task, int hint);

  /// Returns once \p done holds. On a worker of this queue, another worker
  /// takes over the queued tasks meanwhile. Whoever makes \p done true must
  /// call notifyWaiters afterwards.
  void runUntil(llvm::function_ref<bool()> done);
  /// Wakes the threads sleeping in runUntil so that they test their condition.
  void notifyWaiters();

  /// The number of workers that run tasks at once (waiting workers aside).
  unsigned getConcurrency() const;
  /// Changes that number (at least one); workers beyond it finish their
  /// tasks and take no more while it holds.
  void setConcurrency(unsigned count);
  /// Starts worker threads until \p count of them (at most the concurrency)
  /// are there, without work for them: a thread takes long to start, and
  /// work that will come for them need not wait for that.
  void startWorkers(unsigned count);
  /// The queue whose worker the calling thread is, or null.
  static WorkQueue *getCurrent();
  /// True on one of this queue's worker threads.
  bool isWorkerThread() const;

  /// Runs every queued task, then stops and joins the workers. Called on a
  /// worker of this queue, that worker is detached and finishes on its own.
  /// Tasks added afterwards run on the caller.
  void shutDown();

  struct State;

private:
  std::shared_ptr<State> state;
};

} // namespace VLRT
} // namespace V

#endif // ZADO_SUPPORT_RUNTIME_WORKQUEUE_H
