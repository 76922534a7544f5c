//===- DTypeBuiltin.h - DTypes and MLIR builtin types ---------------------===//
//
// Constants and SIMD values carry a DType, while MLIR's builtin dialect spells
// scalars as integer and float types. The lowering, the folders and the zado
// layer convert between the two here.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_DTYPEBUILTIN_H
#define ZADO_SUPPORT_DTYPEBUILTIN_H

#include "ZADO/support/ir/DType.h"

#include "mlir/IR/BuiltinTypes.h"

namespace V {

/// The DType of a builtin scalar or static vector type; for a vector, the
/// element count and a set flag.
struct BuiltinDTypeInfo {
  DType dtype;
  uint64_t count = 0;
  bool isVector = false;
};

/// The builtin float type of one of the eleven float codes, or null.
mlir::FloatType getBuiltinTypeForDType(mlir::MLIRContext *context, DType type);
/// i1 for bool, a signed or unsigned integer for an integer code, or null.
mlir::IntegerType getIntegerTypeForDType(mlir::MLIRContext *context,
                                         DType type);
/// The float code of a builtin float type, or the invalid code.
DType getDTypeForFloatType(mlir::FloatType type);
BuiltinDTypeInfo getDTypeForBuiltinType(mlir::Type type);
/// Whether \p type is the builtin float type of the float code \p code.
bool isBuiltinFloatTypeForDType(uint8_t code, mlir::Type type);

} // namespace V

#endif // ZADO_SUPPORT_DTYPEBUILTIN_H
