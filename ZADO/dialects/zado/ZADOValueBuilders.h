//===- ZADOValueBuilders.h - Builders of struct values and bindings -*- C++ -*-===//
//
// Builders over the constant aggregate values and the pieces that partial
// application of generators is made of: literal struct types and values,
// field extraction that folds on literals, discharged-constraint masks and
// the merging of bound values and masks when bindings nest.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOVALUEBUILDERS_H
#define ZADO_DIALECTS_ZADO_ZADOVALUEBUILDERS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/BitVector.h"

namespace V::ZADO {

/// The struct type whose fields are `fieldTypes`, in order.
StructType getLiteralStructType(::mlir::MLIRContext *context,
                                ::llvm::ArrayRef<::mlir::Type> fieldTypes);



/// Field `position` of `structValue`; null when the struct's field types are
/// not known or `position` is not one of its fields.
::mlir::TypedAttr getStructFieldValue(::mlir::TypedAttr structValue,
                                      unsigned position);

/// Whether a compile-time condition is the constant true: sugar removed, a
/// SIMD constant of a boolean or integer element type with every element 1.
bool isTrueCondition(::mlir::TypedAttr cond);
/// The constraint that always holds: the proposition true at an unknown
/// location.
ConstraintAttr getTrueConstraint(::mlir::MLIRContext *context);

/// \p value stored in interpreter memory for an argument declared as
/// \p declared: a pointer keeps the declared address space and non-null
/// mark but points to \p value's own type, since the declared pointee may
/// still name the callee's parameters (a generator run directly).
TypedAttr storeArgumentInMemory(TypedAttr value, ::mlir::Type declared);

/// BindParamsAttr::getDefault(generator, values) for a caller that has
/// asked BindParamsAttr::computeType(generator, values) already: `type` is
/// its answer, which the binding would otherwise compute again.
::mlir::TypedAttr bindParamsWithType(::mlir::TypedAttr generator,
                                     ::llvm::ArrayRef<::mlir::TypedAttr> values,
                                     ::mlir::Type type);

/// `text` as a compile-time string value (typed `!zado.string`).
StringAttr makeStringValue(::mlir::MLIRContext *context, ::llvm::StringRef text);

/// Whether `type` is `index` or `!zado.string`.
bool isIndexOrStringType(::mlir::Type type);

/// The mask of discharged constraints: null when no bit is set, otherwise one
/// entry per bit of `bits`.
::mlir::DenseBoolArrayAttr buildDischargedMask(::mlir::MLIRContext *context,
                                               const ::llvm::BitVector &bits);

/// The bits of `mask` (empty for no mask).
::llvm::BitVector getDischargedBits(::mlir::DenseBoolArrayAttr mask);

/// `values` cut or padded to `inputTypes`: inputs beyond the values are bound
/// to `#zado.unbound` of their type.
::llvm::SmallVector<::mlir::TypedAttr>
alignBoundValues(::llvm::ArrayRef<::mlir::TypedAttr> values,
                 ::llvm::ArrayRef<::mlir::Type> inputTypes);

/// The values of a binding of a binding: the holes (`#zado.unbound`) of
/// `earlier` take the `later` values in order; later values left over are
/// appended.
::llvm::SmallVector<::mlir::TypedAttr>
mergeBoundValues(::llvm::ArrayRef<::mlir::TypedAttr> earlier,
                 ::llvm::ArrayRef<::mlir::TypedAttr> later);

/// The mask of a binding of a binding over a generator of `constraintCount`
/// body constraints: the entries of `inner`, where each entry the inner
/// binding left open takes the next entry of `outer`. Always an attribute,
/// even when no entry is set.
::mlir::DenseBoolArrayAttr mergeDischargedMasks(::mlir::MLIRContext *context,
                                                unsigned constraintCount,
                                                ::mlir::DenseBoolArrayAttr inner,
                                                ::mlir::DenseBoolArrayAttr outer);

/// Gives struct types their value syntax inside parameter expressions:
/// "{ a, b }", each element read with its field's type.
void registerZADOStructValueSyntax(::mlir::MLIRContext *context);

class ParamEvalContext;
struct GeneratorBinding;






} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOVALUEBUILDERS_H
