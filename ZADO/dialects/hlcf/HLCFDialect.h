//===- HLCFDialect.h - The hlcf dialect and its attributes ------*- C++ -*-===//
//
// The dialect object, the loop enumerations and the three loop-shaping
// attributes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_HLCF_HLCFDIALECT_H
#define ZADO_DIALECTS_HLCF_HLCFDIALECT_H

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/OpImplementation.h"

namespace V::ZADO {
class ZADODialect;
} // namespace V::ZADO

#include "ZADO/dialects/hlcf/HLCFDialect.h.inc"
#include "ZADO/dialects/hlcf/HLCFEnums.h.inc"

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/hlcf/HLCFAttributes.h.inc"

namespace V::HLCF {

/// The unroll level as text writes it: "none" (0), "full" (-1) or a
/// positive factor.
mlir::ParseResult parseUnrollLevel(mlir::AsmParser &parser, int32_t &value);
void printUnrollLevel(mlir::AsmPrinter &printer, int32_t value);

} // namespace V::HLCF

#endif // ZADO_DIALECTS_HLCF_HLCFDIALECT_H
