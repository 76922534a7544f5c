//===- ConditionalExprs.cpp - and, or and conditional expressions ---------===//
//
// `a and b`, `a or b` and `x if c else y` take one of two values. At run
// time each becomes a two-way `hlcf.if` (a `zado.param.if` when the
// condition of a conditional expression is known at compile time) whose
// regions produce the two values; at compile time a `cond` parameter
// expression. `and`/`or` give one of their operands, not a `Bool`, unless
// the two operand types do not merge.
//
// The two-way operation is built without results first: its result type is
// known only once both values are emitted and merged, and then the
// operation is rebuilt around the same regions.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/dialects/zado/ZADOParamRegionOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/BlockTails.h"
#include "ZADO/frontend/types/BranchMerging.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

namespace {
/// A two-way operation under construction: arm 0 is the then region, arm
/// 1 the else region.
class TwoWay {
public:
  explicit TwoWay(mlir::Operation *op) : op(op) {
    for (mlir::Region &region : op->getRegions())
      if (region.empty())
        region.emplaceBlock();
  }

  mlir::Operation *getOp() const { return op; }
  mlir::Block *getBlock(unsigned arm) const {
    return &op->getRegion(arm).front();
  }
  void enter(ExprEmitter &emitter, unsigned arm) const {
    emitter.getBuilder().setInsertionPointToEnd(getBlock(arm));
  }

  void yield(ExprEmitter &emitter, unsigned arm, mlir::ValueRange values) {
    enter(emitter, arm);
    mlir::Location loc = op->getLoc();
    if (llvm::isa<ParamIfOp>(op))
      ParamYieldOp::create(emitter.getBuilder(), loc, values);
    else
      HLCF::YieldOp::create(emitter.getBuilder(), loc, values);
  }

  /// Gives the operation the result types \p types, keeping its regions,
  /// and leaves the builder after it.
  mlir::Operation *rebuild(ExprEmitter &emitter, mlir::TypeRange types) {
    mlir::OpBuilder &builder = emitter.getBuilder();
    builder.setInsertionPoint(op);
    mlir::Operation *rebuilt;
    if (auto paramIf = llvm::dyn_cast<ParamIfOp>(op))
      rebuilt = ParamIfOp::create(builder, op->getLoc(), types,
                                  paramIf.getCondAttr());
    else
      rebuilt = HLCF::IfOp::create(builder, op->getLoc(), types,
                                   op->getOperand(0));
    for (unsigned arm = 0; arm < 2; ++arm)
      rebuilt->getRegion(arm).takeBody(op->getRegion(arm));
    op->erase();
    op = rebuilt;
    builder.setInsertionPointAfter(op);
    return op;
  }

  /// Ends the arms that have no terminator yet, so that a failed
  /// expression leaves valid IR, and leaves the builder after the
  /// operation.
  void abandon(ExprEmitter &emitter) {
    for (unsigned arm = 0; arm < 2; ++arm) {
      mlir::Block *block = getBlock(arm);
      if (block->empty() ||
          !block->back().hasTrait<mlir::OpTrait::IsTerminator>())
        yield(emitter, arm, {});
    }
    emitter.getBuilder().setInsertionPointAfter(op);
  }

private:
  mlir::Operation *op;
};
} // namespace

/// Gives the two-way operation the value of \p values[arm] in each arm:
/// through its result when the merged type is register passable, else
/// through a variable taken from \p dest.
static UValue yieldBranchValues(TwoWay &twoWay, UValue (&values)[2],
                                const ASTNode *(&nodes)[2],
                                const ASTNode *node, LValue &dest,
                                ExprContextKind context,
                                ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  mlir::Type type = values[0].getTypeInfo();
  if (isRegisterPassable(type, node->getLoc(), session)) {
    mlir::Value registers[2];
    for (unsigned arm = 0; arm < 2; ++arm) {
      twoWay.enter(emitter, arm);
      registers[arm] =
          emitter.loadIntoRegister(values[arm], nodes[arm], context, type);
      if (!registers[arm]) {
        twoWay.abandon(emitter);
        return {};
      }
    }
    for (unsigned arm = 0; arm < 2; ++arm)
      twoWay.yield(emitter, arm, registers[arm]);
    mlir::Operation *op = twoWay.rebuild(emitter, type);
    return emitter.emitIntoDest(UValue::ssa(UValue::OwnedRegister,
                                            op->getResult(0)),
                                node, dest);
  }

  // The variable is made before the operation, where both arms see it.
  emitter.getBuilder().setInsertionPoint(twoWay.getOp());
  mlir::Value address = dest.synthesizeAddress(node->getLoc(), type, emitter);
  if (!address) {
    twoWay.abandon(emitter);
    return {};
  }
  for (unsigned arm = 0; arm < 2; ++arm) {
    twoWay.enter(emitter, arm);
    LValue place = LValue::place(UValue::ssa(UValue::MutableMemory, address),
                                 ExprContextKind::InIfExpressionValue);
    if (!emitter.emitIntoDest(values[arm], nodes[arm], place)) {
      twoWay.abandon(emitter);
      return {};
    }
    twoWay.yield(emitter, arm, {});
  }
  twoWay.rebuild(emitter, {});
  return emitter.materializeValueCopy(
      UValue::ssa(UValue::OwnedMemory, address), node, dest);
}

