//===- ConformanceLists.cpp - Conformance and refinement lists ------------===//
//
// The traits a struct conforms to, or a trait refines, are written as type
// expressions; each must denote a trait or a composition of traits. A
// struct's entries may carry a condition, which becomes the constraint of
// every trait the entry reaches.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/conformance/ConformanceLists.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/frontend/comptime/ConstraintEvaluation.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/parse/LiteralValues.h"
#include "ZADO/frontend/parse/Parser.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/signatures/Signatures.h"
#include "ZADO/frontend/statements/StatementParser.h"

#include "llvm/ADT/SmallPtrSet.h"

using namespace V;
using namespace V::ZADO;

/// Whether \p constraint holds whatever the parameters: absent, or a
/// constant true.
bool V::ZADO::isUnconditionalConstraint(ConstraintAttr constraint) {
  if (!constraint)
    return true;
  auto constant = llvm::dyn_cast<SIMDAttr>(
      stripSugarAttr(constraint.getProposition(), /*aliasesOnly=*/false));
  return constant && constant.isOne();
}

/// An optional `(` list `)` of traits, each optionally with `where`.
mlir::LogicalResult
V::ZADO::parseConformanceList(Parser &parser,
                     llvm::SmallVectorImpl<ConformanceEntry> &entries,
                     bool whereAllowed) {
  if (!parser.tok().is(Token::l_paren))
    return mlir::success();
  parser.consume();
  if (parser.tok().is(Token::r_paren)) {
    parser.consume();
    return mlir::success();
  }
  auto parseEntry = [&]() -> mlir::LogicalResult {
    ConformanceEntry entry;
    entry.loc = parser.tok().getLoc();
    if (failed(parser.parseExpr(entry.traitExpr, 3)))
      return mlir::failure();
    if (parser.tok().is(Token::identifier) &&
        parser.tok().spelling == "where") {
      if (!whereAllowed) {
        parser.emitError(entry.loc, "'where' clauses in conformance lists "
                                    "are only supported on structs");
        return mlir::failure();
      }
      parser.consume();
      if (failed(parser.parseExpr(entry.constraintExpr, 3)))
        return mlir::failure();
    }
    entries.push_back(entry);
    return mlir::success();
  };
  if (failed(parser.parseCommaSeparatedList(parseEntry, {Token::r_paren}, 0,
                                            /*lineSensitive=*/false)))
    return mlir::failure();
  return parser.expect(Token::r_paren, "expected ')' for conformance list");
}

/// The traits a canonical trait type of \p node's op lists, the node's own
/// first; empty for a trait whose signature did not resolve.
llvm::ArrayRef<mlir::SymbolRefAttr> V::ZADO::getAncestorTraits(DeclNode *node) {
  auto trait = llvm::dyn_cast_or_null<LIT::TraitDeclOp>(node->getOp());
  if (!trait || !trait.getCanonicalTraitAttr())
    return {};
  auto type = llvm::dyn_cast<LIT::TraitType>(trait.getCanonicalTrait());
  return type ? type.getTraits() : llvm::ArrayRef<mlir::SymbolRefAttr>();
}

namespace {
/// A trait reached through a listed one, with the condition of the entry
/// that lists it.
using InheritedTraits =
    llvm::SmallVector<std::pair<mlir::SymbolRefAttr, ConstraintAttr>>;
} // namespace

static std::string quoteTrait(mlir::SymbolRefAttr trait) {
  return "'" + trait.getLeafReference().getValue().str() + "'";
}

