//===- Operators.cpp - Operators as calls of special methods --------------===//
//
// Every arithmetic, bitwise, comparison, membership and unary operator is a
// call of the method the table below names. A binary operator tries the
// left operand's method and then the right operand's reflected method, both
// quietly; when neither resolves, the left operand's method is called again
// with diagnostics, so a failure is always told in terms of the forward
// method. `&` of two trait types composes them instead.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

namespace {
struct OperatorMethods {
  ExprKind kind;
  llvm::StringLiteral forward;
  llvm::StringLiteral reflected;
};
} // namespace

static constexpr OperatorMethods kOperatorMethods[] = {
    {ExprKind::Neg, "__neg__", ""},
    {ExprKind::Pos, "__pos__", ""},
    {ExprKind::Invert, "__invert__", ""},
    {ExprKind::Await, "__await__", ""},
    {ExprKind::Add, "__add__", "__radd__"},
    {ExprKind::Sub, "__sub__", "__rsub__"},
    {ExprKind::Mul, "__mul__", "__rmul__"},
    {ExprKind::MatMul, "__matmul__", "__rmatmul__"},
    {ExprKind::TrueDiv, "__truediv__", "__rtruediv__"},
    {ExprKind::FloorDiv, "__floordiv__", "__rfloordiv__"},
    {ExprKind::Mod, "__mod__", "__rmod__"},
    {ExprKind::CmpIn, "__contains__", ""},
    {ExprKind::CmpIs, "__is__", ""},
    {ExprKind::CmpIsNot, "__isnot__", ""},
    {ExprKind::CmpLT, "__lt__", ""},
    {ExprKind::CmpLE, "__le__", ""},
    {ExprKind::CmpGT, "__gt__", ""},
    {ExprKind::CmpGE, "__ge__", ""},
    {ExprKind::CmpNE, "__ne__", ""},
    {ExprKind::CmpEQ, "__eq__", ""},
    {ExprKind::Or, "__or__", "__ror__"},
    {ExprKind::Xor, "__xor__", "__rxor__"},
    {ExprKind::And, "__and__", "__rand__"},
    {ExprKind::LShift, "__lshift__", "__rlshift__"},
    {ExprKind::RShift, "__rshift__", "__rrshift__"},
    {ExprKind::Pow, "__pow__", "__rpow__"},
    {ExprKind::IAdd, "__iadd__", ""},
    {ExprKind::ISub, "__isub__", ""},
    {ExprKind::IMul, "__imul__", ""},
    {ExprKind::IMatMul, "__imatmul__", ""},
    {ExprKind::ITrueDiv, "__itruediv__", ""},
    {ExprKind::IFloorDiv, "__ifloordiv__", ""},
    {ExprKind::IMod, "__imod__", ""},
    {ExprKind::IAnd, "__iand__", ""},
    {ExprKind::IOr, "__ior__", ""},
    {ExprKind::IXor, "__ixor__", ""},
    {ExprKind::ILShift, "__ilshift__", ""},
    {ExprKind::IRShift, "__irshift__", ""},
    {ExprKind::IPow, "__ipow__", ""},
};

llvm::StringRef V::ZADO::getOperatorMethodName(ExprKind kind,
                                               bool reflected) {
  for (const OperatorMethods &entry : kOperatorMethods)
    if (entry.kind == kind)
      return reflected ? entry.reflected : entry.forward;
  return {};
}

/// The receiver's type when it has one: overload sets and collection
/// literals have none until they are resolved.
static mlir::Type getReceiverType(const CallOperands &operands) {
  const UValue &receiver = operands.operands.front().value;
  return receiver.isUnresolved() ? mlir::Type() : receiver.getTypeInfo();
}

/// Calls the method of \p receiverType that resolves without a report;
/// none when nothing does.
static std::optional<UValue> tryOperatorMethod(ExprEmitter &emitter,
                                               llvm::StringRef name,
                                               CallOperands &operands) {
  mlir::Type type = getReceiverType(operands);
  if (!type)
    return std::nullopt;
  UValue callee = tryResolveMemberCall(emitter, type, name, operands);
  if (!callee)
    return std::nullopt;
  // A method whose parameters the resolution bound all of is called as it
  // stands: its binding chose it for these operands, found its constraints
  // true and made the copies they ask for, so binding its bound function
  // type to them again (as a call through a value does) can only agree.
  if (isFullyBoundFunctionRef(callee))
    return emitResolvedCall(emitter, callee, operands);
  return emitIndirectCall(emitter, callee, operands);
}

UValue V::ZADO::emitBinaryOperator(const UValue &lhs, const UValue &rhs,
                                   ExprKind kind, LValue &dest,
                                   const ASTNode *node, ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  if (kind == ExprKind::CmpNotIn) {
    LValue inner(dest.getContext());
    UValue contained =
        emitBinaryOperator(lhs, rhs, ExprKind::CmpIn, inner, node, emitter);
    if (!contained)
      return {};
    return emitUnaryOperator(ExprKind::BoolNot, node, contained, dest,
                             emitter);
  }
  llvm::StringRef forward = getOperatorMethodName(kind, /*reflected=*/false);
  if (forward.empty()) {
    session.emitError(node->getLoc(), "operator not yet supported");
    return {};
  }
  const ASTNode *lhsNode = node, *rhsNode = node;
  if (const auto *binary = llvm::dyn_cast<BinOpExpr>(node)) {
    lhsNode = binary->lhs;
    rhsNode = binary->rhs;
  }
  CallOperands operands(CallKind::Operator, node, std::move(dest),
                        {{lhs, lhsNode}, {rhs, rhsNode}});
  auto swapOperands = [&] {
    std::swap(operands.operands[0], operands.operands[1]);
  };
  // The container receives `in`, the tested element is its argument.
  if (kind == ExprKind::CmpIn)
    swapOperands();
  if (std::optional<UValue> result =
          tryOperatorMethod(emitter, forward, operands))
    return *result;
  llvm::StringRef reflected = getOperatorMethodName(kind, /*reflected=*/true);
  if (!reflected.empty()) {
    swapOperands();
    operands.kind = CallKind::ReversedOperator;
    if (std::optional<UValue> result =
            tryOperatorMethod(emitter, reflected, operands))
      return *result;
    swapOperands();
    operands.kind = CallKind::Operator;
  }
  return emitCallToNamedMember(emitter, forward, operands);
}

