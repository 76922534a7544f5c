//===- ZADOCastPushing.h - Conversions moved into operator expressions ----===//
//
// A conversion between builtin values and their SIMD form that cannot be
// folded is moved into the operator expression it converts, so that the
// simplifier sees the operands (and folds what they allow) instead of an
// opaque cast around the whole expression.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOCASTPUSHING_H
#define ZADO_DIALECTS_ZADO_ZADOCASTPUSHING_H

#include "ZADO/dialects/zado/ZADODialect.h"

namespace V::ZADO {

/// The SIMD form (of type `type`) of a builtin-typed operator expression,
/// built from its converted operands: arithmetic, bitwise and comparison
/// operators convert every operand splatted to the size of `type`, `cond`
/// its two values. Null when `value` is no such expression.
TypedAttr pushCastFromBuiltin(TypedAttr value, SIMDType type);

/// The conversion to the builtin type `type` of a `cond` expression, built
/// from its converted values. Null when `value` is no `cond`.
TypedAttr pushCastToBuiltin(TypedAttr value, ::mlir::Type type);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOCASTPUSHING_H
