//===- Conformance.h - Whether declarations conform to traits ---*- C++ -*-===//
//
// The front end asks, for nearly every copy, move and conversion it checks,
// whether a type conforms to a trait. The answer comes from declarations
// alone: the canonical trait composition resolution stored on a struct or
// trait, the `where` conditions of conditional conformances evaluated with
// the type's parameter values and the facts in scope, and the traits that
// extensions of a struct add. The full conformance check with witnesses is
// a separate, later step.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CONFORMANCE_H
#define ZADO_FRONTEND_CONFORMANCE_H

#include "ZADO/dialects/lit/LITDialect.h"

#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"

#include <memory>

namespace V::ZADO {

class DeclNode;
class ParamBinder;
class ParserDiagnostic;
class ParserSession;

/// 0 conforms; 1 does not conform (also when the declaration cannot be
/// resolved); 2 conforms only under conditions undecidable where asked.
enum class ConformanceAnswer : uint32_t {
  Conforms = 0,
  DoesNotConform = 1,
  Undecided = 2,
};

/// Whether the declaration \p decl (the one behind \p queriedType, when
/// that is given) conforms to every trait of \p query, given \p facts.
ConformanceAnswer checkDeclConformsTo(DeclNode *decl, LIT::TraitType query,
                                      mlir::Type queriedType,
                                      llvm::ArrayRef<mlir::TypedAttr> facts);

/// Whether checkDeclConformsTo of \p decl and \p query answers that it does
/// not conform whatever type of \p decl and facts are asked about, known
/// without asking: \p decl is resolved and is invalid, or that answer is
/// remembered as one no condition decided. False when it is not known so.
bool isKnownNotToConform(DeclNode *decl, LIT::TraitType query);

/// Whether \p type conforms to \p query; a type without a declaration does
/// not.
ConformanceAnswer checkTypeConformsTo(mlir::Type type, LIT::TraitType query,
                                      ParserSession &session,
                                      llvm::ArrayRef<mlir::TypedAttr> facts);

/// \p constraint after \p binder substituted it (when given), decided by a
/// constant or by \p facts.
ConformanceAnswer
evaluateConstraintWithFacts(ParamBinder *binder, ConstraintAttr constraint,
                            llvm::ArrayRef<mlir::TypedAttr> facts);

/// Facts in scope, shared with the session's memo of the last scope asked
/// about: valid while this value lives, whatever is asked meanwhile.
class ScopeFacts {
public:
  using Storage = llvm::SmallVector<mlir::TypedAttr, 4>;
  explicit ScopeFacts(std::shared_ptr<Storage> facts)
      : facts(std::move(facts)) {}
  operator llvm::ArrayRef<mlir::TypedAttr>() const { return *facts; }
  bool empty() const { return facts->empty(); }

private:
  std::shared_ptr<Storage> facts;
};

/// The `where` facts of \p decl and of its enclosing declarations,
/// innermost first.
ScopeFacts collectScopeFacts(DeclNode *decl);

/// Adds to \p found the extensions among the members of \p scope whose
/// target is the struct declared by \p structOp; with \p trait, only those
/// whose canonical composition names it. \p skipped, when given, is set
/// when an extension could not be resolved (it is left out).
void collectStructExtensions(DeclNode *scope, mlir::Operation *structOp,
                             llvm::SmallPtrSetImpl<DeclNode *> &found,
                             mlir::SymbolRefAttr trait = {},
                             bool *skipped = nullptr);

/// Replaces \p traits by the sorted set of them and the traits they imply.
void expandTraitList(ParserSession &session,
                     llvm::SmallVectorImpl<mlir::SymbolRefAttr> &traits);

/// Whether the type parameter value \p typeValue has every trait of \p
/// traits in \p scope: through its own bound and the `where` facts in scope.
bool factsGiveTraits(mlir::TypedAttr typeValue, mlir::Type traits,
                     DeclNode *scope, ParserSession &session);
bool factsGiveTraits(mlir::TypedAttr typeValue, mlir::Type traits,
                     llvm::ArrayRef<mlir::TypedAttr> facts,
                     ParserSession &session);

/// The declaration of the traits a value of the type parameter \p type has
/// in \p scope: those of its bound with those the `where` facts in scope
/// add; null when \p type is no type parameter or the facts add nothing.
DeclNode *lookupDeclOfFactTraits(mlir::Type type, DeclNode *scope,
                                 ParserSession &session);

/// The composition of the traits \p facts state for \p typeValue, with what
/// they imply; null when no fact names it.
LIT::TraitType getTraitsFromFacts(mlir::TypedAttr typeValue,
                                  llvm::ArrayRef<mlir::TypedAttr> facts,
                                  ParserSession &session);

/// Notes on \p diagnostic, at the struct behind \p structType, that the
/// struct has every method the traits of \p bound it does not declare
/// require, and names them; nothing unless each of those traits has methods
/// to require, all of them present by name, and nothing else to require.
void noteUndeclaredTraitsWithMethods(ParserDiagnostic &diagnostic,
                                     mlir::Type structType,
                                     LIT::TraitType bound,
                                     ParserSession &session);

/// The op of the declaration registered for \p symbol, or null.
mlir::Operation *findDeclOpForSymbol(ParserSession &session,
                                     mlir::SymbolRefAttr symbol);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CONFORMANCE_H
