//===- AsyncValue.cpp - Asynchronous values of the task runtime -----------===//
//
// Lock-free publication of results. A value moves 0 (unavailable) → 1 → 5
// when the first waiter is stored in the payload area, through 2..5 as
// further waiters are stored four to a node, to 5 when the producer claims
// the payload area, and to 6 (concrete) or 7 (error) when it publishes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/async/AsyncValue.h"

#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/globals/Globals.h"
#include "ZADO/support/runtime/Globals.h"
#include "ZADO/support/runtime/WorkQueue.h"

#include "llvm/Support/ErrorHandling.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sched.h>

using namespace V;
using namespace V::VLRT;

//===----------------------------------------------------------------------===//
// CPU device table
//===----------------------------------------------------------------------===//

VLRT::Detail::CPUDeviceTable::CPUDeviceTable() {
  freeIndices.reserve(256);
  // Pushes 254 first and 0 last, so takeIndex, which pops from the back, hands out 0, 1, 2 and so
  // on. 255 is left out because it is NoDevice.
  for (int index = NumDevices - 1; index >= 0; --index)
    freeIndices.push_back(static_cast<uint8_t>(index));
  for (auto &slot : devices)
    slot.store(nullptr, std::memory_order_relaxed);
}

VLRT::Detail::CPUDeviceTable *VLRT::Detail::CPUDeviceTable::create() {
  return new CPUDeviceTable();
}

uint8_t VLRT::Detail::CPUDeviceTable::takeIndex(CPUDevice *device) {
  std::lock_guard<std::mutex> lock(mutex);
  if (freeIndices.empty())
    return AsyncValue::NoDevice;
  uint8_t index = freeIndices.back();
  freeIndices.pop_back();
  // Pairs with the acquire load in getDevice, which takes no lock: a thread that sees the pointer
  // also sees what was written to the device before this call.
  devices[index].store(device, std::memory_order_release);
  return index;
}

void VLRT::Detail::CPUDeviceTable::releaseIndex(uint8_t index) {
  std::lock_guard<std::mutex> lock(mutex);
  devices[index].store(nullptr, std::memory_order_release);
  freeIndices.push_back(index);
}

std::vector<uint8_t> VLRT::Detail::CPUDeviceTable::getFreeIndices() {
  std::lock_guard<std::mutex> lock(mutex);
  return freeIndices;
}

VLRT::Detail::CPUDeviceTable &VLRT::Detail::getCPUDeviceTable() {
  static CPUDeviceTable *table =
      VLRT::Globals::getCPUDeviceTableSingleton(&CPUDeviceTable::create);
  return *table;
}

uint8_t VLRT::getCPUDeviceIndex(CPUDevice *device) {
  return device ? device->getIndex() : AsyncValue::NoDevice;
}

WorkQueue *VLRT::getWorkQueueOfDevice(uint8_t index) {
  if (index == AsyncValue::NoDevice)
    return nullptr;
  CPUDevice *device = VLRT::Detail::getCPUDeviceTable().getDevice(index);
  return device ? &device->getWorkQueue() : nullptr;
}

/// Runs \p waiter on the device's workers; a value without a device runs its
/// waiters on the thread that publishes it.
static void scheduleWaiter(WorkQueue *queue, AsyncWaiter &&waiter) {
  if (queue)
    queue->addTask(std::move(waiter));
  else
    waiter();
}

//===----------------------------------------------------------------------===//
// Spinning
//===----------------------------------------------------------------------===//

bool V::spinBackoff(uint64_t &counter) {
  if (counter <= 127) {
    sched_yield();
    return true;
  }
  // Sleeps grow by one microsecond a step: 128 / 128 gives 1, adding 128 makes 256, spinWait
  // raises that to 257, and 257 / 128 gives 2.
  uint64_t micros = counter / 128;
  struct timespec request, remaining;
  request.tv_sec = micros / 1000000;
  request.tv_nsec = (micros % 1000000) * 1000;
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
    request = remaining;
  counter += 128;
  return true;
}

