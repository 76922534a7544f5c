//===- CallExpressions.cpp - Lowering `callee(arguments)` -----------------===//
//
// The callee decides what a call is: an MLIR operation named through
// `__mlir_op` is built on the spot; a type is constructed; an overload set
// and a callable value are handed to overload resolution with the emitted
// arguments.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/expressions/InlineMLIR.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

// Lowers a call by emitting its callee first, then its arguments from left to right, and picks the
// lowering from what the callee turned out to be. An unbound MLIR operation leaves before an
// argument is emitted here. The other callees share one CallOperands, whose kind starts as
// DirectCall and is set again just before the handoff. An empty UValue is returned when the callee
// or an argument cannot be emitted.
UValue V::ZADO::emitCall(const CallExpr *call, LValue &dest,
                         ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  UValue callee = emitter.emitExpr(call->callee, ExprContextKind::InCallee);
  if (!callee)
    return {};
  if (callee.is(UValue::Param))
    if (auto request = llvm::dyn_cast<LIT::UnboundMLIROperationAttr>(
            callee.getAttr()))
      return emitMLIROperation(call, request, dest, emitter);

  // From here the destination lives in operands. The MLIR operation branch passes dest itself, so
  // it has to come before this line, and a failure after it has to end operands.dest instead.
  CallOperands operands(CallKind::DirectCall, call, std::move(dest));
  auto fail = [&] {
    operands.dest.finalize(emitter);
    return UValue();
  };
  for (const CallArgument &argument : call->arguments) {
    const ASTNode *expr = argument.expr;
    // Only the expression under the star is emitted; passKind still records that the operand was a
    // splat.
    if (argument.passKind == PassKind::Star) {
      if (const auto *unpack = llvm::dyn_cast<UnaryOpExpr>(expr))
        expr = unpack->operand;
      if (expr->getKind() == ExprKind::DiscardLiteral) {
        session.emitError(argument.loc, "unbound packs not supported yet in "
                                        "runtime arguments");
        return fail();
      }
    } else if (argument.passKind == PassKind::StarStar) {
      session.emitError(argument.loc,
                        "unpacked keyword arguments are not supported yet");
      return fail();
    }
    UValue value = emitter.emitExpr(expr, ExprContextKind::InCallArgument);
    if (!value)
      return fail();
    operands.addOperand(argument.name, value, expr, argument.passKind);
  }

  mlir::Type type = callee.getAsType();
  // A closure-bound type value also answers as a type but is not constructed: it falls through to
  // the overload set and callable cases below.
  if (type && !isClosureBoundTypeValue(session, callee)) {
    if (lookupDeclOfType(type, session)) {
      operands.kind = CallKind::TypeCall;
      return emitConstructorCall(emitter, type, operands);
    }
    ParserDiagnostic diagnostic =
        session.emitError(call->getLoc(), "cannot construct type ");
    diagnostic.appendType(type) << call->callee->getSourceRange();
    return fail();
  }
  if (OverloadSetRecord *set = callee.getOverloadSet()) {
    notifySignatureListener(session, set->candidates, set->callKind,
                            call->rParenLoc, operands);
    operands.kind = set->callKind;
    return emitOverloadedCall(*set, operands, emitter);
  }
  if (!callee.is(UValue::Initializer)) {
    operands.kind = CallKind::IndirectCall;
    return emitIndirectCall(emitter, callee, operands);
  }
  session.emitError(call->getLoc(), "cannot call this unresolved expression");
  return fail();
}
