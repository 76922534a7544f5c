//===- SharedResultCache.h - Results shared by the workers -----*- C++ -*-===//
//
// Results of compile-time calls are shared by every worker: a map under a
// reader-writer lock, with a copy per thread in front of it so that a
// worker asking again takes no lock. The first result filed for a key is the
// one every later look-up gets, on every thread.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_ELABORATOR_SHAREDRESULTCACHE_H
#define ZADO_TRANSFORMS_ELABORATOR_SHAREDRESULTCACHE_H

#include "mlir/Support/ThreadLocalCache.h"
#include "llvm/ADT/DenseMap.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace V::ZADO {

/// \p ValueT is nullable (an attribute): null is "not filed".
template <typename KeyT, typename ValueT> class SharedResultCache {
public:
  ValueT lookup(const KeyT &key) {
    Map &local = localCopies.get();
    if (ValueT value = local.lookup(key))
      return value;
    ValueT value;
    {
      std::shared_lock<std::shared_mutex> lock(mutex);
      value = shared.lookup(key);
    }
    if (value)
      local[key] = value;
    return value;
  }

  /// Files \p value under \p key unless a value is filed there already;
  /// the value filed, and whether it is \p value.
  std::pair<ValueT, bool> insert(const KeyT &key, ValueT value) {
    ValueT filed;
    bool inserted;
    {
      std::unique_lock<std::shared_mutex> lock(mutex);
      auto it = shared.try_emplace(key, value);
      filed = it.first->second;
      inserted = it.second;
    }
    localCopies.get()[key] = filed;
    return {filed, inserted};
  }

private:
  using Map = llvm::DenseMap<KeyT, ValueT>;
  std::shared_mutex mutex;
  Map shared;
  mlir::ThreadLocalCache<Map> localCopies;
};

} // namespace V::ZADO

#endif // ZADO_TRANSFORMS_ELABORATOR_SHAREDRESULTCACHE_H
