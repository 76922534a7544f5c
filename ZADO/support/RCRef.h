//===- RCRef.h - Intrusive reference-counted pointers -----------*- C++ -*-===//
//
// Buffers, cache backends and other objects shared between tasks carry their
// own atomic reference count; RCRef owns one reference of such an object. The
// object type provides retain() and release(); release destroys the object when
// the last reference goes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_RCREF_H
#define ZADO_SUPPORT_RCREF_H

#include <atomic>
#include <cstdint>
#include <utility>

namespace V {

/// Owns one reference of a T.
template <typename T> class RCRef {
public:
  RCRef() = default;
  RCRef(std::nullptr_t) {}
  /// Takes over a reference the caller already holds.
  static RCRef adopt(T *object) {
    RCRef ref;
    ref.object = object;
    return ref;
  }
  /// Takes a new reference.
  static RCRef share(T *object) {
    if (object)
      object->retain();
    return adopt(object);
  }
  RCRef(const RCRef &other) : object(other.object) {
    if (object)
      object->retain();
  }
  RCRef(RCRef &&other) : object(other.object) { other.object = nullptr; }
  template <typename U>
  RCRef(RCRef<U> &&other) : object(other.take()) {}
  RCRef &operator=(RCRef other) {
    std::swap(object, other.object);
    return *this;
  }
  ~RCRef() { reset(); }

  void reset() {
    if (T *old = object) {
      object = nullptr;
      old->release();
    }
  }
  /// Hands the reference over to the caller.
  T *take() {
    T *result = object;
    object = nullptr;
    return result;
  }
  T *get() const { return object; }
  T *operator->() const { return object; }
  T &operator*() const { return *object; }
  explicit operator bool() const { return object != nullptr; }
  bool operator==(const RCRef &other) const { return object == other.object; }
  bool operator!=(const RCRef &other) const { return object != other.object; }

private:
  T *object = nullptr;
};

/// A reference count for objects held by RCRef; \p Derived is deleted through
/// its (possibly virtual) destructor when the count reaches zero.
template <typename Derived> class RefCounted {
public:
  void retain() const { count.fetch_add(1, std::memory_order_relaxed); }
  void release() const {
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete static_cast<const Derived *>(this);
  }
  uint32_t getRefCount() const { return count.load(std::memory_order_relaxed); }

protected:
  RefCounted() = default;
  RefCounted(const RefCounted &) = delete;
  RefCounted &operator=(const RefCounted &) = delete;

private:
  mutable std::atomic<uint32_t> count{1};
};

template <typename T, typename... Args> RCRef<T> makeRC(Args &&...args) {
  return RCRef<T>::adopt(new T(std::forward<Args>(args)...));
}

} // namespace V

#endif // ZADO_SUPPORT_RCREF_H
