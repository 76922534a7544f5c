//===- FileLock.h - Actions under a file's lock across processes ---------===//
//
// Several compiler processes may read or write the same shared file at once
// (the configuration file, cache entries, telemetry files). These helpers run
// an action while holding LLVM's lock file beside the target, waiting a
// bounded time for another owner and taking over from one that died.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_FILELOCK_H
#define ZADO_SUPPORT_FILELOCK_H

#include "ZADO/support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

namespace V {

/// Runs \p action(result, context) under the lock of \p targetPath; the
/// action's result is the result.
ErrorOrSuccess runWithFileLock(llvm::StringRef targetPath,
                               void (*action)(ErrorOrSuccess &result,
                                              void *context),
                               void *context);

/// Runs \p action(context, targetPath) under the lock of \p targetPath;
/// success once the action has run.
ErrorOrSuccess callWithFileLock(llvm::StringRef targetPath,
                                void (*action)(void *context,
                                               llvm::StringRef targetPath),
                                void *context);

} // namespace V

#endif // ZADO_SUPPORT_FILELOCK_H
