//===- DTypeBuiltin.cpp - DTypes and MLIR builtin types -------------------===//

#include "ZADO/support/ir/DTypeBuiltin.h"

#include "llvm/Support/MathExtras.h"

using namespace V;

namespace {
struct FloatMapping {
  uint8_t code;
  mlir::FloatType (*get)(mlir::MLIRContext *);
  bool (*isa)(mlir::Type);
};

template <typename T> mlir::FloatType getFloat(mlir::MLIRContext *context) {
  return T::get(context);
}
template <typename T> bool isaFloat(mlir::Type type) {
  return llvm::isa<T>(type);
}
#define FLOAT_MAPPING(CODE, TYPE) {DType::CODE, getFloat<mlir::TYPE>, isaFloat<mlir::TYPE>}

// In the order of the codes, which is also the order of the type tests.
const FloatMapping FloatMappings[] = {
    FLOAT_MAPPING(F4E2M1FN, Float4E2M1FNType),
    FLOAT_MAPPING(F8E8M0FNU, Float8E8M0FNUType),
    FLOAT_MAPPING(F8E3M4, Float8E3M4Type),
    FLOAT_MAPPING(F8E4M3FN, Float8E4M3FNType),
    FLOAT_MAPPING(F8E4M3FNUZ, Float8E4M3FNUZType),
    FLOAT_MAPPING(F8E5M2, Float8E5M2Type),
    FLOAT_MAPPING(F8E5M2FNUZ, Float8E5M2FNUZType),
    FLOAT_MAPPING(F16, Float16Type),
    FLOAT_MAPPING(BF16, BFloat16Type),
    FLOAT_MAPPING(F32, Float32Type),
    FLOAT_MAPPING(F64, Float64Type),
};
#undef FLOAT_MAPPING

const FloatMapping *lookupFloatMapping(uint8_t code) {
  for (const FloatMapping &mapping : FloatMappings)
    if (mapping.code == code)
      return &mapping;
  return nullptr;
}
} // namespace

mlir::FloatType V::getBuiltinTypeForDType(mlir::MLIRContext *context,
                                          DType type) {
  if (const FloatMapping *mapping = lookupFloatMapping(type.code))
    return mapping->get(context);
  return {};
}

mlir::IntegerType V::getIntegerTypeForDType(mlir::MLIRContext *context,
                                            DType type) {
  if (type.code == DType::Bool)
    return mlir::IntegerType::get(context, 1);
  if (!type.isInteger())
    return {};
  // Integer codes with the complex flag have a width of their own; only plain
  // integer codes reach here through the table of names, but the width is
  // taken from the code as is.
  int64_t width = getDTypeBitWidth(type);
  if (width <= 0 || width > int64_t(mlir::IntegerType::kMaxWidth))
    return {};
  return mlir::IntegerType::get(context, width,
                                type.code & 1 ? mlir::IntegerType::Signed
                                              : mlir::IntegerType::Unsigned);
}

DType V::getDTypeForFloatType(mlir::FloatType type) {
  for (const FloatMapping &mapping : FloatMappings)
    if (mapping.isa(type))
      return DType(mapping.code);
  return DType(DType::Invalid);
}

BuiltinDTypeInfo V::getDTypeForBuiltinType(mlir::Type type) {
  BuiltinDTypeInfo info;
  if (auto vector = llvm::dyn_cast<mlir::VectorType>(type)) {
    if (llvm::any_of(vector.getShape(), mlir::ShapedType::isDynamic))
      return info;
    info.count = vector.getNumElements();
    info.isVector = true;
    type = vector.getElementType();
  }
  if (auto integer = llvm::dyn_cast<mlir::IntegerType>(type)) {
    unsigned width = integer.getWidth();
    if (integer.isSignless()) {
      info.dtype = DType(width == 1 ? DType::Bool : DType::Invalid);
    } else if (llvm::isPowerOf2_32(width) && width <= 256) {
      uint8_t code = DType::IntegerFlag | (llvm::Log2_32(width) << 1);
      if (integer.isSigned())
        code |= 1;
      info.dtype = DType(code);
    }
    return info;
  }
  if (auto floatType = llvm::dyn_cast<mlir::FloatType>(type))
    info.dtype = getDTypeForFloatType(floatType);
  return info;
}

bool V::isBuiltinFloatTypeForDType(uint8_t code, mlir::Type type) {
  const FloatMapping *mapping = lookupFloatMapping(code);
  return mapping && type && mapping->isa(type);
}
