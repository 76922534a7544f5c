//===- CPUDevice.h - The CPU device of the task runtime ---------*- C++ -*-===//
//
// A CPU device owns the worker pool on which compile steps and the waiters of
// asynchronous values run. The process has one current device, made by the
// first command that asks for one and shared by reference; its index in the
// CPU device table lets an asynchronous value reach it from a single byte.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CPUDEVICE_H
#define ZADO_SUPPORT_CPUDEVICE_H

#include "ZADO/support/async/AsyncValue.h"
#include "ZADO/support/runtime/WorkQueue.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace V {
class Context;
namespace VLRT {

/// How the worker pool of a CPU device is made.
struct CPUDeviceOptions {
  /// Kept 0 by the program.
  uint64_t leadingWord = 0;
  /// Number of worker threads; 0 uses all available threads.
  uint64_t numThreads = 0;
  /// When not empty, the device records a profile written under this name.
  std::string profileFileName;
  int64_t runtimeValue0 = -1;
  bool runtimeFlag0 = true;
  /// How long idle workers spin for work before sleeping.
  uint64_t busyWaitMicroseconds = 200;
  /// Pin each worker to one processor.
  bool enableAffinity = false;
  /// A thread emoji, then " Thread".
  std::string threadName = "\xF0\x9F\xA7\xB5 Thread";
  uint64_t runtimeWord1 = (uint64_t(1) << 32) | 256;
  bool runtimeFlag1 = false;
  uint64_t runtimeWord2 = 0;
};

class CPUDevice {
public:
  /// A new device with reference count 1 and an index of the device table.
  explicit CPUDevice(const CPUDeviceOptions &options);
  /// Tear-down: shuts the work queue down, drops the children, frees the
  /// table index and the current-device registration, writes the profile.
  ~CPUDevice();

  void retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
  /// Takes a reference unless the count already reached 0.
  bool tryRetain() {
    int32_t count = refCount.load();
    while (count > 0)
      if (refCount.compare_exchange_weak(count, count + 1))
        return true;
    return false;
  }
  /// Drops one reference; the last one tears the device down.
  void release();
  int32_t getRefCount() const { return refCount.load(); }

  WorkQueue &getWorkQueue() { return *workQueue; }
  uint8_t getIndex() const { return index; }
  bool isProfiling() const { return profileFileName.has_value(); }
  const std::optional<std::string> &getProfileFileName() const {
    return profileFileName;
  }

  /// Devices that this one keeps alive.
  void addChild(uint64_t key, CPUDevice *child);
  /// An asynchronous value that the device holds (for example the input chain
  /// of compile steps); the device takes one reference.
  void setHeldValue(AsyncValue *value);
  AsyncValue *getHeldValue() const { return heldValue; }

  /// Runs \p task on a worker.
  void enqueue(WorkQueue::Task task) { workQueue->addTask(std::move(task)); }
  /// Blocks until \p values are available; queued work keeps running.
  void await(llvm::ArrayRef<AsyncValue *> values) { awaitAsyncValues(values); }

private:
  std::atomic<int32_t> refCount{1};
  std::unique_ptr<WorkQueue> workQueue;
  std::optional<std::string> profileFileName;
  uint8_t index = AsyncValue::NoDevice;
  AsyncValue *heldValue = nullptr;
  std::map<uint64_t, CPUDevice *> children;
};

/// Who wakes the waiters of a value that runProducing makes.
enum class Waiters {
  /// The device's workers: each waiter runs as a task of its own, queued
  /// behind the device's other work.
  OnDevice,
  /// The task that makes the value available, at once: for a value that a
  /// blocked thread waits for while every worker may be busy, which the
  /// device would wake only once a worker is free.
  ByProducer,
};

/// A new unavailable value of payload type T that \p work makes available on
/// a worker of \p device, or at once on the calling thread without a device.
/// \p work receives the value's producer reference, which its emplace or
/// setError consumes; the reference returned is the caller's.
template <typename T, typename Work>
AsyncValueRef runProducing(CPUDevice *device, Work work,
                           Waiters waiters = Waiters::OnDevice) {
  AsyncValueRef result = makeAsyncValue<T>(waiters == Waiters::OnDevice
                                               ? getCPUDeviceIndex(device)
                                               : AsyncValue::NoDevice);
  AsyncValue *producer = AsyncValueRef(result).take();
  if (!device) {
    work(*producer);
    return result;
  }
  device->enqueue(
      [producer, work = std::move(work)]() mutable { work(*producer); });
  return result;
}

/// The process's current CPU device with one new reference, made with
/// \p options when there is none. \p source is kept 0 by the program.
CPUDevice *getOrCreateCPUDevice(unsigned source, const CPUDeviceOptions &options,
                                bool reserved);

/// The destroy function registered for "V::VLRT::CPUDevice": drops one
/// reference of the device.
void releaseCPUDeviceObject(void *device);

/// Gives \p context the process's CPU device (made with \p options when
/// there is none) in its device slot, which releases it with the context.
void installCPUDevice(Context &context, const CPUDeviceOptions &options);

} // namespace VLRT
} // namespace V

#endif // ZADO_SUPPORT_CPUDEVICE_H