/// Evaluates \p entries in \p scope into \p traits, the listed traits with
/// their conditions, and \p inherited, their ancestors, each recorded in
/// \p reachedThrough with the listed trait it is first reached through.
/// Entries that are not traits are reported and mark \p scope invalid;
/// false when an entry could not be evaluated at all.
static bool collectListedTraits(
    llvm::ArrayRef<ConformanceEntry> entries, DeclNode *scope, bool isTrait,
    llvm::MapVector<mlir::SymbolRefAttr, ConstraintAttr> &traits,
    InheritedTraits &inherited,
    llvm::DenseMap<mlir::SymbolRefAttr, mlir::SymbolRefAttr> &reachedThrough) {
  ParserSession &session = scope->getSession();
  mlir::MLIRContext *context = session.getContext();
  DeclResolver &resolver = session.getDeclResolver();
  for (const ConformanceEntry &entry : entries) {
    ExprEmitter emitter =
        ExprEmitter::withoutBuilder(scope, ExprContextKind::InTypeSpecification);
    mlir::Type type =
        emitter.resolveTypeExpr(entry.traitExpr, /*allowParametric=*/true);
    if (!type)
      return false;
    auto traitType = llvm::dyn_cast<LIT::TraitType>(
        stripSugarFromParamType(type, /*aliasesOnly=*/false));
    if (!traitType) {
      const char *message = "refinement and conformance lists may only "
                            "contain traits";
      if (llvm::isa<LIT::StructType>(type))
        message = isTrait ? "traits only refine other traits; remove the "
                            "struct type from the refinement list"
                          : "structs only conform to traits or trait "
                            "compositions; remove the struct type from the "
                            "conformance list";
      else if (llvm::isa<ParamType>(type))
        message = isTrait ? "traits only refine other traits; remove the "
                            "type parameter from the refinement list"
                          : "structs only conform to traits or trait "
                            "compositions; remove the type parameter from "
                            "the conformance list";
      session.emitError(entry.loc, message);
      scope->markInvalid();
      continue;
    }
    ConstraintAttr constraint = getTrueConstraint(context);
    if (entry.constraintExpr) {
      emitter.setContextKind(ExprContextKind::InRequiresClause);
      mlir::TypedAttr proposition =
          emitConstraintProposition(emitter, entry.constraintExpr, entry.loc);
      if (!proposition)
        return false;
      constraint =
          ConstraintAttr::get(context, proposition, session.getLoc(entry.loc));
    }
    // A name of a trait may stand for the trait with its ancestors: those
    // are reached through it, not listed.
    llvm::SmallPtrSet<mlir::Attribute, 8> implied;
    for (mlir::SymbolRefAttr trait : traitType.getTraits())
      if (DeclNode *decl = resolver.findDeclBySymbol(trait))
        for (mlir::SymbolRefAttr ancestor : getAncestorTraits(decl))
          if (ancestor != trait)
            implied.insert(ancestor);
    for (mlir::SymbolRefAttr trait : traitType.getTraits()) {
      if (implied.contains(trait)) {
        inherited.push_back({trait, constraint});
        continue;
      }
      auto [it, inserted] = traits.insert({trait, constraint});
      if (!inserted && it->second.getProposition() !=
                           constraint.getProposition()) {
        ParserDiagnostic diagnostic =
            session.emitError(entry.loc, "trait '");
        diagnostic << trait.getLeafReference().getValue()
                   << "' appears multiple times in the conformance list "
                      "with different constraints";
        scope->markInvalid();
      }
      if (DeclNode *decl = resolver.findDeclBySymbol(trait))
        for (mlir::SymbolRefAttr ancestor : getAncestorTraits(decl))
          if (ancestor != trait) {
            inherited.push_back({ancestor, constraint});
            reachedThrough.try_emplace(ancestor, trait);
          }
    }
  }
  return true;
}

/// Whether each listed trait's condition in \p traits implies that of each
/// listed ancestor (conforming to the trait means conforming to its
/// ancestors); each one that does not is reported.
static bool checkAncestorConstraints(
    ParserSession &session,
    const llvm::MapVector<mlir::SymbolRefAttr, ConstraintAttr> &traits) {
  DeclResolver &resolver = session.getDeclResolver();
  bool ok = true;
  for (auto [trait, constraint] : traits) {
    DeclNode *decl = resolver.findDeclBySymbol(trait);
    if (!decl)
      continue;
    for (mlir::SymbolRefAttr ancestor : getAncestorTraits(decl)) {
      auto listed = traits.find(ancestor);
      if (ancestor == trait || listed == traits.end())
        continue;
      if (LIT::paramConstraintImplies(constraint.getProposition(),
                                      listed->second.getProposition()) ==
          LIT::PropositionAnswer::Implied)
        continue;
      session.emitError(mlir::Location(constraint.getLoc()),
                        "constraint for " + quoteTrait(trait) +
                            " does not imply constraint for ancestor trait " +
                            quoteTrait(ancestor) +
                            "; strengthen the derived constraint by adding "
                            "the ancestor's constraint with 'and'");
      ok = false;
    }
  }
  return ok;
}

