//===- CacheEntryFiles.cpp - Entry files of the filesystem cache ----------===//

#include "ZADO/support/cache/CacheEntryFiles.h"

#include "ZADO/support/cache/CacheDigest.h"
#include "ZADO/support/cache/CacheLog.h"
#include "ZADO/support/config/Config.h"
#include "ZADO/support/config/Folders.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/LockFileManager.h"
#include "llvm/Support/Path.h"

#include <xxhash.h>

#include <sys/stat.h>

using namespace V;
namespace fs = llvm::sys::fs;

// Writes and checks cache entries laid out as the payload followed by 16 digest bytes, and works
// out the paths they live under. Writer and checker share encodeDigest, so a change to the digest
// or its place makes existing entries fail the check. The path functions turn a key into a file
// name and a relative base into a folder below the configured cache folder; pruning removes
// folders of other versions under a lock file.
static constexpr size_t DigestSize = 16;

static void encodeDigest(llvm::StringRef payload, char out[DigestSize]) {
  XXH128_hash_t hash = XXH3_128bits(payload.data(), payload.size());
  // Fixed little-endian halves keep entry files readable on hosts of either byte order.
  llvm::support::endian::write64le(out, hash.low64);
  llvm::support::endian::write64le(out + 8, hash.high64);
}

void V::writeCacheEntry(llvm::raw_ostream &out, llvm::StringRef payload) {
  out << payload;
  char digest[DigestSize];
  encodeDigest(payload, digest);
  out.write(digest, DigestSize);
}

ErrorOrValue<std::string> V::getCacheEntryPath(llvm::StringRef directory,
                                               llvm::StringRef key) {
  llvm::SmallString<256> path(directory);
  // The encoding never yields a slash, so any key bytes become a single path component.
  llvm::sys::path::append(
      path, encodeBase64Url(llvm::ArrayRef<uint8_t>(
                reinterpret_cast<const uint8_t *>(key.data()), key.size())));
  if (std::error_code error = fs::make_absolute(path))
    return ErrorOrSuccess(error.message());
  return std::string(path);
}

std::optional<llvm::StringRef> V::checkCacheEntry(llvm::StringRef bytes,
                                                  const char *&why) {
  if (bytes.empty()) {
    why = "empty file";
    return std::nullopt;
  }
  // An entry with an empty payload is exactly 16 bytes long and passes; a 20-byte file carries 4
  // bytes of payload. The result is a view into the caller's bytes and lives only as long as they
  // do.
  if (bytes.size() < DigestSize) {
    why = "hash mismatch";
    return std::nullopt;
  }
  llvm::StringRef payload = bytes.drop_back(DigestSize);
  char digest[DigestSize];
  encodeDigest(payload, digest);
  if (bytes.take_back(DigestSize) != llvm::StringRef(digest, DigestSize)) {
    why = "hash mismatch";
    return std::nullopt;
  }
  return payload;
}

ErrorOrValue<std::string> V::resolveCacheBasePath(llvm::StringRef basePath,
                                                  bool create) {
  llvm::SmallString<256> base(basePath);
  // A rooted base is returned as it is, before any configuration is loaded, so a configuration
  // error can only affect relative bases.
  if (llvm::sys::path::has_root_directory(base))
    return std::string(base);
  ErrorOr<Config> config = loadConfig();
  if (config.isError())
    return config.takeError();
  ErrorOr<std::filesystem::path> folder = getVantrelCacheFolderPath(*config, create);
  if (folder.isError())
    return folder.takeError();
  base = folder->string();
  (void)fs::make_absolute(base);
  llvm::sys::path::append(base, basePath);
  cacheLog("fs") << "resolved relative path to: " << base << "\n";
  return std::string(base);
}

// The result is relative: "x" gives .zelk_cache/x/transform, and an empty component is left out.
std::string V::getTransformCacheBasePath(llvm::StringRef extraPathComponent) {
  llvm::SmallString<128> base(".zelk_cache");
  if (!extraPathComponent.empty())
    llvm::sys::path::append(base, extraPathComponent);
  llvm::sys::path::append(base, "transform");
  return std::string(base);
}

// The result tells whether this call got the lock, not whether anything was removed: a base that
// cannot be resolved or listed still gives true.
bool V::pruneStaleVersionDirectories(llvm::StringRef base,
                                     llvm::StringRef version) {
  // The lock is held until the function returns, so one process prunes a base at a time and the
  // others skip the work.
  llvm::LockFileManager lock(base);
  llvm::Expected<bool> owned = lock.tryLock();
  if (!owned) {
    llvm::consumeError(owned.takeError());
    return false;
  }
  if (!*owned)
    return false;
  // The lock file is private like the folders beside it.
  llvm::SmallString<256> lockPath(base);
  lockPath += ".lock";
  ::chmod(lockPath.c_str(), 0600);

  // For version "1.2-abc" the suffix is "abc": "1.1-abc" is removed and "1.1-def" stays. Without a
  // dash the suffix is empty and matches every name, leaving only the folder named exactly like
  // the version.
  size_t dash = version.find('-');
  llvm::StringRef suffix =
      dash == llvm::StringRef::npos ? llvm::StringRef() : version.substr(dash + 1);
  llvm::SmallString<256> canonicalBase;
  if (fs::real_path(base, canonicalBase))
    return true;
  std::error_code error;
  for (fs::directory_iterator it(base, error), end; !error && it != end;
       it.increment(error)) {
    fs::file_status status;
    if (fs::status(it->path(), status, /*Follow=*/true) || !fs::is_directory(status))
      continue;
    llvm::SmallString<256> parent;
    // Compares with the real path taken before the walk, so an entry is skipped when its parent no
    // longer resolves to that folder.
    if (fs::real_path(llvm::sys::path::parent_path(it->path()), parent) ||
        parent != canonicalBase)
      continue;
    llvm::StringRef name = llvm::sys::path::filename(it->path());
    if (name == version || !name.ends_with(suffix))
      continue;
    cacheLog("fs") << "pruning old cache dir: " << it->path() << "\n";
    (void)fs::remove_directories(it->path(), /*IgnoreErrors=*/true);
  }
  if (error)
    cacheLog("fs") << "could not list " << base << " for pruning: "
                   << error.message() << "\n";
  return true;
}
