//===- RuntimeContextRef.h - The V dialect's hold on the process context -*- C++ -*-===//
//
// The V dialect keeps a counted reference to the process context so that code
// holding only an MLIR context can reach it. The process context lives in a
// library above the dialects; the reference counts it through the two
// functions that library hands over with the pointer, so the dialect needs no
// knowledge of the context's type; fromProcessContext uses the process
// context's own counting.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_TARGET_RUNTIMECONTEXTREF_H
#define ZADO_DIALECTS_TARGET_RUNTIMECONTEXTREF_H

#include <utility>

namespace V {

class Context;

/// A counted reference to the process context, or null. Copying takes one
/// count, destruction drops one; the last drop runs the context's tear-down.
class RuntimeContextRef {
public:
  /// Counting operations of the process context; both must be thread-safe.
  struct Counting {
    void (*retain)(Context *);
    void (*release)(Context *);
  };

  RuntimeContextRef() = default;
  /// A new reference to the process context, counted by the context itself.
  static RuntimeContextRef fromProcessContext(Context *context);
  /// Takes a new count on \p context.
  RuntimeContextRef(Context *context, const Counting *counting)
      : context(context), counting(context ? counting : nullptr) {
    if (context)
      counting->retain(context);
  }
  RuntimeContextRef(const RuntimeContextRef &other)
      : RuntimeContextRef(other.context, other.counting) {}
  RuntimeContextRef(RuntimeContextRef &&other)
      : context(std::exchange(other.context, nullptr)),
        counting(std::exchange(other.counting, nullptr)) {}
  RuntimeContextRef &operator=(RuntimeContextRef other) {
    std::swap(context, other.context);
    std::swap(counting, other.counting);
    return *this;
  }
  ~RuntimeContextRef() {
    if (context)
      counting->release(context);
  }

  Context *get() const { return context; }
  const Counting *getCounting() const { return counting; }
  explicit operator bool() const { return context != nullptr; }

private:
  Context *context = nullptr;
  const Counting *counting = nullptr;
};

} // namespace V

#endif // ZADO_DIALECTS_TARGET_RUNTIMECONTEXTREF_H
