//===- ZADODType.cpp - zado spellings of element types --------------------===//
//
// The zado dialect's own DType keywords and its builtin-type mapping, which
// add the target-dependent kinds to the support library's generic names.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODType.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/StringExtras.h"

using namespace V::ZADO;



int64_t V::ZADO::getDTypeLaneBitWidth(DType dtype) {
  // The range test relies on address, index and uindex having the consecutive codes 2, 3 and 4.
  if (dtype.code >= DTypeCodes::Address && dtype.code <= DTypeCodes::UIndex)
    return 64;
  return dtypes::getDTypeBitWidth(dtype);
}

// The three zado words are tested before the generic parser runs, so they mean codes 3, 4 and 2
// whatever that parser would make of them.
std::optional<DType> V::ZADO::symbolizeDTypeKeyword(llvm::StringRef text) {
  if (text == "index")
    return DType(DTypeCodes::Index);
  if (text == "uindex")
    return DType(DTypeCodes::UIndex);
  if (text == "address")
    return DType(DTypeCodes::Address);
  return dtypes::parseDType(text);
}

std::string V::ZADO::getDTypeSyntax(DType dtype) {
  std::string keyword = stringifyDTypeKeyword(dtype);
  // An empty optional never equals a DType, so a code whose keyword does not parse falls through
  // to the numbered spelling, as does one whose keyword reads back as a different code.
  if (symbolizeDTypeKeyword(keyword) == dtype)
    return keyword;
  return "eltType<unknown" + std::to_string(dtype.code) + ">";
}

std::string V::ZADO::stringifyDTypeKeyword(DType dtype, bool sourceForm) {
  uint8_t code = dtype.code;
  if (code == DTypeCodes::Address)
    return "address";
  if (code == DTypeCodes::Index)
    return sourceForm ? "int" : "index";
  if (code == DTypeCodes::UIndex)
    return sourceForm ? "uint" : "uindex";
  if (!sourceForm)
    return dtypes::stringifyDType(dtype);
  // The mask accepts codes with the integer bit 0x80 set and the complex flag 0x20 clear. A
  // complex integer goes on to the switch, whose default gives the generic name. Code 139 (0x8B)
  // is signed with width 32 and gives "int32"; 138 gives "uint32".
  if ((code & 0xA0) == 0x80) {
    int64_t width = dtypes::getDTypeBitWidth(dtype);
    bool isSigned = code & 1;
    // Code 132 has width 4 and no sign bit, so it becomes "_uint4", while its signed partner 133
    // keeps the generic name.
    if (width < 8)
      return isSigned ? dtypes::stringifyDType(dtype)
                      : "_uint" + std::to_string(width);
    return (isSigned ? "int" : "uint") + std::to_string(width);
  }
  switch (code) {
  case 64: return "float4_e2m1fn";
  case 73: return "float8_e8m0fnu";
  case 74: return "float8_e3m4";
  case 75: return "float8_e4m3fn";
  case 76: return "float8_e4m3fnuz";
  case 77: return "float8_e5m2";
  case 78: return "float8_e5m2fnuz";
  case 79: return "float16";
  case 80: return "bfloat16";
  case 81: return "float32";
  case 82: return "float64";
  default: return dtypes::stringifyDType(dtype);
  }
}

