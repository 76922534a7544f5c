//===- PrecompiledFile.h - The .zelkc / .zelkpkg container ----------------===//
//
// A precompiled file holds one package as zstd-compressed MLIR bytecode behind
// a small header that records which compiler build wrote it. A file is only
// usable by the build whose checksum it carries; on a mismatch the versions
// in the header explain why.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_PRECOMPILEDFILE_H
#define ZADO_SUPPORT_PRECOMPILEDFILE_H

#include "ZADO/support/async/ErrorOr.h"
#include "ZADO/support/config/Version.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Support/FileSystem/UniqueID.h"
#include "llvm/Support/LogicalResult.h"
#include "llvm/Support/MemoryBuffer.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace mlir {
class Operation;
} // namespace mlir

namespace V {

enum class PreReleaseKind : uint8_t { Alpha = 0, Beta = 1, RC = 2, Final = 3 };

struct PrecompiledVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t patch = 0;
  std::string label;
  bool labelParsed = true;
  PreReleaseKind preReleaseKind = PreReleaseKind::Final;
  std::optional<int32_t> preRelease;
  std::optional<int32_t> post;
  std::optional<int32_t> dev;

  PrecompiledVersion() = default;
  /// A version of the running build; its label is split into the pre-release,
  /// post and dev numbers (an unparsable label compares as a final release).
  explicit PrecompiledVersion(const VersionInfo &version);
};

/// Splits \p version's label; false when it does not follow the grammar.
bool parseVersionLabel(PrecompiledVersion &version);
/// major.minor.patch followed directly by the label.
std::string formatVersion(const PrecompiledVersion &version);
ErrorOrSuccess compareVersions(const PrecompiledVersion &a,
                               const PrecompiledVersion &b,
                               llvm::StringRef lead, llvm::StringRef other);

struct PrecompiledHeader {
  PrecompiledVersion compilerVersion;
  PrecompiledVersion platformVersion;
  std::string checksum;
  uint8_t headerVersion = 0;
  uint64_t uncompressedSize = 0;
  uint64_t headerSize = 0;
};

struct PrecompiledFile {
  PrecompiledHeader header;
  llvm::StringRef payload;
  llvm::StringRef bufferName;
  std::unique_ptr<llvm::MemoryBuffer> decompressedBuffer;
};

struct PrecompiledPayload {
  llvm::StringRef payload;
  llvm::StringRef bufferName;
  std::unique_ptr<llvm::MemoryBuffer> decompressedBuffer;
  /// The payload is, byte for byte, what this installation's own driver
  /// wrote, and that driver verified it whole before writing: the file is
  /// the installation's standard library package, it carries this build's
  /// checksum, and the compressed frame's content checksum held. Nothing
  /// read from it needs verifying again. Any other file, whatever its header
  /// says, is walked and verified.
  bool verifiedWhenWritten = false;
};

void writeVersionRecord(const PrecompiledVersion &version, llvm::raw_ostream &os);
llvm::LogicalResult writePrecompiledFile(mlir::Operation *op,
                                         const PrecompiledVersion &compiler,
                                         const PrecompiledVersion &platform,
                                         const char *checksum,
                                         size_t checksumLength,
                                         llvm::raw_ostream &os);
/// Writes \p op with this build's versions and checksum.
llvm::LogicalResult writePrecompiledPackage(mlir::Operation *op,
                                            llvm::raw_ostream &os);

/// A decoded version record and the bytes after it.
struct ParsedVersionRecord {
  PrecompiledVersion version;
  llvm::ArrayRef<uint8_t> rest;
};
ErrorOr<ParsedVersionRecord> parseVersionRecord(llvm::ArrayRef<uint8_t> bytes);
ErrorOr<PrecompiledHeader> parsePrecompiledHeader(llvm::ArrayRef<uint8_t> bytes);
ErrorOr<PrecompiledFile> openPrecompiledFile(llvm::MemoryBufferRef buffer);

