//===- ChainedComparisons.cpp - `a < b <= c` and longer chains ------------===//
//
// A chain means each comparison of neighbours, every inner operand
// evaluated once and a comparison evaluated only while the earlier ones
// hold. At run time each later comparison sits in the then region of an
// `hlcf.if` on the result so far, whose else region gives that result; when
// everything is known at compile time the chain is one nested `cond`
// expression. The levels are kept on a list of their own, not on the call
// stack, so that a long chain costs no recursion.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprNodes.h"

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/parse/Parser.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

namespace {
/// A run-time level of the chain: its `hlcf.if` and the result so far,
/// given where the comparison does not hold.
struct ChainLevel {
  mlir::Operation *ifOp;
  UValue earlier;
  const ASTNode *earlierNode;
};
} // namespace

UValue V::ZADO::emitChainedComparison(const ChainedCmpExpr *node,
                                      LValue &dest, ExprEmitter &emitter) {
  constexpr ExprContextKind operandContext =
      ExprContextKind::InOperatorArgument;
  constexpr ExprContextKind conditionContext =
      ExprContextKind::InBooleanCondition;
  ParserSession &session = emitter.getSession();
  llvm::ArrayRef<ASTNode *> operands = node->operands;
  llvm::ArrayRef<ExprKind> operators = node->operators;
  ExprContextKind context = dest.getContext();

  // Each link nests a region in the one before it; regions are bounded as
  // deeply nested blocks are, so that later walks of the IR cannot exhaust
  // the stack.
  if (operands.size() > kMaxNestingDepth) {
    session.emitError(node->getLoc(),
                      "comparison chain exceeds the limit of " +
                          llvm::Twine(kMaxNestingDepth) +
                          " operands; split it into smaller chains")
        << node->getSourceRange();
    dest.finalize(emitter);
    return {};
  }
  UValue left = emitter.emitExpr(operands[0], operandContext);
  UValue right = emitter.emitExpr(operands[1], operandContext);
  if (!left || !right) {
    dest.finalize(emitter);
    return {};
  }
  if (operands.size() == 2)
    return emitBinaryOperator(left, right, operators[0], dest, node, emitter);

  LValue firstDest(context);
  UValue result =
      emitBinaryOperator(left, right, operators[0], firstDest, node, emitter);
  if (result)
    result = emitter.convertToType(result, operands[0], conditionContext);
  UValue previous = right ? emitter.convertToType(right, operands[1],
                                                  operandContext)
                          : UValue();
  auto fail = [&] {
    dest.finalize(emitter);
    return UValue();
  };
  if (!result || !previous)
    return fail();

  mlir::OpBuilder &builder = emitter.getBuilder();
  llvm::SmallVector<ChainLevel, 4> levels;
  for (size_t i = 1; i + 1 < operands.size(); ++i) {
    const ASTNode *earlierNode = operands[i - 1];
    mlir::Location loc = emitter.getNodeLoc(earlierNode);
    UValue condition =
        emitter.convertToCondition(result, earlierNode, conditionContext);
    if (!condition)
      return fail();
    mlir::Operation *ifOp = nullptr;
    if (emitter.hasIRBuilder()) {
      mlir::Value bit =
          emitter.loadIntoRegister(condition, earlierNode, conditionContext);
      if (!bit)
        return fail();
      ifOp = HLCF::IfOp::create(builder, loc, bit);
      builder.setInsertionPointToStart(&ifOp->getRegion(0).emplaceBlock());
    }
    UValue next = emitter.emitExpr(operands[i + 1], operandContext);
    UValue compared;
    if (next) {
      LValue stepDest(context);
      compared = emitBinaryOperator(previous, next, operators[i], stepDest,
                                    node, emitter);
      if (compared)
        compared = emitter.convertToType(compared, operands[i + 1], context);
    }
    if (next)
      next = emitter.convertToType(next, operands[i + 1], operandContext);
    if (!compared || !next)
      return fail();

    if (result.is(UValue::Param) && condition.is(UValue::Param) &&
        compared.is(UValue::Param)) {
      // Known at compile time: no branch is needed.
      if (ifOp) {
        mlir::Block *block = ifOp->getBlock();
        auto after = std::next(ifOp->getIterator());
        ifOp->erase();
        builder.setInsertionPoint(block, after);
      }
      if (!typesAreEquivalent(result.getTypeInfo(), compared.getTypeInfo())) {
        session.emitError(operands[i + 1]->getLoc(),
                          "comparison result types of chained comparison "
                          "must match");
        return fail();
      }
      result = UValue::param(ParamOperatorAttr::getWithType(
          POC::cond,
          {condition.getAttr(), compared.getAttr(), result.getAttr()},
          result.getAttr().getType()));
      previous = next;
      continue;
    }
    if (!ifOp)
      return emitter.emitDynamicValueError(operands[i + 1]);
    if (!isRegisterPassable(compared.getTypeInfo(), earlierNode->getLoc(),
                            session)) {
      mlir::emitError(loc, "chained comparison operator does not currently "
                           "support memory-only return types");
      return fail();
    }
    levels.push_back({ifOp, result, earlierNode});
    result = compared;
    previous = next;
  }

  // Each level gives the inner result where its comparison holds and its
  // own result so far where it does not; innermost first.
  for (ChainLevel &level : llvm::reverse(levels)) {
    mlir::Location loc = level.ifOp->getLoc();
    mlir::Value inner = emitter.loadIntoRegister(result, node, context);
    if (!inner)
      return fail();
    HLCF::YieldOp::create(builder, loc, inner);
    if (!typesAreEquivalent(inner.getType(), level.earlier.getTypeInfo()))
      session.emitError(level.earlierNode->getLoc(),
                        "comparison result types of chained comparison must "
                        "match");
    builder.setInsertionPointToStart(
        &level.ifOp->getRegion(1).emplaceBlock());
    mlir::Value outer =
        emitter.loadIntoRegister(level.earlier, level.earlierNode, context);
    if (!outer)
      return fail();
    if (outer.getType() != inner.getType())
      outer = emitter.rebindValue(outer, inner.getType(),
                                  level.earlierNode->getLoc());
    HLCF::YieldOp::create(builder, loc, outer);
    // The `if` gets its result type now that it is known.
    builder.setInsertionPoint(level.ifOp);
    auto rebuilt = HLCF::IfOp::create(builder, loc, inner.getType(),
                                      level.ifOp->getOperand(0));
    for (unsigned arm = 0; arm < 2; ++arm)
      rebuilt->getRegion(arm).takeBody(level.ifOp->getRegion(arm));
    level.ifOp->erase();
    builder.setInsertionPointAfter(rebuilt);
    result = UValue::ssa(UValue::OwnedRegister, rebuilt->getResult(0));
  }
  return emitter.emitIntoDest(result, node, dest);
}
