//===- WorkQueue.cpp - Worker pool of a CPU device ------------------------===//
//
// One shared FIFO guarded by a mutex. Workers start when work first needs
// them, never more than `concurrency` of them running tasks at once, and stay
// until the queue shuts down: a small build starts only the threads it uses,
// and a worker that waits inside a task hands its place to an idle worker
// before the pool starts another. The waiting worker does not run this
// queue's tasks on its own stack: a task taken there could wait for the very
// task below it on that stack, which could then never resume. (A thread
// pool's group wait runs only that group's own tasks, which it made for the
// wait; see LLVMThreadPool::wait.)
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
#include <system_error>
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
  /// Workers in their busy wait, which take queued work without a wake-up.
  unsigned spinningWorkers = 0;
  /// Workers asleep on workerWake, and how many of them were woken and have
  /// not taken the lock since.
  unsigned sleepingWorkers = 0;
  unsigned pendingWakes = 0;
  /// Workers running a task, not counting those blocked in runUntil.
  unsigned runningWorkers = 0;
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

  /// Takes the next task when fewer than `concurrency` workers run tasks
  /// (lock held); the caller then counts as running.
  bool takeLocked(Task &task) {
    if (tasks.empty() || runningWorkers >= concurrency)
      return false;
    task = std::move(tasks.front());
    tasks.pop_front();
    queued.fetch_sub(1, std::memory_order_relaxed);
    ++runningWorkers;
    return true;
  }
  /// Starts one more worker thread (lock held).
  void startWorkerLocked();
  /// How many workers startWorkers asked for.
  unsigned wantedWorkers = 0;
  /// Starts one more worker while fewer than those asked for (and the
  /// concurrency) are there (lock held).
  void startWantedWorkerLocked() {
    if (!stopping && liveWorkers < std::min(wantedWorkers, concurrency))
      startWorkerLocked();
  }
  /// Sees that queued work has a worker to take it (lock held): a spinning
  /// worker will; else, while fewer than `concurrency` workers run tasks, a
  /// sleeping one is to be woken (true: the caller notifies once it has let
  /// the lock go, so the woken worker does not sleep again on the lock) or,
  /// when none sleeps, one more is started. A worker that finishes a task
  /// takes the next one itself.
  [[nodiscard]] bool provideWorkerLocked() {
    if (tasks.empty() || runningWorkers >= concurrency)
      return false;
    if (tasks.size() <= spinningWorkers)
      return false;
    if (sleepingWorkers > pendingWakes) {
      ++pendingWakes;
      return true;
    }
    if (liveWorkers - blockedWorkers - runningWorkers <
        std::min<size_t>(tasks.size(), concurrency - runningWorkers))
      startWorkerLocked();
    return false;
  }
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
  try {
    threads.emplace_back([self] { self->workerLoop(); });
  } catch (const std::system_error &) {
    // The system gives no more threads (a thread count beyond what it
    // allows): the workers there are take the work, and the pool stops
    // asking for more. Without any worker nothing could run the work.
    if (liveWorkers == 0)
      throw;
    concurrency = liveWorkers;
    wantedWorkers = std::min(wantedWorkers, liveWorkers);
    return;
  }
  ++liveWorkers;
  setUpWorkerThread(threads.back(), startedThreads++, options);
}

void WorkQueue::State::workerLoop() {
  currentPool = this;
  AlternateSignalStack signalStack;
  std::unique_lock<std::mutex> lock(mutex);
  startWantedWorkerLocked();
  for (;;) {
    Task task;
    while (!takeLocked(task)) {
      if (stopping && tasks.empty()) {
        --liveWorkers;
        // A worker that slept while the others ran the last tasks leaves too.
        workerWake.notify_all();
        return;
      }
      if (options.busyWaitMicroseconds && !stopping) {
        // Spin a little before sleeping: work that comes soon is taken
        // without a wake-up.
        ++spinningWorkers;
        lock.unlock();
        auto until = std::chrono::steady_clock::now() +
                     std::chrono::microseconds(options.busyWaitMicroseconds);
        while (queued.load(std::memory_order_relaxed) == 0 &&
               std::chrono::steady_clock::now() < until)
          std::this_thread::yield();
        lock.lock();
        --spinningWorkers;
        if (takeLocked(task))
          break;
        if (stopping)
          continue;
      }
      ++sleepingWorkers;
      workerWake.wait(lock);
      --sleepingWorkers;
      if (pendingWakes)
        --pendingWakes;
      startWantedWorkerLocked();
    }
    // More queued work than this worker: another one may take it.
    bool wake = provideWorkerLocked();
    lock.unlock();
    if (wake)
      workerWake.notify_one();
    task();
    task = nullptr;
    lock.lock();
    --runningWorkers;
  }
}

WorkQueue::WorkQueue(const WorkQueueOptions &options)
    : state(std::make_shared<State>()) {
  unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  unsigned count = options.numThreads;
  if (count == 0)
    count = hardware;
  // Workers beyond the hardware threads only take turns on them, and each
  // started one keeps a stack and its per-thread caches: a count asked for
  // far beyond the machine (-j 99999999999) started a worker per queued
  // task until memory ran out. A few per hardware thread are still granted.
  count = std::min(count, std::max(64u, 4 * hardware));
  state->options = options;
  state->concurrency = count;
  state->owner = this;
  // The workers start when work first needs them.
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
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->stopping || !state->threads.empty()) {
      state->tasks.push_back(std::move(task));
      state->queued.fetch_add(1, std::memory_order_relaxed);
      bool wake = state->provideWorkerLocked();
      lock.unlock();
      if (wake)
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
    --s.runningWorkers;
    ++s.blockedWorkers;
    if (s.provideWorkerLocked())
      s.workerWake.notify_one(); // the waiter sleeps on another condition
  }
  while (!done())
    s.waiterWake.wait(lock);
  if (blocksWorker) {
    --s.blockedWorkers;
    ++s.runningWorkers;
  }
}

void WorkQueue::notifyWaiters() {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->waiterWake.notify_all();
}

unsigned WorkQueue::getConcurrency() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->concurrency;
}

void WorkQueue::setConcurrency(unsigned count) {
  std::unique_lock<std::mutex> lock(state->mutex);
  state->concurrency = std::max(1u, count);
  // Room for more running workers: queued work may take it at once.
  bool wake = state->provideWorkerLocked();
  lock.unlock();
  if (wake)
    state->workerWake.notify_one();
}

void WorkQueue::startWorkers(unsigned count) {
  std::unique_lock<std::mutex> lock(state->mutex);
  if (state->stopping)
    return;
  state->wantedWorkers = std::max(state->wantedWorkers, count);
  // Each new worker starts the next. Starting a thread takes its starter a
  // while: a sleeping worker is woken to start the first, else the caller
  // starts it.
  if (state->liveWorkers >= std::min(state->wantedWorkers, state->concurrency))
    return;
  if (state->sleepingWorkers > state->pendingWakes) {
    ++state->pendingWakes;
    lock.unlock();
    state->workerWake.notify_one();
    return;
  }
  state->startWorkerLocked();
}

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
      if (state->tasks.empty())
        break;
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
      state->queued.fetch_sub(1, std::memory_order_relaxed);
    }
    task();
  }
}
