//===- CacheBackend.cpp - Chain walks and asynchronous cache operations ---===//
//
// The walks are defined once for every layer. The asynchronous forms run a
// walk as one task on the CPU device, never as a blocking wait.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/cache/CompilationCache.h"

#include "ZADO/support/async/CPUDevice.h"

using namespace V;

AsyncErrorRecord V::makeCacheErrorRecord(ErrorOrSuccess &&error,
                                         const std::optional<CacheErrorContext> &where) {
  AsyncErrorRecord record = makeAsyncErrorRecord(std::move(error));
  if (where && where->context) {
    record.context->release();
    record.context = where->context;
    record.context->retain();
    record.extra = where->extra;
  }
  return record;
}

void CacheBackend::appendBackend(RCRef<CacheBackend> backend) {
  if (next)
    next->appendBackend(std::move(backend));
  else
    next = std::move(backend);
}

//===----------------------------------------------------------------------===//
// Synchronous walks
//===----------------------------------------------------------------------===//

ErrorOrSuccess CacheBackend::insertThroughChain(llvm::StringRef key,
                                                const RCRef<Buffer> &value) {
  for (CacheBackend *layer = this; layer; layer = layer->next.get()) {
    ErrorOrSuccess inserted = layer->insertSyncImpl(key, value);
    if (inserted.isError())
      return inserted;
  }
  return ErrorOrSuccess::success();
}

ErrorOrValue<bool> CacheBackend::containsThroughChain(llvm::StringRef key) {
  for (CacheBackend *layer = this; layer; layer = layer->next.get()) {
    ErrorOrValue<bool> contained = layer->containsSyncImpl(key);
    if (contained.isError() || *contained)
      return contained;
  }
  return false;
}

ErrorOrValue<OptionalBuffer> CacheBackend::findThroughChain(llvm::StringRef key) {
  ErrorOrValue<OptionalBuffer> found = findSyncImpl(key);
  if (found.isError() || found->has_value() || !next)
    return found;
  ErrorOrValue<OptionalBuffer> later = next->findThroughChain(key);
  if (later.isError() || !later->has_value())
    return later;
  // Every earlier layer gets the entry: each layer between this one and the
  // one that held it was given it as the walk came back through it, and the
  // one that held it keeps its own.
  ErrorOrSuccess inserted = insertSyncImpl(key, **later);
  if (inserted.isError())
    return std::move(inserted);
  return later;
}

void CacheBackend::removeThroughChain(llvm::StringRef key) {
  for (CacheBackend *layer = this; layer; layer = layer->next.get())
    layer->removeSyncImpl(key);
}

//===----------------------------------------------------------------------===//
// Asynchronous operations
//===----------------------------------------------------------------------===//

namespace {
/// Runs \p walk on the device and publishes its result into a new value of
/// payload type T; the task holds the backend, the key and the value.
template <typename T, typename Walk>
AsyncValueRef runCacheTask(CacheBackend *backend, VLRT::CPUDevice *device,
                           std::optional<CacheErrorContext> where, Walk walk) {
  RCRef<CacheBackend> holder = RCRef<CacheBackend>::share(backend);
  return VLRT::runProducing<T>(
      device, [holder = std::move(holder), where = std::move(where),
               walk = std::move(walk)](AsyncValue &producer) mutable {
        auto outcome = walk(*holder);
        if (outcome.isError())
          producer.setError(makeCacheErrorRecord(outcome.takeError(), where));
        else
          producer.emplace<T>(std::move(*outcome));
      });
}

/// An ErrorOrSuccess as a value-or-error result carrying a Chain.
ErrorOrValue<VLRT::Chain> asChain(ErrorOrSuccess result) {
  if (result.isError())
    return std::move(result);
  return VLRT::Chain();
}
} // namespace

AsyncValueRef CacheBackend::insertAsync(VLRT::CPUDevice *device, RCRef<Buffer> key,
                                        RCRef<Buffer> value,
                                        std::optional<CacheErrorContext> where) {
  return runCacheTask<VLRT::Chain>(
      this, device, std::move(where),
      [key = std::move(key), value = std::move(value)](CacheBackend &backend) {
        return asChain(backend.insertThroughChain(key->getBytes(), value));
      });
}

AsyncValueRef CacheBackend::containsAsync(VLRT::CPUDevice *device, RCRef<Buffer> key,
                                          std::optional<CacheErrorContext> where) {
  return runCacheTask<bool>(this, device, std::move(where),
                            [key = std::move(key)](CacheBackend &backend) {
                              return backend.containsThroughChain(key->getBytes());
                            });
}

AsyncValueRef CacheBackend::findAsync(VLRT::CPUDevice *device, RCRef<Buffer> key,
                                      std::optional<CacheErrorContext> where) {
  return runCacheTask<OptionalBuffer>(
      this, device, std::move(where), [key = std::move(key)](CacheBackend &backend) {
        return backend.findThroughChain(key->getBytes());
      });
}

// The task's walk already covers every later layer (and, for a hit in a later
// layer, fills the earlier ones): the chained forms are that one task. Going on
// to the next layer in a continuation would look up or write the entry a
// second time, behind one more hand-over between threads.
AsyncValueRef V::insertAsyncThroughChain(CacheBackend *backend,
                                         VLRT::CPUDevice *device, RCRef<Buffer> key,
                                         RCRef<Buffer> value,
                                         std::optional<CacheErrorContext> where) {
  return backend->insertAsync(device, std::move(key), std::move(value),
                              std::move(where));
}

AsyncValueRef V::findAsyncThroughChain(CacheBackend *backend, VLRT::CPUDevice *device,
                                       RCRef<Buffer> key,
                                       std::optional<CacheErrorContext> where) {
  return backend->findAsync(device, std::move(key), std::move(where));
}
