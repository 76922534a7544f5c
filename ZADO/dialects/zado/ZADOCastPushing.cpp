//===- ZADOCastPushing.cpp - Conversions moved into operator expressions --===//

#include "ZADO/dialects/zado/ZADOCastPushing.h"

#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"

using namespace mlir;

namespace V::ZADO {

/// Operators that act lane by lane on operands of one type: the arithmetic,
/// bitwise and shift operators, the divisions and remainders, and the
/// comparisons.
static bool isLanewiseOpcode(POC opcode) {
  uint32_t code = uint32_t(opcode);
  return code <= 15 || (code >= 44 && code <= 50);
}

/// `opcode` over `operands` through the simplifier; null when the operands
/// do not agree on a result type.
static TypedAttr rebuild(MLIRContext *context, POC opcode,
                         ArrayRef<TypedAttr> operands) {
  V::ErrorOr<Type> type = ParamOperatorAttr::inferResultType(opcode, operands);
  if (!type.hasValue() || !*type)
    return {};
  return simplifyParamOperator(context, opcode, operands, *type);
}

TypedAttr pushCastFromBuiltin(TypedAttr value, SIMDType type) {
  auto op = dyn_cast<ParamOperatorAttr>(value);
  if (!op || op.getOperands().empty())
    return {};
  MLIRContext *context = value.getContext();
  ArrayRef<TypedAttr> operands = op.getOperands();
  SmallVector<TypedAttr> converted;
  if (isLanewiseOpcode(op.getOpcode())) {
    if (!getSIMDEquivalentType(operands.front().getType()))
      return {};
    for (TypedAttr operand : operands) {
      TypedAttr splat = castBuiltinValueToSIMD(operand, type.getSize());
      if (!splat)
        return {};
      converted.push_back(splat);
    }
    return rebuild(context, op.getOpcode(), converted);
  }
  if (op.getOpcode() == POC::cond && operands.size() == 3) {
    converted.push_back(operands[0]);
    for (TypedAttr operand : operands.drop_front()) {
      auto simdType =
          dyn_cast_or_null<SIMDType>(getSIMDEquivalentType(operand.getType()));
      if (!simdType)
        return {};
      converted.push_back(toSIMDForm(operand, simdType));
    }
    return rebuild(context, POC::cond, converted);
  }
  return {};
}

TypedAttr pushCastToBuiltin(TypedAttr value, Type type) {
  auto op = dyn_cast<ParamOperatorAttr>(value);
  if (!op || op.getOpcode() != POC::cond || op.getOperands().size() != 3)
    return {};
  ArrayRef<TypedAttr> operands = op.getOperands();
  SmallVector<TypedAttr> converted = {operands[0]};
  for (TypedAttr operand : operands.drop_front())
    converted.push_back(castParamToType(operand, type));
  return rebuild(value.getContext(), POC::cond, converted);
}

} // namespace V::ZADO
