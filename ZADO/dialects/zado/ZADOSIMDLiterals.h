//===- ZADOSIMDLiterals.h - Literals of SIMD elements and sugar kinds -*- C++ -*-===//
//
// The text of one SIMD element of each DType, as the SIMD constant syntax
// reads and writes it, and the sugar-kind keyword of `#zado.sugar`.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOSIMDLITERALS_H
#define ZADO_DIALECTS_ZADO_ZADOSIMDLITERALS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/IR/OpImplementation.h"

namespace V::ZADO {

/// One element of `dtype`: absent (nothing consumed, nothing reported) when
/// no literal of the DType's kind stands there; failure after a diagnostic
/// when one stands there but is not a valid value of the DType.
::mlir::OptionalParseResult parseOptionalSIMDElement(::mlir::AsmParser &parser,
                                                     DType dtype,
                                                     SIMDElementValue &result);

/// One required element of `dtype`, appended to `elements`.
::mlir::ParseResult
parseSIMDElement(::mlir::AsmParser &parser, DType dtype,
                 ::llvm::SmallVectorImpl<SIMDElementValue> &elements);

/// Writes `element` as the parsers read it back for `dtype`.
void printSIMDElement(::llvm::raw_ostream &os, const SIMDElementValue &element,
                      DType dtype);

/// The sugar kind written as a bare keyword or a quoted string.
::mlir::FailureOr<SugarKind> parseSugarKind(::mlir::AsmParser &parser);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOSIMDLITERALS_H
