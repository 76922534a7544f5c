//===- ZADOWitness.h - Trait conformance, witnesses and DType matches -----===//
//
// A struct conforms to a trait through a conformance entry in its
// declaration, whose constraint says under which parameter values it holds;
// the entries of a witness table give the values a trait asks a type for.
// These functions answer both questions once the struct is resolved, and
// tell whether a DType constant can stand for a builtin scalar type.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOWITNESS_H
#define ZADO_DIALECTS_ZADO_ZADOWITNESS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include <optional>

namespace V::ZADO {

class ParamBinder;

/// The name of the attribute that holds a conformance entry's constraint.
inline constexpr ::llvm::StringLiteral kConformanceConstraintAttrName =
    "constraint";
/// The name of the attribute that holds a witness entry's value.
inline constexpr ::llvm::StringLiteral kWitnessEntryValueAttrName = "value";

/// The constraint stored on a conformance entry, or null.
ConstraintAttr getConformanceConstraint(::mlir::Operation *entry);
/// The value of a witness table entry, or null.
TypedAttr getWitnessEntryValue(::mlir::Operation *entry);

/// Whether the struct declared by `structDecl` conforms to every trait the
/// attribute lists: the conjunction of the conditions of its conformance
/// entries, with the struct's parameter values substituted through `binder`
/// (when given); false at once when an entry is missing, true for no trait.
/// Null only when a condition cannot take the parameter values.
TypedAttr evaluateTypeConformsToTrait(TypeConformsToTraitAttr attr,
                                      ::mlir::Operation *structDecl,
                                      ParamBinder *binder);

/// The value of the witness entry the attribute names in `witnessTable`:
/// nothing when the table has no such entry or the entry's type is not the
/// attribute's result type up to sugar; null when the parameter values do
/// not substitute into the entry's type. A method of a parametric struct is
/// entered as its unbound reference, whose generator takes the struct's
/// parameters in front of the method's own; with the struct's
/// `structParamValues` such an entry is that method bound to them.
std::optional<TypedAttr>
evaluateGetWitness(GetWitnessAttr attr, ::mlir::Operation *witnessTable,
                   ParamBinder *binder,
                   ::llvm::ArrayRef<TypedAttr> structParamValues = {},
                   ParamEvalContext *evaluator = nullptr);

/// Whether values of the DType constant's code can be builtin values of
/// `type` (sugar of `!zado.param` types looked through).
bool isDTypeCompatibleWithType(DTypeConstantAttr dtype, ::mlir::Type type);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOWITNESS_H
