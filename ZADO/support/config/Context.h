//===- Context.h - The process context of a command -------------*- C++ -*-===//
//
// Every command creates one process context, which owns the services of the
// run: the CPU device whose workers run the compile steps, and a registry of
// context-wide objects keyed by type-info id (telemetry, configuration,
// options, the cache's thread pool). The context is shared by reference
// count; the last release tears it down, destroying the registered objects in
// reverse order of registration and then dropping its CPU device.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CONTEXT_H
#define ZADO_SUPPORT_CONTEXT_H

#include "ZADO/support/ir/TypeInfo.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace V {

namespace VLRT {
class CPUDevice;
} // namespace VLRT

/// An object with the function that destroys it and its type-info id.
struct OwnedTypedPointer {
  void *object = nullptr;
  llvm::unique_function<void(void *)> deleter;
  uint16_t typeId = UnfetchedTypeInfoId;

  OwnedTypedPointer() = default;
  OwnedTypedPointer(uint16_t typeId, void *object,
                    llvm::unique_function<void(void *)> deleter)
      : object(object), deleter(std::move(deleter)), typeId(typeId) {}
  OwnedTypedPointer(OwnedTypedPointer &&other)
      : object(other.object), deleter(std::move(other.deleter)),
        typeId(other.typeId) {
    other.object = nullptr;
    other.typeId = UnfetchedTypeInfoId;
  }
  OwnedTypedPointer &operator=(OwnedTypedPointer &&other) {
    if (this != &other) {
      reset();
      object = other.object;
      deleter = std::move(other.deleter);
      typeId = other.typeId;
      other.object = nullptr;
      other.typeId = UnfetchedTypeInfoId;
    }
    return *this;
  }
  ~OwnedTypedPointer() { reset(); }

  /// Destroys the object (when there is one) and empties the pointer.
  void reset();
};

class Context {
public:
  /// A new context with reference count 1.
  Context() = default;
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;

  void retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
  /// Drops one reference; the last one tears the context down and frees it.
  void release();
  int32_t getRefCount() const { return refCount.load(); }

  /// The CPU-device slot: the context's device, with the id of its type.
  void setCPUDeviceSlot(OwnedTypedPointer device) { cpuDeviceSlot = std::move(device); }
  const OwnedTypedPointer &getCPUDeviceSlot() const { return cpuDeviceSlot; }

  /// Registers \p object under its type id. When the id is present, the
  /// first object stays and \p object is handed back for the caller to
  /// destroy (returned with its object pointer set); otherwise the returned
  /// pointer is empty.
  OwnedTypedPointer registerObject(OwnedTypedPointer object);
  /// The object of \p typeId: the CPU-device slot's object when the slot
  /// holds that type, else the registered one, else null.
  void *lookup(uint16_t typeId);
  std::recursive_mutex &getMutex() { return mutex; }

  /// The context's CPU device, or null.
  static VLRT::CPUDevice *getCPUDevice(Context &context);

  /// Tear-down: clears the process-wide context pointer, destroys the
  /// registered objects last-registered first, then drops the CPU device.
  ~Context();

private:
  std::atomic<int32_t> refCount{1};
  OwnedTypedPointer cpuDeviceSlot;
  std::recursive_mutex mutex;
  llvm::DenseMap<uint64_t, unsigned> registryIndex;
  llvm::SmallVector<std::pair<uint64_t, OwnedTypedPointer>, 8> registryEntries;
};

/// The type-info id of "V::VLRT::CPUDevice", whose destroy function drops one
/// device reference.
uint16_t getCPUDeviceTypeId();

/// Reference counting of contexts as plain functions, for holders that see
/// only a forward declaration of Context.
void retainContext(Context *context);
void releaseContext(Context *context);

} // namespace V

#endif // ZADO_SUPPORT_CONTEXT_H
