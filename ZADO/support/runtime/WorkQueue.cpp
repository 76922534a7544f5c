//===- WorkQueue.cpp - Worker pool of a CPU device ------------------------===//
//
// One shared FIFO guarded by a mutex. A worker that waits inside a task hands
// its place to another worker: when fewer than `concurrency` workers are left
// to run queued tasks, the pool starts one more. The waiting worker does not
// run queued tasks on its own stack: a task taken there could wait for the
// very task below it on that stack, which could then never resume. Extra
// workers retire when they find themselves idle beyond the concurrency.
//
// The pool's state lives in a shared object that every worker also holds, so
// that a queue shut down from one of its own workers can let that worker
// finish after the queue is gone.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/runtime/WorkQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>

using namespace V::VLRT;

struct WorkQueue::State : std::enable_shared_from_this<WorkQueue::State> {
  std::mutex mutex;
  /// Idle workers sleep here.
  std::condition_variable workerWake;
  /// Threads waiting in runUntil sleep here.
  std::condition_variable waiterWake;
  std::deque<Task> tasks;
  /// Mirror of tasks.size() for the lock-free busy-wait check.
  std::atomic<size_t> queued{0};
  unsigned idleWorkers = 0;
  /// Workers blocked in runUntil inside a task.
  unsigned blockedWorkers = 0;
  bool stopping = false;
  std::vector<std::thread> threads;
  /// Worker threads whose loop still runs.
  unsigned liveWorkers = 0;
  unsigned startedThreads = 0;
  /// The queue object; null once it is being destroyed.
  WorkQueue *owner = nullptr;
  unsigned concurrency = 0;
  WorkQueueOptions options;

  bool popLocked(Task &task) {
    if (tasks.empty())
      return false;
    task = std::move(tasks.front());
    tasks.pop_front();
    queued.fetch_sub(1, std::memory_order_relaxed);
    return true;
  }
  /// Starts one more worker thread (lock held).
  void startWorkerLocked();
  /// Keeps `concurrency` workers available to run tasks (lock held).
  void compensateLocked() {
    unsigned available = liveWorkers - blockedWorkers;
    if (available < concurrency)
      startWorkerLocked();
  }
  /// Removes the calling worker from the pool when the pool has more
  /// available workers than it needs (lock held). True when it left.
  bool retireLocked();
  void workerLoop();
};

namespace {
/// The pool whose worker the current thread is, if any.
thread_local WorkQueue::State *currentPool = nullptr;

/// The worker's alternate signal stack, for as long as it runs: a task
/// that overflows its stack must still reach the crash handler, which
/// reports the crash instead of the kernel killing the process unseen.
class AlternateSignalStack {
public:
  AlternateSignalStack() {
    memory = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      memory = nullptr;
      return;
    }
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = kSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
      ::munmap(memory, kSize);
      memory = nullptr;
    }
  }
  ~AlternateSignalStack() {
    if (!memory)
      return;
    stack_t disabled = {};
    disabled.ss_flags = SS_DISABLE;
    ::sigaltstack(&disabled, nullptr);
    ::munmap(memory, kSize);
  }

private:
  /// Room for the crash report's printers, which run on it.
  static constexpr size_t kSize = 256 * 1024;
  void *memory = nullptr;
};
} // namespace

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

void WorkQueue::State::startWorkerLocked() {
  std::shared_ptr<State> self = shared_from_this();
  ++liveWorkers;
  threads.emplace_back([self] { self->workerLoop(); });
  setUpWorkerThread(threads.back(), startedThreads++, options);
}

bool WorkQueue::State::retireLocked() {
  if (stopping || liveWorkers - blockedWorkers <= concurrency)
    return false;
  auto self = std::find_if(threads.begin(), threads.end(), [](std::thread &t) {
    return t.get_id() == std::this_thread::get_id();
  });
  if (self == threads.end())
    return false;
  self->detach();
  threads.erase(self);
  --liveWorkers;
  return true;
}

void WorkQueue::State::workerLoop() {
  currentPool = this;
  AlternateSignalStack signalStack;
  for (;;) {
    if (options.busyWaitMicroseconds &&
        queued.load(std::memory_order_relaxed) == 0) {
      auto until = std::chrono::steady_clock::now() +
                   std::chrono::microseconds(options.busyWaitMicroseconds);
      while (queued.load(std::memory_order_relaxed) == 0 &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    }
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (!popLocked(task)) {
        if (retireLocked())
          return;
        if (stopping) {
          --liveWorkers;
          return;
        }
        ++idleWorkers;
        workerWake.wait(lock);
        --idleWorkers;
      }
    }
    task();
  }
}

WorkQueue::WorkQueue(const WorkQueueOptions &options)
    : state(std::make_shared<State>()) {
  unsigned count = options.numThreads;
  if (count == 0)
    count = std::max(1u, std::thread::hardware_concurrency());
  state->options = options;
  state->concurrency = count;
  state->owner = this;
  std::lock_guard<std::mutex> lock(state->mutex);
  state->threads.reserve(count);
  for (unsigned i = 0; i < count; ++i)
    state->startWorkerLocked();
}

WorkQueue::~WorkQueue() {
  shutDown();
  std::lock_guard<std::mutex> lock(state->mutex);
  state->owner = nullptr;
}

WorkQueue *WorkQueue::getCurrent() {
  return currentPool ? currentPool->owner : nullptr;
}

void WorkQueue::addTask(Task task) {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->stopping || !state->threads.empty()) {
      state->tasks.push_back(std::move(task));
      state->queued.fetch_add(1, std::memory_order_relaxed);
      if (state->idleWorkers)
        state->workerWake.notify_one();
      return;
    }
  }
  // The workers are gone: late continuations run on the caller.
  task();
}

void WorkQueue::addTask(Task task, int /*hint*/) { addTask(std::move(task)); }

void WorkQueue::runUntil(llvm::function_ref<bool()> done) {
  State &s = *state;
  if (done())
    return;
  std::unique_lock<std::mutex> lock(s.mutex);
  bool blocksWorker = currentPool == &s;
  if (blocksWorker) {
    ++s.blockedWorkers;
    s.compensateLocked();
  }
  while (!done())
    s.waiterWake.wait(lock);
  if (blocksWorker)
    --s.blockedWorkers;
}

void WorkQueue::notifyWaiters() {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->waiterWake.notify_all();
}

unsigned WorkQueue::getConcurrency() const { return state->concurrency; }

bool WorkQueue::isWorkerThread() const { return currentPool == state.get(); }

void WorkQueue::shutDown() {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->stopping)
      return;
    state->stopping = true;
    state->workerWake.notify_all();
  }
  // Workers drain the queue before they leave; a worker that blocks while
  // draining may still start another, so join until none is left.
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      threads = std::move(state->threads);
      state->threads.clear();
      state->workerWake.notify_all();
    }
    if (threads.empty())
      break;
    for (std::thread &thread : threads) {
      if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
      else
        thread.join();
    }
  }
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
