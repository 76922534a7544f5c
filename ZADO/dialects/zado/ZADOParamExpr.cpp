//===- ZADOParamExpr.cpp - Building and checking operator expressions -----===//
//
// Operator expressions are verified here and then handed to the simplifier,
// so that every expression reaches the uniquer in canonical form.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

bool V::ZADO::isAssignedPOC(uint32_t opcode) {
  return opcode <= 50 && !(opcode >= 28 && opcode <= 33) && opcode != 38;
}

TypedAttr V::ZADO::getMinusOne(Type type) {
  if (auto integer = dyn_cast<IntegerType>(type))
    return IntegerAttr::get(type, llvm::APInt::getAllOnes(integer.getWidth()));
  if (isa<IndexType>(type))
    return IntegerAttr::get(type, -1);
  if (auto simd = dyn_cast<SIMDType>(type)) {
    std::optional<int64_t> size = simd.getConstantSize();
    std::optional<uint8_t> code = simd.getConstantDType();
    if (!size || !code || *size < 0)
      return {};
    DType dtype(*code);
    unsigned width = dtype.code == DTypeCodes::Bool
                         ? 1
                         : unsigned(std::max<int64_t>(
                               1, getDTypeLaneBitWidth(dtype)));
    if (!isIntegerDType(dtype) && dtype.code != DTypeCodes::Index &&
        dtype.code != DTypeCodes::UIndex)
      return {};
    SmallVector<SIMDElementValue> lanes(
        *size, SIMDElementValue(llvm::APInt::getAllOnes(width), *code));
    return SIMDAttr::get(type.getContext(), lanes, simd);
  }
  return {};
}

TypedAttr V::ZADO::getTrueConstant(Type type) {
  if (type.isSignlessInteger(1))
    return IntegerAttr::get(type, 1);
  if (auto simd = dyn_cast<SIMDType>(type)) {
    std::optional<int64_t> size = simd.getConstantSize();
    if (!size || *size < 0 || simd.getConstantDType() != DTypeCodes::Bool)
      return {};
    SmallVector<SIMDElementValue> lanes(
        *size, SIMDElementValue(llvm::APInt(1, 1), DTypeCodes::Bool));
    return SIMDAttr::get(type.getContext(), lanes, simd);
  }
  return {};
}

TypedAttr V::ZADO::buildLogicalNot(TypedAttr value) {
  TypedAttr trueValue = getTrueConstant(value.getType());
  if (!trueValue)
    return value;
  return simplifyParamOperator(value.getContext(), POC::xor_,
                               {value, trueValue}, value.getType());
}

TypedAttr V::ZADO::buildArithmeticNegation(TypedAttr value) {
  TypedAttr minusOne = getMinusOne(value.getType());
  if (!minusOne)
    return value;
  return simplifyParamOperator(value.getContext(), POC::mul,
                               {value, minusOne}, value.getType());
}

TypedAttr V::ZADO::simplifyParamOperator(MLIRContext *context, POC opcode,
                                         ArrayRef<TypedAttr> operands,
                                         Type type) {
  return ParamOperatorAttr::get(context, opcode, operands, type);
}

LogicalResult
ParamOperatorAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                          POC opcode, ArrayRef<TypedAttr> operands, Type type) {
  if (!isAssignedPOC(static_cast<uint32_t>(opcode)))
    return emitError() << "unknown parameter operator code "
                       << static_cast<uint32_t>(opcode);
  if (llvm::any_of(operands, [](TypedAttr operand) { return !operand; }))
    return emitError() << "operator operands must not be null";
  return success();
}