/// The compile-time choice `cond(condition, whenTrue, whenFalse)`.
static UValue makeComptimeChoice(mlir::TypedAttr condition,
                                 mlir::TypedAttr whenTrue,
                                 mlir::TypedAttr whenFalse) {
  if (!condition || !whenTrue || !whenFalse)
    return {};
  return UValue::param(ParamOperatorAttr::getWithType(
      POC::cond, {condition, whenTrue, whenFalse}, whenTrue.getType()));
}

/// The truth of a condition known at compile time to be a boolean
/// constant; nothing for other conditions.
static std::optional<bool> getConstantTruth(mlir::TypedAttr condition) {
  if (!condition)
    return std::nullopt;
  auto simd = llvm::dyn_cast<SIMDAttr>(
      stripSugarAttr(condition, /*aliasesOnly=*/false));
  if (!simd)
    return std::nullopt;
  return simd.isOne();
}


//===----------------------------------------------------------------------===//
// and, or
//===----------------------------------------------------------------------===//

/// Brings the left and right values of `and`/`or` to `Bool` when their
/// types do not merge: the right through its own condition, the left as
/// \p condition. \p enter (true: left) places the builder first.
static bool convertOperandsToBool(UValue &left, const UValue &condition,
                                  const ASTNode *leftNode, UValue &right,
                                  const ASTNode *rightNode, const ASTNode *node,
                                  llvm::function_ref<void(bool)> enter,
                                  ExprEmitter &emitter) {
  constexpr ExprContextKind context = ExprContextKind::InOperatorArgument;
  mlir::Type boolType = emitter.getSession().lookupPreludeType(
      "Bool", emitter.getOwner(), node->getLoc());
  if (!boolType)
    return false;
  if (!typesAreEquivalent(right.getType(), boolType)) {
    enter(false);
    UValue rightCondition =
        emitter.convertToCondition(right, rightNode, context);
    right = rightCondition ? emitter.convertToType(rightCondition, rightNode,
                                                   context, boolType)
                           : UValue();
    if (!right)
      return false;
  }
  if (!typesAreEquivalent(left.getType(), boolType)) {
    enter(true);
    left = emitter.convertToType(condition, leftNode, context, boolType);
    if (!left)
      return false;
  }
  return true;
}

static void checkConstantShortCircuit(std::optional<bool> truth,
                                      const BinOpExpr *node, bool isAnd,
                                      TwoWay &twoWay, ExprEmitter &emitter) {
  if (!truth)
    return;
  ParserSession &session = emitter.getSession();
  llvm::SMLoc at = node->getLoc();
  mlir::Location loc = emitter.getLoc(at);
  if (*truth && !isAnd) {
    session.emitWarning(at, "unreachable code on right side of 'True or ...'");
    makeBlockUnreachable(session, twoWay.getOp()->getRegion(1).front(), loc);
  } else if (!*truth && isAnd) {
    session.emitWarning(at,
                        "unreachable code on right side of 'False and ...'");
    makeBlockUnreachable(session, twoWay.getOp()->getRegion(0).front(), loc);
  } else {
    session.emitWarning(at, llvm::Twine("constant value on left side of '") +
                                (*truth ? "True" : "False") + " " +
                                (isAnd ? "and" : "or") + " ...'");
  }
}