ErrorOrSuccess checkPrecompiledCompatibility(const PrecompiledHeader &header,
                                             llvm::StringRef name);
/// Opens, validates (unless $ZELK_NO_VALIDATE_ZELKPKG is set or \p skip) and
/// returns the MLIR bytecode of a precompiled file. \p installedStd says that
/// \p buffer holds the installation's own standard library package (see
/// readPackageFile); only such a file can be known as verified when written.
ErrorOr<PrecompiledPayload> loadPrecompiledFile(llvm::MemoryBufferRef buffer,
                                                bool skip,
                                                bool installedStd = false);
/// loadPrecompiledFile of \p buffer, which \p opened holds already opened
/// (openPrecompiledFile of the same bytes).
ErrorOr<PrecompiledPayload> loadPrecompiledFile(llvm::MemoryBufferRef buffer,
                                                PrecompiledFile opened,
                                                bool skip, bool installedStd);

/// Where this installation's driver precompiles the standard library:
/// lib/zelk/precompiled/std.zelkc beside the running executable's folder.
/// Neither the import path nor any setting moves it: a package found through
/// them is one like any other.
std::string getInstalledStdPackagePath();

/// A package file read whole.
struct PackageFileContents {
  std::unique_ptr<llvm::MemoryBuffer> buffer;
  /// The file read is the installation's standard library package itself
  /// (the same file, however it was named), not a copy or another file of
  /// that name.
  bool installedStd = false;
  /// The file that was opened.
  llvm::sys::fs::UniqueID id;
};

/// Reads the package file \p path, telling from the file it opened, not
/// from the name, whether it is the installation's own standard library.
llvm::ErrorOr<PackageFileContents> readPackageFile(llvm::StringRef path);

/// A package file read and opened (its payload decompressed) by readPackageFile
/// and openPrecompiledFile.
struct PrefetchedPackage {
  PackageFileContents contents;
  PrecompiledFile opened;
};

/// The read of a package file begun on a thread of its own before it is
/// needed, so that reading and decompressing it overlaps the reader's other
/// work. The same thread then reads the source files of the directory it is
/// given: the locations of a package's declarations name its sources, and
/// the importer opens every one it meets to place them.
class PackagePrefetch {
public:
  /// Begins reading \p path, then the .zelk files under \p sourceDir (none
  /// when it is empty).
  explicit PackagePrefetch(std::string path, std::string sourceDir = {});
  /// Waits for the read to end.
  ~PackagePrefetch();
  PackagePrefetch(const PackagePrefetch &) = delete;
  PackagePrefetch &operator=(const PackagePrefetch &) = delete;

  /// What the read gave, once it has ended, when \p path names the file
  /// read, the same file is still found there, and it could be read and
  /// opened; std::nullopt otherwise, and the caller reads the file itself
  /// (and meets any error as it would have). A read that has not begun is
  /// made here, on the caller's thread, rather than waited for. Answers
  /// once: later calls give std::nullopt.
  std::optional<PrefetchedPackage> take(llvm::StringRef path);

  /// The source file \p path as MemoryBuffer::getFile reads it, when this
  /// thread has read it already; null otherwise, and the file is left to the
  /// caller (this thread no longer reads it). Answers once per file.
  std::unique_ptr<llvm::MemoryBuffer> takeSource(llvm::StringRef path);

private:
  void run();
  void readSources();

  const std::string path;
  std::mutex mutex;
  std::condition_variable finished;
  /// The read has begun, on the thread or in take.
  bool started = false;
  bool done = false;
  bool taken = false;
  std::optional<PrefetchedPackage> result;
  const std::string sourceDir;
  /// Guarded by the mutex: the sources read and not yet taken, and the
  /// paths a caller asked for before they were read (or that are not
  /// sources of the directory at all).
  llvm::StringMap<std::unique_ptr<llvm::MemoryBuffer>> sources;
  llvm::StringSet<> claimed;
  std::thread thread;
};

} // namespace V

#endif // ZADO_SUPPORT_PRECOMPILEDFILE_H
