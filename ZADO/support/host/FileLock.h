//===- FileLock.h - Files shared between compiler processes ---------------===//
//
// Several compiler processes may touch one file at once: compilation-cache
// entries are written whole, telemetry files are appended to, and the
// configuration file is read. Each of these runs under an LLVM lock file
// beside the target; complete files go through a temporary file that replaces
// the target atomically, so a reader never sees a partial file.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_FILELOCK_H
#define ZADO_SUPPORT_FILELOCK_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <string>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V {

/// Runs \p action under the lock of \p path and returns its result. When
/// another process holds the lock, waits up to 90 seconds for its release
/// and then runs the action without taking the lock.
ErrorOrSuccess runWithFileLock(llvm::StringRef path,
                               llvm::function_ref<ErrorOrSuccess()> action);

/// As runWithFileLock, for an action that cannot fail.
ErrorOrSuccess callWithFileLock(llvm::StringRef path,
                                llvm::function_ref<void(llvm::StringRef)> action);

/// The same two operations for callers that pass a plain function and its
/// context: \p action(result, context) and \p action(context, path).
ErrorOrSuccess runWithFileLock(llvm::StringRef path,
                               void (*action)(ErrorOrSuccess &result,
                                              void *context),
                               void *context);
ErrorOrSuccess callWithFileLock(llvm::StringRef path,
                                void (*action)(void *context,
                                               llvm::StringRef path),
                                void *context);

/// Under the lock, appends what \p writer writes to \p path (created when
/// missing).
ErrorOrSuccess
appendUnderFileLock(llvm::StringRef path,
                    llvm::function_ref<void(llvm::raw_ostream &)> writer);

/// Under the lock, writes the whole of \p path through a temporary file
/// beside it (created 0600) that replaces the target only when the writer
/// succeeded. Returns the target path.
ErrorOrValue<std::string>
writeFileUnderLock(llvm::StringRef path,
                   llvm::function_ref<void(llvm::raw_ostream &)> writer);

} // namespace V

#endif // ZADO_SUPPORT_FILELOCK_H
