//===- CheckedBuild.h - Building attributes and types only when valid -----===//
//
// MLIR's plain `get` of an attribute or type asserts its verifier. Code that
// builds from values it did not check itself (folds, rewrites, readers) asks
// the verifier first, quietly: a rejected build is a fold that does not
// happen or a rewrite that fails, which says nothing of its own to the user.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CHECKEDBUILD_H
#define ZADO_SUPPORT_CHECKEDBUILD_H

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"

#include <optional>

namespace V {

/// While it lives, keeps the diagnostics that the constructing thread emits
/// away from the context's other handlers. The context's handlers are shared
/// by every thread using it, so diagnostics of other threads pass untouched.
class ThisThreadDiagnosticSilencer {
public:
  explicit ThisThreadDiagnosticSilencer(mlir::MLIRContext *context);

private:
  mlir::ScopedDiagnosticHandler handler;
};

/// An emitter of diagnostics that nobody sees.
struct QuietEmitter {
  explicit QuietEmitter(mlir::MLIRContext *context)
      : context(context), silence(context) {}
  mlir::InFlightDiagnostic operator()() const {
    return mlir::emitError(mlir::UnknownLoc::get(context));
  }

  mlir::MLIRContext *context;
  ThisThreadDiagnosticSilencer silence;
};

/// An emitter of diagnostics that nobody sees, for a class verifier alone: it
/// keeps the diagnostics of its thread away from the context's handlers only
/// from the first diagnostic it opens until it dies. A verifier reports only
/// through the emitter it is given, and nearly every check passes, so most
/// checks never take the context's handler lock, which every thread building
/// values shares (a QuietEmitter takes it twice, at its start and its end).
class LazyQuietEmitter {
public:
  explicit LazyQuietEmitter(mlir::MLIRContext *context) : context(context) {}
  mlir::InFlightDiagnostic operator()() const {
    if (!silence)
      silence.emplace(context);
    return mlir::emitError(mlir::UnknownLoc::get(context));
  }

private:
  mlir::MLIRContext *context;
  mutable std::optional<ThisThreadDiagnosticSilencer> silence;
};

/// `T` built from \p args when its verifier accepts them, null otherwise.
template <typename T, typename... Args>
T getCheckedQuietly(mlir::MLIRContext *context, Args &&...args) {
  QuietEmitter emitError(context);
  return T::getChecked(emitError, context, std::forward<Args>(args)...);
}

} // namespace V

#endif // ZADO_SUPPORT_CHECKEDBUILD_H
