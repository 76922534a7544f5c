//===- Globals.cpp - Process-wide state of the task runtime ---------------===//

#include "ZADO/support/runtime/Globals.h"

using namespace V::VLRT;

Detail::CPUDeviceTable *
Globals::getCPUDeviceTableSingleton(Detail::CPUDeviceTable *(*factory)()) {
  // Made once, never destroyed: values may be released during exit.
  static Detail::CPUDeviceTable *table = factory();
  return table;
}

namespace {
CPUDevice *currentDevice = nullptr;
} // namespace

std::mutex &Globals::getGlobalCPUDeviceMutex() {
  static std::mutex *mutex = new std::mutex;
  return *mutex;
}

CPUDevice *Globals::getGlobalCPUDevicePointer() { return currentDevice; }

void Globals::setGlobalCPUDevicePointer(CPUDevice *device) {
  currentDevice = device;
}

void V::VLRT::clearGlobalCPUDevicePointerIfEquals(CPUDevice *device) {
  std::lock_guard<std::mutex> lock(Globals::getGlobalCPUDeviceMutex());
  if (currentDevice == device)
    currentDevice = nullptr;
}
