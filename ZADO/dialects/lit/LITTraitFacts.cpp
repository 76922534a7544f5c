//===- LITTraitFacts.cpp - Trait sets and propositions over facts ---------===//
//
// The implication check is deliberately small: it decides what follows
// structurally (equal propositions, constants, conjunctions, disjunctions,
// trait subsets) and leaves everything else undecided, which callers treat
// as "conforms only under a condition", never as proven.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITTraitFacts.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/support/IRUtils.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"

using namespace mlir;

namespace V::ZADO::LIT {

TraitType getDeclCanonicalTrait(Operation *op) {
  if (auto structDecl = dyn_cast_or_null<StructDeclOp>(op))
    return structDecl.getCanonicalTrait();
  if (auto traitDecl = dyn_cast_or_null<TraitDeclOp>(op))
    return traitDecl.getCanonicalTrait();
  if (auto extension = dyn_cast_or_null<ExtensionDeclOp>(op))
    if (std::optional<TraitType> canonical = extension.getCanonicalTrait())
      return *canonical;
  return {};
}

void expandTraitSet(SmallVectorImpl<SymbolRefAttr> &traits,
                    DeclOpLookup lookup) {
  llvm::SmallPtrSet<const void *, 16> seen;
  SmallVector<SymbolRefAttr, 8> result;
  auto add = [&](SymbolRefAttr trait) {
    if (trait && seen.insert(trait.getAsOpaquePointer()).second)
      result.push_back(trait);
  };
  for (SymbolRefAttr trait : traits) {
    add(trait);
    if (TraitType canonical = getDeclCanonicalTrait(lookup(trait)))
      for (SymbolRefAttr implied : canonical.getTraits())
        add(implied);
  }
  traits.assign(result.begin(), result.end());
}

void sortAttributeList(SmallVectorImpl<SymbolRefAttr> &traits) {
  SmallVector<std::pair<std::string, SymbolRefAttr>, 8> keyed;
  for (SymbolRefAttr trait : traits)
    keyed.emplace_back(stringifySymbolRef(trait), trait);
  llvm::stable_sort(keyed, [](const auto &a, const auto &b) {
    return a.first < b.first;
  });
  traits.clear();
  for (auto &[key, trait] : keyed)
    if (traits.empty() || traits.back() != trait)
      traits.push_back(trait);
}

/// The type value under any upcasts, downcasts and sugar around it.
static Attribute stripCasts(TypedAttr value) {
  while (value) {
    value = stripSugarAttr(value);
    if (auto up = dyn_cast<UpcastAttr>(value))
      value = up.getInputTypeValue();
    else if (auto down = dyn_cast<DowncastAttr>(value))
      value = down.getInputTypeValue();
    else
      break;
  }
  return value;
}

/// Calls `visit` on each conjunct of `fact`, conjunctions looked into.
static void forEachConjunct(TypedAttr fact,
                            llvm::function_ref<void(TypedAttr)> visit) {
  if (!fact)
    return;
  if (auto conjunction =
          ParamOperatorAttr::getOperatorOfKind(POC::and_, fact)) {
    for (TypedAttr operand : conjunction.getOperands())
      forEachConjunct(operand, visit);
    return;
  }
  visit(stripSugarAttr(fact));
}

TraitType collectTraitsFromFacts(TypedAttr typeValue, ArrayRef<TypedAttr> facts,
                                 DeclOpLookup lookup) {
  if (!typeValue || facts.empty())
    return {};
  Attribute wanted = stripCasts(typeValue);
  SmallVector<SymbolRefAttr, 8> traits;
  for (TypedAttr fact : facts)
    forEachConjunct(fact, [&](TypedAttr conjunct) {
      auto conforms = dyn_cast<TypeConformsToTraitAttr>(conjunct);
      if (conforms && stripCasts(conforms.getTypeValue()) == wanted)
        llvm::append_range(traits, conforms.getTraitSymbols());
    });
  if (traits.empty())
    return {};
  expandTraitSet(traits, lookup);
  return TraitType::get(typeValue.getContext(), traits, {});
}

std::optional<bool> getConstantTruth(Attribute proposition) {
  auto typed = dyn_cast_or_null<TypedAttr>(proposition);
  if (!typed)
    return std::nullopt;
  if (auto constant = dyn_cast<SIMDAttr>(stripSugarAttr(typed)))
    return constant.isOne();
  return std::nullopt;
}

/// `premise` conforms a value to a superset of the traits `conclusion`
/// names for the same value.
static bool conformanceCovers(TypedAttr premise, TypedAttr conclusion) {
  auto have = dyn_cast<TypeConformsToTraitAttr>(premise);
  auto want = dyn_cast<TypeConformsToTraitAttr>(conclusion);
  if (!have || !want ||
      stripCasts(have.getTypeValue()) != stripCasts(want.getTypeValue()))
    return false;
  return llvm::all_of(want.getTraitSymbols(), [&](SymbolRefAttr trait) {
    return llvm::is_contained(have.getTraitSymbols(), trait);
  });
}

PropositionAnswer paramConstraintImplies(TypedAttr premise,
                                         TypedAttr conclusion) {
  if (!conclusion)
    return PropositionAnswer::Undecided;
  if (std::optional<bool> truth = getConstantTruth(conclusion))
    return *truth ? PropositionAnswer::Proven
                  : PropositionAnswer::Contradicted;
  if (!premise)
    return PropositionAnswer::Undecided;
  premise = stripSugarAttr(premise);
  conclusion = stripSugarAttr(conclusion);
  if (premise == conclusion || conformanceCovers(premise, conclusion))
    return PropositionAnswer::Proven;

  if (auto anyOf = ParamOperatorAttr::getOperatorOfKind(POC::or_, conclusion))
    for (TypedAttr operand : anyOf.getOperands())
      if (paramConstraintImplies(premise, operand) == PropositionAnswer::Proven)
        return PropositionAnswer::Proven;
  if (auto allOf =
          ParamOperatorAttr::getOperatorOfKind(POC::and_, conclusion)) {
    bool undecided = false;
    for (TypedAttr operand : allOf.getOperands()) {
      PropositionAnswer answer = paramConstraintImplies(premise, operand);
      if (answer == PropositionAnswer::Contradicted)
        return answer;
      undecided |= answer == PropositionAnswer::Undecided;
    }
    if (!undecided)
      return PropositionAnswer::Proven;
  }
  // Each conjunct of a conjunction premise holds on its own.
  if (auto premises = ParamOperatorAttr::getOperatorOfKind(POC::and_, premise))
    for (TypedAttr operand : premises.getOperands())
      if (PropositionAnswer answer = paramConstraintImplies(operand, conclusion);
          answer != PropositionAnswer::Undecided)
        return answer;
  return PropositionAnswer::Undecided;
}

} // namespace V::ZADO::LIT
