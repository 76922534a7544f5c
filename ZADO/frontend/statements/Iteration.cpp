//===- Iteration.cpp - The run-time iteration protocol ---------------------===//
//
// A run-time `for` loop walks any value through three calls: `__iter__` on
// the iterable gives the iterator, kept in the loop's own hidden variable;
// `__has_next__` on it decides whether the loop goes on (an iterator whose
// `__next__` raises ends the loop by raising instead); `__next__` gives the
// element, assigned to the loop's targets like the right side of an
// assignment. The loop's shape belongs to the statement layer; these are
// the calls it makes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"

using namespace V;
using namespace V::ZADO;

static constexpr ExprContextKind kIteratorContext =
    ExprContextKind::InForIterator;

/// The iterator held by \p iterVar, as the receiver of a protocol call.
static UValue getIterator(mlir::Value iterVar) {
  return UValue::ssa(UValue::MutableMemory, iterVar);
}

mlir::LogicalResult V::ZADO::emitForIterator(ExprEmitter &emitter,
                                             const ASTNode *iterable,
                                             mlir::Value iterVar) {
  UValue value = emitter.emitExpr(iterable, kIteratorContext);
  if (!value)
    return mlir::failure();
  // Storing the iterator gives the hidden variable its type.
  CallOperands operands(
      CallKind::MethodCall, iterable,
      LValue::newVar(iterVar.getDefiningOp(), kIteratorContext),
      {{value, iterable}});
  return mlir::success(!emitCallToNamedMember(emitter, "__iter__", operands)
                            .isEmpty());
}

mlir::FailureOr<std::optional<bool>>
V::ZADO::isIteratorNextRaising(ExprEmitter &emitter, mlir::Type iteratorType,
                               const ASTNode *node) {
  std::optional<llvm::SmallVector<DeclNode *, 4>> candidates =
      lookupMemberCandidates(emitter, iteratorType, "__next__", node);
  if (!candidates)
    return mlir::failure();
  if (candidates->empty())
    return std::optional<bool>();
  DeclResolver &resolver = emitter.getSession().getDeclResolver();
  bool raising = false;
  for (DeclNode *candidate : *candidates) {
    if (!resolver.resolveDecl(candidate, DeclNode::SignatureResolved,
                              node->getLoc()))
      return mlir::failure();
    if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(candidate->getOp()))
      if (FuncTypeGeneratorType generator = fn.getFuncTypeGenerator())
        raising |= generator.getFuncType().hasFlag(FuncTypeFlags::Throws);
  }
  return std::optional<bool>(raising);
}

mlir::Value V::ZADO::emitIteratorHasNext(ExprEmitter &emitter,
                                         mlir::Value iterVar,
                                         const ASTNode *node) {
  CallOperands operands(CallKind::MethodCall, node, LValue(kIteratorContext),
                        {{getIterator(iterVar), node}});
  UValue hasNext = emitCallToNamedMember(emitter, "__has_next__", operands);
  UValue condition =
      emitter.convertToCondition(hasNext, node, kIteratorContext);
  if (!condition)
    return {};
  return emitter.loadIntoRegister(condition, node, kIteratorContext);
}

mlir::LogicalResult V::ZADO::emitIteratorNext(ExprEmitter &emitter,
                                              mlir::Value iterVar,
                                              const ASTNode *targets) {
  std::optional<LValue> dest = emitAssignmentDest(targets, emitter);
  if (!dest)
    return mlir::failure();
  // The element is built straight into the targets.
  CallOperands operands(CallKind::MethodCall, targets, std::move(*dest),
                        {{getIterator(iterVar), targets}});
  return mlir::success(
      !emitCallToNamedMember(emitter, "__next__", operands).isEmpty());
}

mlir::LogicalResult V::ZADO::emitRaisingIteratorNext(
    ExprEmitter &emitter, mlir::Value iterVar, const ASTNode *targets,
    llvm::function_ref<void(mlir::OpBuilder &)> onError, mlir::Location loc) {
  ParserSession &session = emitter.getSession();
  mlir::OpBuilder &builder = emitter.getBuilder();
  // The step runs in a `try` of its own: what it raises ends the loop and
  // is dropped there.
  mlir::Operation *errorVar = emitter.emitVarDecl(
      "__next_error__", LIT::UnresolvedType::get(session.getContext()), loc,
      VarDeclKind::synth);
  if (!errorVar)
    return mlir::failure();
  mlir::Operation *tryOp = createTry(builder, loc, errorVar->getResult(0),
                                     /*suppressWarnings=*/true);
  mlir::OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointToEnd(&tryOp->getRegion(0).emplaceBlock());
  if (failed(emitIteratorNext(emitter, iterVar, targets)))
    return mlir::failure();
  createTryYield(builder, loc);
  builder.setInsertionPointToEnd(&tryOp->getRegion(1).emplaceBlock());
  onError(builder);
  builder.setInsertionPointToEnd(&tryOp->getRegion(2).emplaceBlock());
  createTryYield(builder, loc);
  builder.setInsertionPointToEnd(&tryOp->getRegion(3).emplaceBlock());
  createTryYield(builder, loc);
  return mlir::success();
}