/// Adds to \p traits the ancestors in \p inherited that are not listed,
/// each with the common condition of the paths that reach it, and to
/// \p origins the listed trait it came through. False when the paths
/// disagree (reported).
static bool addInheritedTraits(
    DeclNode *scope, bool isTrait, const InheritedTraits &inherited,
    const llvm::DenseMap<mlir::SymbolRefAttr, mlir::SymbolRefAttr>
        &reachedThrough,
    llvm::MapVector<mlir::SymbolRefAttr, ConstraintAttr> &traits,
    llvm::DenseMap<mlir::SymbolRefAttr, mlir::SymbolRefAttr> *origins) {
  ParserSession &session = scope->getSession();
  mlir::MLIRContext *context = session.getContext();
  bool ok = true;
  // Every struct is a type and deletable unless it says otherwise; those
  // two never depend on a condition.
  // Only a struct's list has conditions; the prelude is not looked at for
  // the unconditional lists of traits, which the prelude itself declares.
  llvm::SmallPtrSet<mlir::Attribute, 2> unconditional;
  bool anyCondition = llvm::any_of(inherited, [](auto &entry) {
    return LIT::getConstantTruth(entry.second.getProposition()) != true;
  });
  if (!isTrait && anyCondition)
    for (llvm::StringRef name : {"AnyType", "ImplicitlyDeletable"})
      if (DeclNode *trait = session.lookupPreludeTrait(name, scope->getLoc()))
        if (trait->getOp())
          unconditional.insert(LIT::getQualifiedSymbolRef(trait->getOp()));
  // An ancestor reached through several listed traits takes their common
  // condition; unconditional when one path is.
  llvm::MapVector<mlir::SymbolRefAttr, llvm::SmallVector<ConstraintAttr, 2>>
      reached;
  for (auto [ancestor, constraint] : inherited) {
    if (traits.count(ancestor))
      continue;
    if (origins)
      if (mlir::SymbolRefAttr through = reachedThrough.lookup(ancestor))
        origins->try_emplace(ancestor, through);
    if (unconditional.contains(ancestor))
      traits.insert({ancestor, getTrueConstraint(context)});
    else
      reached[ancestor].push_back(constraint);
  }
  for (auto &[ancestor, constraints] : reached) {
    if (llvm::any_of(constraints, [](ConstraintAttr constraint) {
          return LIT::getConstantTruth(constraint.getProposition()) == true;
        })) {
      traits.insert({ancestor, getTrueConstraint(context)});
      continue;
    }
    if (llvm::all_of(constraints, [&](ConstraintAttr constraint) {
          return constraint.getProposition() ==
                 constraints.front().getProposition();
        })) {
      traits.insert({ancestor, constraints.front()});
      continue;
    }
    session.emitError(mlir::Location(constraints.front().getLoc()),
                      "ancestor trait " + quoteTrait(ancestor) +
                          " is reached via multiple inheritance paths with "
                          "different constraints; it must be explicitly "
                          "listed in the conformance list with the desired "
                          "constraint");
    ok = false;
  }
  return ok;
}

/// Evaluates the entries in \p scope and gathers their traits, each with
/// the condition of the entry that names it, the ancestors of listed traits
/// after them. Entries that are not traits are reported and mark \p scope
/// invalid; false when an entry could not be evaluated at all.
bool V::ZADO::checkConformanceEntries(
    llvm::ArrayRef<ConformanceEntry> entries, DeclNode *scope, bool isTrait,
    llvm::MapVector<mlir::SymbolRefAttr, ConstraintAttr> &traits,
    llvm::DenseMap<mlir::SymbolRefAttr, mlir::SymbolRefAttr> *origins) {
  InheritedTraits inherited;
  // The listed trait each inherited ancestor is first reached through.
  llvm::DenseMap<mlir::SymbolRefAttr, mlir::SymbolRefAttr> reachedThrough;
  if (!collectListedTraits(entries, scope, isTrait, traits, inherited,
                           reachedThrough))
    return false;
  bool ok = checkAncestorConstraints(scope->getSession(), traits);
  ok &= addInheritedTraits(scope, isTrait, inherited, reachedThrough, traits,
                           origins);
  if (!ok)
    scope->markInvalid();
  return ok;
}

/// The message of the `explicit_destroy` decorators (the last one wins);
/// std::nullopt when one has an argument that is not a string literal.
std::optional<std::string>
V::ZADO::getExplicitDestroyMessage(llvm::ArrayRef<Decorator> decorators,
                                   mlir::StringAttr declName,
                                   ParserSession &session) {
  std::string message;
  for (const Decorator &decorator : decorators) {
    const ASTNode *expr = decorator.expr;
    const CallExpr *call = llvm::dyn_cast<CallExpr>(expr);
    if (call)
      expr = call->callee;
    auto *ref = llvm::dyn_cast<DeclRefExpr>(expr);
    if (!ref || ref->name != "explicit_destroy")
      continue;
    if (!call || call->arguments.empty()) {
      message = ("Unhandled explicit_destroy type " + declName.getValue())
                    .str();
      continue;
    }
    std::optional<std::string> text =
        getStringLiteralText(call->arguments.front().expr);
    if (!text) {
      // A message that is not a string would leave the struct without its
      // destruction error; it is reported rather than dropped.
      session.emitError(call->arguments.front().loc,
                        "the message of '@explicit_destroy' must be a string "
                        "literal");
      return std::nullopt;
    }
    message = *text;
  }
  return message;
}


std::optional<std::string> V::ZADO::getStringLiteralText(const ASTNode *node) {
  const auto *literal = llvm::dyn_cast_or_null<StringLiteralExpr>(node);
  if (!literal)
    return std::nullopt;
  std::string text;
  for (llvm::StringRef token : literal->tokens)
    text += stringLiteralValue(token);
  return text;
}

llvm::SmallVector<mlir::SymbolRefAttr>
V::ZADO::getImmediateParents(DeclResolver &resolver,
                             llvm::ArrayRef<mlir::SymbolRefAttr> traits) {
  llvm::SmallVector<mlir::SymbolRefAttr> immediate;
  for (mlir::SymbolRefAttr trait : traits) {
    bool implied = llvm::any_of(traits, [&](mlir::SymbolRefAttr other) {
      DeclNode *decl =
          other == trait ? nullptr : resolver.findDeclBySymbol(other);
      return decl && llvm::is_contained(getAncestorTraits(decl), trait);
    });
    if (!implied)
      immediate.push_back(trait);
  }
  return immediate;
}
