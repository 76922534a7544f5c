//===- FilesystemCache.cpp - The persistent layer of the compilation cache ===//
//
// One entry file per key in a directory per compiler version: the payload,
// then its XXH3-128 digest. Entries are written through a temporary file
// under the entry's lock file, so a reader sees a whole file or none. A file
// that fails its check (empty, short, digest mismatch) reads as a miss and is
// removed, so that the compile step recompiles and the insertion rewrites it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/cache/CompilationCache.h"

#include "ZADO/support/cache/CacheLog.h"
#include "ZADO/support/config/Config.h"
#include "ZADO/support/host/FileLock.h"
#include "ZADO/support/config/Folders.h"
#include "ZADO/support/host/TempFiles.h"
#include "ZADO/support/cache/CacheKey.h"
#include "ZADO/support/config/Version.h"

#include "llvm/ADT/StringSet.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

using namespace V;
namespace fs = llvm::sys::fs;

/// Cache folders are private to their user.
static constexpr fs::perms PrivateFolderPerms = fs::owner_all;

static const char *boolText(bool value) { return value ? "true" : "false"; }

//===----------------------------------------------------------------------===//
// Entry files
//===----------------------------------------------------------------------===//

ErrorOrSuccess FilesystemCacheBackend::insertSyncImpl(llvm::StringRef key,
                                                      const RCRef<Buffer> &value) {
  ErrorOrValue<bool> present = containsThroughChain(key);
  if (present.hasValue() && *present) {
    ErrorOrValue<std::string> path = getCacheEntryPath(directory, key);
    cacheLog("fs") << "insertSyncImpl: already cached, skipping: "
                   << (path.hasValue() ? llvm::sys::path::filename(*path)
                                       : llvm::StringRef())
                   << "\n";
    return ErrorOrSuccess::success();
  }
  if (readOnly) {
    cacheLog("fs") << "insertSyncImpl: read-only, skipping write\n";
    return ErrorOrSuccess::success();
  }
  ErrorOrValue<std::string> path = getCacheEntryPath(directory, key);
  if (path.isError())
    return path.takeError();
  llvm::StringRef parent = llvm::sys::path::parent_path(*path);
  if (std::error_code error =
          fs::create_directories(parent, /*IgnoreExisting=*/true, PrivateFolderPerms))
    return ErrorOrSuccess(error.message());
  ErrorOrValue<uint64_t> available = getAvailableDiskSpace(parent);
  if (available.isError())
    return available.takeError();
  size_t needed = value->getSize();
  cacheLog("fs") << "insertSyncImpl: disk available=" << *available
                 << " needed=" << needed << "\n";
  if (*available < needed)
    return ErrorOrSuccess(
        "cannot write to file to filesystem cache since available space(" +
        llvm::Twine(*available) + ") is not enough to write " +
        llvm::Twine(needed) + " bytes");
  llvm::StringRef payload = value->getBytes();
  ErrorOrValue<std::string> written = writeFileUnderLock(
      *path, [&](llvm::raw_ostream &out) { writeCacheEntry(out, payload); });
  if (written.isError()) {
    cacheLog("fs") << "insertSyncImpl: write failed: " << *path << "\n";
    return written.takeError();
  }
  cacheLog("fs") << "insertSyncImpl: write success: " << *path << "\n";
  return ErrorOrSuccess::success();
}

ErrorOrValue<bool> FilesystemCacheBackend::containsSyncImpl(llvm::StringRef key) {
  ErrorOrValue<std::string> path = getCacheEntryPath(directory, key);
  if (path.isError())
    return path.takeError();
  fs::file_status status;
  if (std::error_code error = fs::status(*path, status)) {
    if (error == std::errc::no_such_file_or_directory)
      return false;
    return ErrorOrSuccess(error.message());
  }
  if (!fs::exists(status))
    return false;
  return !fs::is_directory(status);
}

/// Drops a damaged entry so that the next insertion writes it again. A file
/// that cannot be removed (a read-only cache) simply stays a miss.
static void discardDamagedEntry(llvm::StringRef path, llvm::StringRef why) {
  cacheLog("fs") << "findSyncImpl: CORRUPTED (" << why << "): " << path << "\n";
  if (std::error_code error = fs::remove(path))
    cacheLog("fs") << "findSyncImpl: could not remove corrupted entry: " << path
                   << ": " << error.message() << "\n";
  else
    cacheLog("fs") << "findSyncImpl: removed corrupted entry, treating as miss: "
                   << path << "\n";
}

