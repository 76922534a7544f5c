//===- LITParamEvalContext.cpp - Evaluating parameters over lit IR --------===//
//
// A downcast that only forgets traits is an upcast; one that adds traits
// goes through the combined trait type, so that the value keeps every trait
// it is known to have.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITParamEvalContext.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"

#include "llvm/ADT/SmallPtrSet.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;
namespace LIT = V::ZADO::LIT;

// Answers parameter questions about lit IR from struct and function declarations and from trait
// bounds before the zado base is asked. The two lookups resolve a symbol in scope and fall back to
// the base when it names nothing of the wanted kind. Evaluation strips sugar to pick a case: a
// conformance is tested against the bound of its type value, and a downcast is folded from its
// struct or from its source and target traits. The struct lookup and the downcast fold both start
// from the helper here, which accepts null and yields null when the type value holds no struct.
LIT::StructType V::ZADO::LIT::getTypeParamStructType(TypedAttr value) {
  auto typeValue =
      dyn_cast_or_null<TypeParamAttr>(value ? stripSugarAttr(value, false)
                                            : TypedAttr());
  if (!typeValue)
    return {};
  return dyn_cast<LIT::StructType>(
      stripSugarFromParamType(typeValue.getValue(), /*aliasesOnly=*/false));
}

TypedAttr V::ZADO::LIT::foldDowncastOfStruct(DowncastAttr downcast) {
  LIT::StructType structType =
      getTypeParamStructType(downcast.getInputTypeValue());
  if (!structType)
    return {};
  // Keeps the downcast's own type, so the folded value can stand wherever the downcast stood; the
  // struct inside has lost its sugar.
  return TypeParamAttr::get(structType, downcast.getType());
}

/// The trait type a type value is bounded by: the type of the parameter it
/// is written as, else its own type.
static TraitType getTraitBound(TypedAttr value) {
  value = stripSugarAttr(value, false);
  if (auto typeValue = dyn_cast<TypeParamAttr>(value))
    if (auto param = dyn_cast<ParamType>(typeValue.getSugaredValue()))
      if (auto bound = dyn_cast<TraitType>(stripSugarFromParamType(
              param.getParam().getType(), /*aliasesOnly=*/false)))
        return bound;
  // Reached also when the value is a parameter whose declared type is no trait type. A null result
  // means that no bound is known.
  Type type = stripSugarFromParamType(value.getType(), /*aliasesOnly=*/false);
  // A pack of types is bounded by the trait of its elements.
  if (auto list = dyn_cast<ParamListType>(type))
    type = stripSugarFromParamType(list.getElementType(), /*aliasesOnly=*/false);
  return dyn_cast<TraitType>(type);
}

std::optional<TypedAttr>
V::ZADO::LIT::foldConformanceByBound(TypeConformsToTraitAttr attr,
                                     DeclOpLookup lookup) {
  TypedAttr value = attr.getTypeValue();
  // Looks through one upcast, since its input may be bounded by traits that the upcast's type has
  // dropped.
  if (auto up = dyn_cast<UpcastAttr>(stripSugarAttr(value, false)))
    value = up.getInputTypeValue();
  TraitType bound = getTraitBound(value);
  if (!bound)
    return std::nullopt;
  // Only the bound is expanded; the traits asked for are compared as written. If {A} expands to
  // {A, B}, asking for B gives 1, while asking for B and C gives no answer. An empty request is
  // true once a bound exists.
  SmallVector<SymbolRefAttr> traits(bound.getTraits());
  expandTraitList(traits, lookup);
  llvm::SmallPtrSet<Attribute, 8> known(traits.begin(), traits.end());
  for (SymbolRefAttr trait : attr.getTraitSymbols())
    if (!known.contains(trait))
      return std::nullopt;
  return TypedAttr(SIMDAttr::getScalar(attr.getContext(), 1));
}

std::optional<StructGeneratorRecord>
LITParamEvalContext::lookupStructGenerator(Attribute attr) {
  if (LIT::StructType structType =
          getTypeParamStructType(dyn_cast_or_null<TypedAttr>(attr)))
    if (auto decl = dyn_cast_or_null<StructDeclOp>(
            lookupInScope(structType.getSymbol()))) {
      StructGeneratorRecord record;
      record.op = decl;
      record.decl = cast<StructDeclInterface>(decl.getOperation());
      record.paramValues.assign(structType.getParams().begin(),
                                structType.getParams().end());
      return record;
    }
  return ParamEvalContext::lookupStructGenerator(attr);
}

Operation *LITParamEvalContext::lookupGenerator(SymbolRefAttr symbol) {
  if (auto fn = dyn_cast_or_null<FnOp>(lookupInScope(symbol)))
    return fn;
  return ParamEvalContext::lookupGenerator(symbol);
}

std::optional<Attribute> LITParamEvalContext::evaluate(TypedAttr value) {
  // Only trait declarations expand a trait list.
  auto lookup = [&](SymbolRefAttr symbol) -> Operation * {
    return dyn_cast_or_null<TraitDeclOp>(lookupInScope(symbol));
  };
  // Null must leave before the sugar is stripped and the casts below inspect the value.
  if (!value)
    return ParamEvalContext::evaluate(value);
  TypedAttr stripped = stripSugarAttr(value, false);
  if (auto conforms = dyn_cast<TypeConformsToTraitAttr>(stripped)) {
    if (std::optional<TypedAttr> folded =
            foldConformanceByBound(conforms, lookup))
      return *folded;
    // The base gets the value as given, since the stripped form serves only to choose the case.
    return ParamEvalContext::evaluate(value);
  }
  auto downcast = dyn_cast<DowncastAttr>(stripped);
  if (!downcast)
    return ParamEvalContext::evaluate(value);
  if (TypedAttr folded = foldDowncastOfStruct(downcast))
    return folded;
  TypedAttr input = downcast.getInputTypeValue();
  auto target = dyn_cast<TraitType>(
      stripSugarFromParamType(downcast.getType(), /*aliasesOnly=*/false));
  auto source = dyn_cast<TraitType>(
      stripSugarFromParamType(input.getType(), /*aliasesOnly=*/false));
  if (!target || !source)
    return std::nullopt;
  // Expansion edits these lists in place, so they are copies; the combined trait further down
  // starts again from the unexpanded ones.
  SmallVector<SymbolRefAttr> have(source.getTraits()),
      want(target.getTraits());
  expandTraitList(have, lookup);
  expandTraitList(want, lookup);
  if (llvm::all_of(want, [&](SymbolRefAttr trait) {
        return llvm::is_contained(have, trait);
      }))
    return UpcastAttr::getFolded(downcast.getType(), input);
  // The target adds something. With source {A} and target {B}, the input is downcast to {A, B} and
  // that is upcast to {B}, so A can still be found beneath the upcast. Sorting makes the combined
  // list independent of which side named a trait.
  SmallVector<SymbolRefAttr> both(source.getTraits());
  llvm::append_range(both, target.getTraits());
  sortAttributeList(both);
  TraitType combined = TraitType::get(value.getContext(), both, {});
  return UpcastAttr::getFolded(downcast.getType(),
                               DowncastAttr::get(value.getContext(), combined,
                                                 input));
}
