//===- WorkQueueTest.cpp - The task runtime's worker pool ----------------===//

#include "ZADO/support/async/AsyncValue.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/runtime/WorkQueue.h"

#include "WaitUntil.h"

#include "llvm/Support/FileSystem.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace V;
using namespace V::VLRT;

namespace {

CPUDeviceOptions poolOf(unsigned threads) {
  CPUDeviceOptions options;
  options.numThreads = threads;
  options.busyWaitMicroseconds = 0;
  return options;
}

TEST(WorkQueueTest, RunsTasksOnWorkersAndDrainsOnShutDown) {
  WorkQueueOptions options;
  options.numThreads = 3;
  WorkQueue queue(options);
  EXPECT_EQ(queue.getConcurrency(), 3u);
  EXPECT_FALSE(queue.isWorkerThread());
  std::atomic<int> ran{0}, onWorker{0};
  for (int i = 0; i < 200; ++i)
    queue.addTask([&] {
      onWorker += queue.isWorkerThread();
      ++ran;
    });
  queue.shutDown();
  EXPECT_EQ(ran.load(), 200);
  EXPECT_EQ(onWorker.load(), 200);
  // After shut-down, late tasks run on the caller.
  bool inline_ = false;
  queue.addTask([&] { inline_ = true; });
  EXPECT_TRUE(inline_);
}

// A count far beyond the machine is held to a few workers per hardware
// thread: every one of them started would keep a stack and its caches.
TEST(WorkQueueTest, HoldsAHugeThreadCountToTheMachine) {
  WorkQueueOptions options;
  options.numThreads = ~0u;
  WorkQueue queue(options);
  unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(queue.getConcurrency(), std::max(64u, 4 * hardware));
  std::atomic<int> ran{0};
  for (int i = 0; i < 1000; ++i)
    queue.addTask([&] { ++ran; });
  queue.shutDown();
  EXPECT_EQ(ran.load(), 1000);
}

// A task waits for a value whose producer is queued behind it. With a single
// worker, the wait only finishes if queued work goes on running.
TEST(WorkQueueTest, NestedWaitOnSingleWorkerRunsQueuedProducer) {
  CPUDevice *device = new CPUDevice(poolOf(1));
  uint8_t index = device->getIndex();
  AsyncValueRef produced = makeAsyncValue<unsigned long>(index);
  AsyncValueRef done = makeAsyncValue<unsigned long>(index);
  done->retain();
  device->enqueue([&, doneValue = done.get()] {
    AsyncValue *wanted = produced.get();
    awaitAsyncValues(wanted);
    doneValue->emplace<unsigned long>(wanted->get<unsigned long>() + 1);
  });
  produced->retain();
  device->enqueue([p = produced.get()] { p->emplace<unsigned long>(41ul); });
  awaitAsyncValues(done.get());
  EXPECT_EQ(done->get<unsigned long>(), 42ul);
  produced.reset();
  done.reset();
  device->release();
}

// Every worker blocks in a wait whose producers are queued after all the
// waiting tasks, and each task also waits for the next one. Nothing may
// deadlock.
TEST(WorkQueueTest, FullPoolOfWaitingTasksMakesProgress) {
  const unsigned threads = 4, waiters = 32;
  CPUDevice *device = new CPUDevice(poolOf(threads));
  uint8_t index = device->getIndex();
  std::vector<AsyncValueRef> inputs, outputs;
  for (unsigned i = 0; i < waiters; ++i) {
    inputs.push_back(makeAsyncValue<unsigned long>(index));
    outputs.push_back(makeAsyncValue<unsigned long>(index));
  }
  for (unsigned i = 0; i < waiters; ++i) {
    AsyncValue *in = inputs[i].get(), *out = outputs[i].get();
    out->retain();
    device->enqueue([in, out, i, &outputs] {
      awaitAsyncValues(in);
      // Wait on the next task's result too: waits chain across tasks.
      if (i + 1 < waiters)
        awaitAsyncValues(outputs[i + 1].get());
      out->emplace<unsigned long>(in->get<unsigned long>() * 2);
    });
  }
  for (unsigned i = 0; i < waiters; ++i) {
    AsyncValue *in = inputs[i].get();
    in->retain();
    device->enqueue([in, i] { in->emplace<unsigned long>(i); });
  }
  std::vector<AsyncValue *> all;
  for (auto &out : outputs)
    all.push_back(out.get());
  awaitAsyncValues(all);
  for (unsigned i = 0; i < waiters; ++i)
    EXPECT_EQ(outputs[i]->get<unsigned long>(), 2ul * i);
  inputs.clear();
  outputs.clear();
  device->release();
}

// Each task waits for the one queued before it: a waiting worker that ran
// later tasks on its own stack would end up below a task waiting for it.
TEST(WorkQueueTest, WaitsOnEarlierQueuedTasksDoNotDeadlock) {
  const unsigned tasks = 64;
  CPUDevice *device = new CPUDevice(poolOf(2));
  uint8_t index = device->getIndex();
  std::vector<AsyncValueRef> outputs;
  for (unsigned i = 0; i < tasks; ++i)
    outputs.push_back(makeAsyncValue<unsigned long>(index));
  for (unsigned i = tasks; i-- > 0;) {
    AsyncValue *out = outputs[i].get();
    AsyncValue *next = i + 1 < tasks ? outputs[i + 1].get() : nullptr;
    out->retain();
    device->enqueue([out, next] {
      unsigned long depth = 0;
      if (next) {
        awaitAsyncValues(next);
        depth = next->get<unsigned long>() + 1;
      }
      out->emplace<unsigned long>(depth);
    });
  }
  awaitAsyncValues(outputs[0].get());
  EXPECT_EQ(outputs[0]->get<unsigned long>(), tasks - 1);
  EXPECT_EQ(device->getWorkQueue().getConcurrency(), 2u);
  outputs.clear();
  device->release();
}

/// The threads of this process.
unsigned countProcessThreads() {
  unsigned count = 0;
  std::error_code error;
  for (llvm::sys::fs::directory_iterator it("/proc/self/task", error), end;
       !error && it != end; it.increment(error))
    ++count;
  return count;
}

/// The threads of this process once the workers that earlier tests joined
/// have left /proc: a joined thread can stay listed a moment after its join
/// returns, and one that leaves after a test took its count would offset
/// every count the test makes. Settled: two counts 10 ms apart agree.
unsigned countSettledThreads() {
  unsigned count = countProcessThreads();
  zelk::test::waitUntil(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        unsigned now = countProcessThreads();
        bool settled = now == count;
        count = now;
        return settled;
      },
      std::chrono::seconds(5));
  return count;
}

