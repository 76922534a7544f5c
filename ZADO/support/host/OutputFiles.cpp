//===- OutputFiles.cpp - Writing a command's output file ------------------===//

#include "ZADO/support/host/OutputFiles.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/raw_ostream.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace V;

/// Links followed before an output path counts as a loop, as the kernel
/// counts them.
static constexpr unsigned kMaxSymbolicLinks = 40;

static std::string describeErrno(int error) {
  return std::error_code(error, std::generic_category()).message();
}

static OutputError openError(llvm::StringRef message) {
  return {OutputError::Open, message.str()};
}

// Takes the path as the user gave it, not the resolved target or the temporary name.
static OutputError writeError(llvm::StringRef path, llvm::StringRef message) {
  return {OutputError::Write,
          ("cannot write output file '" + path + "': " + message).str()};
}

// Follows links by hand rather than letting open do it, because a later rename needs the final
// file's own name. target is set only on success.
std::optional<OutputError>
V::resolveOutputTarget(llvm::StringRef path, llvm::ArrayRef<std::string> inputs,
                       OutputTarget &target) {
  if (path == "-") {
    target = {OutputTarget::StandardOutput, "-"};
    return std::nullopt;
  }
  std::string current = path.str();
  struct stat status;
  // links counts those already followed: 40 are accepted, and meeting the 41st gives ELOOP.
  for (unsigned links = 0;; ++links) {
    // lstat describes the link itself, where stat would skip straight to its destination.
    if (::lstat(current.c_str(), &status) != 0) {
      // Not there yet (possibly the end of a dangling link): it is made.
      if (errno == ENOENT) {
        // A missing file cannot be one of the existing inputs, so the input check below is not
        // needed.
        target = {OutputTarget::RegularFile, current};
        return std::nullopt;
      }
      return openError(describeErrno(errno));
    }
    if (!S_ISLNK(status.st_mode))
      break;
    if (links == kMaxSymbolicLinks)
      return openError(describeErrno(ELOOP));
    char buffer[PATH_MAX];
    ssize_t length = ::readlink(current.c_str(), buffer, sizeof(buffer));
    if (length < 0)
      return openError(describeErrno(errno));
    // readlink adds no terminating null, so the length must be passed along.
    llvm::StringRef destination(buffer, length);
    if (llvm::sys::path::is_absolute(destination)) {
      current = destination.str();
    } else {
      // A relative link counts from the folder that holds it, not from the working folder: "out/a"
      // linking to "b" leads to "out/b".
      llvm::SmallString<256> next(llvm::sys::path::parent_path(current));
      llvm::sys::path::append(next, destination);
      current = std::string(next);
    }
  }
  if (S_ISDIR(status.st_mode))
    return openError(describeErrno(EISDIR));
  // Compares device and inode instead of names, so other spellings, symbolic links and hard links
  // of an input are recognised. An input that cannot be examined is passed over.
  for (const std::string &input : inputs) {
    struct stat read;
    if (::stat(input.c_str(), &read) == 0 && read.st_dev == status.st_dev &&
        read.st_ino == status.st_ino)
      return OutputError{OutputError::Input, ("cannot open output file '" +
                                              path + "': it is an input")
                                                 .str()};
  }
  target = {S_ISREG(status.st_mode) ? OutputTarget::RegularFile
                                    : OutputTarget::SpecialFile,
            current};
  return std::nullopt;
}

/// Writes all of \p bytes to \p fd; the errno of the failure, or 0.
static int writeAll(int fd, llvm::StringRef bytes) {
  while (!bytes.empty()) {
    // write may accept only part of the bytes; the loop drops that part and goes on with the rest.
    // A signal before anything was written just repeats the call.
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    bytes = bytes.drop_front(written);
  }
  return 0;
}

/// Writes \p bytes in place to the special file or standard output of
/// \p target; \p path is the name the user gave.
static std::optional<OutputError> writeInPlace(const OutputTarget &target,
                                               llvm::StringRef path,
                                               llvm::StringRef bytes) {
  if (target.kind == OutputTarget::StandardOutput) {
    llvm::raw_fd_ostream &out = llvm::outs();
    out << bytes;
    // Bytes may wait in the stream's buffer, so the error state means something only after the
    // flush.
    out.flush();
    if (std::error_code error = out.error()) {
      // A stream destroyed with an unhandled error ends the process with LLVM's fatal report, so
      // the error is cleared once it has been turned into a result.
      out.clear_error();
      return OutputError{OutputError::Write,
                         "cannot write to standard output: " + error.message()};
    }
    return std::nullopt;
  }
  // Without O_CREAT only an existing file is opened. O_NOCTTY keeps a terminal device from
  // becoming the process's controlling terminal.
  int fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return openError(describeErrno(errno));
  int error = writeAll(fd, bytes);
  // close can report a delayed write failure; it counts only if no earlier error is known.
  if (::close(fd) != 0 && !error)
    error = errno;
  if (error)
    return writeError(path, describeErrno(error));
  return std::nullopt;
}

/// A path beside \p target for the file that replaces it, not yet created.
static std::string getReplacementModel(llvm::StringRef target) {
  // Staying in the target's folder keeps both names on one file system, which rename requires.
  // "build/app" gives "build/.app.zelk-%%%%%%.tmp", where LLVM replaces each % with a random hex
  // digit.
  llvm::SmallString<256> model(llvm::sys::path::parent_path(target));
  llvm::sys::path::append(model, "." + llvm::sys::path::filename(target) +
                                     ".zelk-%%%%%%.tmp");
  return std::string(model);
}

