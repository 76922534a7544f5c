//===- AsyncValueTest.cpp - Asynchronous values ---------------------------===//

#include "ZADO/support/async/AsyncValue.h"
#include "ZADO/support/async/CPUDevice.h"

#include "WaitUntil.h"

#include "gtest/gtest.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace V;
using namespace V::VLRT;

namespace {
/// Counts destructions, to see the type-info table's destroy function run.
struct Tracked {
  static std::atomic<int> destroyed;
  int value;
  explicit Tracked(int value) : value(value) {}
  ~Tracked() { ++destroyed; }
};
std::atomic<int> Tracked::destroyed{0};
} // namespace

template <> struct V::AsyncPayloadName<Tracked> {
  static constexpr const char *name = "AsyncValueTest::Tracked";
};

namespace {
constexpr uint8_t NoDevice = AsyncValue::NoDevice;

uint64_t nodeBits(AsyncValue &value) { return value.getStateWord() & ~7ull; }

TEST(AsyncValueTest, WaiterOfConcreteValueRunsInlineOnCaller) {
  AsyncValueRef value = makeAvailableAsyncValue<unsigned long>(NoDevice, 7ul);
  std::thread::id ranOn;
  value->andThen([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(value->get<unsigned long>(), 7ul);
}

// The first waiter lives in the payload area (state 5, no node); later ones go
// four to a node, newest node first; publication runs the first waiter, then
// the newest node in order, then older nodes.
TEST(AsyncValueTest, WaiterStorageAndPublicationOrder) {
  AsyncValueRef value = makeAsyncValue<unsigned long>(NoDevice);
  std::vector<int> order;
  auto waiter = [&](int k) { return [&order, k] { order.push_back(k); }; };
  value->andThen(waiter(0));
  EXPECT_EQ(value->getState(), 5);
  EXPECT_EQ(nodeBits(*value), 0u);
  value->andThen(waiter(1));
  EXPECT_EQ(value->getState(), 2);
  uint64_t firstNode = nodeBits(*value);
  EXPECT_NE(firstNode, 0u);
  for (int k = 2; k <= 4; ++k)
    value->andThen(waiter(k));
  EXPECT_EQ(value->getState(), 5);
  EXPECT_EQ(nodeBits(*value), firstNode);
  value->andThen(waiter(5)); // the fifth waiter after the first: a new node
  EXPECT_EQ(value->getState(), 2);
  EXPECT_NE(nodeBits(*value), firstNode);
  value->andThen(waiter(6));

  value->retain();
  OptionalAsyncWaiter first;
  value->lockForEmplace(first);
  ASSERT_TRUE(first.has_value()); // the claim hands back the stored waiter
  new (value->getPayload()) unsigned long(3);
  EXPECT_EQ(value->setStateAndRunWaiters(AsyncValue::Concrete, first), 3u);
  EXPECT_EQ(order, (std::vector<int>{0, 5, 6, 1, 2, 3, 4}));
  EXPECT_TRUE(value->isConcrete());
}

TEST(AsyncValueTest, PayloadDestroyedThroughTypeTableOnLastRelease) {
  Tracked::destroyed = 0;
  AsyncValueRef value = makeAvailableAsyncValue<Tracked>(NoDevice, 5);
  AsyncValueRef second = value;
  EXPECT_EQ(value->getRefCount(), 2u);
  second.reset();
  EXPECT_EQ(Tracked::destroyed.load(), 0);
  value.reset();
  EXPECT_EQ(Tracked::destroyed.load(), 1);
}

TEST(AsyncValueDeathTest, ReleasingUnavailableValueIsFatal) {
  EXPECT_DEATH(
      {
        AsyncValue *value = makeAsyncValue<unsigned long>(NoDevice).take();
        value->release();
      },
      "destroying a non-available AsyncValue isn't implemented");
}

TEST(AsyncValueTest, ErrorsAndIndirectValues) {
  AsyncValueRef concrete = makeAvailableAsyncValue<unsigned long>(NoDevice, 1ul);
  AsyncValueRef pending = makeAsyncValue<unsigned long>(NoDevice);
  EXPECT_EQ(concrete->getErrorIfAny(), nullptr);
  EXPECT_EQ(pending->getErrorIfAny(), nullptr);

  // An error through an indirect value reaches the target's record.
  AsyncValueRef indirect = AsyncValueRef::adopt(makeIndirectAsyncValue(NoDevice));
  bool ran = false;
  indirect->andThen([&] { ran = true; });
  indirect->retain();
  indirect->setError(ErrorOrSuccess("disk on fire"));
  EXPECT_TRUE(ran);
  AsyncErrorRecord *record = indirect->getErrorIfAny();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->getMessage(), "disk on fire");
  AsyncErrorContext::Description where = record->context->describe(*record);
  EXPECT_EQ(where.text, "<unknown>");
  EXPECT_EQ(where.location, ~uint64_t(0));

  // Forwarding to an available indirect value follows its target.
  AsyncValueRef inner = AsyncValueRef::adopt(makeIndirectAsyncValue(NoDevice));
  inner->retain();
  static_cast<IndirectAsyncValue *>(inner.get())
      ->forwardTo(makeAvailableAsyncValue<unsigned long>(NoDevice, 9ul).take());
  AsyncValueRef outer = AsyncValueRef::adopt(makeIndirectAsyncValue(NoDevice));
  outer->retain();
  inner->retain(); // the reference that forwardTo takes over
  static_cast<IndirectAsyncValue *>(outer.get())->forwardTo(inner.get());
  auto *outerTarget = static_cast<IndirectAsyncValue *>(outer.get())->getTarget();
  EXPECT_FALSE(outerTarget->isIndirect());
  EXPECT_EQ(outer->get<unsigned long>(), 9ul);

  // An indirect value forwarded before its target is ready follows it later.
  AsyncValueRef later = AsyncValueRef::adopt(makeIndirectAsyncValue(NoDevice));
  AsyncValueRef target = makeAsyncValue<unsigned long>(NoDevice);
  later->retain();
  target->retain();
  static_cast<IndirectAsyncValue *>(later.get())->forwardTo(target.get());
  EXPECT_FALSE(later->isAvailable());
  target->retain();
  target->emplace<unsigned long>(11ul);
  EXPECT_TRUE(later->isConcrete());
  EXPECT_EQ(later->get<unsigned long>(), 11ul);
  pending->retain();
  pending->emplace<unsigned long>(0ul);
}

TEST(AsyncValueTest, SpinBackoffTiers) {
  uint64_t counter = 100;
  EXPECT_TRUE(spinBackoff(counter));
  EXPECT_EQ(counter, 100u);
  counter = 128;
  spinBackoff(counter);
  EXPECT_EQ(counter, 256u);
  counter = 1280;
  spinBackoff(counter);
  EXPECT_EQ(counter, 1408u);
}

TEST(AsyncValueTest, DeviceTableFreeIndices) {
  std::unique_ptr<VLRT::Detail::CPUDeviceTable> table(
      VLRT::Detail::CPUDeviceTable::create());
  std::vector<uint8_t> free = table->getFreeIndices();
  ASSERT_EQ(free.size(), 255u);
  EXPECT_EQ(free.back(), 0);
  EXPECT_EQ(free.front(), 254);
  auto *fake = reinterpret_cast<CPUDevice *>(0x1000);
  EXPECT_EQ(table->takeIndex(fake), 0);
  EXPECT_EQ(table->takeIndex(fake), 1);
  table->releaseIndex(0);
  EXPECT_EQ(table->getFreeIndices().back(), 0);
  EXPECT_EQ(table->getDevice(0), nullptr);
  EXPECT_EQ(table->getDevice(1), fake);
}

// Many threads attach waiters while the producer publishes: every waiter runs
// exactly once, on a worker of the device.
TEST(AsyncValueTest, ConcurrentWaitersAndPublication) {
  CPUDeviceOptions options;
  options.numThreads = 4;
  CPUDevice *device = new CPUDevice(options);
  for (int round = 0; round < 200; ++round) {
    AsyncValueRef value = makeAsyncValue<unsigned long>(device->getIndex());
    std::atomic<int> ran{0};
    std::vector<std::thread> attachers;
    for (int t = 0; t < 4; ++t)
      attachers.emplace_back([&] {
        for (int k = 0; k < 10; ++k)
          value->andThen([&ran] { ++ran; });
      });
    value->retain();
    value->emplace<unsigned long>(1ul);
    for (auto &thread : attachers)
      thread.join();
    // Waiters scheduled on the device run on its workers: wait for all 40.
    ASSERT_TRUE(zelk::test::waitUntil([&] { return ran.load() == 40; }));
  }
  device->release();
}

TEST(AsyncValueTest, AndThenOnDeviceRunsOnWorker) {
  CPUDeviceOptions options;
  options.numThreads = 1;
  CPUDevice *device = new CPUDevice(options);
  AsyncValueRef value =
      makeAvailableAsyncValue<unsigned long>(device->getIndex(), 1ul);
  std::atomic<bool> onWorker{false}, ran{false};
  value->andThenOnDevice([&] {
    onWorker = device->getWorkQueue().isWorkerThread();
    ran = true;
  });
  ASSERT_TRUE(zelk::test::waitUntil([&] { return ran.load(); }));
  EXPECT_TRUE(onWorker);
  value.reset();
  device->release();
}

} // namespace