// The caller starts attempt at 0 and passes the same variable each round. Attempts 1 to 3 return
// at once, 4 to 63 pause the CPU, and later ones yield or sleep.
void V::spinWait(uint64_t &attempt) {
  ++attempt;
  if (attempt <= 3)
    return;
  if (attempt <= 63) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
    return;
  }
  spinBackoff(attempt);
}

//===----------------------------------------------------------------------===//
// Error records and contexts
//===----------------------------------------------------------------------===//

namespace {
class DefaultErrorContext final : public AsyncErrorContext {
public:
  Description describe(const AsyncErrorRecord &) override {
    return {"<unknown>", ~uint64_t(0)};
  }
  void retain() override { count.fetch_add(1); }
  void release() override {
    if (count.fetch_sub(1) == 1)
      delete this;
  }

private:
  std::atomic<uint32_t> count{1};
};
} // namespace

AsyncErrorContext *V::makeDefaultAsyncErrorContext() {
  return new DefaultErrorContext();
}

AsyncErrorRecord::AsyncErrorRecord(AsyncErrorRecord &&other)
    : message(other.message), messageState(other.messageState),
      extra(other.extra), context(other.context) {
  // Both owned parts leave the source, so its destructor neither frees the text nor releases the
  // context a second time.
  other.messageState = 0;
  other.context = nullptr;
}

AsyncErrorRecord &AsyncErrorRecord::operator=(AsyncErrorRecord &&other) {
  if (this != &other) {
    this->~AsyncErrorRecord();
    new (this) AsyncErrorRecord(std::move(other));
  }
  return *this;
}

AsyncErrorRecord::~AsyncErrorRecord() {
  if (context)
    context->release();
  if (messageState == 1)
    std::free(const_cast<char *>(message));
  context = nullptr;
  messageState = 0;
}

ErrorOrSuccess AsyncErrorRecord::takeMessage() {
  auto state = messageState == 1 ? ErrorOrSuccess::OwnedError
                                 : ErrorOrSuccess::StaticError;
  // Clearing the state, after it was read above, passes ownership of the text to the result; the
  // destructor frees text only in state 1.
  messageState = 0;
  return ErrorOrSuccess::adopt(message ? message : "", state);
}

AsyncErrorRecord V::makeAsyncErrorRecord(ErrorOrSuccess &&error) {
  AsyncErrorRecord record;
  auto [message, state] = error.release_();
  if (state == ErrorOrSuccess::Success) {
    message = "";
    state = ErrorOrSuccess::StaticError;
  }
  record.message = message;
  record.messageState = state == ErrorOrSuccess::OwnedError ? 1 : 0;
  record.extra = 0;
  record.context = makeDefaultAsyncErrorContext();
  return record;
}

//===----------------------------------------------------------------------===//
// Creation and destruction
//===----------------------------------------------------------------------===//

namespace V {
/// Writes the header fields that the public interface keeps read-only.
struct AsyncValueAccess {
  static AsyncValue *construct(void *memory) { return new (memory) AsyncValue(); }
  static void init(AsyncValue *value, uint8_t deviceIndex, uint8_t kindBits,
                   uint16_t typeId, uint64_t state) {
    value->deviceIndex = deviceIndex;
    value->kindBits = kindBits;
    value->typeId = typeId;
    value->stateWord.store(state, std::memory_order_relaxed);
    value->refCount.store(1, std::memory_order_relaxed);
  }
  static void setTypeId(AsyncValue *value, uint16_t typeId) {
    value->typeId = typeId;
  }
};
} // namespace V

AsyncValue *V::makeUnconstructedAsyncValue(uint8_t deviceIndex, uint16_t typeId,
                                           size_t payloadSize) {
  // The area after the header is reused, first for a waiter and later for the payload or an error
  // record, hence the floor of 32 bytes. A 1-byte payload takes 16 + 32 = 48 bytes, a 100-byte one
  // 116.
  size_t size =
      sizeof(AsyncValue) + std::max(payloadSize, AsyncValue::MinPayloadSize);
  void *memory = std::malloc(size);
  if (!memory)
    throw std::bad_alloc();
  AsyncValue *value = AsyncValueAccess::construct(memory);
  AsyncValueAccess::init(value, deviceIndex, 0, typeId, 0);
  return value;
}

