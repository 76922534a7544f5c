//===- AsyncValue.h - Asynchronous values of the task runtime ---*- C++ -*-===//
//
// An asynchronous value carries the result of a compile step from the thread
// that produces it to the threads that wait for it. It is a reference-counted,
// type-erased cell: it starts unavailable, its producer sets it once to a
// value or an error, and the continuations (waiters) that consumers attached
// run on the worker pool of the value's CPU device. The payload's type is
// known only by its type-info id, which also gives its destroy function.
//
// The state word is the only synchronisation: attaching and publishing take no
// lock. Its low three bits hold the state, the rest the address of the newest
// node of waiters; the first waiter lives in the payload area itself.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_ASYNCVALUE_H
#define ZADO_SUPPORT_ASYNCVALUE_H

#include "ZADO/support/async/ErrorOr.h"
#include "ZADO/support/ir/TypeInfo.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/FunctionExtras.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace V {

namespace VLRT {
class CPUDevice;
class WorkQueue;
/// The payload of a value that only signals completion.
struct Chain {};

namespace Detail {
/// The process's CPU devices by index, so that a value finds its device's work
/// queue from the one byte it records.
class CPUDeviceTable {
public:
  static constexpr unsigned NumDevices = 255;
  /// The factory handed to the runtime's accessor.
  static CPUDeviceTable *create();

  CPUDevice *getDevice(uint8_t index) const {
    return index < NumDevices ? devices[index].load(std::memory_order_acquire)
                              : nullptr;
  }
  /// Takes a free index for \p device; 255 when all are taken.
  uint8_t takeIndex(CPUDevice *device);
  /// Clears the slot and returns \p index to the free indices.
  void releaseIndex(uint8_t index);
  /// The free indices, the next to be taken last.
  std::vector<uint8_t> getFreeIndices();

private:
  CPUDeviceTable();
  std::mutex mutex;
  std::vector<uint8_t> freeIndices;
  std::atomic<CPUDevice *> devices[NumDevices];
};

/// The process's table, built on first use.
CPUDeviceTable &getCPUDeviceTable();
} // namespace Detail

/// The device's index in the CPU device table; 255 for null.
uint8_t getCPUDeviceIndex(CPUDevice *device);
/// The work queue of the device with \p index, or null (no device).
WorkQueue *getWorkQueueOfDevice(uint8_t index);
} // namespace VLRT

/// A continuation of an asynchronous value.
using AsyncWaiter = llvm::unique_function<void()>;
using OptionalAsyncWaiter = std::optional<AsyncWaiter>;

struct AsyncErrorRecord;

/// Tells where an error happened. Reference counted; the default context
/// describes every error as "<unknown>" at line and column -1.
class AsyncErrorContext {
public:
  struct Description {
    std::string text;
    /// Line in the high, column in the low 32 bits; all ones when unknown.
    uint64_t location;
  };
  virtual Description describe(const AsyncErrorRecord &record) = 0;
  virtual void retain() = 0;
  virtual void release() = 0;

protected:
  virtual ~AsyncErrorContext() = default;
};

/// Makes the default error context (reference count 1).
AsyncErrorContext *makeDefaultAsyncErrorContext();

/// The payload of a value in the error state. Owns its message (when owned)
/// and one reference of its context.
struct AsyncErrorRecord {
  const char *message = nullptr;
  /// 0: static text; 1: owned text, freed with free().
  uint8_t messageState = 0;
  uint64_t extra = 0;
  AsyncErrorContext *context = nullptr;

  AsyncErrorRecord() = default;
  AsyncErrorRecord(AsyncErrorRecord &&other);
  AsyncErrorRecord &operator=(AsyncErrorRecord &&other);
  ~AsyncErrorRecord();

  llvm::StringRef getMessage() const {
    return message ? llvm::StringRef(message) : llvm::StringRef();
  }
  /// Moves the message out as an error result (the record keeps no text).
  ErrorOrSuccess takeMessage();
  /// Moves the context reference out.
  AsyncErrorContext *takeContext() {
    AsyncErrorContext *result = context;
    context = nullptr;
    return result;
  }
};

/// A record made from an error (moved in), with extra word 0 and a new default
/// context.
AsyncErrorRecord makeAsyncErrorRecord(ErrorOrSuccess &&error);

