//===- TempFiles.cpp - Package tests, temporary files and free space ------===//

#include "ZADO/support/host/TempFiles.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/raw_ostream.h"

#include <unistd.h>

using namespace V;
namespace fs = llvm::sys::fs;

// Creates, fills and removes temporary files, and answers small questions about paths and disk
// space. createTempFile makes the file and registers its path for removal on a signal; the
// TempFile it returns owns both descriptor and path, and writeTempFile fills such a file and
// closes it. An empty path marks an object that owns no file, so this move clears the source's: a
// moved-from string has no promised value, and a leftover path would let the source's destructor
// delete the file.
TempFile::TempFile(TempFile &&other)
    : descriptor(std::exchange(other.descriptor, -1)),
      path(std::move(other.path)), keep(other.keep) {
  other.path.clear();
}

TempFile &TempFile::operator=(TempFile &&other) {
  if (this != &other) {
    // Closes and, unless kept, removes the file held so far; without the self check, assigning an
    // object to itself would delete its own file.
    this->~TempFile();
    new (this) TempFile(std::move(other));
  }
  return *this;
}

TempFile::~TempFile() {
  close();
  if (path.empty())
    return;
  if (!keep)
    (void)fs::remove(path);
  // Unregistered only after the removal, so that an interrupt between the two still finds the path
  // registered.
  llvm::sys::DontRemoveFileOnSignal(path);
}

void TempFile::close() {
  // Resetting the field to -1 makes a second call harmless: the destructor calls this again after
  // writeTempFile's early close.
  if (descriptor != -1)
    ::close(std::exchange(descriptor, -1));
}

void TempFile::keepFile() {
  keep = true;
  if (!path.empty())
    llvm::sys::DontRemoveFileOnSignal(path);
}

bool V::isPrecompiledFile(llvm::StringRef path) {
  llvm::StringRef extension = llvm::sys::path::extension(path);
  if (extension != ".zelkc" && extension != ".zelkpkg")
    return false;
  return fs::is_regular_file(path);
}

namespace {
ErrorOrValue<std::string> getSystemTempDirectory() {
  // The system temporary directory comes from TMPDIR and friends, with /tmp
  // as the fallback; it cannot be missing, but an empty answer is refused.
  llvm::SmallString<256> directory;
  llvm::sys::path::system_temp_directory(/*ErasedOnReboot=*/true, directory);
  if (directory.empty())
    return ErrorOrSuccess(
        std::make_error_code(std::errc::no_such_file_or_directory).message());
  return std::string(directory);
}
} // namespace

ErrorOrValue<TempFile> V::createTempFile(llvm::StringRef model) {
  llvm::SmallString<256> path;
  if (!llvm::sys::path::has_root_directory(model)) {
    ErrorOrValue<std::string> directory = getSystemTempDirectory();
    if (directory.isError())
      return directory.takeError();
    path = *directory;
  }
  // A rooted model meets an empty path and stands unchanged; with /tmp as the directory, "a-%%.o"
  // becomes "/tmp/a-%%.o".
  llvm::sys::path::append(path, model);

  llvm::StringRef parent = llvm::sys::path::parent_path(path);
  if (!parent.empty())
    if (std::error_code ec = fs::create_directories(parent))
      return ErrorOrSuccess(ec.message());

  int descriptor;
  llvm::SmallString<256> created;
  if (std::error_code ec = fs::createUniqueFile(
          path, descriptor, created, fs::OF_None,
          fs::owner_read | fs::owner_write))
    return ErrorOrSuccess(ec.message());
  llvm::sys::RemoveFileOnSignal(created);
  return TempFile(descriptor, std::string(created));
}

ErrorOrValue<TempFile>
V::writeTempFile(llvm::StringRef model,
                 llvm::function_ref<void(llvm::raw_ostream &)> writer) {
  ErrorOrValue<std::string> directory = getSystemTempDirectory();
  if (directory.isError())
    return directory.takeError();
  llvm::SmallString<256> path(*directory);
  llvm::sys::path::append(path, model);

  ErrorOrValue<TempFile> file = createTempFile(path);
  if (file.isError())
    return file;
  {
    // The TempFile owns the descriptor, so the stream must not close it too; the block ends the
    // stream before file->close().
    llvm::raw_fd_ostream os(file->descriptor, /*shouldClose=*/false);
    writer(os);
    os.flush();
    if (std::error_code ec = os.error()) {
      // raw_fd_ostream's destructor aborts on an error still set. Returning then destroys the
      // TempFile, which removes the partial file.
      os.clear_error();
      return ErrorOrSuccess(ec.message());
    }
  }
  file->close();
  return file;
}

ErrorOrValue<TempFile> V::writeTempFileBytes(llvm::StringRef model,
                                             llvm::StringRef bytes) {
  return writeTempFile(model, [&](llvm::raw_ostream &os) { os << bytes; });
}

ErrorOrValue<uint64_t> V::getAvailableDiskSpace(llvm::StringRef path) {
  llvm::ErrorOr<fs::space_info> space = fs::disk_space(path);
  if (!space)
    return ErrorOrSuccess(space.getError().message());
  return space->available;
}