mlir::Type V::ZADO::getBuiltinScalarType(DType dtype,
                                          mlir::MLIRContext *context) {
  uint8_t code = dtype.code;
  // Both kinds share the one builtin index type, so a uindex sent through here and back through
  // getDTypeForBuiltinType returns as index.
  if (code == DTypeCodes::Index || code == DTypeCodes::UIndex)
    return mlir::IndexType::get(context);
  if (code == DTypeCodes::Bool)
    return mlir::IntegerType::get(context, 1);
  if (code & 0x80)
    return mlir::IntegerType::get(
        context, dtypes::getDTypeBitWidth(dtype),
        (code & 1) ? mlir::IntegerType::Signed : mlir::IntegerType::Unsigned);
  // A float code with the complex flag added stays in this range but matches no case: 81 becomes
  // 113 and gives null, not the base float type.
  if (code >= 64 && code <= 127) {
    switch (code) {
    case 64: return mlir::Float4E2M1FNType::get(context);
    case 73: return mlir::Float8E8M0FNUType::get(context);
    case 74: return mlir::Float8E3M4Type::get(context);
    case 75: return mlir::Float8E4M3FNType::get(context);
    case 76: return mlir::Float8E4M3FNUZType::get(context);
    case 77: return mlir::Float8E5M2Type::get(context);
    case 78: return mlir::Float8E5M2FNUZType::get(context);
    case 79: return mlir::Float16Type::get(context);
    case 80: return mlir::BFloat16Type::get(context);
    case 81: return mlir::Float32Type::get(context);
    case 82: return mlir::Float64Type::get(context);
    default: return {};
    }
  }
  // Address and the invalid code 0 end here, so callers must expect a null type.
  return {};
}

static DType getScalarDType(mlir::Type type) {
  if (auto intType = llvm::dyn_cast<mlir::IntegerType>(type)) {
    unsigned width = intType.getWidth();
    // Of the signless integers only i1 has a code; a signless i32 gives 0, the answer for "no
    // DType".
    if (intType.isSignless())
      return DType(width == 1 ? DTypeCodes::Bool : 0);
    // The code stores the log2 of the width, so only powers of two fit. For 24 bits, 24 & 23 is
    // 16, which is nonzero and rejects the width.
    if (width == 0 || width > 256 || (width & (width - 1)))
      return DType(0);
    // For an unsigned 8-bit integer the log2 is 3, so 0x80 | 6 gives 134; the signed one also sets
    // the low bit and gives 135.
    return DType(0x80 | (llvm::Log2_32(width) << 1) |
                 (intType.isSigned() ? 1 : 0));
  }
  if (llvm::isa<mlir::Float4E2M1FNType>(type)) return DType(64);
  if (llvm::isa<mlir::Float8E8M0FNUType>(type)) return DType(73);
  if (llvm::isa<mlir::Float8E3M4Type>(type)) return DType(74);
  if (llvm::isa<mlir::Float8E4M3FNType>(type)) return DType(75);
  if (llvm::isa<mlir::Float8E4M3FNUZType>(type)) return DType(76);
  if (llvm::isa<mlir::Float8E5M2Type>(type)) return DType(77);
  if (llvm::isa<mlir::Float8E5M2FNUZType>(type)) return DType(78);
  if (type.isF16()) return DType(79);
  if (type.isBF16()) return DType(80);
  if (type.isF32()) return DType(81);
  if (type.isF64()) return DType(82);
  return DType(0);
}

BuiltinDTypeInfo V::ZADO::getDTypeForBuiltinType(mlir::Type type) {
  BuiltinDTypeInfo info;
  if (auto vec = llvm::dyn_cast<mlir::VectorType>(type)) {
    info.isVector = true;
    // Without a fixed number of lanes the count stays 0, though isVector is already true.
    if (!vec.hasStaticShape() || vec.isScalable())
      return info;
    // An index element gets code 0 from getScalarDType, which does not know that type, so the next
    // statement has to replace it.
    info.dtype = getScalarDType(vec.getElementType());
    if (llvm::isa<mlir::IndexType>(vec.getElementType()))
      info.dtype = DType(DTypeCodes::Index);
    // The count is the product of the dimensions, 8 for vector<2x4xf32>. It is set even when the
    // element type has no code, so check the dtype as well.
    info.count = vec.getNumElements();
    return info;
  }
  info.count = 1;
  if (llvm::isa<mlir::IndexType>(type))
    info.dtype = DType(DTypeCodes::Index);
  else
    info.dtype = getScalarDType(type);
  return info;
}
