//===- PerThreadMapCopy.h - A private copy of a map for each thread -*- C++ -*-===//
//
// Caches that parallel work fills as it goes (the parameter-scope walker's)
// are used without locks by giving every thread its own copy of a shared
// prototype, made on the thread's first request. The prototype must not
// change while copies are made; a copy stays at its address for the life of
// the object, whatever other threads add.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_ELABORATOR_PERTHREADMAPCOPY_H
#define ZADO_TRANSFORMS_ELABORATOR_PERTHREADMAPCOPY_H

#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/Threading.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace V::ZADO {

template <typename MapT> class PerThreadMapCopy {
public:
  /// \p expectedThreads presizes the table of copies.
  explicit PerThreadMapCopy(const MapT &prototype, size_t expectedThreads = 0)
      : prototype(&prototype) {
    copies.reserve(expectedThreads);
  }

  /// The calling thread's copy.
  MapT &get() {
    // The id is asked of the kernel once per thread, not on every lookup.
    static thread_local const uint64_t thread = llvm::get_threadid();
    {
      std::shared_lock<std::shared_mutex> lock(mutex);
      auto it = copies.find(thread);
      if (it != copies.end())
        return *it->second;
    }
    // Only this thread inserts its own id, so nobody can have added it
    // between the two locks.
    std::unique_lock<std::shared_mutex> lock(mutex);
    std::unique_ptr<MapT> &copy = copies[thread];
    copy = std::make_unique<MapT>(*prototype);
    return *copy;
  }

  /// How many threads have a copy.
  size_t size() {
    std::shared_lock<std::shared_mutex> lock(mutex);
    return copies.size();
  }

private:
  const MapT *prototype;
  llvm::DenseMap<uint64_t, std::unique_ptr<MapT>> copies;
  std::shared_mutex mutex;
};

} // namespace V::ZADO

#endif // ZADO_TRANSFORMS_ELABORATOR_PERTHREADMAPCOPY_H
