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

#include <cstdint>
#include <string>

namespace V {

/// 64 lowercase hexadecimal digits, constant for one build.
const char *getBuildChecksum();

/// The running executable's GNU build-ID in hex, followed by "-" and the
/// XXH3-128 of $VANTREL_NVPTX_COMPILER_PATH's text when that is set.
std::string getExecutableIdentity();

/// Version text, executable identity, "-", build type. The first "-"
/// separates what identifies the build from what describes its setup.
std::string getCompilationCacheVersion();

/// Walks the program headers of a loaded image for the first NT_GNU_BUILD_ID
/// note; \p phdrs is the run-time address of the program-header table.
/// Exposed for tests.
std::string findBuildIdInProgramHeaders(const void *phdrs, unsigned count);

} // namespace V

#endif // ZADO_SUPPORT_COMPILERIDENTITY_H