// Workers start when work needs them and stay: a pool of sixteen starts no
// thread before its first task, and rounds of a task that waits for another
// it queued, the waiting worker handing its place over each time, keep a few
// threads, not one more per wait.
TEST(WorkQueueTest, StartsWorkersWhenWorkNeedsThem) {
  unsigned before = countSettledThreads();
  CPUDevice *device = new CPUDevice(poolOf(16));
  EXPECT_EQ(countProcessThreads(), before);
  uint8_t index = device->getIndex();
  for (int round = 0; round < 20; ++round) {
    AsyncValueRef inner = makeAsyncValue<unsigned long>(index);
    AsyncValueRef outer = makeAsyncValue<unsigned long>(index);
    inner->retain();
    outer->retain();
    device->enqueue([device, in = inner.get(), out = outer.get()] {
      device->enqueue([in] { in->emplace<unsigned long>(1ul); });
      awaitAsyncValues(in);
      out->emplace<unsigned long>(in->get<unsigned long>() + 1);
    });
    awaitAsyncValues(outer.get());
    EXPECT_EQ(outer->get<unsigned long>(), 2ul);
  }
  unsigned started = countProcessThreads() - before;
  EXPECT_GE(started, 2u);
  EXPECT_LT(started, 16u);
  device->release();
}

