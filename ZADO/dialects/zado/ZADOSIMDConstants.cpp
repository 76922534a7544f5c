//===- ZADOSIMDConstants.cpp - Reading and building SIMD constants --------===//

#include "ZADO/dialects/zado/ZADOSIMDConstants.h"

#include "ZADO/dialects/zado/ZADODType.h"
#include "ZADO/dialects/zado/ZADOParamUtils.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;

namespace V::ZADO {

// Builds SIMD lanes from integers and floats, reads them back, and assembles whole constants from
// them. A lane is a raw bit payload plus a DType code, and the code decides how the bits are read:
// as signed, unsigned, boolean or floating point. Payload widths can differ from the DType's own
// width, so readers resize before interpreting. The constant builders return a null attribute when
// the type's DType is not a constant or has no usable width or format. Printing for messages
// follows the same sign rules as reading.
SIMDElementValue SIMDElementValue::fromAPInt(llvm::APInt &value, uint8_t kind) {
  // The value is handed over as an rvalue, so the caller must treat its APInt as spent after the
  // call.
  SIMDElementValue element(std::move(value), kind);
  return element;
}

// Stores the bit pattern, not a rounded number: 1.0 in single precision becomes 0x3F800000. `kind`
// must name the same format, or copyFloat will read the bits differently.
SIMDElementValue SIMDElementValue::fromAPFloat(const llvm::APFloat &value,
                                               uint8_t kind) {
  return SIMDElementValue(value.bitcastToAPInt(), kind);
}

// The payload is 8 bits wide whatever `kind` says, so code that reads lanes cannot assume the
// DType's width.
SIMDElementValue SIMDElementValue::fromInt8(uint8_t value, uint8_t kind) {
  return SIMDElementValue(llvm::APInt(8, value), kind);
}

SIMDElementValue SIMDElementValue::fromInt64(int64_t value, uint8_t kind) {
  return SIMDElementValue(llvm::APInt(64, uint64_t(value)), kind);
}

// The signedness comes from the DType: 8 bits of 0xFF read as 255 for an unsigned kind and as -1
// for a signed one.
llvm::APSInt SIMDElementValue::copy() const {
  return llvm::APSInt(payload, isUnsignedDType(DType(kind)));
}

llvm::APFloat SIMDElementValue::copyFloat() const {
  const llvm::fltSemantics *semantics = getDTypeFloatSemantics(DType(kind));
  assert(semantics && "copyFloat of a lane that is not a float");
  // APFloat accepts exactly as many bits as the format has, so the payload is resized first.
  return llvm::APFloat(
      *semantics,
      payload.zextOrTrunc(llvm::APFloat::getSizeInBits(*semantics)));
}

int64_t SIMDElementValue::getInt64() const {
  if (payload.getBitWidth() == 0)
    return 0;
  // Index alone is sign-extended. Other kinds are zero-extended, signed integers included, so an
  // 8-bit 0xFF comes back as 255; use copy() where the sign matters.
  if (kind == DTypeCodes::Index)
    return payload.sextOrTrunc(64).getSExtValue();
  return int64_t(payload.zextOrTrunc(64).getZExtValue());
}

bool SIMDElementValue::isOne() const {
  return payload.getBitWidth() != 0 && payload.isOne();
}

/// The lane width of a dtype: 64 for the target-dependent kinds.
static std::optional<unsigned> getLaneWidth(uint8_t code) {
  if (code == DTypeCodes::Address || code == DTypeCodes::Index ||
      code == DTypeCodes::UIndex)
    return 64;
  int64_t width = getDTypeBitWidth(DType(code));
  // No positive width means no lane can be built, and getScalarInt passes that on as a null
  // attribute.
  if (width <= 0)
    return std::nullopt;
  return unsigned(width);
}

SIMDAttr SIMDAttr::getScalar(MLIRContext *context, unsigned value) {
  // Any nonzero `value` becomes 1, because isOne compares the payload with exactly 1.
  return get(context, {SIMDElementValue::fromInt8(value ? 1 : 0, DTypeCodes::Bool)},
             SIMDType::getScalarBool(context));
}

SIMDAttr SIMDAttr::getSplat(SIMDElementValue element, SIMDType type) {
  // One element is handed over whatever the size of `type`; the size is not looked at here.
  return get(type.getContext(), {std::move(element)}, type);
}

SIMDAttr SIMDAttr::getScalarInt(uint64_t value, SIMDType type) {
  std::optional<uint8_t> code = type.getConstantDType();
  if (!code)
    return {};
  std::optional<unsigned> width = getLaneWidth(*code);
  if (!width)
    return {};
  // Bits above the lane width are dropped without a diagnostic, so 300 for an 8-bit DType becomes
  // 44. Wider lanes are filled with zeros.
  llvm::APInt bits = llvm::APInt(64, value).zextOrTrunc(*width);
  return SIMDAttr::get(type.getContext(), {SIMDElementValue(bits, *code)},
                       type);
}

SIMDAttr SIMDAttr::getZero(SIMDType type) {
  std::optional<uint8_t> code = type.getConstantDType();
  std::optional<int64_t> size = type.getConstantSize();
  // Zero is written out once per lane, so the size has to be a known, non-negative constant,
  // unlike in getScalarInt.
  if (!code || !size || *size < 0)
    return {};
  DType dtype(*code);
  llvm::APInt zero;
  if (*code == DTypeCodes::Bool) {
    zero = llvm::APInt(8, 0);
  } else if (isIntegerDType(dtype) && getDTypeBitWidth(dtype) > 0) {
    zero = llvm::APInt(unsigned(getDTypeBitWidth(dtype)), 0);
  } else if (!dtype.isComplex() && *code >= 64 && *code <= 127) {
    const llvm::fltSemantics *semantics = getDTypeFloatSemantics(dtype);
    if (!semantics)
      return {};
    // Takes the bits of positive zero in the DType's own format.
    zero = llvm::APFloat::getZero(*semantics).bitcastToAPInt();
  } else {
    return {};
  }
  SmallVector<SIMDElementValue> lanes(size_t(*size),
                                      SIMDElementValue(zero, *code));
  return SIMDAttr::get(type.getContext(), lanes, type);
}

static bool hasIntegerLikeDType(SIMDAttr attr) {
  std::optional<uint8_t> code = attr.getType().getConstantDType();
  if (!code)
    return false;
  return *code == DTypeCodes::Bool || *code == DTypeCodes::Address ||
         *code == DTypeCodes::Index || *code == DTypeCodes::UIndex ||
         isIntegerDType(DType(*code));
}

bool SIMDAttr::isOne() const {
  // The DType test comes first, so a float lane whose raw bits happen to equal 1 does not count as
  // one.
  return hasIntegerLikeDType(*this) &&
         llvm::all_of(getElements(),
                      [](const SIMDElementValue &e) { return e.isOne(); });
}

// Float constants never count, so -0.0 and +0.0 need no telling apart.
bool SIMDAttr::isAllZero() const {
  return hasIntegerLikeDType(*this) && allElementsZero(getElements());
}

void SIMDElementValue::printSource(llvm::raw_ostream &os,
                                   const SIMDElementValue &element,
                                   uint8_t dtype) {
  DType kind(dtype);
  if (isIntegerDType(kind)) {
    os << element.copy();
    return;
  }
  if (dtype >= 64 && dtype <= 127) {
    if (const llvm::fltSemantics *semantics = getDTypeFloatSemantics(kind)) {
      llvm::APInt bits = element.payload.zextOrTrunc(
          llvm::APFloat::getSizeInBits(*semantics));
      llvm::SmallString<32> text;
      // Precision 0 asks for as many digits as the value needs, and 3 is how many zeros may be
      // padded before scientific notation is used.
      llvm::APFloat(*semantics, bits).toString(text, 0, 3, true);
      os << text;
      return;
    }
  }
  if (dtype == DTypeCodes::Index) {
    os << element.getInt64();
    return;
  }
  if (dtype == DTypeCodes::Bool) {
    os << (element.isOne() ? "True" : "False");
    return;
  }
  // What remains is printed as unsigned 64-bit, so a payload of 64 set bits shows as
  // 18446744073709551615, where an Index lane shows -1.
  os << uint64_t(element.getInt64());
}

void printSIMDElementsSource(llvm::raw_ostream &os,
                             ArrayRef<SIMDElementValue> elements,
                             uint8_t dtype) {
  // The count of stored elements decides the form, not the size of a type: a splat stored as one
  // element prints bare, and an empty list prints as "[]".
  if (elements.size() == 1) {
    SIMDElementValue::printSource(os, elements.front(), dtype);
    return;
  }
  os << "[";
  llvm::interleaveComma(elements, os, [&](const SIMDElementValue &element) {
    SIMDElementValue::printSource(os, element, dtype);
  });
  os << "]";
}

} // namespace V::ZADO
