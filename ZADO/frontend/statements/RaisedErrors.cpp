//===- RaisedErrors.cpp - Where raised errors go ---------------------------===//
//
// A raised error is written into the error destination of its position (the
// error variable of the `lit.try` whose body holds it, else the error result
// of the raising function) before `lit.raise` leaves. A `try` whose error
// variable has no type yet takes the type of the first error that reaches
// it. An error passed on from a handler leaves its variable for good, so it
// is moved rather than copied when it cannot be implicitly copied.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/ArgumentPassing.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/StatementParser.h"

using namespace V;
using namespace V::ZADO;

static constexpr ExprContextKind kRaisedContext =
    ExprContextKind::InRaisedValue;

/// \p destination as the place an error is stored into. A `try`'s error
/// variable without a type takes the stored error's.
static LValue getErrorDest(mlir::Value destination) {
  mlir::Operation *decl = destination.getDefiningOp();
  if (decl && isVarDecl(decl) && hasUnresolvedType(destination))
    return LValue::newVar(decl, kRaisedContext);
  return LValue::place(UValue::ssa(UValue::MutableMemory, destination),
                       kRaisedContext);
}

mlir::Value V::ZADO::getErrorDestination(mlir::OpBuilder &builder) {
  return getCurrentErrorSlot(builder.getInsertionBlock());
}

mlir::LogicalResult V::ZADO::emitRaisedValue(ExprEmitter &emitter,
                                             const ASTNode *value,
                                             mlir::Value destination) {
  bool inferred = hasUnresolvedType(destination);
  LValue dest = getErrorDest(destination);
  if (emitter.emitExprIntoDest(value, dest).isEmpty())
    return mlir::failure();
  // The first error raised in a `try` gives its handler's error type.
  if (inferred && !hasUnresolvedType(destination))
    if (auto ref = llvm::dyn_cast<LIT::RefType>(destination.getType()))
      emitter.checkInferredErrorOrigins(ref.getElementType(), value->getLoc());
  return mlir::success();
}

void ExprEmitter::checkInferredErrorOrigins(mlir::Type errorType,
                                            llvm::SMLoc loc) {
  llvm::DenseSet<const void *> excluded;
  llvm::SmallVector<mlir::TypedAttr, 3> origins =
      LIT::collectReachableAttrs(excluded, {getDesugaredType(errorType)});
  if (origins.empty() || !hasBuilder)
    return;
  mlir::Block *block = builder.getInsertionBlock();
  auto tryOp = llvm::dyn_cast_or_null<LIT::TryOp>(
      block ? block->getParentOp() : nullptr);
  if (!tryOp)
    return;
  llvm::DenseSet<mlir::Attribute> captured;
  for (mlir::TypedAttr origin : origins)
    captured.insert(LIT::stripOriginCasts(origin));
  // A variable of the try body is gone in the handler, which sees the
  // error: its origin must not reach the handler through the error's type.
  tryOp.getTryRegion().walk([&](mlir::Operation *op) {
    if (!isVarDecl(op))
      return;
    auto ref = llvm::dyn_cast<LIT::RefType>(op->getResult(0).getType());
    if (!ref || !captured.contains(ref.getOrigin()))
      return;
    ParserDiagnostic diagnostic =
        session->emitError(loc, "inferred error type ");
    diagnostic.appendType(errorType) << " captures origin ";
    if (getVarDeclKind(op) == VarDeclKind::synth)
      diagnostic << "of temporary";
    else
      diagnostic << "'" << printOriginToString(ref.getOrigin(), session)
                 << "'";
    diagnostic << " from within try body; it is not in scope in except body";
    diagnostic.attachNote(op->getLoc()) << "origin declared here";
  });
}

mlir::LogicalResult V::ZADO::passErrorOn(ExprEmitter &emitter,
                                         mlir::Value error,
                                         mlir::Value destination,
                                         const ASTNode *node) {
  LValue dest = getErrorDest(destination);
  return mlir::success(
      !emitter
           .emitDyingValue(UValue::ssa(UValue::MutableMemory, error), node,
                           dest)
           .isEmpty());
}

mlir::LogicalResult V::ZADO::emitRaiseHookCall(ExprEmitter &emitter,
                                               llvm::SMLoc loc) {
  ParserSession &session = emitter.getSession();
  llvm::SmallVector<DeclNode *, 4> hooks = session.lookupBuiltinFunctionIn(
      "std.builtin.error", "__zelk_debugger_raise_hook", loc);
  if (hooks.empty())
    return mlir::failure();
  auto *site = session.create<SyntheticExpr>(UValue(), LocRange(loc, loc));
  auto set = llvm::makeIntrusiveRefCnt<OverloadSetRecord>(
      mlir::StringAttr::get(session.getContext(),
                            "__zelk_debugger_raise_hook"),
      hooks, emitter.getOwner(), site);
  CallOperands operands(CallKind::DirectCall, site,
                        LValue(ExprContextKind::InExpressionStatement));
  // A call that does not resolve has been reported; the raise goes on.
  if (emitOverloadedCall(*set, operands, emitter).isEmpty())
    return mlir::success();
  if (session.getDebugInfo() && emitter.hasIRBuilder())
    DebugInfo::LineTableLocOp::create(
        emitter.getBuilder(),
        session.getDebugInfo()->getScopedLoc(session.getLoc(loc)));
  return mlir::success();
}
