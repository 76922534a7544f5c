//===- Utilities.h - Small helpers shared across the compiler ------------===//
//
// Aligned allocation, shared-library file names, the process environment,
// random bytes from the kernel, in-place replacement, base64url and the
// reading of on/off settings. The pass-verifier switch is declared here but
// defined in its own file, so that this header stays free of MLIR's pass
// headers.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_UTILITIES_H
#define ZADO_SUPPORT_UTILITIES_H

#include "ZADO/support/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mlir {
class PassManager;
} // namespace mlir

namespace V {

/// Memory aligned to \p alignment, released with free(); null on exhaustion.
void *alignedAllocate(size_t alignment, size_t size);

/// Turns off the verification of the IR between the passes of \p pm.
void disablePassVerifier(mlir::PassManager &pm);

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

/// Replaces every occurrence of \p from in \p text by \p to, never searching
/// the inserted text again. An empty \p from changes nothing.
void replaceAll(std::string &text, llvm::StringRef from, llvm::StringRef to);

/// The base64url form of \p bytes (RFC 4648) without padding.
std::string encodeBase64Url(llvm::ArrayRef<uint8_t> bytes);

/// True for "1", and for "on" or "true" in any letter case.
bool isTruthyText(llvm::StringRef text);

} // namespace V

#endif // ZADO_SUPPORT_UTILITIES_H