class AsyncValue {
public:
  enum State : uint8_t {
    Unavailable = 0,
    Locked = 1,
    // 2, 3, 4: payload area taken, newest node holds state - 1 waiters.
    Claimed = 5,
    Concrete = 6,
    Error = 7,
  };
  static constexpr uint64_t StateMask = 7;
  static constexpr uint8_t NoDevice = 255;
  static constexpr size_t MinPayloadSize = 32;

  // Reference counting.
  void retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
  void release();

  bool isIndirect() const { return kindBits & 1; }
  uint8_t getDeviceIndex() const { return deviceIndex; }
  uint16_t getTypeId() const { return typeId; }
  uint32_t getRefCount() const { return refCount.load(); }
  uint64_t getStateWord() const { return stateWord.load(); }
  State getState() const { return State(stateWord.load() & StateMask); }
  /// Follows forwarding: the state of the value this one stands for.
  bool isAvailable() const;
  bool isConcrete() const;
  bool isError() const;

  void *getPayload() { return reinterpret_cast<char *>(this) + sizeof(AsyncValue); }
  /// Follows indirect values to the ordinary value holding the result.
  AsyncValue *resolve();
  template <typename T> T &get() { return *static_cast<T *>(resolve()->getPayload()); }

  /// Claims the payload area for the producer; a first waiter stored there is
  /// moved into \p waiter. Returns the previous state word.
  uint64_t lockForEmplace(OptionalAsyncWaiter &waiter);
  /// Publishes state 6 or 7, consumes the producer's reference and schedules
  /// every waiter. Returns the previous state.
  unsigned setStateAndRunWaiters(State newState, OptionalAsyncWaiter &waiter);
  /// Makes the value an error (consumes the producer's reference).
  void setError(AsyncErrorRecord record);
  void setError(ErrorOrSuccess &&error) { setError(makeAsyncErrorRecord(std::move(error))); }

  /// Runs \p waiter now when the value is available, else when it becomes so.
  void andThen(AsyncWaiter waiter);
  void addWaiter(AsyncWaiter waiter, uint64_t observedWord);
  /// Like andThen, but \p waiter always runs on a worker of the value's device.
  void andThenOnDevice(AsyncWaiter waiter);

  /// The error record of the value this one stands for, or null.
  AsyncErrorRecord *getErrorIfAny();

  /// Produces the payload: the whole producer's sequence (claim, construct,
  /// publish) for a payload of type T. Consumes the producer's reference.
  template <typename T, typename... Args> void emplace(Args &&...args) {
    OptionalAsyncWaiter waiter;
    lockForEmplace(waiter);
    new (getPayload()) T(std::forward<Args>(args)...);
    setStateAndRunWaiters(Concrete, waiter);
  }

protected:
  friend struct AsyncValueAccess;
  AsyncValue() = default;
  AsyncValue(const AsyncValue &) = delete;

  std::atomic<uint32_t> refCount{1};
  uint8_t deviceIndex = NoDevice;
  uint8_t kindBits = 0;
  uint16_t typeId = UnfetchedTypeInfoId;
  std::atomic<uint64_t> stateWord{0};
};
static_assert(sizeof(AsyncValue) == 16, "the payload area follows the header");

class IndirectAsyncValue : public AsyncValue {
public:
  /// Makes this value follow \p target (one reference moved in).
  void forwardTo(AsyncValue *target);
  AsyncValue *getTarget() { return *static_cast<AsyncValue **>(getPayload()); }

private:
  friend IndirectAsyncValue *makeIndirectAsyncValue(uint8_t deviceIndex);
  IndirectAsyncValue() = default;
  [[maybe_unused]] alignas(8) unsigned char payloadArea[MinPayloadSize];
};

/// A new unavailable value whose payload has type \p typeId and \p size bytes.
AsyncValue *makeUnconstructedAsyncValue(uint8_t deviceIndex, uint16_t typeId,
                                        size_t payloadSize);
IndirectAsyncValue *makeIndirectAsyncValue(uint8_t deviceIndex);
/// A new value in the error state, typed as a Chain.
AsyncValue *makeErrorAsyncValue(uint8_t deviceIndex, AsyncErrorRecord record);
void releaseAsyncValue(AsyncValue *value);
void destroyAsyncValue(AsyncValue *value);

/// The slow tier of every spin loop; always true.
bool spinBackoff(uint64_t &counter);
/// One step of the spin policy: immediate retries, then pauses, then backoff.
void spinWait(uint64_t &attempt);

