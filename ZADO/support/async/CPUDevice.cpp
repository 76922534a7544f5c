//===- CPUDevice.cpp - The CPU device of the task runtime -----------------===//

#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Context.h"

#include "ZADO/support/profiling/Profiler.h"
#include "ZADO/support/profiling/TimeTrace.h"
#include "ZADO/support/runtime/Globals.h"

#include <algorithm>
#include <limits>

using namespace V;
using namespace V::VLRT;

CPUDevice::CPUDevice(const CPUDeviceOptions &options) {
  WorkQueueOptions queueOptions;
  // A count beyond what the queue holds asks for as many as it can have
  // (cut to 32 bits it would wrap, 2^32 to "all available").
  queueOptions.numThreads = static_cast<unsigned>(std::min<uint64_t>(
      options.numThreads, std::numeric_limits<unsigned>::max()));
  queueOptions.busyWaitMicroseconds = options.busyWaitMicroseconds;
  queueOptions.enableAffinity = options.enableAffinity;
  queueOptions.threadName = options.threadName;
  workQueue = std::make_unique<WorkQueue>(queueOptions);
  if (!options.profileFileName.empty()) {
    profileFileName = options.profileFileName;
    ProfilingDetail::startProfiling("zelk");
  }
  index = VLRT::Detail::getCPUDeviceTable().takeIndex(this);
}

void CPUDevice::release() {
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

void CPUDevice::addChild(uint64_t key, CPUDevice *child) {
  auto [it, inserted] = children.emplace(key, child);
  if (!inserted)
    child->release();
}

void CPUDevice::setHeldValue(AsyncValue *value) {
  if (value)
    value->retain();
  if (heldValue)
    heldValue->release();
  heldValue = value;
}

CPUDevice::~CPUDevice() {
  // No worker may run tasks of the device while its fields go away.
  workQueue->shutDown();
  // Nothing records any more: write the profile and end profiling.
  if (std::optional<std::string> profile = std::exchange(profileFileName, std::nullopt))
    finishProfiling(std::move(*profile));
  for (auto &child : children)
    child.second->release();
  if (index != AsyncValue::NoDevice)
    VLRT::Detail::getCPUDeviceTable().releaseIndex(index);
  clearGlobalCPUDevicePointerIfEquals(this);
  children.clear();
  if (heldValue) {
    heldValue->release();
    heldValue = nullptr;
  }
  profileFileName.reset();
  workQueue.reset();
}

CPUDevice *VLRT::getOrCreateCPUDevice(unsigned source,
                                      const CPUDeviceOptions &options, bool) {
  std::lock_guard<std::mutex> lock(VLRT::Globals::getGlobalCPUDeviceMutex());
  if (CPUDevice *current = VLRT::Globals::getGlobalCPUDevicePointer()) {
    // A device whose last reference is going cannot be revived.
    if (current->tryRetain())
      return current;
  }
  auto *device = new CPUDevice(options);
  VLRT::Globals::setGlobalCPUDevicePointer(device);
  return device;
}

void VLRT::releaseCPUDeviceObject(void *device) {
  static_cast<CPUDevice *>(device)->release();
}

void V::VLRT::installCPUDevice(Context &context,
                               const CPUDeviceOptions &options) {
  CPUDevice *device = getOrCreateCPUDevice(0, options, false);
  context.setCPUDeviceSlot(
      OwnedTypedPointer(getCPUDeviceTypeId(), device, &releaseCPUDeviceObject));
}
