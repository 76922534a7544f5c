//===- ZADOSIMDConstants.h - Reading and building SIMD constants ----------===//
//
// Lane views and builders of `#zado.simd` constants used by folders and by
// messages: lanes as integers of the right signedness, scalar and zero
// constants, the all-ones test, and the source form of lanes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOSIMDCONSTANTS_H
#define ZADO_DIALECTS_ZADO_ZADOSIMDCONSTANTS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "llvm/ADT/APSInt.h"

namespace V::ZADO {

/// A lane from the bits of an integer (taken over, the source left empty).
SIMDElementValue simdElementFromAPInt(::llvm::APInt &value, uint8_t kind);
/// A lane holding a float's bit pattern, as wide as its format.
SIMDElementValue simdElementFromAPFloat(const ::llvm::APFloat &value,
                                        uint8_t kind);
/// An 8-bit lane (bool lanes).
SIMDElementValue simdElementFromInt8(uint8_t value, uint8_t kind);
/// A 64-bit lane (index and uindex lanes).
SIMDElementValue simdElementFromInt64(int64_t value, uint8_t kind);

/// The lane as an integer, unsigned exactly for unsigned integer kinds and
/// uindex.
::llvm::APSInt copySIMDElement(const SIMDElementValue &element);
/// The lane as a 64-bit integer: sign-extended for index lanes, the low 64
/// bits zero-extended otherwise.
int64_t getSIMDElementInt64(const SIMDElementValue &element);
/// Whether the lane's value is 1.
bool isSIMDElementOne(const SIMDElementValue &element);

/// The scalar constant `value` of a size-1 type with constant dtype (64-bit
/// lanes for address, index and uindex); null without a constant dtype.
SIMDAttr getSIMDScalarInt(uint64_t value, SIMDType type);
/// Zero in every lane for bool, integer and float dtypes (positive zero);
/// null for other dtypes and for types without constant size and dtype.
SIMDAttr getSIMDZero(SIMDType type);
/// Whether every lane is 1 for a bool, address, index, uindex or integer
/// dtype; false for float and other dtypes.
bool isSIMDOne(SIMDAttr attr);

/// The source form of one lane of dtype `dtype`.
void printSIMDElementSource(::llvm::raw_ostream &os,
                            const SIMDElementValue &element, uint8_t dtype);
/// One lane alone, otherwise "[a, b, ...]".
void printSIMDElementsSource(::llvm::raw_ostream &os,
                             ::llvm::ArrayRef<SIMDElementValue> elements,
                             uint8_t dtype);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOSIMDCONSTANTS_H
