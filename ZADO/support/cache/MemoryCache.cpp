//===- MemoryCache.cpp - The memory layer of the compilation cache --------===//
//
// Entries found or inserted during one compilation set-up stay in memory, so
// that a second find of a key is answered without touching the disk. There is
// no eviction: the layer lives as long as its chain.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/cache/CompilationCache.h"

#include "ZADO/support/cache/CacheLog.h"

#include "llvm/Support/raw_ostream.h"

#include <mutex>
#include <shared_mutex>

using namespace V;

ErrorOrSuccess MemoryCacheBackend::insertSyncImpl(llvm::StringRef key,
                                                  const RCRef<Buffer> &value) {
  std::unique_lock<std::shared_mutex> lock(mutex);
  entries[key] = value;
  return ErrorOrSuccess::success();
}

ErrorOrValue<bool> MemoryCacheBackend::containsSyncImpl(llvm::StringRef key) {
  std::shared_lock<std::shared_mutex> lock(mutex);
  return entries.count(key) != 0;
}

ErrorOrValue<OptionalBuffer> MemoryCacheBackend::findSyncImpl(llvm::StringRef key) {
  std::shared_lock<std::shared_mutex> lock(mutex);
  auto it = entries.find(key);
  if (it == entries.end())
    return OptionalBuffer();
  return OptionalBuffer(it->second);
}

void MemoryCacheBackend::removeSyncImpl(llvm::StringRef key) {
  std::unique_lock<std::shared_mutex> lock(mutex);
  entries.erase(key);
}

ErrorOrValue<RCRef<CacheBackend>>
V::createCacheBackendChain(llvm::StringRef basePath, llvm::StringRef version) {
  ErrorOrValue<RCRef<FilesystemCacheBackend>> filesystem =
      createFilesystemCacheBackend(basePath, version);
  if (filesystem.isError())
    return filesystem.takeError();
  auto memory = RCRef<CacheBackend>::adopt(new MemoryCacheBackend());
  memory->appendBackend(RCRef<CacheBackend>(std::move(*filesystem)));
  cacheLog("fs") << "backend chain created (memory + filesystem)\n";
  return memory;
}
