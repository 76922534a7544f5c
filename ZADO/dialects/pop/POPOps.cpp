//===- POPOps.cpp - Registration of the pop operation families -------------===//
//
// Each family registers its operations from the translation unit that
// defines them; the support shared by their handlers lives here too.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/interpreter/memory/InterpreterBase.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

// Enters the seven operation families into the dialect and supplies the type tests, type builders
// and interpreter steps that their constraints and handlers share. The tests and builders accept a
// type of another kind and answer false or a null type for it, so a constraint may ask without
// casting first. The interpreter steps report bad input through interpretFailure, which carries
// the operation's location, and never stop the run themselves.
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
  // A size that is not a constant compares as an empty optional, so a parametric size is no
  // scalar. This test precedes the kAnyClass exit, which would otherwise let wider vectors
  // through.
  if (scalar && simd.getConstantSize() != std::optional<int64_t>(1))
    return false;
  if (classes & kAnyClass)
    return true;
  std::optional<uint8_t> code = simd.getConstantDType();
  // Without a constant code only kUnbound can match; the tests below all need the code.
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
  // The top two bits must be 01: 0x50 & 0xC0 is 0x40 and matches, 0x90 & 0xC0 is 0x80 and does
  // not.
  if ((classes & kFloatClass) && (*code & 0xC0) == 0x40)
    return true;
  if ((classes & kHighClass) && *code >= 64)
    return true;
  // For integer codes the lowest bit marks signedness: 0x86 & 0x81 is 0x80 and passes, 0x87 & 0x81
  // is 0x81 and fails. uindex lies outside that pattern and is tested by name.
  if ((classes & kUnsignedClass) &&
      (*code == DTypeCodes::UIndex || (*code & 0x81) == 0x80))
    return true;
  return false;
}

bool V::ZADO::POP::isSIMDOfDType(Type type, uint8_t code, bool scalar) {
  auto simd = dyn_cast<SIMDType>(type);
  // An unbound DType is an empty optional here and equals no code.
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
  // The size goes over as an attribute, so a parametric size is kept.
  return SIMDType::getWithSizeAttr(simd.getSize(), DTypeCodes::Bool);
}

::V::InterpretResult V::ZADO::POP::interpretElementAddress(
    Operation *op, Attribute base, Attribute index, Type elementType, Type resultType,
    const char *unknownStride, ::V::InterpreterBase &interpreter) {
  ::V::TargetInfoAttr target = interpreter.getTarget();
  if (!target)
    return interpretFailure(op, "operation requires a target model");
  auto pointer = dyn_cast_or_null<::V::PointerAttr>(base);
  auto position = dyn_cast_or_null<IntegerAttr>(index);
  if (!pointer || !position)
    return interpretFailure(op, "non-constant inputs");
  // A null element type takes the same failure path as an element whose size the target cannot
  // give.
  std::optional<uint64_t> stride =
      elementType ? ::V::getTypeAllocSize(target, elementType) : std::nullopt;
  if (!stride)
    return interpretFailure(op, unknownStride);
  // Addresses wrap around as 64-bit numbers, as the machine's do.
  uint64_t address = uint64_t(pointer.getAddr()) +
                     *stride * uint64_t(position.getValue().sextOrTrunc(64).getSExtValue());
  // With base 0x1000, stride 4 and index -2 the sum is 0xFF8. Narrow indices are sign-extended and
  // wider ones cut to 64 bits before the multiplication.
  return setResult(interpreter, ::V::PointerAttr::get(int64_t(address), resultType));
}

::V::InterpretResult V::ZADO::POP::runByInterpreterFold(
    Operation *op, ArrayRef<Attribute> operands, const void *,
    ::V::InterpreterBase &interpreter) {
  return interpreter.foldOperation(op, operands);
}
