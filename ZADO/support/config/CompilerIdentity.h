//===- CompilerIdentity.h - Texts that tell compiler builds apart ---------===//
//
// Precompiled files and compilation caches written by one compiler build must
// not be used by another. The build checksum is fixed at build time and
// stored in every precompiled file; the executable identity (GNU build-ID,
// plus a digest of the external NVPTX compiler setting) and the
// compilation-cache version are computed at run time.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_COMPILERIDENTITY_H
#define ZADO_SUPPORT_COMPILERIDENTITY_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <string>

namespace V {

/// 64 lowercase hexadecimal digits, constant for one build.
const char *getBuildChecksum();

/// The running executable's GNU build-ID in hex, followed by "-" and the
/// XXH3-128 of $VANTREL_NVPTX_COMPILER_PATH's text when that is set.
std::string getExecutableIdentity();
/// The same for an image whose build-ID is \p buildId.
std::string getExecutableIdentity(llvm::StringRef buildId);

/// Version text, executable identity, "-", build type. The first "-"
/// separates what identifies the build from what describes its setup.
std::string getCompilationCacheVersion();
/// The version of the compiler whose build-ID is \p buildId, as that
/// compiler computes it for itself.
std::string getCompilationCacheVersion(llvm::StringRef buildId);

/// The GNU build-ID in hex of the ELF file at \p path (read from its program
/// headers without loading it); "" when it has none or cannot be read.
std::string findBuildIdInFile(llvm::StringRef path);

/// Walks the program headers of a loaded image for the first NT_GNU_BUILD_ID
/// note; \p phdrs is the run-time address of the program-header table.
/// Exposed for tests.
std::string findBuildIdInProgramHeaders(const void *phdrs, unsigned count);

} // namespace V

#endif // ZADO_SUPPORT_COMPILERIDENTITY_H
