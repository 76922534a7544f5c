//===- Process.cpp - What the operating system gives the process ----------===//

#include "ZADO/support/host/Process.h"

#include "llvm/ADT/Twine.h"

#include <cstdlib>
#include <sys/random.h>

#if defined(__linux__)
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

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

#if defined(__linux__)
/// Whether the loaded object \p info asked for relocations in its code:
/// its read-only pages then hold what the loader wrote and must stay.
static bool hasTextRelocations(const dl_phdr_info &info) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr) &header = info.dlpi_phdr[i];
    if (header.p_type != PT_DYNAMIC)
      continue;
    for (auto *entry = reinterpret_cast<const ElfW(Dyn) *>(info.dlpi_addr +
                                                           header.p_vaddr);
         entry->d_tag != DT_NULL; ++entry)
      if (entry->d_tag == DT_TEXTREL ||
          (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)))
        return true;
  }
  return false;
}
#endif

#if defined(__linux__)
/// Whether a debugger or tracer is attached: the breakpoints it wrote into
/// the libraries' code live in the process's own copies of those pages,
/// which a release would drop.
static bool isTraced() {
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char buffer[4096];
  ssize_t size = ::read(fd, buffer, sizeof(buffer));
  ::close(fd);
  if (size <= 0)
    return false;
  llvm::StringRef status(buffer, static_cast<size_t>(size));
  size_t at = status.find("TracerPid:");
  if (at == llvm::StringRef::npos)
    return false;
  llvm::StringRef tracer =
      status.drop_front(at + sizeof("TracerPid:") - 1).ltrim().take_until(
          [](char c) { return c == '\n'; });
  return tracer != "0";
}
#endif

void V::releaseLibraryReadOnlyPages() {
#if defined(__linux__)
  if (isTraced())
    return;
  // Small objects (the C library, the executable) are not worth a call:
  // the libraries of MLIR and LLVM hold nearly all the pages.
  constexpr uintptr_t kMinSegmentBytes = 4 << 20;
  auto release = [](dl_phdr_info *info, size_t, void *) -> int {
    if (!info->dlpi_name || !*info->dlpi_name || hasTextRelocations(*info))
      return 0;
    const uintptr_t pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info->dlpi_phnum; ++i) {
      const ElfW(Phdr) &header = info->dlpi_phdr[i];
      if (header.p_type != PT_LOAD || (header.p_flags & PF_W) ||
          header.p_memsz < kMinSegmentBytes)
        continue;
      uintptr_t begin = (info->dlpi_addr + header.p_vaddr) & ~(pageSize - 1);
      uintptr_t end = (info->dlpi_addr + header.p_vaddr + header.p_memsz +
                       pageSize - 1) & ~(pageSize - 1);
      // A failure leaves the pages mapped, as they were.
      (void)::madvise(reinterpret_cast<void *>(begin), end - begin,
                      MADV_DONTNEED);
    }
    return 0;
  };
  ::dl_iterate_phdr(release, nullptr);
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
