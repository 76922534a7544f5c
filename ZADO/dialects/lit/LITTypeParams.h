//===- LITTypeParams.h - Which parameters hold types ------------*- C++ -*-===//
//
// A compile-time parameter holds either a value or a type. Expression
// emission, declaration resolution and overload resolution decide which
// from the parameter's type alone; these predicates give that answer over
// the `lit` and `zado` types of type values.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITTYPEPARAMS_H
#define ZADO_DIALECTS_LIT_LITTYPEPARAMS_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Types.h"

namespace V::ZADO::LIT {

/// A `!lit.meta` whose instance type is a `!lit.struct`: the type of a
/// struct type value. No sugar is removed.
bool isStructMetaType(::mlir::Type type);
/// `!lit.meta<G>` with `G` a generator of function literals.
bool isFuncLiteralMetaType(::mlir::Type type);
/// The kinds of type-of-type that are neither parameters nor generators:
/// non-struct types, struct meta types and their meta types, traits, any
/// trait, `!zado.type` and the meta types of function-literal generators.
bool isTypeKindType(::mlir::Type type);
/// Whether a parameter of type `type` holds a type. Generators answer for
/// their result; a parameter expression's type counts only when it is a
/// struct meta type or `!lit.anytrait`.
bool isTypeParamType(::mlir::Type type);
bool isTypeParamAttr(::mlir::TypedAttr value);
/// A `#zado.param_list` (sugar removed) whose elements all hold types; an
/// empty list does.
bool isTypeParamList(::mlir::Attribute attr);
/// The narrower test where an expression must name a type: unlike
/// `isTypeParamType`, `!zado.type` itself does not qualify.
bool isTypeExpression(::mlir::TypedAttr expr);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITTYPEPARAMS_H