IndirectAsyncValue *V::makeIndirectAsyncValue(uint8_t deviceIndex) {
  // Comes from new, unlike ordinary values, so destroyValue ends it with delete and not free. The
  // type id stays unfetched until forwardTo copies the target's.
  auto *value = new IndirectAsyncValue();
  AsyncValueAccess::init(value, deviceIndex, 1, UnfetchedTypeInfoId, 0);
  std::memset(value->getPayload(), 0, AsyncValue::MinPayloadSize);
  return value;
}

AsyncValue *V::makeErrorAsyncValue(uint8_t deviceIndex, AsyncErrorRecord record) {
  AsyncValue *value = makeUnconstructedAsyncValue(
      deviceIndex, getAsyncPayloadTypeId<VLRT::Chain>(), sizeof(AsyncErrorRecord));
  // The payload area holds a record although the type id says Chain. That works because
  // destroyAsyncValue and getErrorIfAny go by the Error state and don't consult the type.
  new (value->getPayload()) AsyncErrorRecord(std::move(record));
  AsyncValueAccess::init(value, deviceIndex, 0, value->getTypeId(),
                         AsyncValue::Error);
  return value;
}

// Ends the payload only; destroyValue frees the memory. A concrete payload goes through the
// destroy function of its type id, an error record through its own destructor. Any other state
// stops the process, so an ordinary value must be published before its last reference goes.
void V::destroyAsyncValue(AsyncValue *value) {
  switch (value->getState()) {
  case AsyncValue::Concrete: {
    const V::Detail::TypeInfoTable::Entry &entry =
        V::Globals::getTypeInfoTableSingleton(&V::Detail::TypeInfoTable::create)
            ->getEntry(value->getTypeId());
    entry.destroy(value->getPayload());
    return;
  }
  case AsyncValue::Error:
    static_cast<AsyncErrorRecord *>(value->getPayload())->~AsyncErrorRecord();
    return;
  default:
    llvm::report_fatal_error(
        "destroying a non-available AsyncValue isn't implemented");
  }
}

static void destroyValue(AsyncValue *value) {
  if (value->isIndirect()) {
    auto *indirect = static_cast<IndirectAsyncValue *>(value);
    auto state = value->getState();
    // Before publication the payload area may hold a waiter instead of a target pointer, so the
    // target is read only in the two final states.
    if ((state == AsyncValue::Concrete || state == AsyncValue::Error) &&
        indirect->getTarget())
      releaseAsyncValue(indirect->getTarget());
    delete indirect;
    return;
  }
  destroyAsyncValue(value);
  value->~AsyncValue();
  std::free(value);
}