ErrorOrValue<OptionalBuffer>
FilesystemCacheBackend::findSyncImpl(llvm::StringRef key) {
  ErrorOrValue<std::string> path = getCacheEntryPath(directory, key);
  if (path.isError())
    return path.takeError();
  if (!fs::exists(*path)) {
    cacheLog("fs") << "findSyncImpl: miss, file not found: " << *path << "\n";
    return OptionalBuffer();
  }
  ErrorOrValue<RCRef<Buffer>> mapped = Buffer::mapFile(*path);
  if (mapped.isError())
    return mapped.takeError();
  const char *why = "";
  std::optional<llvm::StringRef> payload =
      checkCacheEntry((*mapped)->getBytes(), why);
  if (!payload) {
    discardDamagedEntry(*path, why);
    return OptionalBuffer();
  }
  // The hit is a view of the checked mapping: mapping the file a second time
  // could see another file that a concurrent writer moved into place.
  RCRef<Buffer> hit = payload->empty()
                          ? Buffer::createCopy(llvm::StringRef())
                          : Buffer::createView(*payload, RCRef<RCObject>(*mapped));
  cacheLog("fs") << "findSyncImpl: cache hit: " << payload->size() << " bytes from "
                 << *path << "\n";
  return OptionalBuffer(std::move(hit));
}

void FilesystemCacheBackend::removeSyncImpl(llvm::StringRef key) {
  if (readOnly)
    return;
  ErrorOrValue<std::string> path = getCacheEntryPath(directory, key);
  if (path.hasValue())
    (void)fs::remove(*path);
}

//===----------------------------------------------------------------------===//
// Set-up of the base directory
//===----------------------------------------------------------------------===//

/// Prunes \p base for \p version unless this process already did. A build
/// sets up the cache several times (its warm road, the compile step, the
/// object compiler), and each pruning takes the base's lock file and lists
/// the base: after the first, the folders of other builds are gone, and a
/// folder another process makes later is that process's own.
static void pruneOncePerProcess(llvm::StringRef base, llvm::StringRef version) {
  static std::mutex mutex;
  static llvm::StringSet<> pruned;
  std::string key = (base + llvm::Twine('\0') + version).str();
  std::lock_guard<std::mutex> lock(mutex);
  if (pruned.contains(key))
    return;
  // Left for a later set-up when another process holds the lock.
  if (pruneStaleVersionDirectories(base, version))
    pruned.insert(key);
}

/// A build sets up a cache of each kind on the same folder: the folder's
/// warning is the user's once.
static void warnOncePerProcess(llvm::StringRef base) {
  static std::mutex mutex;
  static llvm::StringSet<> warned;
  std::lock_guard<std::mutex> lock(mutex);
  if (!warned.insert(base).second)
    return;
  llvm::errs() << "Warning: cache directory '" << base
               << "' is not writable; compilation caching will be disabled for "
                  "this path. Set VANTREL_CACHE_DIR to a writable directory, or "
                  "set VANTREL_ENABLE_CACHE_LOGGING=1 for full diagnostics.\n";
}

ErrorOrValue<RCRef<FilesystemCacheBackend>>
V::createFilesystemCacheBackend(llvm::StringRef basePath, llvm::StringRef version) {
  std::string versionText =
      version.empty() ? std::string(getReleaseVersionString()) : version.str();
  cacheLog("fs") << "version=" << versionText << "\n";

  ErrorOrValue<std::string> resolved = resolveCacheBasePath(basePath, /*create=*/true);
  if (resolved.isError())
    return resolved.takeError();
  llvm::SmallString<256> base(*resolved);

  bool writable = false;
  fs::file_status status;
  if (fs::status(base, status) || !fs::exists(status)) {
    if (std::error_code error =
            fs::create_directories(base, /*IgnoreExisting=*/true, PrivateFolderPerms)) {
      cacheLog("fs") << base << " does not exist, creation failed: "
                     << error.message() << "\n";
    } else {
      cacheLog("fs") << base << " does not exist, created successfully\n";
      writable = true;
    }
  } else if (fs::is_directory(status)) {
    writable = ::access(base.c_str(), W_OK) == 0;
    cacheLog("fs") << base << " exists, writable=" << boolText(writable) << "\n";
  } else {
    cacheLog("fs") << base << " exists but is not a directory\n";
  }
  cacheLog("fs") << "basePath=" << base << " readOnly=" << boolText(!writable)
                 << "\n";

  if (writable)
    pruneOncePerProcess(base, versionText);
  else
    warnOncePerProcess(base);

  llvm::SmallString<256> directory(base);
  llvm::sys::path::append(directory, versionText);
  cacheLog("fs") << "final cache path=" << directory << "\n";
  return RCRef<FilesystemCacheBackend>::adopt(
      new FilesystemCacheBackend(std::string(directory), !writable));
}
