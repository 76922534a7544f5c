//===- RCRef.h - Intrusive reference counting -----------------------------===//
//
// Buffers and other objects that travel between compilation tasks are shared
// by reference count. A new object starts with one reference, which the
// creator hands to an RCRef; the last release destroys the object.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_RCREF_H
#define ZADO_SUPPORT_RCREF_H

#include <atomic>
#include <cstdint>
#include <utility>

namespace V {

/// Base of reference-counted objects; starts with a count of 1.
class RCObject {
public:
  RCObject() = default;
  RCObject(const RCObject &) = delete;
  RCObject &operator=(const RCObject &) = delete;

  void addRef() const { refCount.fetch_add(1, std::memory_order_relaxed); }
  void dropRef() const {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }
  uint32_t getRefCount() const {
    return refCount.load(std::memory_order_relaxed);
  }

protected:
  virtual ~RCObject() = default;

private:
  mutable std::atomic<uint32_t> refCount{1};
};

/// An owning reference to a reference-counted object.
template <typename T> class RCRef {
public:
  RCRef() = default;
  RCRef(std::nullptr_t) {}
  /// Takes over the reference the caller holds on \p object.
  static RCRef adopt(T *object) {
    RCRef result;
    result.object = object;
    return result;
  }
  /// Adds a reference of its own to \p object.
  static RCRef share(T *object) {
    if (object)
      object->addRef();
    return adopt(object);
  }

  RCRef(const RCRef &other) : object(other.object) {
    if (object)
      object->addRef();
  }
  RCRef(RCRef &&other) : object(std::exchange(other.object, nullptr)) {}
  template <typename U>
  RCRef(RCRef<U> &&other) : object(other.release()) {}
  template <typename U> RCRef(const RCRef<U> &other) : object(other.get()) {
    if (object)
      object->addRef();
  }
  RCRef &operator=(RCRef other) {
    std::swap(object, other.object);
    return *this;
  }
  ~RCRef() {
    if (object)
      object->dropRef();
  }

  T *get() const { return object; }
  T *operator->() const { return object; }
  T &operator*() const { return *object; }
  explicit operator bool() const { return object != nullptr; }
  /// Hands the reference over to the caller.
  T *release() { return std::exchange(object, nullptr); }
  void reset() { RCRef().swap(*this); }
  void swap(RCRef &other) { std::swap(object, other.object); }

private:
  T *object = nullptr;
};

template <typename T, typename... Args> RCRef<T> makeRCRef(Args &&...args) {
  return RCRef<T>::adopt(new T(std::forward<Args>(args)...));
}

} // namespace V

#endif // ZADO_SUPPORT_RCREF_H
