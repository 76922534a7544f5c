//===- ZADOSIMDConstants.h - Reading and building SIMD constants ----------===//
//
// The value syntax of `#zado.simd` constants and the source form of their
// lanes in messages; the lane and constant builders are members of
// `SIMDElementValue` and `SIMDAttr`.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOSIMDCONSTANTS_H
#define ZADO_DIALECTS_ZADO_ZADOSIMDCONSTANTS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "llvm/ADT/APSInt.h"

namespace V::ZADO {

/// The lane values that follow where a constant of `type` is expected: one
/// literal (repeated over every lane) or "<" one literal per lane ">".
/// Nothing when neither starts here.
::mlir::OptionalParseResult parseSIMDConstantValue(SIMDType type,
                                                   ::mlir::AsmParser &parser,
                                                   SIMDAttr &result);
/// Writes a `SIMDAttr` in the form `parseSIMDConstantValue` reads; false for
/// any other attribute.
bool printSIMDConstantValue(SIMDType type, ::mlir::AsmPrinter &printer,
                            ::mlir::Attribute attr);

/// One lane alone, otherwise "[a, b, ...]".
void printSIMDElementsSource(::llvm::raw_ostream &os,
                             ::llvm::ArrayRef<SIMDElementValue> elements,
                             uint8_t dtype);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOSIMDCONSTANTS_H
