//===- LITTraitFacts.h - Trait sets and propositions over facts -*- C++ -*-===//
//
// Conformance questions are answered from what declarations state (their
// canonical trait compositions) and from the `where` facts in scope. These
// helpers expand a trait list by what each trait implies, put trait lists
// in one order, read the traits that facts state for a type value, and
// decide whether one proposition follows from another.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITTRAITFACTS_H
#define ZADO_DIALECTS_LIT_LITTRAITFACTS_H

#include "ZADO/dialects/lit/LITDialect.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

namespace V::ZADO::LIT {

/// The declaration op a trait symbol names, or null.
using DeclOpLookup = ::llvm::function_ref<::mlir::Operation *(SymbolRefAttr)>;

/// The canonical trait composition a struct, trait or extension op states;
/// null for any other op or when it has none.
TraitType getDeclCanonicalTrait(::mlir::Operation *op);

/// Replaces `traits` by the set of its traits and of the traits in each
/// one's canonical composition, each once, in first-seen order.
void expandTraitSet(::llvm::SmallVectorImpl<SymbolRefAttr> &traits,
                    DeclOpLookup lookup);
/// Orders symbol references by their path of names, names bytewise and a
/// proper prefix first, so that equal trait sets list in one order.
bool symbolRefLess(SymbolRefAttr a, SymbolRefAttr b);
/// Sorts trait symbols by `symbolRefLess` and removes repeats.
void sortAttributeList(::llvm::SmallVectorImpl<SymbolRefAttr> &traits);
/// `expandTraitSet` followed by `sortAttributeList`.
void expandTraitList(::llvm::SmallVectorImpl<SymbolRefAttr> &traits,
                     DeclOpLookup lookup);

/// A type value with `rebind` wrappers, upcasts, downcasts and sugar around
/// it removed.
TypedAttr stripTypeValueCasts(TypedAttr value);
/// The parameter declaration reference a type value stands for (looking
/// through upcasts and `!zado.param` type values), or null.
ParamDeclRefAttr getParamDeclRef(::mlir::Attribute value);

/// The composition of the traits that facts of the form "type value
/// conforms to traits" state for `typeValue`, looking into conjunctions and
/// through casts on both sides, expanded by what they imply and sorted;
/// null when no fact names the value.
TraitType getConstrainedTraitType(TypedAttr typeValue,
                                  ::llvm::ArrayRef<TypedAttr> facts,
                                  DeclOpLookup lookup);

/// What a proposition is known to be.
enum class PropositionAnswer : uint32_t { Implied = 0, Refuted = 1,
                                          Unknown = 2 };

/// A constant proposition's truth; nothing for one that is not constant.
std::optional<bool> getConstantTruth(::mlir::Attribute proposition);

/// Whether `premise` decides `conclusion`. Conformances to several traits
/// count as the conjunction of one conformance per trait. Equal
/// propositions and a true conclusion are proven, a false one
/// contradicted; a negation is contradicted by what proves its operand; a
/// disjunction is proven by one proven operand; a conjunction is
/// contradicted by one contradicted operand, undecided by one undecided
/// operand, else proven; a conjunction premise is contradicted by one
/// conjunct that contradicts and proves what one conjunct proves; otherwise
/// what the premise absorbs when conjoined with it is proven.
PropositionAnswer paramConstraintImplies(TypedAttr premise,
                                         TypedAttr conclusion);

/// Decides `constraint`, with `binder`'s values (if any) substituted, under
/// the `assumptions` (propositions): a constant decides itself; otherwise
/// one contradicting assumption refutes it, else one proving assumption
/// proves it, else it is undecided (also without assumptions or when the
/// substitution fails).
PropositionAnswer evaluateConstraint(ParamBinder *binder,
                                     ConstraintAttr constraint,
                                     ::llvm::ArrayRef<TypedAttr> assumptions);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITTRAITFACTS_H