//===----------------------------------------------------------------------===//
// Typed helpers
//===----------------------------------------------------------------------===//

/// The type-info name of a payload type; specialised for every payload.
template <typename T> struct AsyncPayloadName;
template <> struct AsyncPayloadName<VLRT::Chain> {
  static constexpr const char *name = "V::VLRT::Chain";
};
template <> struct AsyncPayloadName<bool> {
  static constexpr const char *name = "bool";
};
template <> struct AsyncPayloadName<unsigned long> {
  static constexpr const char *name = "unsigned long";
};
template <> struct AsyncPayloadName<std::string> {
  static constexpr const char *name = "std::basic_string<char>";
};
template <> struct AsyncPayloadName<ErrorOrSuccess> {
  static constexpr const char *name = "V::ErrorOrSuccess";
};

/// The destroy function of payloads that need none.
inline void destroyNothing(void *) {}

template <typename T> uint16_t getAsyncPayloadTypeId() {
  static std::atomic<uint16_t> id{UnfetchedTypeInfoId};
  uint16_t value = id.load(std::memory_order_relaxed);
  if (value == UnfetchedTypeInfoId) {
    TypeDestroyFn destroy = std::is_trivially_destructible<T>::value
                                ? &destroyNothing
                                : &destroyInPlace<T>;
    value = lookupTypeInfoId(AsyncPayloadName<T>::name, destroy);
    id.store(value, std::memory_order_relaxed);
  }
  return value;
}

/// Owns one reference of an asynchronous value.
class AsyncValueRef {
public:
  AsyncValueRef() = default;
  AsyncValueRef(std::nullptr_t) {}
  /// Takes over a reference the caller holds.
  static AsyncValueRef adopt(AsyncValue *value) {
    AsyncValueRef ref;
    ref.value = value;
    return ref;
  }
  /// Takes a new reference.
  static AsyncValueRef share(AsyncValue *value) {
    if (value)
      value->retain();
    return adopt(value);
  }
  AsyncValueRef(const AsyncValueRef &other) : value(other.value) {
    if (value)
      value->retain();
  }
  AsyncValueRef(AsyncValueRef &&other) : value(other.value) { other.value = nullptr; }
  AsyncValueRef &operator=(AsyncValueRef other) {
    std::swap(value, other.value);
    return *this;
  }
  ~AsyncValueRef() { reset(); }
  void reset() {
    if (AsyncValue *old = value) {
      value = nullptr;
      old->release();
    }
  }
  /// Hands the reference over to the caller.
  AsyncValue *take() {
    AsyncValue *result = value;
    value = nullptr;
    return result;
  }
  AsyncValue *get() const { return value; }
  AsyncValue *operator->() const { return value; }
  AsyncValue &operator*() const { return *value; }
  explicit operator bool() const { return value != nullptr; }

private:
  AsyncValue *value = nullptr;
};

/// A new unavailable value of payload type T on the device with \p deviceIndex.
template <typename T> AsyncValueRef makeAsyncValue(uint8_t deviceIndex) {
  static_assert(alignof(T) <= 8, "payloads are 8-byte aligned");
  return AsyncValueRef::adopt(makeUnconstructedAsyncValue(
      deviceIndex, getAsyncPayloadTypeId<T>(), sizeof(T)));
}
/// A new available value holding T(args...).
template <typename T, typename... Args>
AsyncValueRef makeAvailableAsyncValue(uint8_t deviceIndex, Args &&...args) {
  AsyncValueRef value = makeAsyncValue<T>(deviceIndex);
  value->retain();
  value->emplace<T>(std::forward<Args>(args)...);
  return value;
}
inline AsyncValueRef makeErrorValue(uint8_t deviceIndex, ErrorOrSuccess &&error) {
  return AsyncValueRef::adopt(
      makeErrorAsyncValue(deviceIndex, makeAsyncErrorRecord(std::move(error))));
}

/// Blocks until every value is available. A worker that waits hands its place
/// in its pool to another worker, so queued work keeps running and a full
/// pool cannot deadlock on work that is still queued.
void awaitAsyncValues(llvm::ArrayRef<AsyncValue *> values);
/// The same for values held through references.
void awaitAsyncValues(llvm::ArrayRef<AsyncValueRef> values);

} // namespace V

#endif // ZADO_SUPPORT_ASYNCVALUE_H
