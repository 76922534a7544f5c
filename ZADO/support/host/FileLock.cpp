//===- FileLock.cpp - Files shared between compiler processes -------------===//

#include "ZADO/support/host/FileLock.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/LockFileManager.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <chrono>

using namespace V;

namespace {
// Counts only errors from tryLock, which are retried without a pause. The first 1001 are swallowed
// and the next one is reported.
constexpr unsigned MaxFailedAttempts = 1001;
// Applies to each wait on another owner, not to runWithFileLock as a whole.
constexpr std::chrono::seconds OwnerWait(90);

/// "ErrorCode value: N category: C message: M" for each error in \p error,
/// joined by newlines; the error's own messages are collected alongside so
/// that it can be rendered after it has been consumed.
std::string describeErrorCodes(llvm::Error error, std::string &rendered) {
  std::string codes;
  llvm::raw_string_ostream codeStream(codes);
  llvm::raw_string_ostream messageStream(rendered);
  bool first = true;
  // handleAllErrors calls the lambda once for each member of a joined error, and consumes the
  // error in doing so.
  llvm::handleAllErrors(std::move(error), [&](const llvm::ErrorInfoBase &info) {
    std::error_code code = info.convertToErrorCode();
    if (!first) {
      codeStream << "\n";
      messageStream << "\n";
    }
    first = false;
    codeStream << "ErrorCode value: " << code.value()
               << " category: " << code.category().name()
               << " message: " << code.message();
    messageStream << info.message();
  });
  return codes;
}

// Consumes the error and adds the state of the parent directory, since a missing directory is a
// common reason why a lock file cannot be created.
ErrorOrSuccess giveUp(llvm::StringRef path, llvm::Error error) {
  std::string rendered;
  std::string codes = describeErrorCodes(std::move(error), rendered);
  llvm::StringRef parent = llvm::sys::path::parent_path(path);
  bool exists = false;
  std::error_code existsError = llvm::sys::fs::is_directory(parent, exists);
  std::string text;
  llvm::raw_string_ostream os(text);
  os << "unable to take lock file for '" << path << "': " << rendered << " "
     << codes << "Parent path: " << parent << " exists: " << (exists ? 1 : 0);
  // A missing parent already shows as "exists: 0", so only other failures of the check are spelled
  // out.
  if (existsError && existsError != std::errc::no_such_file_or_directory)
    os << " ErrorCode value: " << existsError.value()
       << " category: " << existsError.category().name()
       << " message: " << existsError.message();
  return ErrorOrSuccess(text);
}

/// Lock files record the owner's host and process id; they are kept to the
/// owner like every other temporary file of the compiler.
void restrictLockFile(llvm::StringRef path) {
  // The returned error code is not looked at: a failed permission change does not stop the action.
  llvm::sys::fs::setPermissions(path + ".lock", llvm::sys::fs::owner_read |
                                                    llvm::sys::fs::owner_write);
}
} // namespace

ErrorOrSuccess V::runWithFileLock(llvm::StringRef path,
                                  llvm::function_ref<ErrorOrSuccess()> action) {
  unsigned failures = 0;
  while (true) {
    // Each pass builds a new manager, so a retry starts from a clean attempt and nothing carries
    // over except the failure count.
    llvm::LockFileManager lock(path);
    llvm::Expected<bool> owned = lock.tryLock();
    if (!owned) {
      if (failures >= MaxFailedAttempts)
        return giveUp(path, owned.takeError());
      // An llvm::Error must be consumed before it is destroyed, or builds with error checking
      // abort.
      llvm::consumeError(owned.takeError());
      ++failures;
      continue;
    }
    if (*owned) {
      restrictLockFile(path);
      // The result is formed before lock goes out of scope, so the destructor releases the lock
      // only after action has returned.
      return action();
    }
    switch (lock.waitForUnlockFor(OwnerWait)) {
    case llvm::WaitForUnlockResult::Success:
      return action();
    // The continue applies to the while loop: the lock is tried again, without counting as a
    // failure.
    case llvm::WaitForUnlockResult::OwnerDied:
      continue;
    // On a timeout, as after giveUp, action has not been called.
    case llvm::WaitForUnlockResult::Timeout:
      return ErrorOrSuccess("timed out waiting for lock file for '" + path +
                            "'");
    }
  }
}