void AsyncValue::release() {
  // A count of 1 means the caller has the sole reference, so the atomic decrement can be skipped.
  // The acquire makes the other owners' earlier writes visible before destruction.
  if (refCount.load(std::memory_order_acquire) == 1 ||
      refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    destroyValue(this);
}

void V::releaseAsyncValue(AsyncValue *value) { value->release(); }

//===----------------------------------------------------------------------===//
// Waiters
//===----------------------------------------------------------------------===//

namespace {
/// Four waiters; slot 0 is filled before the node is published, slots 1..3
/// are announced through the ready mask after their claim.
struct alignas(8) WaiterNode {
  // Raw bytes, since slots are filled one at a time: each waiter is built with placement new and
  // destroyed by hand, and deleting the node destroys none.
  alignas(AsyncWaiter) unsigned char slots[4][sizeof(AsyncWaiter)];
  WaiterNode *next = nullptr;
  // Bit k - 1 stands for slot k; slot 0 needs no bit.
  std::atomic<uint8_t> readyMask{0};

  AsyncWaiter &slot(unsigned k) { return *reinterpret_cast<AsyncWaiter *>(slots[k]); }
};
static_assert(alignof(WaiterNode) >= 8, "node addresses leave 3 state bits");

// Gives null when the word holds only a state, such as 5 with no node yet.
WaiterNode *nodeOf(uint64_t word) {
  return reinterpret_cast<WaiterNode *>(word & ~AsyncValue::StateMask);
}
} // namespace

// After this returns, the payload area belongs to the producer, which must build the payload there
// and then pass the same waiter variable to setStateAndRunWaiters. Waiters that arrive in between
// go into nodes and never touch the area.
uint64_t AsyncValue::lockForEmplace(OptionalAsyncWaiter &waiter) {
  uint64_t word = stateWord.load();
  uint64_t attempt = 0;
  for (;;) {
    unsigned state = word & StateMask;
    if (state == Unavailable || state == Concrete || state == Error) {
      uint64_t previous = word;
      if (stateWord.compare_exchange_weak(word, Claimed))
        return previous;
      spinWait(attempt);
      continue;
    }
    // Another thread is writing the first waiter into the payload area; it ends by moving the
    // state to 5.
    if (state == Locked) {
      spinWait(attempt);
      word = stateWord.load();
      continue;
    }
    // States 2 to 5: the first waiter occupies the payload area.
    auto *first = static_cast<AsyncWaiter *>(getPayload());
    waiter.emplace(std::move(*first));
    first->~AsyncWaiter();
    return word;
  }
}

// Waiters are scheduled newest node first, not in the order they came. With A to F attached in
// turn, A sits in the payload area, B to E fill one node and F starts the next, so the order is A,
// F, B, C, D, E.
unsigned AsyncValue::setStateAndRunWaiters(State newState,
                                           OptionalAsyncWaiter &waiter) {
  // One exchange both publishes the result and detaches the nodes, so no waiter can slip in
  // between: a later one sees the final state and doesn't join the list.
  uint64_t old = stateWord.exchange(newState);
  WorkQueue *queue = getWorkQueueOfDevice(deviceIndex);
  release();
  // From here on the value may be gone; only the old word is used.
  if (waiter)
    scheduleWaiter(queue, std::move(*waiter));
  unsigned oldState = old & StateMask;
  WaiterNode *node = nodeOf(old);
  // State 2 means one waiter in the newest node and state 5 means four; for 5 without a node the
  // loop below doesn't run.
  unsigned count = oldState >= 2 && oldState <= 5 ? oldState - 1 : 0;
  while (node) {
    scheduleWaiter(queue, std::move(node->slot(0)));
    if (count > 1) {
      // With three waiters, slots 1 and 2 must be ready, so the mask is (1 << 2) - 1 = 3. A slot
      // is claimed before it is written, so without the wait an unbuilt waiter could be moved
      // from.
      uint8_t wanted = static_cast<uint8_t>((1u << (count - 1)) - 1);
      uint64_t attempt = 0;
      while (node->readyMask.load() != wanted)
        spinWait(attempt);
      for (unsigned k = 1; k < count; ++k) {
        scheduleWaiter(queue, std::move(node->slot(k)));
        node->slot(k).~AsyncWaiter();
      }
    }
    WaiterNode *next = node->next;
    node->slot(0).~AsyncWaiter();
    delete node;
    node = next;
    // Older nodes are full, because addWaiter starts a new one only from state 5.
    count = 4;
  }
  return oldState;
}

// If word is stale, the failed exchange reloads it and the loop picks the case again. The caller
// must keep the value alive during the call.
void AsyncValue::addWaiter(AsyncWaiter waiter, uint64_t word) {
  uint64_t attempt = 0;
  for (;;) {
    unsigned state = word & StateMask;
    if (state == Unavailable) {
      // Locked keeps the producer and other waiters out while the first waiter is moved into the
      // payload area.
      if (stateWord.compare_exchange_strong(word, word | Locked)) {
        new (getPayload()) AsyncWaiter(std::move(waiter));
        stateWord.fetch_add(4); // 1 → 5
        return;
      }
      spinWait(attempt);
      continue;
    }
    if (state == Locked) {
      spinWait(attempt);
      word = stateWord.load();
      continue;
    }
    if (state == Concrete || state == Error) {
      waiter();
      return;
    }
    if (state >= 2 && state <= 4) {
      WaiterNode *node = nodeOf(word);
      uint64_t next = (word & ~StateMask) | (state + 1);
      // Winning this exchange reserves slot state - 1 but leaves it empty. The publisher waits for
      // the bit set below before it deletes the node, so the node must not be touched after that.
      // From state 3, slot 2 and bit 1 are used and the state becomes 4.
      if (stateWord.compare_exchange_strong(word, next)) {
        new (node->slots[state - 1]) AsyncWaiter(std::move(waiter));
        node->readyMask.fetch_or(static_cast<uint8_t>(1u << (state - 2)));
        return;
      }
      spinWait(attempt);
      continue;
    }
    // State 5: the newest node (if any) is full; start a new one.
    auto *node = new WaiterNode();
    // Slot 0 has no ready bit, so it must be complete before the exchange makes the node visible.
    new (node->slots[0]) AsyncWaiter(std::move(waiter));
    node->next = nodeOf(word);
    uint64_t next = reinterpret_cast<uint64_t>(node) | 2;
    if (stateWord.compare_exchange_strong(word, next))
      return;
    // No other thread has seen this node, so the waiter can be taken back and the node dropped
    // before another try.
    waiter = std::move(node->slot(0));
    node->slot(0).~AsyncWaiter();
    delete node;
    unsigned now = word & StateMask;
    if (now == Concrete || now == Error) {
      // Lost against publication: run it where the others run.
      scheduleWaiter(getWorkQueueOfDevice(deviceIndex), std::move(waiter));
      return;
    }
    spinWait(attempt);
  }
}

void AsyncValue::andThen(AsyncWaiter waiter) {
  uint64_t word = stateWord.load();
  unsigned state = word & StateMask;
  if (state == Concrete || state == Error) {
    waiter();
    return;
  }
  addWaiter(std::move(waiter), word);
}

void AsyncValue::andThenOnDevice(AsyncWaiter waiter) {
  uint8_t index = deviceIndex;
  // Captures the index and not the value, so the waiter doesn't need the value to exist when it
  // runs. Without a queue, inner runs on the thread that calls the waiter.
  andThen([index, inner = std::move(waiter)]() mutable {
    if (WorkQueue *queue = getWorkQueueOfDevice(index))
      queue->addTask(std::move(inner), -1);
    else
      inner();
  });
}

//===----------------------------------------------------------------------===//
// Errors and forwarding
//===----------------------------------------------------------------------===//

void AsyncValue::setError(AsyncErrorRecord record) {
  // An indirect value keeps a target pointer in its payload area, so the record goes into a new
  // error value whose one reference moves into forwardTo.
  if (isIndirect()) {
    static_cast<IndirectAsyncValue *>(this)->forwardTo(
        makeErrorAsyncValue(deviceIndex, std::move(record)));
    return;
  }
  OptionalAsyncWaiter waiter;
  lockForEmplace(waiter);
  new (getPayload()) AsyncErrorRecord(std::move(record));
  setStateAndRunWaiters(Error, waiter);
}

namespace {
/// A reference that a waiter holds and releases if it never runs.
struct HeldValue {
  AsyncValue *value;
  explicit HeldValue(AsyncValue *value) : value(value) {}
  HeldValue(HeldValue &&other) : value(other.value) { other.value = nullptr; }
  ~HeldValue() {
    if (value)
      value->release();
  }
  AsyncValue *take() {
    AsyncValue *result = value;
    value = nullptr;
    return result;
  }
};
} // namespace

void IndirectAsyncValue::forwardTo(AsyncValue *target) {
  unsigned state = target->getState();
  if (state != Concrete && state != Error) {
    // The caller keeps this value alive until it is forwarded.
    IndirectAsyncValue *self = this;
    // Starts over with the same reference once the target is available, since the state to copy
    // isn't known yet.
    target->andThen([self, held = HeldValue(target)]() mutable {
      self->forwardTo(held.take());
    });
    return;
  }
  if (target->isIndirect()) {
    // An available indirect value never forwards to another indirect one.
    AsyncValue *inner = static_cast<IndirectAsyncValue *>(target)->getTarget();
    // Retained first because releasing target may destroy it and drop the reference it has on
    // inner.
    inner->retain();
    target->release();
    target = inner;
  }
  // Written before publication, so a thread that sees the final state also sees the right type id.
  AsyncValueAccess::setTypeId(this, target->getTypeId());
  OptionalAsyncWaiter waiter;
  lockForEmplace(waiter);
  *static_cast<AsyncValue **>(getPayload()) = target;
  // Copies the target's final state, so isConcrete and isError answer for an indirect value
  // without following it.
  setStateAndRunWaiters(State(state), waiter);
}

//===----------------------------------------------------------------------===//
// Queries
//===----------------------------------------------------------------------===//

bool AsyncValue::isAvailable() const {
  unsigned state = getState();
  return state == Concrete || state == Error;
}
bool AsyncValue::isConcrete() const { return getState() == Concrete; }
bool AsyncValue::isError() const { return getState() == Error; }

// An indirect value that isn't available yet is returned itself, as it has no target to follow.
AsyncValue *AsyncValue::resolve() {
  AsyncValue *value = this;
  while (value->isIndirect() && value->isAvailable())
    value = static_cast<IndirectAsyncValue *>(value)->getTarget();
  return value;
}

// Gives null while the value is pending and when it is concrete. The record stays owned by the
// value that holds it, so the pointer lasts no longer than that value.
AsyncErrorRecord *AsyncValue::getErrorIfAny() {
  AsyncValue *value = this;
  while (value->getState() == Error) {
    if (!value->isIndirect())
      return static_cast<AsyncErrorRecord *>(value->getPayload());
    value = static_cast<IndirectAsyncValue *>(value)->getTarget();
  }
  return nullptr;
}

//===----------------------------------------------------------------------===//
// Waiting
//===----------------------------------------------------------------------===//

namespace {
struct WaitState {
  std::atomic<size_t> remaining;
  std::mutex mutex;
  std::condition_variable done;
};
} // namespace

void V::awaitAsyncValues(llvm::ArrayRef<AsyncValueRef> values) {
  if (values.empty())
    return;
  llvm::SmallVector<AsyncValue *> waited;
  waited.reserve(values.size());
  for (const AsyncValueRef &value : values)
    waited.push_back(value.get());
  awaitAsyncValues(waited);
}

void V::awaitAsyncValues(llvm::ArrayRef<AsyncValue *> values) {
  // A worker waits through its own pool, which then lets another worker run
  // the queued tasks; other threads wait through the values' device.
  WorkQueue *queue = WorkQueue::getCurrent();
  // Shared with the waiters, because the last one may still be notifying when the waiting thread
  // has already returned.
  auto state = std::make_shared<WaitState>();
  // The extra 1 is this thread's own share, given up by the arrive call after the loop. Two values
  // start at 3, so the count can't reach 0 before both waiters are attached; an empty list reaches
  // 0 at once.
  state->remaining.store(values.size() + 1);
  for (AsyncValue *value : values) {
    if (!queue)
      queue = getWorkQueueOfDevice(value->getDeviceIndex());
  }
  auto arrive = [state, queue] {
    if (state->remaining.fetch_sub(1) != 1)
      return;
    if (queue) {
      queue->notifyWaiters();
    } else {
      // The waiting thread tests the count under this mutex, so taking it here keeps the
      // notification from falling between that test and the sleep, where it would be lost.
      std::lock_guard<std::mutex> lock(state->mutex);
      state->done.notify_all();
    }
  };
  for (AsyncValue *value : values)
    value->andThen(arrive);
  arrive();
  auto finished = [&] { return state->remaining.load() == 0; };
  if (queue) {
    queue->runUntil(finished);
    return;
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  state->done.wait(lock, finished);
}
