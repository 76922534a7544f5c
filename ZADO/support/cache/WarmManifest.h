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
// file created where an import search would find it counts as a change. A
// file's dependency also keeps the file's status (device, inode, size,
// modification and status-change times) when the digest was taken, once its
// last change lies far enough back: while the file has that status it has
// not been written since (a write sets the status-change time, which no tool
// sets back), and its bytes need not be read again.
//
// Entry payload (integers 64-bit little-endian): the magic "ZELKWRM2"; the
// number of dependencies, each a kind byte, a flags byte, the path (length
// and bytes), the digest, and a byte saying whether the status follows (1,
// then device, inode, size and the two times in nanoseconds) or not (0); the
// diagnostics (length and the bytes of a cached diagnostic list); the output
// (length and bytes). Nothing follows.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CACHE_WARMMANIFEST_H
#define ZADO_SUPPORT_CACHE_WARMMANIFEST_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace V {

using DependencyDigest = std::array<uint8_t, 16>;

/// A dependency whose last change lies this close before the digest was
/// taken, or later, may have changed since without its status showing it:
/// file times can lag the clock by a tick, and some file systems keep them
/// to two seconds.
inline constexpr std::chrono::seconds kWarmRacyWindow{2};

/// What the file system says of a regular file, besides its bytes.
struct FileStatus {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  bool operator==(const FileStatus &other) const {
    return device == other.device && inode == other.inode &&
           size == other.size && modified == other.modified &&
           changed == other.changed;
  }
};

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
  /// For a file, its status when the digest was taken, if that can stand
  /// for its bytes.
  std::optional<FileStatus> status;
};

/// The diagnostics and the output are views: into the payload a manifest was
/// read from, or into what the build made when it is written. The output
/// can be as large as the program, and is copied only where it is written.
struct WarmManifest {
  std::vector<WarmDependency> dependencies;
  /// A cached diagnostic list, as written by writeCachedDiagnostics.
  llvm::StringRef diagnostics;
  /// The command's final output: an executable, a library, an object.
  llvm::StringRef output;
};

/// Whether \p manifest holds diagnostics: a cached diagnostic list of none is
/// its count, 0, in 8 bytes.
bool hasStoredDiagnostics(const WarmManifest &manifest);

/// The digest of what \p path is now, for a dependency of \p kind. A path
/// that cannot be read has a digest of its own, so that it differs from any
/// content and a file that appears there is a change.
DependencyDigest digestDependency(WarmDependency::Kind kind, llvm::StringRef path);

/// Digests of files taken by earlier builds, each with the file's status
/// when it was taken, kept under the same rule as a dependency's status: a
/// file whose status is still the remembered one has not been written since,
/// so its digest need not be taken again. The libraries and programs a link
/// reads (the C library, libgcc, the linker, our runtime) are megabytes that
/// hardly ever change, and every build that stores itself digested them.
///
/// Payload (integers 64-bit little-endian): the magic "ZELKDGM1", the number
/// of files, each its path (length and bytes), digest, device, inode, size
/// and the two times in nanoseconds. Nothing follows.
class DigestMemo {
public:
  /// The most files a memo keeps: those used by the latest build first.
  static constexpr size_t kLimit = 512;

  /// The digest remembered for \p path with exactly \p status.
  std::optional<DependencyDigest> find(llvm::StringRef path,
                                       const FileStatus &status);
  void remember(llvm::StringRef path, const FileStatus &status,
                const DependencyDigest &digest);
  /// Whether something was remembered since the memo was read.
  bool isChanged() const { return changed; }

  std::string write() const;
  /// Reads a payload written by write(); every length and count is checked
  /// against the bytes.
  static ErrorOr<DigestMemo> read(llvm::StringRef payload);

private:
  struct Entry {
    std::string path;
    FileStatus status;
    DependencyDigest digest{};
    /// Found or remembered since the memo was read.
    bool used = false;
  };
  Entry *lookup(llvm::StringRef path);
  Entry &add(std::string path);
  std::vector<Entry> entries;
  /// Where each path's entry is in entries.
  llvm::StringMap<size_t> index;
  bool changed = false;
};

/// Takes the digest of \p dependency's path now and, for a file last
/// changed more than kWarmRacyWindow before \p now, its status. Such a file
/// whose status \p memo remembers takes the remembered digest without being
/// read; one that is read is remembered there. With \p started, the time a
/// build began, says whether the path was changed too late to be sure that
/// the build read what its digest says now: last modified within
/// kWarmRacyWindow before \p started or later, or given a new status-change
/// time (which no tool sets back) since \p started.
bool recordDependency(
    WarmDependency &dependency, std::chrono::system_clock::time_point now,
    DigestMemo *memo = nullptr,
    std::optional<std::chrono::system_clock::time_point> started = std::nullopt);

/// recordDependency for each of \p dependencies at \p now, its answer in
/// \p late: the statuses and the memo are read first, the files the memo
/// does not answer are then read on up to \p threads threads (the calling
/// one among them), and what they leave to remember is told to \p memo last,
/// in the dependencies' order. The digests, statuses and answers are those
/// recordDependency gives each in turn.
void recordDependencies(
    llvm::MutableArrayRef<WarmDependency> dependencies,
    llvm::MutableArrayRef<bool> late, std::chrono::system_clock::time_point now,
    DigestMemo *memo,
    std::optional<std::chrono::system_clock::time_point> started,
    unsigned threads);

/// A dependency of \p kind on \p path as it is now.
WarmDependency makeWarmDependency(WarmDependency::Kind kind, llvm::StringRef path,
                                  bool isInput = false);

/// The path of the first dependency that no longer holds, or "" when all
/// hold. A file whose status is the one kept is not read.
std::string findChangedDependency(const WarmManifest &manifest);

void writeWarmManifest(llvm::raw_ostream &out, const WarmManifest &manifest);
/// The same payload as a string.
std::string writeWarmManifest(const WarmManifest &manifest);
/// Reads a payload written by writeWarmManifest; every length and kind is
/// checked against the bytes before it is used. The manifest's views are
/// into \p payload.
ErrorOr<WarmManifest> readWarmManifest(llvm::StringRef payload);

} // namespace V

#endif // ZADO_SUPPORT_CACHE_WARMMANIFEST_H
