//===- DType.h - Element-type codes of scalars and SIMD values ------------===//
//
// A DType is the one-byte element-type code that the dialects store in their
// attributes and types, that the interpreter and the folders switch on, and
// that the lowering maps to machine types. The code is structured: bit 7 marks
// an integer (bit 0 its signedness, bits 1-4 and 6 the log2 of its width),
// codes 0x40-0x52 are float kinds, and bit 5 is the complex flag over any
// kind of at least 8 bits. Everything here is pure; only the printer
// allocates.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_DTYPE_H
#define ZADO_SUPPORT_DTYPE_H

#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace llvm {
struct fltSemantics;
} // namespace llvm

namespace V {

struct DType {
  enum : uint8_t {
    Invalid = 0x00,
    Bool = 0x01,
    Address = 0x02,
    Index = 0x03,
    UIndex = 0x04,
    F4E2M1FN = 0x40,
    F8E8M0FNU = 0x49,
    F8E3M4 = 0x4A,
    F8E4M3FN = 0x4B,
    F8E4M3FNUZ = 0x4C,
    F8E5M2 = 0x4D,
    F8E5M2FNUZ = 0x4E,
    F16 = 0x4F,
    BF16 = 0x50,
    F32 = 0x51,
    F64 = 0x52,
    UI1 = 0x80, SI1 = 0x81,
    UI2 = 0x82, SI2 = 0x83,
    UI4 = 0x84, SI4 = 0x85,
    UI8 = 0x86, SI8 = 0x87,
    UI16 = 0x88, SI16 = 0x89,
    UI32 = 0x8A, SI32 = 0x8B,
    UI64 = 0x8C, SI64 = 0x8D,
    UI128 = 0x8E, SI128 = 0x8F,
    UI256 = 0x90, SI256 = 0x91,
  };
  static constexpr uint8_t ComplexFlag = 0x20;
  static constexpr uint8_t IntegerFlag = 0x80;

  uint8_t code = Invalid;

  constexpr DType() = default;
  constexpr DType(uint8_t code) : code(code) {}

  constexpr bool isComplex() const { return code & ComplexFlag; }
  /// The code with the complex flag cleared.
  constexpr DType getBase() const { return DType(code & ~ComplexFlag); }
  constexpr bool isInteger() const { return code & IntegerFlag; }
  constexpr bool isSignedInteger() const { return isInteger() && (code & 1); }
  /// log2 of an integer code's width: bits 1-4, with bit 6 counting as 32.
  constexpr unsigned getIntegerWidthExponent() const {
    return (code >> 1) & 0x2F;
  }

  friend constexpr bool operator==(DType a, DType b) { return a.code == b.code; }
  friend constexpr bool operator!=(DType a, DType b) { return a.code != b.code; }
};

/// Width in bits, or -1 when the code has none (invalid, unknown, reserved,
/// the target-dependent kinds).
int64_t getDTypeBitWidth(DType type);
/// APFloat semantics of a float code, or null (complex codes included).
const llvm::fltSemantics *getDTypeFloatSemantics(DType type);
/// Bytes that \p count packed elements occupy; empty on overflow or for codes
/// without a width.
std::optional<uint64_t> tryGetDTypeByteSize(DType type, uint64_t count);
/// As tryGetDTypeByteSize, or -1.
int64_t getDTypeByteSize(DType type, uint64_t count);
/// The complex form of a non-complex kind of at least 8 bits.
std::optional<DType> getComplexDType(DType base);
/// The code of a name; "invalid" parses to code 0.
std::optional<DType> parseDType(llvm::StringRef text);
/// The name of a code; unknown codes print as "eltType<unknownN>".
std::string stringifyDType(DType type);

} // namespace V

#endif // ZADO_SUPPORT_DTYPE_H
