//===- ComptimeStrings.cpp - Strings known at compile time ----------------===//
//
// A position that needs text at compile time (the message of a `comptime
// assert`) takes any value that becomes a `StringSlice`. The slice is left
// as an expression: `data_to_str` reads its bytes when the value is
// evaluated, which may be during elaboration.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprEmitter.h"

#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

/// Whether \p value's type is declared by the declaration of \p type.
static bool hasTypeOf(const UValue &value, mlir::Type type,
                      ParserSession &session) {
  DeclNode *decl = lookupDeclOfType(getStructSelfType(type, session), session);
  return decl && lookupDeclOfType(value.getTypeInfo(), session) == decl;
}

/// \p value constructed as \p type; empty after a report.
static UValue constructAs(ExprEmitter &emitter, const UValue &value,
                          const ASTNode *node, mlir::Type type) {
  CallOperands operands(CallKind::TypeCall, node, LValue());
  operands.addOperand({}, value, node, PassKind::Positional);
  return emitConstructorCall(emitter, type, operands);
}

mlir::TypedAttr ExprEmitter::emitComptimeStringValue(const UValue &value,
                                                     const ASTNode *node,
                                                     ExprContextKind context) {
  if (!value)
    return {};
  ParserSession &session = getSession();
  llvm::SMLoc loc = node->getLoc();
  UValue text = value;
  if (llvm::isa<TStringLiteralExpr>(node)) {
    mlir::Type string = session.lookupPreludeType("String", getOwner(), loc);
    if (isTypeCheckErrorType(string))
      return {};
    if (!hasTypeOf(text, string, session)) {
      text = constructAs(*this, text, node, string);
      if (!text)
        return {};
    }
  }
  mlir::Type slice = session.lookupPreludeType("StringSlice", getOwner(), loc);
  if (isTypeCheckErrorType(slice))
    return {};
  if (!hasTypeOf(text, slice, session)) {
    if (!ArgumentBinder::bindArgument(text, node, slice, getOwner(),
                                      session)) {
      ParserDiagnostic diagnostic =
          session.emitError(loc, "cannot implicitly convert ");
      if (mlir::Type type = text.getTypeInfo())
        diagnostic.appendType(type) << " ";
      diagnostic << "to a `StringSlice`" << node->getSourceRange();
      return {};
    }
    text = constructAs(*this, text, node, slice);
    if (!text)
      return {};
  }
  mlir::TypedAttr sliceValue = probeConversion(text, node, context);
  if (!sliceValue)
    return {};
  mlir::MLIRContext *ctx = session.getContext();
  auto noBytes = ParamListAttr::get(
      ctx, {}, ParamListType::get(ctx, sliceValue.getType()));
  return ParamOperatorAttr::get(POC::data_to_str, {sliceValue, noBytes});
}