UValue V::ZADO::emitShortCircuitOperator(const BinOpExpr *node, LValue &dest,
                                         ExprEmitter &emitter) {
  constexpr ExprContextKind operandContext = ExprContextKind::InOperatorArgument;
  constexpr ExprContextKind conditionContext =
      ExprContextKind::InBooleanCondition;
  ParserSession &session = emitter.getSession();
  bool isAnd = node->getKind() == ExprKind::BoolAnd;
  const ASTNode *leftNode = node->lhs;
  const ASTNode *rightNode = node->rhs;

  UValue left = emitter.emitExprAndMaterialize(leftNode, operandContext);
  if (!left)
    return {};
  // The left value outlives the branch: one that owns resources is kept in
  // memory, where either arm can take it.
  if (left.is(UValue::OwnedRegister) &&
      !isTrivialRegisterPassable(left.getType(), leftNode->getLoc(),
                                 session)) {
    mlir::Value temporary =
        emitter.emitAnonymousTemporary(left, leftNode, operandContext);
    if (!temporary)
      return {};
    left = UValue::ssa(UValue::OwnedMemory, temporary);
  }
  UValue condition =
      emitter.convertToCondition(UValue(left), leftNode, operandContext);
  if (!condition)
    return {};
  std::optional<bool> truth;
  if (condition.is(UValue::Param))
    truth = getConstantTruth(condition.getAttr());

  if (!emitter.hasIRBuilder()) {
    mlir::TypedAttr conditionAttr =
        emitter.probeConversion(condition, leftNode, conditionContext);
    if (!conditionAttr)
      return {};
    UValue right = emitter.emitExprAndMaterialize(rightNode, conditionContext);
    if (!right)
      return {};
    auto stay = [](bool) {};
    if (!mergeBranchValues(emitter, std::nullopt, left, leftNode, right,
                           rightNode, stay, {}) &&
        !convertOperandsToBool(left, UValue::param(conditionAttr), leftNode,
                               right, rightNode, node, stay, emitter))
      return {};
    mlir::TypedAttr leftAttr =
        emitter.probeConversion(left, leftNode, operandContext);
    mlir::TypedAttr rightAttr =
        emitter.probeConversion(right, rightNode, operandContext);
    UValue result = isAnd
                        ? makeComptimeChoice(conditionAttr, rightAttr, leftAttr)
                        : makeComptimeChoice(conditionAttr, leftAttr, rightAttr);
    return result ? emitter.emitIntoDest(result, node, dest) : UValue();
  }

  mlir::Value conditionRegister =
      emitter.loadIntoRegister(condition, leftNode, conditionContext);
  if (!conditionRegister)
    return {};
  TwoWay twoWay(HLCF::IfOp::create(emitter.getBuilder(),
                                   emitter.getLoc(node->getLoc()),
                                   conditionRegister));
  unsigned rightArm = isAnd ? 0 : 1;
  unsigned leftArm = 1 - rightArm;
  twoWay.enter(emitter, rightArm);
  UValue right = emitter.emitExprAndMaterialize(rightNode, conditionContext);
  if (!right) {
    twoWay.abandon(emitter);
    return {};
  }
  auto enter = [&](bool isLeft) {
    twoWay.enter(emitter, isLeft ? leftArm : rightArm);
  };
  if (!mergeBranchValues(emitter, std::nullopt, left, leftNode, right,
                         rightNode, enter, {}) &&
      !convertOperandsToBool(
          left, UValue::ssa(UValue::OwnedRegister, conditionRegister),
          leftNode, right, rightNode, node, enter, emitter)) {
    twoWay.abandon(emitter);
    return {};
  }
  UValue values[2];
  const ASTNode *nodes[2];
  values[leftArm] = left;
  nodes[leftArm] = leftNode;
  values[rightArm] = right;
  nodes[rightArm] = rightNode;
  UValue result = yieldBranchValues(twoWay, values, nodes, node, dest,
                                    operandContext, emitter);
  if (result)
    checkConstantShortCircuit(truth, node, isAnd, twoWay, emitter);
  return result;
}

//===----------------------------------------------------------------------===//
// Conditional expressions
//===----------------------------------------------------------------------===//

/// A value without a type of its own (a collection literal, an overload
/// set) takes the destination's type, else the other arm's.
static UValue emitBranchValue(UValue value, const ASTNode *node,
                              mlir::Type expected, mlir::Type other,
                              ExprEmitter &emitter) {
  if (!value || value.getType())
    return value;
  mlir::Type target = expected ? expected : other;
  return emitter.convertToType(value, node,
                               ExprContextKind::InIfExpressionValue, target);
}

/// The reference a memory value traces back to through re-typings, views
/// and field accesses.
static mlir::Value traceAddress(mlir::Value address) {
  while (mlir::Operation *def = address.getDefiningOp()) {
    if (!llvm::isa<RebindOp, LIT::RefImmutOp, LIT::RefStructGEROp>(def))
      break;
    address = def->getOperand(0);
  }
  return address;
}

/// Both arms name memory that lives outside the conditional: the
/// conditional is a reference to one of them.
static LIT::RefType getJoinedReference(const UValue (&values)[2],
                                       mlir::Operation *op) {
  if (!values[0].isMemory() || !values[1].isMemory() ||
      (values[0].is(UValue::OwnedMemory) && values[1].is(UValue::OwnedMemory)))
    return {};
  LIT::RefType types[2];
  for (unsigned arm = 0; arm < 2; ++arm) {
    mlir::Value address = values[arm].getMemoryValueOrNull();
    if (!address)
      return {};
    types[arm] = llvm::dyn_cast<LIT::RefType>(address.getType());
    mlir::Value root = traceAddress(address);
    mlir::Operation *owner = root.getParentRegion()->getParentOp();
    if (!types[arm] || owner == op || op->isAncestor(owner))
      return {};
  }
  return mergeRefTypes(types[0], types[1]);
}

