//===- Globals.h - Process-wide state of the task runtime -------*- C++ -*-===//
//
// The task runtime keeps its process-wide state in one shared library, so that
// the compiler and every plug-in it loads see the same CPU device table and the
// same current CPU device. The runtime does not know the table's layout: the
// program hands the accessor a factory that builds it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_RUNTIME_GLOBALS_H
#define ZADO_SUPPORT_RUNTIME_GLOBALS_H

#include <mutex>

namespace V {
namespace VLRT {

class CPUDevice;
namespace Detail {
class CPUDeviceTable;
} // namespace Detail

namespace Globals {
/// The process's CPU device table, made with \p factory on first use.
Detail::CPUDeviceTable *
getCPUDeviceTableSingleton(Detail::CPUDeviceTable *(*factory)());

/// Guards the current CPU device pointer.
std::mutex &getGlobalCPUDeviceMutex();
/// The process's current CPU device (no reference is taken), or null.
CPUDevice *getGlobalCPUDevicePointer();
void setGlobalCPUDevicePointer(CPUDevice *device);
} // namespace Globals

/// Clears the current CPU device pointer when it names \p device.
void clearGlobalCPUDevicePointerIfEquals(CPUDevice *device);

} // namespace VLRT
} // namespace V

#endif // ZADO_SUPPORT_RUNTIME_GLOBALS_H
