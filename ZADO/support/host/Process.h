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