UValue V::ZADO::emitUnaryOperator(ExprKind kind, const ASTNode *node,
                                  const UValue &operand, LValue &dest,
                                  ExprEmitter &emitter) {
  const ASTNode *operandNode = node;
  if (const auto *unary = llvm::dyn_cast<UnaryOpExpr>(node))
    operandNode = unary->operand;
  if (kind == ExprKind::BoolNot) {
    // `not x` is `x.__bool__().__invert__()`.
    CallOperands operands(CallKind::MethodCall, node,
                          LValue(ExprContextKind::InOperatorArgument),
                          {{operand, operandNode}});
    UValue truth = emitCallToNamedMember(emitter, "__bool__", operands);
    if (!truth)
      return {};
    return emitUnaryOperator(ExprKind::Invert, node, truth, dest, emitter);
  }
  CallOperands operands(CallKind::Operator, node, std::move(dest),
                        {{operand, operandNode}});
  return emitCallToNamedMember(
      emitter, getOperatorMethodName(kind, /*reflected=*/false), operands);
}

/// `&` of two trait types is the trait composing both, in order, each
/// trait once.
static std::optional<UValue> composeTraits(const UValue &lhs,
                                           const UValue &rhs) {
  auto getTraitType = [](const UValue &value) -> LIT::TraitType {
    if (value.isUnresolved())
      return {};
    auto anyTrait = llvm::dyn_cast_or_null<LIT::AnyTraitType>(
        stripSugarFromParamType(value.getTypeInfo(), /*aliasesOnly=*/false));
    return anyTrait ? anyTrait.getTraitType() : LIT::TraitType();
  };
  LIT::TraitType left = getTraitType(lhs), right = getTraitType(rhs);
  if (!left || !right)
    return std::nullopt;
  // Each side lists the traits it implies; a trait both imply is composed
  // once.
  llvm::SmallVector<mlir::SymbolRefAttr, 4> traits(left.getTraits());
  for (mlir::SymbolRefAttr trait : right.getTraits())
    if (!llvm::is_contained(traits, trait))
      traits.push_back(trait);
  return makeTypeValue(
      LIT::TraitType::getWithConstraints(left.getContext(), traits, {}));
}

static UValue emitInPlaceOperator(const BinOpExpr *node, LValue &dest,
                                  ExprEmitter &emitter) {
  LValue targetDest(ExprContextKind::ForInPlaceOperatorDestination);
  UValue target = emitter.emitMutableExpr(node->lhs, targetDest);
  if (!target)
    return {};
  UValue value =
      emitter.emitExpr(node->rhs, ExprContextKind::InOperatorArgument);
  if (!value)
    return {};
  return emitBinaryOperator(target, value, node->getKind(), dest, node,
                            emitter);
}

UValue V::ZADO::emitBinOp(const BinOpExpr *node, LValue &dest,
                          ExprEmitter &emitter) {
  ExprKind kind = node->getKind();
  if (kind >= ExprKind::IAdd && kind <= ExprKind::IPow)
    return emitInPlaceOperator(node, dest, emitter);
  UValue lhs =
      emitter.emitExpr(node->lhs, ExprContextKind::InOperatorArgument);
  UValue rhs =
      emitter.emitExpr(node->rhs, ExprContextKind::InOperatorArgument);
  if (!lhs || !rhs)
    return {};
  if (kind == ExprKind::And)
    if (std::optional<UValue> composed = composeTraits(lhs, rhs))
      return emitter.emitIntoDest(*composed, node, dest);
  return emitBinaryOperator(lhs, rhs, kind, dest, node, emitter);
}

UValue V::ZADO::emitUnaryOp(const UnaryOpExpr *node, LValue &dest,
                            ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  ExprKind kind = node->getKind();
  if (kind == ExprKind::Comptime) {
    if (!emitter.hasIRBuilder()) {
      session
          .emitError(node->getLoc(), "expression is already evaluated at "
                                     "compile time; remove 'comptime' "
                                     "keyword")
          .addFixIt(FixIt::createTokenRemoval(node->getLoc()));
      return {};
    }
    mlir::TypedAttr value =
        emitter.emitExprAsComptimeValue(node->operand, dest.getContext());
    if (!value)
      return {};
    return emitter.emitIntoDest(UValue::param(value), node, dest);
  }
  UValue operand =
      emitter.emitExpr(node->operand, ExprContextKind::InOperatorArgument);
  if (!operand)
    return {};
  switch (kind) {
  case ExprKind::Unpack:
    session.emitError(node->getLoc(), "can't use starred expression here")
        << node->getSourceRange();
    return {};
  case ExprKind::Transfer:
    return emitter.emitTransfer(node, operand, node->operand, dest);
  default:
    return emitUnaryOperator(kind, node, operand, dest, emitter);
  }
}
