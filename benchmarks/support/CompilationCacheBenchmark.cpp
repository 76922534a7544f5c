//===- CompilationCacheBenchmark.cpp - Costs of the compilation cache -----===//
//
// The costs that decide whether caching pays: writing a large entry (digest
// and file), a hit in the memory layer, and a hit from disk with its digest
// check, next to the plain cost of reading the same file.
//
// Run: build/benchmarks/CompilationCacheBenchmark
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/cache/CacheKey.h"
#include "ZADO/support/cache/CompilationCache.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace V;
namespace fs = llvm::sys::fs;

namespace {

constexpr size_t EntrySize = 16 << 20;

/// A private cache directory for the whole run.
struct Scratch {
  // The backend lives in a "cache" subdirectory of root, so the destructor clears everything by
  // removing root alone.
  Scratch() {
    fs::createUniqueDirectory("zelk-cache-bench", root);
    llvm::SmallString<128> base(root);
    llvm::sys::path::append(base, "cache");
    backend = std::move(*createFilesystemCacheBackend(base, "bench-1"));
    std::string bytes(EntrySize, '\0');
    // The bytes follow from the index alone, so every run stores the same payload: byte 0 is 0,
    // and byte 1 is 2654435761 >> 13 = 324027, cut to its low eight bits, 187.
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = char((i * 2654435761u) >> 13);
    payload = Buffer::createCopy(bytes);
    key = computeCacheKey(llvm::StringRef("benchmark key"));
  }
  ~Scratch() { fs::remove_directories(root); }

  llvm::SmallString<128> root;
  RCRef<FilesystemCacheBackend> backend;
  RCRef<Buffer> payload;
  std::string key;
};

// Built on the first call and destroyed at program exit, so the benchmarks share one directory,
// and an entry written by one is still there for the next.
Scratch &scratch() {
  static Scratch instance;
  return instance;
}

void BM_DigestAndWrite16MiB(benchmark::State &state) {
  Scratch &s = scratch();
  for (auto _ : state) {
    // Removal happens off the clock, so each timed insertion starts with the key absent.
    state.PauseTiming();
    s.backend->removeSyncImpl(s.key);
    state.ResumeTiming();
    ErrorOrSuccess inserted = s.backend->insertSyncImpl(s.key, s.payload);
    if (inserted.isError())
      state.SkipWithError("insertion failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * EntrySize);
}
BENCHMARK(BM_DigestAndWrite16MiB)->Unit(benchmark::kMillisecond);

void BM_MemoryLayerHit(benchmark::State &state) {
  Scratch &s = scratch();
  MemoryCacheBackend *memory = new MemoryCacheBackend();
  // hold owns the backend until the function returns; the raw pointer is kept for calls through
  // the concrete type.
  RCRef<CacheBackend> hold = RCRef<CacheBackend>::adopt(memory);
  (void)memory->insertSyncImpl(s.key, s.payload);
  for (auto _ : state) {
    ErrorOrValue<OptionalBuffer> found = memory->findSyncImpl(s.key);
    benchmark::DoNotOptimize(found->value().get());
  }
}
BENCHMARK(BM_MemoryLayerHit);

void BM_DiskHitWithDigestCheck16MiB(benchmark::State &state) {
  Scratch &s = scratch();
  // A benchmark filter can run this one alone, so the entry is written here unless an earlier
  // benchmark left it.
  if (!s.backend->containsSyncImpl(s.key).get())
    (void)s.backend->insertSyncImpl(s.key, s.payload);
  for (auto _ : state) {
    ErrorOrValue<OptionalBuffer> found = s.backend->findSyncImpl(s.key);
    // A failed lookup and a plain miss arrive differently, as an error and as an empty optional;
    // neither may be timed as a hit.
    if (found.isError() || !found->has_value())
      state.SkipWithError("no hit");
    else
      benchmark::DoNotOptimize((**found)->getData());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * EntrySize);
}
BENCHMARK(BM_DiskHitWithDigestCheck16MiB)->Unit(benchmark::kMillisecond);

/// The yardstick for a disk hit: reading the entry file once with read().
void BM_ReadEntryFile16MiB(benchmark::State &state) {
  Scratch &s = scratch();
  if (!s.backend->containsSyncImpl(s.key).get())
    (void)s.backend->insertSyncImpl(s.key, s.payload);
  std::string path = *getCacheEntryPath(s.backend->getDirectory(), s.key);
  // Allocated once, outside the timed loop, with 16 bytes of room beyond the payload size.
  std::string buffer(EntrySize + 16, '\0');
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    size_t total = 0;
    ssize_t got;
    // read() may deliver less than asked, so each call continues at total. The loop ends at end of
    // file, or when the buffer is full and the requested size drops to 0.
    while ((got = ::read(fd, buffer.data() + total, buffer.size() - total)) > 0)
      total += got;
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * EntrySize);
}
BENCHMARK(BM_ReadEntryFile16MiB)->Unit(benchmark::kMillisecond);

// Digests the payload in memory with no file access, which shows how much of the write and
// disk-hit times hashing can account for.
void BM_Digest16MiB(benchmark::State &state) {
  Scratch &s = scratch();
  for (auto _ : state)
    benchmark::DoNotOptimize(computeCacheKey(s.payload));
  state.SetBytesProcessed(int64_t(state.iterations()) * EntrySize);
}
BENCHMARK(BM_Digest16MiB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
