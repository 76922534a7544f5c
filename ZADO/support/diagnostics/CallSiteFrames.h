//===- CallSiteFrames.h - Diagnostics along chains of call sites ----------===//
//
// An error deep inside compile-time calls is reported at the outermost call
// with one note per call on the way in. These helpers find call-site
// locations and turn each frame into the error or a note of it, leaving out
// frames in the prelude unless asked to keep them.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CALLSITEFRAMES_H
#define ZADO_SUPPORT_CALLSITEFRAMES_H

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <optional>
#include <utility>

namespace V {

/// The first call-site location in \p location: name locations are looked
/// through, the parts of a fused location tried in order. The flag says
/// whether one was found; when not, the location is \p location itself.
std::pair<mlir::Location, bool> findCallSiteLoc(mlir::Location location);

/// True when \p location, printed, names the prelude ("_startup.zelk").
bool isPreludeLocation(mlir::Location location);

/// The state shared by the frame callbacks while one error is built.
struct CallSiteFrameContext {
  bool includePrelude = false;
  /// The error being built, once the first frame has started it.
  std::optional<mlir::InFlightDiagnostic> diagnostic;
  /// Starts the error at a location (the elaborator's emitError).
  llvm::function_ref<mlir::InFlightDiagnostic(mlir::Location)> emit;
};

using CallSiteFrameFn = void (*)(CallSiteFrameContext &context,
                                 mlir::Location location,
                                 llvm::StringRef message);

/// A frame of the error itself: starts the error through the context's emit
/// function, or adds a note to the error already started.
void emitRootFrame(CallSiteFrameContext &context, mlir::Location location,
                   llvm::StringRef message);
/// A frame of a note: as emitRootFrame, but an error not yet started is
/// started with mlir::emitError.
void emitNoteFrame(CallSiteFrameContext &context, mlir::Location location,
                   llvm::StringRef message);

} // namespace V

#endif // ZADO_SUPPORT_CALLSITEFRAMES_H
