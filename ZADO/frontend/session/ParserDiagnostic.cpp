//===- ParserDiagnostic.cpp - Diagnostics of the front end ----------------===//

#include "ZADO/frontend/session/ParserDiagnostic.h"

#include "mlir/IR/MLIRContext.h"

using namespace V;
using namespace V::ZADO;

ParserDiagnostic ParserDiagnostic::error(SourceLocTranslator &translator,
                                         llvm::SMLoc loc,
                                         const llvm::Twine &message) {
  return ParserDiagnostic(translator.emitError(loc, message));
}

void ParserDiagnostic::deactivate() {
  if (!active)
    return;
  // A diagnostic without a translator reports nothing; assigning one
  // discards the built message unreported. A moved-from diagnostic has no
  // location and reports nothing already.
  if (mlir::LocationAttr loc = diagnostic.getLocation())
    diagnostic = SourceDiagnostic(loc, nullptr, diagnostic.getSeverity());
  active = false;
}