/// Puts the complete file \p temporary in the place of \p target.
static std::optional<OutputError> replaceWith(llvm::StringRef temporary,
                                              const OutputTarget &target,
                                              llvm::StringRef path) {
  std::error_code error = llvm::sys::fs::rename(temporary, target.path);
  // After the rename the temporary name no longer exists, so its signal cleanup is withdrawn.
  llvm::sys::DontRemoveFileOnSignal(temporary);
  if (error) {
    llvm::sys::fs::remove(temporary);
    return writeError(path, error.message());
  }
  return std::nullopt;
}

std::optional<OutputError>
V::writeOutputFile(llvm::StringRef path, llvm::StringRef bytes,
                   llvm::ArrayRef<std::string> inputs) {
  OutputTarget target;
  if (std::optional<OutputError> error = resolveOutputTarget(path, inputs, target))
    return error;
  if (target.kind != OutputTarget::RegularFile)
    return writeInPlace(target, path, bytes);

  int fd;
  llvm::SmallString<256> temporary;
  // Creates and opens the file in one step, so no other process can take the name in between.
  // Failure here is an Open error, as nothing has been written.
  if (std::error_code error = llvm::sys::fs::createUniqueFile(
          getReplacementModel(target.path), fd, temporary))
    return openError(error.message());
  // Registered before the first byte is written, so an interrupted write leaves no temporary file
  // behind.
  llvm::sys::RemoveFileOnSignal(temporary);
  int error = writeAll(fd, bytes);
  // The file must be closed without error before the rename, or an incomplete file could replace a
  // good one.
  if (::close(fd) != 0 && !error)
    error = errno;
  if (error) {
    llvm::sys::fs::remove(temporary);
    llvm::sys::DontRemoveFileOnSignal(temporary);
    return writeError(path, describeErrno(error));
  }
  return replaceWith(temporary, target, path);
}

std::optional<OutputError> V::produceOutputFile(
    llvm::StringRef path, llvm::ArrayRef<std::string> inputs,
    llvm::function_ref<ErrorOrSuccess(llvm::StringRef)> produce) {
  OutputTarget target;
  if (std::optional<OutputError> error = resolveOutputTarget(path, inputs, target))
    return error;
  // Only a name: the producer creates the file itself, with the mode it
  // gives such files (a linker makes an executable).
  llvm::SmallString<256> temporary;
  // The regular case already has its folder in the model. For the others MakeAbsolute puts the
  // name in the system's temporary folder, since nothing should be created beside a device.
  if (target.kind == OutputTarget::RegularFile)
    llvm::sys::fs::createUniquePath(getReplacementModel(target.path), temporary,
                                    /*MakeAbsolute=*/false);
  else
    llvm::sys::fs::createUniquePath("zelk-output-%%%%%%", temporary,
                                    /*MakeAbsolute=*/true);
  // Registered before the file exists, because the producer may be interrupted at any point after
  // creating it.
  llvm::sys::RemoveFileOnSignal(temporary);
  // Removes first and withdraws the signal cleanup afterwards, so a signal between the two still
  // finds the file registered.
  auto discard = [&] {
    llvm::sys::fs::remove(temporary);
    llvm::sys::DontRemoveFileOnSignal(temporary);
  };
  ErrorOrSuccess produced = produce(temporary);
  if (produced.isError()) {
    discard();
    return OutputError{OutputError::Produce, produced.getMessage().str()};
  }
  // replaceWith cleans up after itself, so discard is not called on this path.
  if (target.kind == OutputTarget::RegularFile)
    return replaceWith(temporary, target, path);

  // A special file or standard output cannot be renamed onto, so the finished file is read back
  // and copied. The bytes are not treated as a C string, hence no terminator is required.
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> bytes =
      llvm::MemoryBuffer::getFile(temporary, /*IsText=*/false,
                                  /*RequiresNullTerminator=*/false);
  if (!bytes) {
    discard();
    return writeError(path, bytes.getError().message());
  }
  std::optional<OutputError> written =
      writeInPlace(target, path, (*bytes)->getBuffer());
  // Runs whether or not the copy succeeded, and only after it has finished reading the file.
  discard();
  return written;
}

std::optional<OutputError>
V::writeExecutableOutputFile(llvm::StringRef output, llvm::StringRef bytes,
                             llvm::ArrayRef<std::string> inputs) {
  return produceOutputFile(
      output, inputs, [&](llvm::StringRef path) -> ErrorOrSuccess {
        int fd;
        // CD_CreateNew fails if the name has been taken since it was chosen, instead of
        // overwriting that file. The umask reduces the mode: 0777 under umask 022 gives 0755.
        if (std::error_code error = llvm::sys::fs::openFileForWrite(
                path, fd, llvm::sys::fs::CD_CreateNew, llvm::sys::fs::OF_None,
                0777))
          return ErrorOrSuccess(error.message());
        llvm::raw_fd_ostream out(fd, /*shouldClose=*/true);
        out << bytes;
        // Closed explicitly so that flush and close failures show up in has_error before success
        // is reported.
        out.close();
        if (out.has_error()) {
          std::string message = out.error().message();
          // Cleared before the stream is destroyed, which would otherwise end the process;
          // produceOutputFile receives the message and removes the file.
          out.clear_error();
          return ErrorOrSuccess("cannot write '" + path + "': " + message);
        }
        return ErrorOrSuccess::success();
      });
}
