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
#include "llvm/ADT/STLFunctionalExtras.h"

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
/// The same with the operations directly in \p op's blocks for which
/// \p leftAlone holds left out, and all they hold: asked of those for which
/// holdsOnlyPlainLocations holds, it converts what the other does.
template <typename ReplacerT>
void convertDebugInfoTypesInOps(
    ReplacerT &replacer, mlir::Operation *op,
    llvm::function_ref<bool(mlir::Operation *)> leftAlone);
/// Whether convertDebugInfoTypesInOps leaves \p op and all it holds as they
/// are without asking its replacer anything: nothing there is a debuginfo
/// operation, and every location of an operation or a block argument is a
/// plain builtin element. It only reads, so threads may ask it of
/// different operations.
bool holdsOnlyPlainLocations(mlir::Operation *op);
/// Adds ConvertDebugKill and ConvertDebugValue.
template <typename ReplacerT>
void populateDebugInfoTypeConversionPatterns(
    mlir::RewritePatternSet &patterns, ReplacerT &replacer,
    const mlir::TypeConverter &converter);

} // namespace V::DebugInfo

#endif
