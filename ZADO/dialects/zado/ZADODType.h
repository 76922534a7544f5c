//===- ZADODType.h - Element-type codes as the zado dialect sees them -----===//
//
// The one-byte element type of SIMD values and scalars, with the spellings
// the zado syntax adds for the target-dependent codes (address, index,
// uindex). The generic codes, names and widths are the support library's.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADODTYPE_H
#define ZADO_DIALECTS_ZADO_ZADODTYPE_H

#include "ZADO/support/ir/DType.h"

#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/Hashing.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mlir {
class MLIRContext;
class Type;
class AsmParser;
class AsmPrinter;
} // namespace mlir

namespace V {
/// Lets zado attributes keep a DType as a uniqued parameter.
inline llvm::hash_code hash_value(DType dtype) {
  return llvm::hash_value(dtype.code);
}
} // namespace V

namespace V::ZADO {

namespace dtypes = ::V;
using DType = ::V::DType;
using ZADODType = DType;

namespace DTypeCodes {
inline constexpr uint8_t Invalid = 0, Bool = 1, Address = 2, Index = 3,
                         UIndex = 4, ComplexFlag = 0x20, F4E2M1FN = 64,
                         F16 = 79, BF16 = 80, F32 = 81, F64 = 82;
} // namespace DTypeCodes

inline bool isIntegerDType(DType d) { return d.code & 0x80; }
inline bool isSignedIntegerDType(DType d) {
  return (d.code & 0x81) == 0x81;
}
inline bool isFloatDType(DType d) { return d.code >= 64 && d.code <= 82; }
/// Unsigned integers and uindex.
inline bool isUnsignedDType(DType d) {
  return (isIntegerDType(d) && !isSignedIntegerDType(d)) ||
         d.code == DTypeCodes::UIndex;
}

/// The width used for SIMD lanes: the generic width, 64 for the
/// target-dependent kinds.
int64_t getDTypeLaneBitWidth(DType dtype);

/// Keyword spellings of the zado syntax: "address", "index" and "uindex" for
/// codes 2 to 4, generic names otherwise; with `sourceForm`, the names that
/// source code uses ("int", "uint8", "float32" ...).
std::optional<DType> symbolizeDTypeKeyword(llvm::StringRef text);

/// Finishes reading a DType whose first keyword \p keyword was already read:
/// "complex" goes on with "<base>", since the printer writes complex DTypes
/// as "complex<f32>". Gives nothing (after an error for a malformed complex)
/// when the text names no DType.
std::optional<DType> parseDTypeAfterKeyword(mlir::AsmParser &parser,
                                            llvm::StringRef keyword);
std::string stringifyDTypeKeyword(DType dtype, bool sourceForm = false);
/// The spelling of \p dtype in zado attributes and types: its keyword when
/// that reads back as the same code, else "eltType<unknown" code ">" (a
/// DType computed from a byte may hold any code, and the keyword of most
/// codes without a name, `si16384` for 157, names no DType).
std::string getDTypeSyntax(DType dtype);

/// The MLIR builtin scalar type of a code, or null.
mlir::Type getBuiltinScalarType(DType dtype, mlir::MLIRContext *context);
/// (code, element count, is-vector) of a builtin scalar or static vector type.
struct BuiltinDTypeInfo {
  DType dtype;
  int64_t count = 0;
  bool isVector = false;
};
BuiltinDTypeInfo getDTypeForBuiltinType(mlir::Type type);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADODTYPE_H
