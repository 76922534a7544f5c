//===- Context.cpp - The process context of a command ---------------------===//

#include "ZADO/support/config/Context.h"

#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/globals/Globals.h"

using namespace V;

void OwnedTypedPointer::reset() {
  if (object && deleter)
    deleter(object);
  object = nullptr;
  typeId = UnfetchedTypeInfoId;
  deleter = nullptr;
}

void Context::release() {
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

OwnedTypedPointer Context::registerObject(OwnedTypedPointer object) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  uint64_t key = object.typeId;
  if (registryIndex.count(key))
    return object;
  registryIndex[key] = registryEntries.size();
  registryEntries.emplace_back(key, std::move(object));
  return OwnedTypedPointer();
}

void *Context::lookup(uint16_t typeId) {
  if (cpuDeviceSlot.typeId == typeId)
    return cpuDeviceSlot.object;
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto it = registryIndex.find(typeId);
  return it == registryIndex.end() ? nullptr
                                   : registryEntries[it->second].second.object;
}

VLRT::CPUDevice *Context::getCPUDevice(Context &context) {
  return static_cast<VLRT::CPUDevice *>(context.lookup(getCPUDeviceTypeId()));
}

Context::~Context() {
  {
    std::lock_guard<std::mutex> lock(getGlobalContextMutex());
    clearGlobalContextPointerIfEquals(this);
  }
  // Nobody else holds the context any more: the registry needs no lock.
  // Objects registered later may use earlier ones, so they go first.
  while (!registryEntries.empty()) {
    std::pair<uint64_t, OwnedTypedPointer> entry =
        std::move(registryEntries.back());
    registryIndex.erase(entry.first);
    registryEntries.pop_back();
    entry.second.reset();
  }
  registryIndex.clear();
  cpuDeviceSlot.reset();
}

uint16_t V::getCPUDeviceTypeId() {
  static const uint16_t id =
      lookupTypeInfoId("V::VLRT::CPUDevice", &VLRT::releaseCPUDeviceObject);
  return id;
}

void V::retainContext(Context *context) { context->retain(); }
void V::releaseContext(Context *context) { context->release(); }
