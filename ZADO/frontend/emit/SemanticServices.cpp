//===- SemanticServices.cpp - What the emitter asks of the resolver -------===//
//
// The trait facts of types are answered by the conformance queries and
// resolved calls are emitted as checked calls; what stays here reports, once
// per session, that overload sets used as values and conversions cannot be
// resolved yet.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/SemanticServices.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CheckedCalls.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

mlir::Type V::ZADO::getDeclValueType(DeclNode *decl) {
  if (auto value = llvm::dyn_cast_or_null<mlir::TypedAttr>(decl->getValue()))
    return value.getType();
  return {};
}

bool V::ZADO::typeRefersToComptimeOrigin(mlir::Type, ParserSession &) {
  return false;
}

ParserDiagnostic &V::ZADO::appendType(ParserDiagnostic &diagnostic,
                                      mlir::Type type) {
  return diagnostic.appendType(type);
}

ParserDiagnostic &V::ZADO::appendTypeValue(ParserDiagnostic &diagnostic,
                                           mlir::TypedAttr value) {
  return diagnostic.appendTypeValue(value);
}

//===----------------------------------------------------------------------===//
// Calls
//===----------------------------------------------------------------------===//

UValue V::ZADO::emitResolvedCall(ExprEmitter &emitter, const UValue &callee,
                                 CallOperands &operands) {
  return emitCheckedCall(emitter, callee, operands);
}
