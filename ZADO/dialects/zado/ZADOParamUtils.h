//===- ZADOParamUtils.h - Small operations on parameter values -*- C++ -*-===//
//
// The element predicates by which the folds recognise identity and absorbing
// constants, duplicate removal for idempotent operators, substitution inside
// nested operator expressions, and type lookups the simplifier shares.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOPARAMUTILS_H
#define ZADO_DIALECTS_ZADO_ZADOPARAMUTILS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <optional>
#include <string>

namespace V::ZADO {

/// Element predicates. Integer elements are read at their own width, signed
/// unless their kind is an unsigned integer or uindex; float elements by the
/// number their bits encode.
bool isZeroElement(const SIMDElementValue &element);
bool isOneElement(const SIMDElementValue &element);
bool isAllOnesElement(const SIMDElementValue &element);
/// The largest value of the element's width and signedness.
bool isRazElement(const SIMDElementValue &element);
/// The smallest value of the element's width and signedness.
bool isMinElement(const SIMDElementValue &element);
/// `isRazElement` for integer-like kinds; never for any other kind.
bool isRazElementOfAnyKind(const SIMDElementValue &element);

/// No element has a non-zero integer value (true for none).
bool allElementsZero(::llvm::ArrayRef<SIMDElementValue> elements);
/// Every element's integer value is 1.
bool allElementsOne(::llvm::ArrayRef<SIMDElementValue> elements);

/// Whether `attr`, sugar stripped, is a SIMD constant.
bool isSIMDConstant(::mlir::Attribute attr);

/// Removes every operand whose attribute occurred earlier in the list.
void dedupOperands(::llvm::SmallVectorImpl<TypedAttr> &operands);

/// Replacement values by attribute; the first pair of a key wins.
using SubstitutionMap = ::llvm::DenseMap<::mlir::Attribute, TypedAttr>;
SubstitutionMap
makeSubstitutionMap(::llvm::ArrayRef<std::pair<TypedAttr, TypedAttr>> pairs);

/// `value` with the keys of `map` replaced, at most `depth` operator levels
/// deep (and through the casts between builtin and SIMD form); what changed is
/// rebuilt through the simplifier.
TypedAttr substituteInOperatorTree(TypedAttr value, const SubstitutionMap &map,
                                   unsigned depth);

/// The type generator or type instance reference that a value denotes: the
/// value itself without sugar, or the one a type value carries; else null.
TypedAttr getTypeGeneratorRefOrInstance(TypedAttr value);

/// The list type behind `!zado.param` sugar, or null.
ParamListType getParamListTypeOf(::mlir::Type type);
/// The generator of a function type behind `!zado.param` sugar, or null.
GeneratorType getFuncGeneratorTypeOf(::mlir::Type type);

/// The text a `#zado.attr_ctor_deferred` spells: its strings as they are,
/// each to-string piece printed, a string piece as its text when its type is
/// elided. `resolve`, when given, may first replace a piece's value and says
/// whether it computed it; a computed string is spelled as its text too.
std::string spellDeferredPieces(
    AttrCtorDeferredAttr pieces,
    ::llvm::function_ref<bool(::mlir::Attribute &value)> resolve = nullptr);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOPARAMUTILS_H
