//===- CacheEntryFiles.h - Entry files of the filesystem cache --*- C++ -*-===//
//
// Where the filesystem layer keeps an entry and how its file is checked:
// the payload followed by its 16-byte digest, in a folder per compiler
// version under a base folder (a relative base lies under the cache folder).
// Kept apart from the cache's layers, which need the task runtime, so that
// the `zelk` executable can read a stored build without the compiler.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CACHE_CACHEENTRYFILES_H
#define ZADO_SUPPORT_CACHE_CACHEENTRYFILES_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>
#include <string>

namespace V {

/// The absolute path of the entry file of \p key in \p directory.
ErrorOrValue<std::string> getCacheEntryPath(llvm::StringRef directory,
                                            llvm::StringRef key);

/// Writes \p payload followed by its digest (low half, then high half, each
/// little-endian).
void writeCacheEntry(llvm::raw_ostream &out, llvm::StringRef payload);

/// The payload of the entry file's \p bytes; nothing, with the reason in
/// \p why, when they are empty or their digest does not match.
std::optional<llvm::StringRef> checkCacheEntry(llvm::StringRef bytes,
                                               const char *&why);

/// \p basePath made absolute: a relative one lies under the cache folder,
/// which is made when \p create is set.
ErrorOrValue<std::string> resolveCacheBasePath(llvm::StringRef basePath,
                                               bool create);

/// The base folder of the transform cache: under ".zelk_cache", then
/// \p extraPathComponent, then "transform" (relative to the cache folder).
std::string getTransformCacheBasePath(llvm::StringRef extraPathComponent);

/// Removes the version folders of other builds of the same compiler under
/// \p base: the subfolders whose name ends with what follows \p version's
/// first "-". Whoever opens a writable base for \p version prunes it, so
/// that rebuilding the compiler does not leave its old entries behind.
/// False when another process holds the base's lock, and nothing was done.
bool pruneStaleVersionDirectories(llvm::StringRef base, llvm::StringRef version);

} // namespace V

#endif // ZADO_SUPPORT_CACHE_CACHEENTRYFILES_H