ErrorOrSuccess
V::callWithFileLock(llvm::StringRef path,
                    llvm::function_ref<void(llvm::StringRef)> action) {
  return runWithFileLock(path, [&] {
    action(path);
    return ErrorOrSuccess::success();
  });
}

// Adapts a plain function with a context pointer to the function_ref overload. The lambda may
// capture by reference because it is called, if at all, before this function returns.
ErrorOrSuccess V::runWithFileLock(llvm::StringRef path,
                                  void (*action)(ErrorOrSuccess &, void *),
                                  void *context) {
  return runWithFileLock(path, [&] {
    ErrorOrSuccess result;
    action(result, context);
    return result;
  });
}

ErrorOrSuccess V::callWithFileLock(llvm::StringRef path,
                                   void (*action)(void *, llvm::StringRef),
                                   void *context) {
  return callWithFileLock(path,
                          [&](llvm::StringRef target) { action(context, target); });
}

ErrorOrSuccess
V::appendUnderFileLock(llvm::StringRef path,
                       llvm::function_ref<void(llvm::raw_ostream &)> writer) {
  return runWithFileLock(path, [&]() -> ErrorOrSuccess {
    std::error_code ec;
    // Opens the file or creates it, keeps what it holds and writes at the end. Bytes appended
    // before a failure stay in the file.
    llvm::raw_fd_ostream os(path, ec, llvm::sys::fs::CD_OpenAlways,
                            llvm::sys::fs::FA_Write, llvm::sys::fs::OF_Append);
    if (ec)
      return ErrorOrSuccess(ec.message());
    writer(os);
    // Closing flushes the buffer, so a late write error shows up in the check below.
    os.close();
    if (std::error_code streamError = os.error()) {
      // A raw_fd_ostream destroyed with a pending error ends the process, so the error is cleared
      // once it has been picked up.
      os.clear_error();
      return ErrorOrSuccess(streamError.message());
    }
    return ErrorOrSuccess::success();
  });
}

namespace {
/// Writes \p path whole through a 0600 temporary file beside it, which
/// replaces the target only when everything was written.
llvm::Error writeThroughTempFile(llvm::StringRef path,
                                 llvm::function_ref<void(llvm::raw_ostream &)> writer) {
  if (path == "-") {
    writer(llvm::outs());
    llvm::outs().flush();
    return llvm::Error::success();
  }
  // The writer still runs, but its output is dropped. The general path below would try to rename a
  // temporary file over the device.
  if (path == "/dev/null") {
    llvm::raw_null_ostream os;
    writer(os);
    return llvm::Error::success();
  }
  // The percent signs are replaced by random hex digits. Keeping the temporary file in the
  // target's directory lets the final step be a rename within one file system.
  llvm::Expected<llvm::sys::fs::TempFile> temp = llvm::sys::fs::TempFile::create(
      path + ".temp-stream-%%%%%%",
      llvm::sys::fs::owner_read | llvm::sys::fs::owner_write);
  if (!temp)
    return temp.takeError();
  {
    // The TempFile owns the descriptor, and keep or discard closes it, so the stream must not.
    llvm::raw_fd_ostream os(temp->FD, /*shouldClose=*/false);
    writer(os);
    os.flush();
    if (std::error_code ec = os.error()) {
      os.clear_error();
      // Each way out must call discard or keep on the TempFile. Joining the errors preserves the
      // write error even when discard fails too.
      return llvm::joinErrors(llvm::errorCodeToError(ec), temp->discard());
    }
  }
  // The stream has been flushed and destroyed by now, so the file is complete when it takes the
  // target's name.
  return temp->keep(path);
}
} // namespace

ErrorOrValue<std::string>
V::writeFileUnderLock(llvm::StringRef path,
                      llvm::function_ref<void(llvm::raw_ostream &)> writer) {
  ErrorOrSuccess result = runWithFileLock(path, [&] {
    return ErrorOrSuccess::fromError(writeThroughTempFile(path, writer));
  });
  if (result.isError())
    return std::move(result);
  // Returns the path as the caller gave it, not the name of the temporary file.
  return path.str();
}
