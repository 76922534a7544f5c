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

// Each function takes an mlir::AttrTypeReplacer or, for type systems whose
// types can contain themselves, an mlir::CyclicAttrTypeReplacer; both are
// instantiated in TypeConversion.cpp.

/// Adds the five rules: other types wrap, integers and floats become basic
/// types, vectors vector types, and `unresolved` what its type gives.
template <typename ReplacerT> void populateDITypeReplacer(ReplacerT &replacer);
/// Sends types of other dialects through \p converter first.
template <typename ReplacerT>
void addTypeConverterRule(ReplacerT &replacer,
                          const mlir::TypeConverter &converter);
/// The replacer's result when it is a debug-info type, else null.
template <typename ReplacerT>
DIType replaceDIType(ReplacerT &replacer, mlir::Type type);
/// Converts the debug-info types in every location and debuginfo operation
/// at or under \p op.
template <typename ReplacerT>
void convertDebugInfoTypesInOps(ReplacerT &replacer, mlir::Operation *op);
/// Adds ConvertDebugKill and ConvertDebugValue.
template <typename ReplacerT>
void populateDebugInfoTypeConversionPatterns(
    mlir::RewritePatternSet &patterns, ReplacerT &replacer,
    const mlir::TypeConverter &converter);

} // namespace V::DebugInfo

#endif
