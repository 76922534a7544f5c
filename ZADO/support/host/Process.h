//===- Process.h - What the operating system gives the process ------------===//
//
// Aligned memory, the file name of a shared library, the environment and
// random bytes from the kernel: the few services of the host that several
// commands and the runtime use, kept behind plain functions so that callers
// need no system headers.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_HOST_PROCESS_H
#define ZADO_SUPPORT_HOST_PROCESS_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace V {

/// Memory aligned to \p alignment, released with free(); null on exhaustion.
void *alignedAllocate(size_t alignment, size_t size);

/// "lib" + name + ".so"; a null name counts as empty.
std::string getSharedLibraryFileName(const char *name);

/// The entries ("NAME=value") of the current process environment, in order.
std::vector<llvm::StringRef> getEnvironmentEntries();

/// Lets the threads a compilation starts from here on share a few heaps of
/// the C library's allocator instead of one each. A heap keeps the memory its
/// threads freed for their own later use, so that a pipeline spread over
/// every core holds the sum of each worker's largest moment; large blocks
/// are mapped on their own. Call before the workers start; the program a
/// command then runs in this process keeps the settings too. Nothing to do
/// when jemalloc is the allocator: one arena is already its setting.
void shareAllocatorHeaps();

/// Gives the pages the allocator holds free back to the operating system:
/// between the phases of a compilation, what one phase freed is not kept
/// resident beside the next one's work. Nothing to do when jemalloc is the
/// allocator, which gives back what stays unused on its own.
void releaseFreeHeapPages();

/// Unmaps the pages of the large shared libraries' read-only segments (their
/// code, symbol tables and constants) that the process has touched so far.
/// The exit's release of the address space otherwise tears down every one
/// of them (most of a build's resident pages are MLIR's and LLVM's code)
/// after the build's outputs are ready; called while the process waits on
/// a child, that work overlaps the child's. The pages stay mapped from their
/// files: code run later faults its page in again. Writable segments, and
/// the relocated data inside them, are left alone, and so is everything
/// while a debugger is attached (its breakpoints are written into the
/// pages).
void releaseLibraryReadOnlyPages();

/// Random bytes from the operating system.
class RandomSource {
public:
  RandomSource() = default;
  /// Fills \p size bytes at \p buffer; may block until the kernel's pool is
  /// ready.
  ErrorOrSuccess read(void *buffer, size_t size);

private:
  [[maybe_unused]] uintptr_t word = 0;
};

} // namespace V

#endif // ZADO_SUPPORT_HOST_PROCESS_H
