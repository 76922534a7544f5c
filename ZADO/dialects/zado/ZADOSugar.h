//===- ZADOSugar.h - Looking through the written form of values -----------===//
//
// Sugar keeps how the user wrote a value (an alias, a member alias, a
// preserved or builtin form) next to the value it stands for. These helpers
// look through it in values and in `!zado.param` types, and name the alias a
// printer may use for it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOSUGAR_H
#define ZADO_DIALECTS_ZADO_ZADOSUGAR_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include <utility>

namespace V::ZADO {

/// The value inside the sugar layers of `value`; with `aliasesOnly`, only
/// `alias` and `member_alias` layers are removed (the unwrapping stops at a
/// `aibuiltin` or `preserved` layer).
TypedAttr stripSugarAttr(TypedAttr value, bool aliasesOnly);
/// `stripSugarAttr` for typed attributes; others unchanged.
::mlir::Attribute stripSugarIfParameterAttr(::mlir::Attribute attr,
                                            bool aliasesOnly);
/// Whether `type` is a `!zado.param` over a sugared expression.
bool isSugaredParamType(::mlir::Type type);
/// stripSugarFromParamType for a `!zado.param`.
::mlir::Type stripSugarFromParamTypeOf(ParamType type, bool aliasesOnly);
/// While `type` is a `!zado.param` over a sugared expression, the type its
/// unwrapped expression denotes; `aliasesOnly` applies to the first step.
/// Any other type is its own answer, given without a call: most types asked
/// about are no parameter at all.
inline ::mlir::Type stripSugarFromParamType(::mlir::Type type,
                                            bool aliasesOnly) {
  auto param = ::llvm::dyn_cast_or_null<ParamType>(type);
  return param ? stripSugarFromParamTypeOf(param, aliasesOnly) : type;
}

/// The desugared value a sugar records, else the value with all sugar
/// stripped at every depth.
::mlir::Attribute getDesugaredAttr(::mlir::Attribute attr);
/// The type a sugared type desugars to, else the type with all sugar
/// stripped at every depth.
::mlir::Type getDesugaredType(::mlir::Type type);
/// Whether the two values are the same once sugar is removed.
bool isSameAttrIgnoringSugar(::mlir::Attribute lhs, ::mlir::Attribute rhs);

/// Writes the alias name of an `alias` sugar over a named parameter
/// reference ("alias_" and the name up to its first backtick); false when
/// there is none.
bool getSugarAliasName(SugarAttr sugar, ::llvm::raw_ostream &os);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOSUGAR_H
