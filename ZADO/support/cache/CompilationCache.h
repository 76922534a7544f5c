//===- CompilationCache.h - Layers of the compilation cache -----*- C++ -*-===//
//
// The compilation cache stores results of compile steps (byte buffers) under
// keys and finds them again in later runs. It is a chain of layers: a memory
// layer in front of a filesystem layer whose entry files carry an XXH3-128
// digest of their payload. Each layer answers synchronously; the compile
// steps use the asynchronous forms, which run the walks as tasks on a CPU
// device.
//
// A damaged entry file is never a build failure: it reads as a miss, is
// removed, and is rewritten by the next insertion.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_COMPILATIONCACHE_H
#define ZADO_SUPPORT_COMPILATIONCACHE_H

#include "ZADO/support/async/AsyncValue.h"
#include "ZADO/support/async/Buffer.h"
#include "ZADO/support/async/ErrorOr.h"
#include "ZADO/support/async/RCRef.h"
#include "ZADO/support/cache/CacheEntryFiles.h"

#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"

#include <optional>
#include <shared_mutex>
#include <string>

namespace V {
namespace VLRT {
class CPUDevice;
} // namespace VLRT

using OptionalBuffer = std::optional<RCRef<Buffer>>;

template <> struct AsyncPayloadName<OptionalBuffer> {
  static constexpr const char *name = "std::optional<V::RCRef<V::Buffer>>";
};

/// Where an asynchronous cache error happened: an extra word and an error
/// context object (one reference), placed into the error's record.
struct CacheErrorContext {
  uint64_t extra = 0;
  AsyncErrorContext *context = nullptr;

  CacheErrorContext() = default;
  CacheErrorContext(uint64_t extra, AsyncErrorContext *context)
      : extra(extra), context(context) {}
  CacheErrorContext(const CacheErrorContext &other)
      : extra(other.extra), context(other.context) {
    if (context)
      context->retain();
  }
  CacheErrorContext(CacheErrorContext &&other)
      : extra(other.extra), context(other.context) {
    other.context = nullptr;
  }
  CacheErrorContext &operator=(CacheErrorContext other) {
    std::swap(extra, other.extra);
    std::swap(context, other.context);
    return *this;
  }
  ~CacheErrorContext() {
    if (context)
      context->release();
  }
};

/// The error record of \p error: its message with the caller's context, or
/// extra word 0 and the default context when there is none.
AsyncErrorRecord makeCacheErrorRecord(ErrorOrSuccess &&error,
                                      const std::optional<CacheErrorContext> &where);

/// One layer of the compilation cache, linked to the next.
class CacheBackend : public RCObject {
public:
  //===--------------------------------------------------------------------===//
  // Asynchronous operations: each runs the synchronous walk from this layer as
  // a task on \p device and completes the returned value with its result.
  //===--------------------------------------------------------------------===//
  AsyncValueRef insertAsync(VLRT::CPUDevice *device, RCRef<Buffer> key,
                            RCRef<Buffer> value,
                            std::optional<CacheErrorContext> where = std::nullopt);
  AsyncValueRef containsAsync(VLRT::CPUDevice *device, RCRef<Buffer> key,
                              std::optional<CacheErrorContext> where = std::nullopt);
  AsyncValueRef findAsync(VLRT::CPUDevice *device, RCRef<Buffer> key,
                          std::optional<CacheErrorContext> where = std::nullopt);

  //===--------------------------------------------------------------------===//
  // One layer.
  //===--------------------------------------------------------------------===//
  virtual ErrorOrSuccess insertSyncImpl(llvm::StringRef key,
                                        const RCRef<Buffer> &value) = 0;
  virtual ErrorOrValue<bool> containsSyncImpl(llvm::StringRef key) = 0;
  /// An empty optional is a miss; an error is a failure of the layer.
  virtual ErrorOrValue<OptionalBuffer> findSyncImpl(llvm::StringRef key) = 0;
  /// Drops the entry of \p key from this layer (a damaged entry).
  virtual void removeSyncImpl(llvm::StringRef key) = 0;

  /// Extends the chain at its end (takes over the reference).
  void appendBackend(RCRef<CacheBackend> backend);
  CacheBackend *getNext() const { return next.get(); }

  //===--------------------------------------------------------------------===//
  // Synchronous walks of the chain from this layer.
  //===--------------------------------------------------------------------===//
  ErrorOrSuccess insertThroughChain(llvm::StringRef key, const RCRef<Buffer> &value);
  ErrorOrValue<bool> containsThroughChain(llvm::StringRef key);
  /// A hit in a later layer is stored in every earlier one.
  ErrorOrValue<OptionalBuffer> findThroughChain(llvm::StringRef key);
  void removeThroughChain(llvm::StringRef key);

protected:
  ~CacheBackend() override = default;

private:
  RCRef<CacheBackend> next;
};

/// The persistent layer: one entry file per key in the version directory,
/// holding the payload followed by its 16-byte XXH3-128 digest.
class FilesystemCacheBackend final : public CacheBackend {
public:
  FilesystemCacheBackend(std::string directory, bool readOnly)
      : directory(std::move(directory)), readOnly(readOnly) {}

  ErrorOrSuccess insertSyncImpl(llvm::StringRef key,
                                const RCRef<Buffer> &value) override;
  ErrorOrValue<bool> containsSyncImpl(llvm::StringRef key) override;
  ErrorOrValue<OptionalBuffer> findSyncImpl(llvm::StringRef key) override;
  void removeSyncImpl(llvm::StringRef key) override;

  llvm::StringRef getDirectory() const { return directory; }
  bool isReadOnly() const { return readOnly; }

private:
  std::string directory;
  bool readOnly;
};

/// Prepares the base directory (a relative one lies under the cache folder),
/// prunes stale version directories and makes the backend of the version
/// directory. An unusable base gives a read-only backend and a warning.
ErrorOrValue<RCRef<FilesystemCacheBackend>>
createFilesystemCacheBackend(llvm::StringRef basePath, llvm::StringRef version);

/// The in-memory layer: every entry stays until the layer is destroyed.
class MemoryCacheBackend final : public CacheBackend {
public:
  ErrorOrSuccess insertSyncImpl(llvm::StringRef key,
                                const RCRef<Buffer> &value) override;
  ErrorOrValue<bool> containsSyncImpl(llvm::StringRef key) override;
  ErrorOrValue<OptionalBuffer> findSyncImpl(llvm::StringRef key) override;
  void removeSyncImpl(llvm::StringRef key) override;

private:
  std::shared_mutex mutex;
  llvm::StringMap<RCRef<Buffer>> entries;
};

/// A memory layer over the filesystem layer of \p basePath / \p version.
ErrorOrValue<RCRef<CacheBackend>> createCacheBackendChain(llvm::StringRef basePath,
                                                         llvm::StringRef version);

/// insertAsync on \p backend, whose walk inserts into each later layer in
/// turn.
AsyncValueRef insertAsyncThroughChain(CacheBackend *backend, VLRT::CPUDevice *device,
                                      RCRef<Buffer> key, RCRef<Buffer> value,
                                      std::optional<CacheErrorContext> where);
/// findAsync on \p backend, whose walk asks the later layers on a miss and
/// stores their hit in every earlier one.
AsyncValueRef findAsyncThroughChain(CacheBackend *backend, VLRT::CPUDevice *device,
                                    RCRef<Buffer> key,
                                    std::optional<CacheErrorContext> where);

} // namespace V

#endif // ZADO_SUPPORT_COMPILATIONCACHE_H
