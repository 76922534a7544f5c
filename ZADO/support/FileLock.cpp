//===- FileLock.cpp - Actions under a file's lock across processes -------===//

#include "ZADO/support/FileLock.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/Error.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/LockFileManager.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <chrono>

using namespace V;

/// "ErrorCode value: N category: C message: M" for each error that \p error
/// holds, joined by newlines; \p error is left holding the same errors.
static std::string describeErrorCodes(llvm::Error &error) {
  std::string text;
  llvm::raw_string_ostream os(text);
  bool first = true;
  // handleErrors consumes the error, so the handler hands each one back and the rejoined result is
  // stored for the caller to print.
  error = llvm::handleErrors(
      std::move(error),
      [&](std::unique_ptr<llvm::ErrorInfoBase> info) -> llvm::Error {
        // The code is taken before info is moved into the returned error.
        std::error_code code = info->convertToErrorCode();
        if (!first)
          os << "\n";
        first = false;
        os << "ErrorCode value: " << code.value()
           << " category: " << code.category().name()
           << " message: " << code.message();
        return llvm::Error(std::move(info));
      });
  return text;
}

static ErrorOrSuccess giveUp(llvm::StringRef targetPath, llvm::Error error) {
  // The codes are collected first because toString below uses the error up.
  std::string codes = describeErrorCodes(error);
  std::string text = ("unable to take lock file for '" + targetPath + "': ").str();
  text += llvm::toString(std::move(error));
  text += " ";
  text += codes;
  llvm::StringRef parent = llvm::sys::path::parent_path(targetPath);
  text += "Parent path: ";
  text += parent.str();
  text += " exists: ";
  std::error_code ec =
      llvm::sys::fs::access(parent, llvm::sys::fs::AccessMode::Exist);
  // An empty code means the parent exists. A missing parent gives just "0", while another failure,
  // such as denied permission, gives "0" followed by its code, category and message.
  text += ec ? "0" : "1";
  if (ec && ec != std::errc::no_such_file_or_directory) {
    text += " ErrorCode value: " + std::to_string(ec.value());
    text += " category: ";
    text += ec.category().name();
    text += " message: " + ec.message();
  }
  return ErrorOrSuccess(text);
}

ErrorOrSuccess V::runWithFileLock(llvm::StringRef targetPath,
                                  void (*action)(ErrorOrSuccess &, void *),
                                  void *context) {
  auto runAction = [&] {
    ErrorOrSuccess result;
    action(result, context);
    return result;
  };
  unsigned failedAttempts = 0;
  while (true) {
    // Each pass builds a new manager, so a retry starts from a fresh attempt at the lock.
    llvm::LockFileManager lock(targetPath);
    llvm::Expected<bool> owned = lock.tryLock();
    if (!owned) {
      // Counts only errors from tryLock, not waits. Failures 1 to 1001 are retried at once without
      // a pause, and failure 1002 is returned to the caller.
      if (failedAttempts >= 1001)
        return giveUp(targetPath, owned.takeError());
      // An llvm::Error must be consumed before it is destroyed, or builds with error checking
      // abort.
      llvm::consumeError(owned.takeError());
      ++failedAttempts;
      continue;
    }
    if (*owned)
      return runAction(); // the lock goes with `lock`
    switch (lock.waitForUnlockFor(std::chrono::seconds(90))) {
    case llvm::WaitForUnlockResult::Success:
      return runAction();
    // The next pass competes for the lock again, without adding to failedAttempts.
    case llvm::WaitForUnlockResult::OwnerDied:
      continue;
    // The action has not run in this case. The 90 seconds apply to one wait, so a pass after a
    // dead owner gets its own 90.
    case llvm::WaitForUnlockResult::Timeout:
      return ErrorOrSuccess("timed out waiting for lock file for '" +
                            targetPath + "'");
    }
  }
}

ErrorOrSuccess V::callWithFileLock(llvm::StringRef targetPath,
                                   void (*action)(void *, llvm::StringRef),
                                   void *context) {
  // Adapts the two-argument action to the signature runWithFileLock expects. A plain function
  // pointer cannot carry captures, so the action, its context and the path travel through the
  // opaque pointer. The struct can live on this stack frame because runWithFileLock returns only
  // after its last use.
  struct Call {
    void (*action)(void *, llvm::StringRef);
    void *context;
    llvm::StringRef path;
  } call{action, context, targetPath};
  return runWithFileLock(
      targetPath,
      [](ErrorOrSuccess &, void *opaque) {
        // The result parameter is left untouched, so an action called this way has no means of
        // reporting failure through it.
        auto *call = static_cast<Call *>(opaque);
        call->action(call->context, call->path);
      },
      &call);
}
