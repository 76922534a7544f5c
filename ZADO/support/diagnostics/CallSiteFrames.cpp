//===- CallSiteFrames.cpp - Diagnostics along chains of call sites --------===//

#include "ZADO/support/diagnostics/CallSiteFrames.h"

#include "llvm/Support/raw_ostream.h"

using namespace V;

std::pair<mlir::Location, bool> V::findCallSiteLoc(mlir::Location location) {
  if (auto name = llvm::dyn_cast<mlir::NameLoc>(location))
    return findCallSiteLoc(name.getChildLoc());
  if (llvm::isa<mlir::CallSiteLoc>(location))
    return {location, true};
  if (auto fused = llvm::dyn_cast<mlir::FusedLoc>(location)) {
    for (mlir::Location part : fused.getLocations()) {
      auto found = findCallSiteLoc(part);
      if (found.second)
        return found;
    }
  }
  return {location, false};
}

bool V::isPreludeLocation(mlir::Location location) {
  std::string text;
  llvm::raw_string_ostream os(text);
  location.print(os);
  return llvm::StringRef(text).contains("_startup.zelk");
}

/// Adds a frame to the error being built, or starts it with \p start.
static void emitFrame(CallSiteFrameContext &context, mlir::Location location,
                      llvm::StringRef message,
                      llvm::function_ref<mlir::InFlightDiagnostic(mlir::Location)>
                          start) {
  if (!context.includePrelude && isPreludeLocation(location))
    return;
  if (context.diagnostic) {
    context.diagnostic->attachNote(location) << message;
    return;
  }
  context.diagnostic.emplace(start(location));
  *context.diagnostic << message;
}

void V::emitRootFrame(CallSiteFrameContext &context, mlir::Location location,
                      llvm::StringRef message) {
  emitFrame(context, location, message, context.emit);
}

void V::emitNoteFrame(CallSiteFrameContext &context, mlir::Location location,
                      llvm::StringRef message) {
  emitFrame(context, location, message, [](mlir::Location at) {
    return mlir::emitError(at);
  });
}
