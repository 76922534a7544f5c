//===- StructDecorators.cpp - Decorators of a struct's header -------------===//
//
// Decorators that shape a struct's type are applied with its header: what
// type stands for its values when they cannot be materialised, and its
// minimum alignment. The removed `@register_passable` spellings are
// reported here, pointing at the traits that replaced them; what this step
// leaves waits for the struct's body.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/signatures/Signatures.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/conformance/ConformanceLists.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/StatementParser.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/BuiltinAttributes.h"

using namespace V;
using namespace V::ZADO;

/// The largest alignment a struct may ask for.
static constexpr int64_t kMaxStructAlignment = int64_t(1) << 29;

static bool applyAlignDecorator(LIT::StructDeclOp structOp, DeclNode *scope,
                                const ASTNode *expr, const CallExpr *call) {
  ParserSession &session = scope->getSession();
  if (!call || call->arguments.size() != 1) {
    session.emitError(expr->getLoc(), "@align requires exactly one argument");
    return true;
  }
  const ASTNode *argument = call->arguments.front().expr;
  ExprEmitter emitter =
      ExprEmitter::withoutBuilder(scope, ExprContextKind::InDecorator);
  UValue value = emitter.emitExpr(argument, ExprContextKind::InDecorator);
  if (value.isEmpty())
    return true;
  if (!value.is(UValue::Param)) {
    session.emitError(argument->getLoc(),
                      "@align requires a compile-time value");
    return true;
  }
  // The property holds an index: the value itself, or the one an `Int`
  // holds (an integer literal becomes an `Int`). A parameter expression is
  // decided when the struct is instantiated.
  mlir::TypedAttr alignment = value.getAttr();
  if (!alignment.getType().isIndex()) {
    mlir::Type intType =
        session.lookupPreludeType("Int", scope, argument->getLoc());
    UValue converted = UValue::param(alignment);
    if (intType && !isTypeCheckErrorType(intType))
      alignment = emitter.probeConversion(converted, argument,
                                          ExprContextKind::InDecorator,
                                          intType);
    else
      alignment = {};
    if (!alignment)
      return true;
    alignment = lookupStructFieldValue(alignment, "_mlir_value",
                                       argument->getLoc(), session);
    if (!alignment || !alignment.getType().isIndex()) {
      session.emitError(argument->getLoc(),
                        "@align value must be a positive power of 2");
      return true;
    }
  }
  if (auto integer = llvm::dyn_cast<mlir::IntegerAttr>(alignment)) {
    int64_t n = integer.getValue().getSExtValue();
    if (n < 1 || !llvm::isPowerOf2_64(uint64_t(n))) {
      session.emitError(argument->getLoc(),
                        "@align value must be a positive power of 2");
      return true;
    }
    if (n > kMaxStructAlignment) {
      session.emitError(argument->getLoc(),
                        "@align value exceeds maximum alignment (2^29)");
      return true;
    }
  }
  structOp.setMinAlignmentAttr(alignment);
  return true;
}

bool V::ZADO::applyStructSignatureDecorator(LIT::StructDeclOp structOp,
                                            DeclNode *scope,
                                            const Decorator &decorator) {
  ParserSession &session = scope->getSession();
  const ASTNode *expr = decorator.expr;
  const auto *call = llvm::dyn_cast<CallExpr>(expr);
  const auto *ref = llvm::dyn_cast<DeclRefExpr>(call ? call->callee : expr);
  if (!ref)
    return false;
  if (ref->name == "register_passable") {
    // A reported spelling is taken, so that the body's evaluation of the
    // remaining decorators does not report it a second time.
    if (!call) {
      session.emitError(expr->getLoc(),
                        "decorator @register_passable is removed, conform to "
                        "RegisterPassable trait instead");
      return true;
    }
    if (call->arguments.size() == 1 &&
        getStringLiteralText(call->arguments.front().expr) == "trivial") {
      session.emitError(expr->getLoc(),
                        "decorator @register_passable(\"trivial\") is "
                        "removed, conform to TrivialRegisterPassable trait "
                        "instead");
      return true;
    }
    return false;
  }
  if (ref->name == "__nonmaterializable") {
    if (!call || call->arguments.size() != 1 ||
        !llvm::isa<DeclRefExpr>(call->arguments.front().expr))
      return false;
    // Named outside the struct: its own parameters are not in scope.
    ExprEmitter emitter = ExprEmitter::withoutBuilder(
        scope->getParent(), ExprContextKind::InTypeSpecification);
    mlir::Type target =
        emitter.resolveTypeExpr(call->arguments.front().expr);
    if (!target)
      return false;
    structOp.setNonmaterializableTargetAttr(mlir::TypeAttr::get(target));
    return true;
  }
  if (ref->name == "align")
    return applyAlignDecorator(structOp, scope, expr, call);
  return false;
}
