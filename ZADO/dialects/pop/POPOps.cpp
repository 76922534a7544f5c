//===- POPOps.cpp - Registration of the pop operation families -------------===//
//
// Each family registers its operations from the translation unit that
// defines them; the support shared by their handlers lives here too.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/interpreter/InterpreterBase.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

void V::ZADO::POP::registerPOPOperations(POPDialect *dialect) {
  registerArithOps(dialect);
  registerVectorOps(dialect);
  registerCastOps(dialect);
  registerAggregateOps(dialect);
  registerMemoryOps(dialect);
  registerGlobalOps(dialect);
  registerCallOps(dialect);
}

bool V::ZADO::POP::isSIMDOf(Type type, unsigned classes, bool scalar) {
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd)
    return false;
  if (scalar && simd.getConstantSize() != std::optional<int64_t>(1))
    return false;
  if (classes & kAnyClass)
    return true;
  std::optional<uint8_t> code = simd.getConstantDType();
  if (!code)
    return classes & kUnbound;
  DType dtype(*code);
  if ((classes & kBoolClass) && *code == DTypeCodes::Bool)
    return true;
  if ((classes & kIndexClass) &&
      (*code == DTypeCodes::Index || *code == DTypeCodes::UIndex))
    return true;
  if ((classes & kIntegralClass) && isIntegerDType(dtype))
    return true;
  if ((classes & kFloatClass) && (*code & 0xC0) == 0x40)
    return true;
  if ((classes & kHighClass) && *code >= 64)
    return true;
  if ((classes & kUnsignedClass) &&
      (*code == DTypeCodes::UIndex || (*code & 0x81) == 0x80))
    return true;
  return false;
}

bool V::ZADO::POP::isSIMDOfDType(Type type, uint8_t code, bool scalar) {
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd || simd.getConstantDType() != std::optional<uint8_t>(code))
    return false;
  return !scalar || simd.getConstantSize() == std::optional<int64_t>(1);
}

bool V::ZADO::POP::isKnownSizeArray(Type type) {
  auto array = dyn_cast<ArrayType>(type);
  return array && isa<IntegerAttr>(array.getSize());
}

SIMDType V::ZADO::POP::getScalarBoolType(MLIRContext *context) {
  return SIMDType::getScalarBool(context);
}

SIMDType V::ZADO::POP::getScalarOf(Type type) {
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd)
    return {};
  return SIMDType::get(1, simd.getDType());
}

SIMDType V::ZADO::POP::getBoolOfSameSize(Type type) {
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd)
    return {};
  return SIMDType::getWithSizeAttr(simd.getSize(), DTypeCodes::Bool);
}

::V::InterpretResult V::ZADO::POP::runByInterpreterFold(
    Operation *op, ArrayRef<Attribute> operands, const void *,
    ::V::InterpreterBase &interpreter) {
  return interpreter.foldOperation(op, operands);
}
