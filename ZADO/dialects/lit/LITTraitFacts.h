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
/// Sorts trait symbols into one canonical order (by their qualified text)
/// and removes repeats.
void sortAttributeList(::llvm::SmallVectorImpl<SymbolRefAttr> &traits);

/// The composition of the traits that facts of the form "type value
/// conforms to traits" state for `typeValue`, looking into conjunctions and
/// through upcasts and downcasts on both sides, expanded by what they
/// imply; null when no fact names the value.
TraitType collectTraitsFromFacts(TypedAttr typeValue,
                                 ::llvm::ArrayRef<TypedAttr> facts,
                                 DeclOpLookup lookup);

/// What a proposition is known to be.
enum class PropositionAnswer : uint32_t { Proven = 0, Contradicted = 1,
                                          Undecided = 2 };

/// A constant proposition's truth; nothing for one that is not constant.
std::optional<bool> getConstantTruth(::mlir::Attribute proposition);

/// Whether `premise` decides `conclusion`: equal propositions and a true
/// conclusion are proven, a false one contradicted; a disjunction is proven
/// by one proven operand; a conjunction is contradicted by one contradicted
/// operand, undecided by one undecided operand, else proven; a conjunction
/// premise decides what one of its operands decides; a conformance premise
/// proves a conformance of the same value to a subset of its traits.
PropositionAnswer paramConstraintImplies(TypedAttr premise,
                                         TypedAttr conclusion);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITTRAITFACTS_H
