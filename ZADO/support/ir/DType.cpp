//===- DType.cpp - Element-type codes of scalars and SIMD values ----------===//

#include "ZADO/support/ir/DType.h"

#include "llvm/ADT/APFloat.h"
#include "llvm/Support/MathExtras.h"

using namespace V;

namespace {
// Answers questions about element-type codes: bit width, float format, storage size and spelling,
// in both directions. Integer and complex codes are taken apart by their bits, a complex one by
// recursing on its base, while floats go through the table below. Codes without a meaning give -1,
// null or nullopt, and only stringifyDType has a text for them.
struct FloatKind {
  const char *name;
  int64_t width;
  const llvm::fltSemantics &(*semantics)();
};

// Float codes are 0x40 + k; k = 1..8 are reserved and have no format.
constexpr unsigned NumFloatKinds = 19;
// The row number is the code's offset, so rows cannot be moved and the reserved ones must stay:
// f16 is row 15, code 0x4F.
const FloatKind FloatKinds[NumFloatKinds] = {
    {"f4e2m1fn", 4, llvm::APFloat::Float4E2M1FN},
    {nullptr, -1, nullptr},
    {nullptr, -1, nullptr},
    {nullptr, -1, nullptr},
    {nullptr, -1, nullptr},
    {nullptr, -1, nullptr},
    {nullptr, -1, nullptr},
    {nullptr, -1, nullptr},
    {nullptr, -1, nullptr},
    {"f8e8m0fnu", 8, llvm::APFloat::Float8E8M0FNU},
    {"f8e3m4", 8, llvm::APFloat::Float8E3M4},
    {"f8e4m3fn", 8, llvm::APFloat::Float8E4M3FN},
    {"f8e4m3fnuz", 8, llvm::APFloat::Float8E4M3FNUZ},
    {"f8e5m2", 8, llvm::APFloat::Float8E5M2},
    {"f8e5m2fnuz", 8, llvm::APFloat::Float8E5M2FNUZ},
    {"f16", 16, llvm::APFloat::IEEEhalf},
    {"bf16", 16, llvm::APFloat::BFloat},
    {"f32", 32, llvm::APFloat::IEEEsingle},
    {"f64", 64, llvm::APFloat::IEEEdouble},
};

// Null for a code outside the table and for a reserved row, so callers can use the name, width and
// semantics unchecked.
const FloatKind *lookupFloatKind(DType type) {
  if (type.code < DType::F4E2M1FN || type.code >= DType::F4E2M1FN + NumFloatKinds)
    return nullptr;
  const FloatKind &kind = FloatKinds[type.code - DType::F4E2M1FN];
  return kind.name ? &kind : nullptr;
}
} // namespace

int64_t V::getDTypeBitWidth(DType type) {
  if (type.isComplex()) {
    int64_t base = getDTypeBitWidth(type.getBase());
    // An unknown base has to stay -1 rather than be doubled to -2; complex<f32> gives 64.
    return base < 0 ? -1 : 2 * base;
  }
  if (type.isInteger())
    return int64_t(1) << type.getIntegerWidthExponent();
  if (type.code == DType::Bool)
    return 8;
  if (const FloatKind *kind = lookupFloatKind(type))
    return kind->width;
  return -1;
}

const llvm::fltSemantics *V::getDTypeFloatSemantics(DType type) {
  if (const FloatKind *kind = lookupFloatKind(type))
    return &kind->semantics();
  return nullptr;
}

