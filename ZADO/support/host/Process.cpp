//===- Process.cpp - What the operating system gives the process ----------===//

#include "ZADO/support/host/Process.h"

#include "llvm/ADT/Twine.h"

#include <cstdlib>
#include <sys/random.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

extern char **environ;

/// jemalloc's control entry: defined when jemalloc is the process's
/// allocator, as it is in the zelk executable and its compiler library;
/// null in the tools and tests that keep libc's.
extern "C" int mallctl(const char *name, void *oldValue, size_t *oldSize,
                       void *newValue, size_t newSize) __attribute__((weak));

using namespace V;

void *V::alignedAllocate(size_t alignment, size_t size) {
  // malloc already aligns to 8 (in fact 16) bytes on the hosts we run on.
  if (alignment <= 8)
    return std::malloc(size);
  size_t rounded = (size + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded);
}

std::string V::getSharedLibraryFileName(const char *name) {
  std::string result = "lib";
  if (name)
    result += name;
  result += ".so";
  return result;
}

std::vector<llvm::StringRef> V::getEnvironmentEntries() {
  std::vector<llvm::StringRef> entries;
  for (char **entry = environ; entry && *entry; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

void V::shareAllocatorHeaps() {
  // jemalloc takes its settings from the executable (malloc_conf).
  if (mallctl)
    return;
#if defined(__GLIBC__)
  // glibc gives every thread a heap of its own, up to eight per core. Four
  // measured as fast as one per worker on 15 cores, where one alone made
  // the workers wait on its lock.
  mallopt(M_ARENA_MAX, 4);
  // Blocks from 256 KiB up (tables that grow, allocators' slabs) get
  // mappings of their own, returned to the system when freed. glibc's
  // moving threshold would rise past them once the first was freed and keep
  // every later one in the heaps.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void V::releaseFreeHeapPages() {
  // jemalloc gives pages that stay unused back to the system on its own.
  if (mallctl)
    return;
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

ErrorOrSuccess RandomSource::read(void *buffer, size_t size) {
  auto *bytes = static_cast<uint8_t *>(buffer);
  size_t filled = 0;
  while (filled < size) {
    ssize_t count = ::getrandom(bytes + filled, size - filled, 0);
    if (count < 0)
      return ErrorOrSuccess("random read failed with " +
                            llvm::Twine(static_cast<int64_t>(count)));
    filled += static_cast<size_t>(count);
  }
  return ErrorOrSuccess::success();
}
