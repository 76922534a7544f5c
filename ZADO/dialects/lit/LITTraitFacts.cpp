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
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/support/ir/IRUtils.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <cstring>

using namespace mlir;

namespace V::ZADO::LIT {

// Gathers the traits known for a type value and decides propositions about them. Trait lists are
// widened through the canonical composition of each named declaration and then sorted, so
// getConstrainedTraitType builds its TraitType from one order whatever the order of the facts. For
// propositions, evaluateConstraint substitutes values, tries the result as a constant, then asks
// paramConstraintImplies about one assumption at a time; that function recurses through negations,
// disjunctions and conjunctions. Nothing is kept between calls, and declarations are reached only
// through the caller's lookup.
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

// Widens by one step only: implied traits are added but not looked up in turn, so a canonical
// composition has to list everything it implies itself. A symbol whose lookup gives null stays in
// the list and adds nothing.
void expandTraitSet(SmallVectorImpl<SymbolRefAttr> &traits,
                    DeclOpLookup lookup) {
  llvm::SmallPtrSet<const void *, 16> seen;
  // Collected apart from `traits`, which is still being iterated; it is overwritten only after the
  // loop.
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

/// Bytewise order of two names, a proper prefix first.
static int compareNames(StringRef a, StringRef b) {
  // Only the shared length is compared first. "Copy" against "Copyable" ties over four bytes, and
  // the sizes 4 and 8 then put "Copy" first.
  if (int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size())))
    return order;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool symbolRefLess(SymbolRefAttr a, SymbolRefAttr b) {
  // Attributes are uniqued, so unequal handles mean different names; the bytes then give an order
  // that does not depend on pointer values.
  if (a.getRootReference() != b.getRootReference())
    return compareNames(a.getRootReference().getValue(),
                        b.getRootReference().getValue()) < 0;
  ArrayRef<FlatSymbolRefAttr> left = a.getNestedReferences(),
                              right = b.getNestedReferences();
  for (auto [l, r] : llvm::zip(left, right))
    if (l != r)
      return compareNames(l.getValue(), r.getValue()) < 0;
  // All shared components are equal here, so the shorter path comes first: @a::@b before
  // @a::@b::@c.
  return left.size() < right.size();
}

void sortAttributeList(SmallVectorImpl<SymbolRefAttr> &traits) {
  llvm::sort(traits, symbolRefLess);
  // unique drops only neighbouring repeats, so it relies on the sort just above.
  traits.erase(llvm::unique(traits), traits.end());
}

void expandTraitList(SmallVectorImpl<SymbolRefAttr> &traits,
                     DeclOpLookup lookup) {
  expandTraitSet(traits, lookup);
  sortAttributeList(traits);
}

TypedAttr stripTypeValueCasts(TypedAttr value) {
  // Casts and sugar can nest in any order, so each round peels what it can and the loop ends when
  // a round changes nothing.
  while (value) {
    TypedAttr inner = stripRebindOperator(stripSugarAttr(value));
    if (auto up = dyn_cast<UpcastAttr>(inner))
      inner = up.getInputTypeValue();
    else if (auto down = dyn_cast<DowncastAttr>(inner))
      inner = down.getInputTypeValue();
    if (inner == value)
      break;
    value = inner;
  }
  return value;
}

// Unlike stripTypeValueCasts, this does not look through downcasts, rebinds or sugar; a value
// wrapped in one of those gives null.
ParamDeclRefAttr getParamDeclRef(Attribute value) {
  while (value) {
    if (auto up = dyn_cast<UpcastAttr>(value)) {
      value = up.getInputTypeValue();
      continue;
    }
    if (auto typeValue = dyn_cast<TypeParamAttr>(value))
      if (auto param = dyn_cast<ParamType>(typeValue.getValue())) {
        value = param.getParam();
        continue;
      }
    break;
  }
  return dyn_cast_or_null<ParamDeclRefAttr>(value);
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

TraitType getConstrainedTraitType(TypedAttr typeValue,
                                  ArrayRef<TypedAttr> facts,
                                  DeclOpLookup lookup) {
  if (!typeValue || facts.empty())
    return {};
  // Both this value and the one in each fact are stripped, so a fact stated about an upcast of T
  // still counts for T.
  Attribute wanted = stripTypeValueCasts(typeValue);
  SmallVector<SymbolRefAttr, 8> traits;
  for (TypedAttr fact : facts)
    forEachConjunct(fact, [&](TypedAttr conjunct) {
      auto conforms = dyn_cast<TypeConformsToTraitAttr>(conjunct);
      if (conforms && stripTypeValueCasts(conforms.getTypeValue()) == wanted)
        for (SymbolRefAttr trait : conforms.getTraitSymbols())
          if (!llvm::is_contained(traits, trait))
            traits.push_back(trait);
    });
  if (traits.empty())
    return {};
  expandTraitList(traits, lookup);
  return TraitType::get(typeValue.getContext(), traits, {});
}

std::optional<bool> getConstantTruth(Attribute proposition) {
  auto typed = dyn_cast_or_null<TypedAttr>(proposition);
  if (!typed)
    return std::nullopt;
  // A constant other than one reads as false, while a non-constant gives no answer; callers must
  // keep the two apart.
  if (auto constant = dyn_cast<SIMDAttr>(stripSugarAttr(typed)))
    return constant.isOne();
  return std::nullopt;
}

/// A conformance to several traits as the conjunction of one conformance
/// per trait, so that each trait is decided on its own.
static TypedAttr splitConformance(TypedAttr proposition) {
  auto conforms = dyn_cast<TypeConformsToTraitAttr>(proposition);
  // With fewer than two traits there is nothing to split, and the proposition is returned
  // unchanged.
  if (!conforms || conforms.getTraitSymbols().size() < 2)
    return proposition;
  SmallVector<TypedAttr, 4> single;
  for (SymbolRefAttr trait : conforms.getTraitSymbols())
    single.push_back(TypeConformsToTraitAttr::get(
        conforms.getContext(), conforms.getTypeValue(), {trait}));
  return simplifyParamOperator(conforms.getContext(), POC::and_, single,
                               conforms.getType());
}

/// The operand `x` of a negation written as `x xor true`, else null.
static TypedAttr getNegatedOperand(TypedAttr proposition) {
  auto negation = ParamOperatorAttr::getOperatorOfKind(POC::xor_, proposition);
  if (!negation || negation.getOperands().size() != 2)
    return {};
  TypedAttr lhs = negation.getOperands()[0], rhs = negation.getOperands()[1];
  // Comparing the optional with true fails for an undecided operand as well as for a false one, so
  // `x xor false` is not taken for a negation.
  if (getConstantTruth(rhs) == true)
    return lhs;
  if (getConstantTruth(lhs) == true)
    return rhs;
  return {};
}

PropositionAnswer paramConstraintImplies(TypedAttr premise,
                                         TypedAttr conclusion) {
  using Answer = PropositionAnswer;
  if (!premise || !conclusion)
    return Answer::Unknown;
  // Both sides are brought to the same form before the equality test: "T conforms to A, B" becomes
  // "T conforms to A" and "T conforms to B".
  premise = splitConformance(stripSugarAttr(premise));
  conclusion = splitConformance(stripSugarAttr(conclusion));
  if (premise == conclusion)
    return Answer::Implied;
  if (std::optional<bool> truth = getConstantTruth(conclusion))
    return *truth ? Answer::Implied : Answer::Refuted;
  // Only a proven operand settles a negation. If the premise merely leaves x undecided, or even
  // refutes it, nothing is concluded here and the later steps still run.
  if (auto negated = getNegatedOperand(conclusion))
    if (paramConstraintImplies(premise, negated) == Answer::Implied)
      return Answer::Refuted;
  // The mirrored case: under the premise "not x", a conclusion that would prove x cannot hold.
  if (auto negated = getNegatedOperand(premise))
    if (paramConstraintImplies(conclusion, negated) == Answer::Implied)
      return Answer::Refuted;

  // When no operand is proven the disjunction is not refuted; control falls through to the steps
  // on the premise.
  if (auto anyOf = ParamOperatorAttr::getOperatorOfKind(POC::or_, conclusion))
    for (TypedAttr operand : anyOf.getOperands())
      if (paramConstraintImplies(premise, operand) == Answer::Implied)
        return Answer::Implied;
  // The conclusion is split before the premise. For premise "A and B" and conclusion "B and A",
  // each of B and A is asked of the whole premise and found in it, whereas neither conjunct of the
  // premise alone would prove both.
  if (auto allOf =
          ParamOperatorAttr::getOperatorOfKind(POC::and_, conclusion)) {
    bool undecided = false;
    for (TypedAttr operand : allOf.getOperands()) {
      Answer answer = paramConstraintImplies(premise, operand);
      if (answer == Answer::Refuted)
        return answer;
      // The loop goes on after an undecided operand because a later one may still be refuted,
      // which outranks undecided.
      undecided |= answer == Answer::Unknown;
    }
    return undecided ? Answer::Unknown : Answer::Implied;
  }
  // Each conjunct of a conjunction premise holds on its own.
  if (auto premises =
          ParamOperatorAttr::getOperatorOfKind(POC::and_, premise)) {
    // Proof is only noted, not returned, so that a later conjunct can still refute and the answer
    // does not depend on operand order.
    bool proven = false;
    for (TypedAttr operand : premises.getOperands()) {
      Answer answer = paramConstraintImplies(operand, conclusion);
      if (answer == Answer::Refuted)
        return answer;
      proven |= answer == Answer::Implied;
    }
    if (proven)
      return Answer::Implied;
  }
  // What the simplifier absorbs into the premise follows from it.
  TypedAttr both = simplifyParamOperator(premise.getContext(), POC::and_,
                                         {premise, conclusion},
                                         premise.getType());
  return both == premise ? Answer::Implied : Answer::Unknown;
}

PropositionAnswer evaluateConstraint(ParamBinder *binder,
                                     ConstraintAttr constraint,
                                     ArrayRef<TypedAttr> assumptions) {
  using Answer = PropositionAnswer;
  TypedAttr proposition = constraint ? constraint.getProposition() : nullptr;
  if (binder && proposition)
    proposition = binder->substituteTypedAttr(proposition);
  // Covers a null constraint as well as a substitution that yields null.
  if (!proposition)
    return Answer::Unknown;
  // Tested after substitution, since binding the parameters may be what turns the proposition into
  // a constant; no assumptions are needed then.
  if (std::optional<bool> truth = getConstantTruth(proposition))
    return *truth ? Answer::Implied : Answer::Refuted;
  bool proven = false;
  for (TypedAttr assumption : assumptions) {
    Answer answer = paramConstraintImplies(assumption, proposition);
    if (answer == Answer::Refuted)
      return answer;
    // As with conjunctions, one refuting assumption wins over proving ones wherever it stands in
    // the list.
    proven |= answer == Answer::Implied;
  }
  return proven ? Answer::Implied : Answer::Unknown;
}

} // namespace V::ZADO::LIT