// Workers asked for ahead of their work start without a task, never more
// than the pool runs at once, take the work that comes later side by side,
// and are joined when the pool shuts down.
TEST(WorkQueueTest, StartsWorkersAheadOfTheirWork) {
  unsigned before = countSettledThreads();
  WorkQueueOptions options;
  options.numThreads = 3;
  options.busyWaitMicroseconds = 0;
  {
    WorkQueue queue(options);
    queue.startWorkers(1);
    ASSERT_TRUE(zelk::test::waitUntil(
        [&] { return countProcessThreads() == before + 1; }));
    queue.startWorkers(10);
    ASSERT_TRUE(zelk::test::waitUntil(
        [&] { return countProcessThreads() == before + 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(countProcessThreads(), before + 3);

    std::atomic<int> started{0}, together{0}, finished{0};
    for (int i = 0; i < 3; ++i)
      queue.addTask([&] {
        ++started;
        together += zelk::test::waitUntil([&] { return started.load() == 3; },
                                          std::chrono::seconds(5));
        ++finished;
      });
    ASSERT_TRUE(zelk::test::waitUntil([&] { return finished.load() == 3; }));
    EXPECT_EQ(together.load(), 3);
    EXPECT_EQ(countProcessThreads(), before + 3);
    queue.shutDown();
  }
  // A joined thread can stay listed in /proc a moment after the join
  // returns: the kernel wakes the joiner before it removes the thread.
  EXPECT_TRUE(zelk::test::waitUntil(
      [&] { return countProcessThreads() == before; }, std::chrono::seconds(5)));
}

// A pool whose concurrency is lowered to one runs its tasks one at a time;
// raised again, its tasks run side by side.
TEST(WorkQueueTest, ConcurrencyChangedBetweenTasks) {
  WorkQueueOptions options;
  options.numThreads = 4;
  options.busyWaitMicroseconds = 0;
  WorkQueue queue(options);
  queue.setConcurrency(1);
  EXPECT_EQ(queue.getConcurrency(), 1u);
  std::atomic<int> running{0}, most{0}, ran{0};
  auto task = [&] {
    int now = ++running;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);)
      ;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --running;
    ++ran;
  };
  for (int i = 0; i < 8; ++i)
    queue.addTask(task);
  ASSERT_TRUE(zelk::test::waitUntil([&] { return ran.load() == 8; }));
  EXPECT_EQ(most.load(), 1);

  // Four tasks that each wait for all four to have started finish only
  // when four run at once.
  queue.setConcurrency(4);
  std::atomic<int> started{0}, together{0}, finished{0};
  for (int i = 0; i < 4; ++i)
    queue.addTask([&] {
      ++started;
      together += zelk::test::waitUntil([&] { return started.load() == 4; },
                                        std::chrono::seconds(5));
      ++finished;
    });
  ASSERT_TRUE(zelk::test::waitUntil([&] { return finished.load() == 4; }));
  EXPECT_EQ(together.load(), 4);
  queue.shutDown();
}

TEST(WorkQueueTest, DeviceReleasedFromItsOwnWorker) {
  CPUDevice *device = new CPUDevice(poolOf(2));
  std::atomic<bool> released{false};
  device->enqueue([device, &released] {
    device->release();
    released = true;
  });
  ASSERT_TRUE(zelk::test::waitUntil([&] { return released.load(); }));
}

TEST(CPUDeviceTest, TearDownFreesTheTableIndexForTheNextDevice) {
  CPUDevice *first = getOrCreateCPUDevice(0, poolOf(1), false);
  CPUDevice *again = getOrCreateCPUDevice(0, poolOf(1), false);
  EXPECT_EQ(first, again);
  again->release();
  uint8_t index = first->getIndex();
  EXPECT_EQ(VLRT::Detail::getCPUDeviceTable().getDevice(index), first);
  first->release();
  EXPECT_EQ(VLRT::Detail::getCPUDeviceTable().getDevice(index), nullptr);
  CPUDevice *next = getOrCreateCPUDevice(0, poolOf(1), false);
  EXPECT_NE(next, nullptr);
  EXPECT_EQ(next->getIndex(), index);
  next->release();
}

} // namespace
