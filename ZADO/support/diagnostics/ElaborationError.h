//===- ElaborationError.h - Folding and printing elaboration errors -------===//
//
// The elaborator does not emit diagnostics directly: it builds a tree of
// errors, each with nested errors as notes, and hands each tree here. Runs
// of repeated errors (compile-time recursion) are folded into a summary, each
// error's call sites become frames, prelude frames are left out unless asked
// for, and what remains becomes one error with notes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_ELABORATIONERROR_H
#define ZADO_SUPPORT_ELABORATIONERROR_H

#include "ZADO/support/async/ErrorOr.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <optional>
#include <vector>

namespace V {

/// One error of the tree, with the errors that led to it as notes.
struct ElaborationError {
  mlir::Location location;
  /// Holds the error text (static or owned).
  ErrorOrSuccess message;
  std::vector<ElaborationError> notes;

  ElaborationError(mlir::Location location, ErrorOrSuccess message)
      : location(location), message(std::move(message)) {}
  ElaborationError(mlir::Location location, ErrorOrSuccess message,
                   ElaborationError firstNote)
      : location(location), message(std::move(message)) {
    notes.push_back(std::move(firstNote));
  }
  /// A deep copy: owned text is duplicated, notes copied. A chain of single
  /// notes (one per frame of a runaway recursion) is copied and freed in a
  /// loop, so its length never costs stack.
  ElaborationError(const ElaborationError &other);
  ElaborationError &operator=(const ElaborationError &other);
  ElaborationError(ElaborationError &&) = default;
  ElaborationError &operator=(ElaborationError &&) = default;
  ~ElaborationError();

  /// The message text; empty when there is none.
  llvm::StringRef getMessageText() const {
    return message.isError() ? message.getMessage() : llvm::StringRef();
  }
};

/// Folds the repeated runs in every chain of single notes below \p root.
void foldRecursiveErrors(ElaborationError &root);

/// Folds \p error in place and builds one error diagnostic from it, which
/// the caller reports. \p emit starts the error at a location; \p headline is
/// the message of every call-site frame.
mlir::InFlightDiagnostic emitElaborationError(
    ElaborationError &error,
    llvm::function_ref<mlir::InFlightDiagnostic(mlir::Location)> emit,
    llvm::StringRef headline, bool includePrelude,
    std::optional<uint64_t> metadata = std::nullopt);

} // namespace V

#endif // ZADO_SUPPORT_ELABORATIONERROR_H
