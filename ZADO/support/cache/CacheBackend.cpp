//===- CacheBackend.cpp - Chain walks and asynchronous cache operations ---===//
//
// The walks are defined once for every layer. The asynchronous forms run a
// walk as one task on the CPU device; the chained forms start the next layer
// as a continuation of the previous one, never as a blocking wait.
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
  // Every earlier layer gets the entry; the layer that held it skips the write.
  ErrorOrSuccess inserted = insertThroughChain(key, **later);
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
  AsyncValueRef result = makeAsyncValue<T>(VLRT::getCPUDeviceIndex(device));
  AsyncValue *producer = AsyncValueRef(result).take();
  RCRef<CacheBackend> holder = RCRef<CacheBackend>::share(backend);
  auto task = [producer, holder = std::move(holder), where = std::move(where),
               walk = std::move(walk)]() mutable {
    auto outcome = walk(*holder);
    if (outcome.isError())
      producer->setError(makeCacheErrorRecord(outcome.takeError(), where));
    else
      producer->emplace<T>(std::move(*outcome));
  };
  if (device)
    device->enqueue(std::move(task));
  else
    task();
  return result;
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

/// Passes the error of \p from (available) to \p to, a producer reference.
static void forwardError(AsyncValue *from, AsyncValue *to) {
  AsyncErrorRecord *record = from->getErrorIfAny();
  AsyncErrorRecord copy;
  copy.extra = record->extra;
  ErrorOrSuccess message = ErrorOrSuccess(record->getMessage());
  auto [text, state] = message.release_();
  copy.message = text;
  copy.messageState = state == ErrorOrSuccess::OwnedError ? 1 : 0;
  copy.context = record->context;
  if (copy.context)
    copy.context->retain();
  to->setError(std::move(copy));
}

AsyncValueRef V::insertAsyncThroughChain(CacheBackend *backend,
                                         VLRT::CPUDevice *device, RCRef<Buffer> key,
                                         RCRef<Buffer> value,
                                         std::optional<CacheErrorContext> where) {
  AsyncValueRef first = backend->insertAsync(device, key, value, where);
  CacheBackend *next = backend->getNext();
  if (!next)
    return first;
  AsyncValueRef result = makeAsyncValue<VLRT::Chain>(VLRT::getCPUDeviceIndex(device));
  AsyncValue *producer = AsyncValueRef(result).take();
  AsyncValue *firstValue = first.get();
  firstValue->andThen([first = std::move(first), producer,
                       holder = RCRef<CacheBackend>::share(next), device,
                       key = std::move(key), value = std::move(value),
                       where = std::move(where)]() mutable {
    if (first->isError())
      return forwardError(first.get(), producer);
    AsyncValueRef rest =
        insertAsyncThroughChain(holder.get(), device, key, value, where);
    AsyncValue *restValue = rest.get();
    restValue->andThen([rest = std::move(rest), producer]() {
      if (rest->isError())
        return forwardError(rest.get(), producer);
      producer->emplace<VLRT::Chain>();
    });
  });
  return result;
}

AsyncValueRef V::findAsyncThroughChain(CacheBackend *backend, VLRT::CPUDevice *device,
                                       RCRef<Buffer> key,
                                       std::optional<CacheErrorContext> where) {
  AsyncValueRef first = backend->findAsync(device, key, where);
  CacheBackend *next = backend->getNext();
  if (!next)
    return first;
  AsyncValueRef result = makeAsyncValue<OptionalBuffer>(VLRT::getCPUDeviceIndex(device));
  AsyncValue *producer = AsyncValueRef(result).take();
  AsyncValue *firstValue = first.get();
  firstValue->andThen([first = std::move(first), producer,
                       self = RCRef<CacheBackend>::share(backend),
                       holder = RCRef<CacheBackend>::share(next), device,
                       key = std::move(key), where = std::move(where)]() mutable {
    if (first->isError())
      return forwardError(first.get(), producer);
    if (first->get<OptionalBuffer>().has_value())
      return producer->emplace<OptionalBuffer>(first->get<OptionalBuffer>());
    AsyncValueRef later = findAsyncThroughChain(holder.get(), device, key, where);
    AsyncValue *laterValue = later.get();
    laterValue->andThen([later = std::move(later), producer, self = std::move(self),
                         device, key = std::move(key),
                         where = std::move(where)]() mutable {
      if (later->isError())
        return forwardError(later.get(), producer);
      const OptionalBuffer &found = later->get<OptionalBuffer>();
      if (!found.has_value())
        return producer->emplace<OptionalBuffer>(std::nullopt);
      RCRef<Buffer> buffer = *found;
      AsyncValueRef stored =
          insertAsyncThroughChain(self.get(), device, key, buffer, where);
      AsyncValue *storedValue = stored.get();
      storedValue->andThen([stored = std::move(stored), producer,
                            buffer = std::move(buffer)]() mutable {
        if (stored->isError())
          return forwardError(stored.get(), producer);
        producer->emplace<OptionalBuffer>(std::move(buffer));
      });
    });
  });
  return result;
}
