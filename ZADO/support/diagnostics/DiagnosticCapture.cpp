//===- DiagnosticCapture.cpp - Catching an MLIR context's diagnostics -----===//

#include "ZADO/support/diagnostics/DiagnosticCapture.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/Threading.h"

using namespace V;

// Moves each diagnostic its handler accepts out of the MLIR engine into a vector. Returning
// success ends its handling, so no other handler prints it; failure passes it on. The vector
// outlives detaching, so forEach still works afterwards.
DiagnosticCapture::DiagnosticCapture(mlir::MLIRContext *context,
                                     bool currentThreadOnly)
    : context(context), threadId(llvm::get_threadid()),
      currentThreadOnly(currentThreadOnly) {
  // The handler holds this object's address, so it must be erased before the object dies.
  handlerId = context->getDiagEngine().registerHandler(
      [this](mlir::Diagnostic &diagnostic) -> llvm::LogicalResult {
        if (this->currentThreadOnly && llvm::get_threadid() != threadId)
          return llvm::failure();
        diagnostics.push_back(std::move(diagnostic));
        return llvm::success();
      });
  attached = true;
}

DiagnosticCapture::~DiagnosticCapture() { detach(); }

void DiagnosticCapture::detach() {
  // An explicit detach is followed by the destructor's; the flag keeps the id from being erased
  // twice.
  if (!attached)
    return;
  context->getDiagEngine().eraseHandler(handlerId);
  attached = false;
}

void DiagnosticCapture::forEach(
    void (*fn)(void *user, mlir::Diagnostic &diagnostic), void *user) {
  for (mlir::Diagnostic &diagnostic : diagnostics)
    fn(user, diagnostic);
}
