//===- WarmManifest.h - Stored results of whole builds ----------*- C++ -*-===//
//
// A warm rebuild of an unchanged file need not run the front end: a cold
// build stores, under a key computed before the front end runs (the
// compiler, the command line, the settings, the target and the main input's
// bytes), a manifest of everything else the build depended on, together
// with its diagnostics and its final output. The next build with the same
// key checks each dependency again and, when all hold, replays the
// diagnostics and writes the stored output.
//
// A dependency is a file's content, a folder's listing or what a probed path
// is (a file, a folder, nothing), each kept as a 16-byte digest, so that a
// file created where an import search would find it counts as a change.
//
// Entry payload (integers 64-bit little-endian): the magic "ZELKWRM1"; the
// number of dependencies, each a kind byte, a flags byte, the path (length
// and bytes) and the digest; the diagnostics (length and the bytes of a
// cached diagnostic list); the output (length and bytes). Nothing follows.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CACHE_WARMMANIFEST_H
#define ZADO_SUPPORT_CACHE_WARMMANIFEST_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace V {

using DependencyDigest = std::array<uint8_t, 16>;

struct WarmDependency {
  enum Kind : uint8_t {
    /// The file's bytes.
    File = 0,
    /// The names and kinds of a folder's entries that a module search can
    /// take: folders, links and module files.
    Listing = 1,
    /// Whether the path is a file, a folder, something else or nothing.
    Probe = 2,
  };
  Kind kind = File;
  /// A file the compilation read as its source or package: no output may
  /// replace it.
  bool isInput = false;
  std::string path;
  DependencyDigest digest{};
};

struct WarmManifest {
  std::vector<WarmDependency> dependencies;
  /// A cached diagnostic list, as written by writeCachedDiagnostics.
  std::string diagnostics;
  /// The command's final output: an executable, a library, an object.
  std::string output;
};

/// Whether \p manifest holds diagnostics: a cached diagnostic list of none is
/// its count, 0, in 8 bytes.
bool hasStoredDiagnostics(const WarmManifest &manifest);

/// The digest of what \p path is now, for a dependency of \p kind. A path
/// that cannot be read has a digest of its own, so that it differs from any
/// content and a file that appears there is a change.
DependencyDigest digestDependency(WarmDependency::Kind kind, llvm::StringRef path);

/// A dependency of \p kind on \p path as it is now.
WarmDependency makeWarmDependency(WarmDependency::Kind kind, llvm::StringRef path,
                                  bool isInput = false);

/// The path of the first dependency that no longer holds, or "" when all
/// hold.
std::string findChangedDependency(const WarmManifest &manifest);

std::string writeWarmManifest(const WarmManifest &manifest);
/// Reads a payload written by writeWarmManifest; every length and kind is
/// checked against the bytes before it is used.
ErrorOr<WarmManifest> readWarmManifest(llvm::StringRef payload);

} // namespace V

#endif // ZADO_SUPPORT_CACHE_WARMMANIFEST_H