UValue V::ZADO::emitConditionalExpr(const IfElseExpr *node, LValue &dest,
                                    ExprEmitter &emitter) {
  constexpr ExprContextKind context = ExprContextKind::InIfExpressionValue;
  ParserSession &session = emitter.getSession();
  UValue condition = emitBooleanCondition(emitter, node->condition,
                                          ExprContextKind::InBooleanCondition);
  if (!condition)
    return {};
  const ASTNode *nodes[2] = {node->trueExpr, node->falseExpr};
  mlir::Type expected = dest.getType();
  UValue values[2];
  auto emitArm = [&](unsigned arm) {
    values[arm] = emitter.emitExpr(nodes[arm], context);
    return bool(values[arm]);
  };
  auto bringArmsToValues = [&] {
    values[0] = emitBranchValue(values[0], nodes[0], expected,
                                values[1].getType(), emitter);
    values[1] = emitBranchValue(values[1], nodes[1], expected,
                                values[0].getType(), emitter);
    return values[0] && values[1];
  };

  if (!emitter.hasIRBuilder()) {
    mlir::TypedAttr conditionAttr = emitter.probeConversion(
        condition, node->condition, ExprContextKind::InBooleanCondition);
    if (!conditionAttr || !emitArm(0) || !emitArm(1) || !bringArmsToValues())
      return {};
    if (!mergeBranchValues(emitter, node->getLoc(), values[0], nodes[0],
                           values[1], nodes[1], [](bool) {}, expected))
      return {};
    UValue result = makeComptimeChoice(
        conditionAttr, emitter.probeConversion(values[0], nodes[0], context),
        emitter.probeConversion(values[1], nodes[1], context));
    return result ? emitter.emitIntoDest(result, node, dest) : UValue();
  }

  mlir::OpBuilder &builder = emitter.getBuilder();
  mlir::Location loc = emitter.getLoc(node->getLoc());
  mlir::Operation *op;
  if (condition.is(UValue::Param)) {
    if (std::optional<bool> truth = getConstantTruth(condition.getAttr()))
      session.emitWarning(node->getLoc(),
                          *truth
                              ? "right hand side expression of 'if True' is "
                                "dead"
                              : "left hand side expression of 'if False' is "
                                "dead");
    op = ParamIfOp::create(builder, loc, mlir::TypeRange(),
                           condition.getAttr());
  } else {
    mlir::Value conditionRegister = emitter.loadIntoRegister(
        condition, node->condition, ExprContextKind::InBooleanCondition);
    if (!conditionRegister)
      return {};
    op = HLCF::IfOp::create(builder, loc, conditionRegister);
  }
  TwoWay twoWay(op);
  for (unsigned arm = 0; arm < 2; ++arm) {
    twoWay.enter(emitter, arm);
    if (!emitArm(arm)) {
      twoWay.abandon(emitter);
      return {};
    }
  }
  // Typeless values convert in their own arm.
  for (unsigned arm = 0; arm < 2; ++arm) {
    twoWay.enter(emitter, arm);
    values[arm] = emitBranchValue(values[arm], nodes[arm], expected,
                                  values[1 - arm].getType(), emitter);
    if (!values[arm]) {
      twoWay.abandon(emitter);
      return {};
    }
  }

  if (LIT::RefType joined = getJoinedReference(values, twoWay.getOp())) {
    for (unsigned arm = 0; arm < 2; ++arm) {
      twoWay.enter(emitter, arm);
      mlir::Value address = values[arm].getMemoryValueOrNull();
      if (address.getType() != joined)
        address = RebindOp::create(builder, loc, joined, address);
      twoWay.yield(emitter, arm, address);
    }
    mlir::Operation *rebuilt = twoWay.rebuild(emitter, joined);
    return emitter.emitIntoDest(UValue::fromSSAValue(rebuilt->getResult(0)),
                                node, dest);
  }

  auto enter = [&](bool isLeft) { twoWay.enter(emitter, isLeft ? 0 : 1); };
  if (!mergeBranchValues(emitter, node->getLoc(), values[0], nodes[0],
                         values[1], nodes[1], enter, expected)) {
    twoWay.abandon(emitter);
    dest.finalize(emitter);
    return {};
  }
  return yieldBranchValues(twoWay, values, nodes, node, dest, context,
                           emitter);
}
