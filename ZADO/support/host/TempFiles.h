//===- TempFiles.h - Package tests, temporary files and free space --------===//
//
// File-system operations shared by the driver, the module importer and the
// compilation cache: recognising package directories and precompiled files,
// temporary files (archives for the linker, error and debugger logs) that
// disappear unless kept, and the free space left on a file system.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_TEMPFILES_H
#define ZADO_SUPPORT_TEMPFILES_H

#include "ZADO/support/async/ErrorOr.h"
#include "ZADO/support/packages/PackageFiles.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <string>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V {

/// A temporary file this process created. Destroying it closes the
/// descriptor and, unless it is kept, removes the file. Until then the file
/// is also removed when an interrupt (SIGINT, SIGTERM, ...) ends the
/// process, so that a stopped build leaves nothing in the temporary folder.
struct TempFile {
  int descriptor = -1;
  std::string path;
  bool keep = false;

  TempFile() = default;
  TempFile(int descriptor, std::string path)
      : descriptor(descriptor), path(std::move(path)) {}
  TempFile(TempFile &&other);
  TempFile &operator=(TempFile &&other);
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  ~TempFile();

  /// Closes the descriptor, if open.
  void close();
  /// Keeps the file after this object and the process are gone, also when
  /// an interrupt ends the process.
  void keepFile();
};

/// An existing regular file ending in ".zelkc" or ".zelkpkg".
bool isPrecompiledFile(llvm::StringRef path);

/// Creates a file from \p model, each "%" replaced by a random hexadecimal
/// digit; a relative model goes under the system's temporary directory. The
/// file is readable and writable by its owner only, and removed if an
/// interrupt ends the process before the TempFile is destroyed.
ErrorOrValue<TempFile> createTempFile(llvm::StringRef model);
/// A temporary file named after \p model in the system's temporary
/// directory, holding what \p writer wrote; its descriptor is closed.
ErrorOrValue<TempFile>
writeTempFile(llvm::StringRef model,
              llvm::function_ref<void(llvm::raw_ostream &)> writer);
ErrorOrValue<TempFile> writeTempFileBytes(llvm::StringRef model,
                                          llvm::StringRef bytes);

/// Bytes available to unprivileged users on the file system holding \p path.
ErrorOrValue<uint64_t> getAvailableDiskSpace(llvm::StringRef path);

} // namespace V

#endif // ZADO_SUPPORT_TEMPFILES_H
