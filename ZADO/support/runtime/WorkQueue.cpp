//===- WorkQueue.cpp - Worker pool of a CPU device ------------------------===//
//
// One shared FIFO guarded by a mutex. The pool's state lives in a shared
// object that every worker also holds, so that a queue shut down from one of
// its own workers can let that worker finish after the queue is gone.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/runtime/WorkQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

using namespace V::VLRT;

struct WorkQueue::State {
  std::mutex mutex;
  /// Idle workers sleep here.
  std::condition_variable workerWake;
  /// Threads inside runUntil sleep here.
  std::condition_variable helperWake;
  std::deque<Task> tasks;
  /// Mirror of tasks.size() for the lock-free busy-wait check.
  std::atomic<size_t> queued{0};
  unsigned idleWorkers = 0;
  unsigned sleepingHelpers = 0;
  bool stopping = false;
  std::vector<std::thread> threads;
  uint64_t busyWaitMicroseconds = 0;
  unsigned concurrency = 0;

  bool popLocked(Task &task) {
    if (tasks.empty())
      return false;
    task = std::move(tasks.front());
    tasks.pop_front();
    queued.fetch_sub(1, std::memory_order_relaxed);
    return true;
  }
  /// Wakes one sleeping thread to take a newly queued task.
  void wakeOneLocked() {
    if (idleWorkers)
      workerWake.notify_one();
    else if (sleepingHelpers)
      helperWake.notify_one();
  }
  void workerLoop();
};

namespace {
/// The pool whose worker the current thread is, if any.
thread_local WorkQueue::State *currentPool = nullptr;
} // namespace

void WorkQueue::State::workerLoop() {
  currentPool = this;
  for (;;) {
    if (busyWaitMicroseconds && queued.load(std::memory_order_relaxed) == 0) {
      auto until = std::chrono::steady_clock::now() +
                   std::chrono::microseconds(busyWaitMicroseconds);
      while (queued.load(std::memory_order_relaxed) == 0 &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    }
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (!popLocked(task)) {
        if (stopping)
          return;
        ++idleWorkers;
        workerWake.wait(lock);
        --idleWorkers;
      }
    }
    task();
  }
}

static void setUpWorkerThread(std::thread &thread, unsigned index,
                              const WorkQueueOptions &options) {
  if (!options.threadName.empty()) {
    std::string name = options.threadName.substr(0, 15);
    pthread_setname_np(thread.native_handle(), name.c_str());
  }
  if (options.enableAffinity) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
      return;
    unsigned count = CPU_COUNT(&allowed);
    if (count == 0)
      return;
    unsigned wanted = index % count;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &allowed))
        continue;
      if (wanted-- == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(thread.native_handle(), sizeof(one), &one);
        return;
      }
    }
  }
}

WorkQueue::WorkQueue(const WorkQueueOptions &options)
    : state(std::make_shared<State>()) {
  unsigned count = options.numThreads;
  if (count == 0)
    count = std::max(1u, std::thread::hardware_concurrency());
  state->busyWaitMicroseconds = options.busyWaitMicroseconds;
  state->concurrency = count;
  state->threads.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    std::shared_ptr<State> shared = state;
    state->threads.emplace_back([shared] { shared->workerLoop(); });
    setUpWorkerThread(state->threads.back(), i, options);
  }
}

WorkQueue::~WorkQueue() { shutDown(); }

void WorkQueue::addTask(Task task) {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->stopping) {
      state->tasks.push_back(std::move(task));
      state->queued.fetch_add(1, std::memory_order_relaxed);
      state->wakeOneLocked();
      return;
    }
  }
  task();
}

void WorkQueue::addTask(Task task, int /*hint*/) { addTask(std::move(task)); }

void WorkQueue::runUntil(llvm::function_ref<bool()> done) {
  State &s = *state;
  for (;;) {
    if (done())
      return;
    Task task;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      if (!s.popLocked(task)) {
        if (done())
          return;
        ++s.sleepingHelpers;
        s.helperWake.wait(lock);
        --s.sleepingHelpers;
        // A wake-up meant for a queued task must not be lost when this
        // thread returns instead of taking it.
        if (!s.tasks.empty() && done()) {
          s.wakeOneLocked();
          return;
        }
        continue;
      }
    }
    task();
  }
}

void WorkQueue::notifyWaiters() {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->helperWake.notify_all();
}

unsigned WorkQueue::getConcurrency() const { return state->concurrency; }

bool WorkQueue::isWorkerThread() const { return currentPool == state.get(); }

void WorkQueue::shutDown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->stopping)
      return;
    state->stopping = true;
    threads = std::move(state->threads);
    state->workerWake.notify_all();
  }
  // Workers drain the queue before they leave.
  for (std::thread &thread : threads) {
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();
    else
      thread.join();
  }
  // Tasks queued by the last running tasks after the workers left.
  Task task;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (!state->popLocked(task))
        break;
    }
    task();
  }
}