// Works with the logarithm of the width, which is exact because the widths in the table are powers
// of two. Overflow and an unknown type both give nullopt.
std::optional<uint64_t> V::tryGetDTypeByteSize(DType type, uint64_t count) {
  if (type.isComplex()) {
    // Below this limit the doubled count stays under 2^63 and cannot wrap.
    if (count >= (uint64_t(1) << 62))
      return std::nullopt;
    type = type.getBase();
    count *= 2;
  }
  unsigned log2Width;
  if (type.isInteger())
    log2Width = type.getIntegerWidthExponent();
  else if (type.code == DType::Bool)
    log2Width = 3;
  else if (const FloatKind *kind = lookupFloatKind(type))
    log2Width = llvm::Log2_64(kind->width);
  else
    return std::nullopt;

  if (log2Width > 3) {
    // Three f32 values: log2Width is 5, shift is 2, and 3 << 2 gives 12 bytes. The limit is
    // INT64_MAX so that getDTypeByteSize can return the size as a signed number.
    unsigned shift = log2Width - 3;
    // Whole bytes per element; shifts of 64 or more would overflow anyway.
    if (shift >= 63 || count > (uint64_t(INT64_MAX) >> shift))
      return std::nullopt;
    return count << shift;
  }
  if (count > (UINT64_MAX >> log2Width))
    return std::nullopt;
  uint64_t bits = count << log2Width;
  // Rounds up to whole bytes without adding 7 first, which could overflow: three f4 values take 12
  // bits, so 2 bytes.
  return bits / 8 + (bits % 8 != 0);
}

int64_t V::getDTypeByteSize(DType type, uint64_t count) {
  if (std::optional<uint64_t> size = tryGetDTypeByteSize(type, count))
    return static_cast<int64_t>(*size);
  return -1;
}

std::optional<DType> V::getComplexDType(DType base) {
  // The width test refuses types narrower than a byte, such as f4, and also unknown codes, whose
  // width is -1.
  if (base.isComplex() || getDTypeBitWidth(base) < 8)
    return std::nullopt;
  return DType(base.code | DType::ComplexFlag);
}

std::optional<DType> V::parseDType(llvm::StringRef text) {
  if (text.empty())
    return std::nullopt;
  if (text == "invalid")
    return DType(DType::Invalid);
  if (text == "bool")
    return DType(DType::Bool);
  for (unsigned k = 0; k < NumFloatKinds; ++k)
    if (FloatKinds[k].name && text == FloatKinds[k].name)
      return DType(DType::F4E2M1FN + k);

  if (text.size() >= 8 && text.starts_with("complex<") && text.ends_with(">")) {
    // The recursion would read a nested complex type, but getComplexDType refuses a complex base,
    // so complex<complex<f32>> does not parse.
    std::optional<DType> base = parseDType(text.drop_front(8).drop_back(1));
    if (!base)
      return std::nullopt;
    return getComplexDType(*base);
  }

  if (text.size() >= 3 && (text.starts_with("si") || text.starts_with("ui"))) {
    llvm::StringRef digits = text.drop_front(2);
    if (!llvm::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    uint32_t width;
    // getAsInteger returns true on failure, for example when the number does not fit 32 bits. Zero
    // is no power of two, so it is refused here too.
    if (digits.getAsInteger(10, width) || !llvm::isPowerOf2_32(width) ||
        width > 256)
      return std::nullopt;
    // The exponent sits above the sign bit: for si32 it is 5, so 5 << 1 gives 10, and the sign
    // makes it 11, beside the integer flag.
    uint8_t code = DType::IntegerFlag | (llvm::Log2_32(width) << 1);
    if (text[0] == 's')
      code |= 1;
    return DType(code);
  }
  return std::nullopt;
}

std::string V::stringifyDType(DType type) {
  if (type.isComplex())
    return "complex<" + stringifyDType(type.getBase()) + ">";
  if (type.isInteger())
    return (type.code & 1 ? "si" : "ui") +
           std::to_string(uint64_t(1) << type.getIntegerWidthExponent());
  if (type.code == DType::Invalid)
    return "invalid";
  if (type.code == DType::Bool)
    return "bool";
  if (const FloatKind *kind = lookupFloatKind(type))
    return kind->name;
  // parseDType does not accept this text, so an unknown code does not survive a round trip.
  return "eltType<unknown" + std::to_string(unsigned(type.code)) + ">";
}
