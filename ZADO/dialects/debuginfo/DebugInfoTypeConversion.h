//===- DebugInfoTypeConversion.h - IR types to debug-info types -*- C++ -*-===//
//
// Variables and conversion expressions first record IR types (wrapped in
// `unresolved`); when IR types are lowered, these functions turn them into
// debug-info types and keep debuginfo.value and debuginfo.kill valid.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_DEBUGINFOTYPECONVERSION_H
#define ZADO_DIALECTS_DEBUGINFO_DEBUGINFOTYPECONVERSION_H

#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"
#include "mlir/IR/AttrTypeSubElements.h"

namespace mlir {
class Operation;
class RewritePatternSet;
class TypeConverter;
} // namespace mlir

namespace V::DebugInfo {

/// Adds the five rules: other types wrap, integers and floats become basic
/// types, vectors vector types, and `unresolved` what its type gives.
void populateDITypeReplacer(mlir::AttrTypeReplacer &replacer);
/// Sends types of other dialects through \p converter first.
void addTypeConverterRule(mlir::AttrTypeReplacer &replacer,
                          const mlir::TypeConverter &converter);
/// The replacer's result when it is a debug-info type, else null.
DIType replaceDIType(mlir::AttrTypeReplacer &replacer, mlir::Type type);
/// Converts the debug-info types in every location and debuginfo operation
/// at or under \p op.
void convertDebugInfoTypesInOps(mlir::AttrTypeReplacer &replacer,
                                mlir::Operation *op);
/// Adds ConvertDebugKill and ConvertDebugValue.
void populateDebugInfoTypeConversionPatterns(
    mlir::RewritePatternSet &patterns, mlir::AttrTypeReplacer &replacer,
    const mlir::TypeConverter &converter);

} // namespace V::DebugInfo

#endif
