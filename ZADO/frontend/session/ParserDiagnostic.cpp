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
  // The built message is discarded unreported; where it started can still
  // be asked for. A moved-from diagnostic has no location and reports
  // nothing already.
  diagnostic.silence();
  active = false;
}
