//===- Conformance.cpp - Whether declarations conform to traits -----------===//
//
// Answers are three-valued so that generic code can ask about a parameter
// whose conformance depends on a condition nobody can decide yet; callers
// that must be sure (implicit copies, moves) treat "undecided" as "no",
// callers that bind a trait-typed parameter accept it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/conformance/Conformance.h"

#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/emit/UValue.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/signatures/Signatures.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/support/ir/IRUtils.h"

#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/StringExtras.h"

#include <iterator>

using namespace V::ZADO;

mlir::Operation *V::ZADO::findDeclOpForSymbol(ParserSession &session,
                                              mlir::SymbolRefAttr symbol) {
  if (!symbol)
    return nullptr;
  DeclResolver &resolver = session.getDeclResolver();
  // Functions are registered apart, under the unique name of their overload.
  DeclNode *decl = resolver.findDeclBySymbol(symbol);
  if (!decl)
    decl = resolver.lookupFunctionDeclBySymbol(symbol);
  return decl ? decl->getOp() : nullptr;
}

ConformanceAnswer
V::ZADO::evaluateConstraintWithFacts(ParamBinder *binder,
                                     ConstraintAttr constraint,
                                     llvm::ArrayRef<mlir::TypedAttr> facts) {
  switch (LIT::evaluateConstraint(binder, constraint, facts)) {
  case LIT::PropositionAnswer::Implied:
    return ConformanceAnswer::Conforms;
  case LIT::PropositionAnswer::Refuted:
    return ConformanceAnswer::DoesNotConform;
  case LIT::PropositionAnswer::Unknown:
    break;
  }
  return ConformanceAnswer::Undecided;
}

ScopeFacts V::ZADO::collectScopeFacts(DeclNode *decl) {
  if (!decl) {
    static const auto none = std::make_shared<ScopeFacts::Storage>();
    return ScopeFacts(none);
  }
  ParserSession &session = decl->getSession();
  ParserSession::KeptScopeFacts &kept = session.keptScopeFacts;
  if (kept.facts && kept.scope == decl &&
      kept.count == session.declChangeCount)
    return ScopeFacts(kept.facts);
  // The storage is filled again in place unless an earlier answer still
  // holds it.
  if (kept.facts && kept.facts.use_count() == 1)
    kept.facts->clear();
  else
    kept.facts = std::make_shared<ScopeFacts::Storage>();
  kept.scope = decl;
  kept.count = session.declChangeCount;
  for (; decl; decl = decl->getParent())
    for (mlir::Attribute constraint : decl->getScopeConstraints())
      if (auto typed = llvm::dyn_cast<ConstraintAttr>(constraint))
        kept.facts->push_back(typed.getProposition());
  return ScopeFacts(kept.facts);
}

void V::ZADO::collectStructExtensions(DeclNode *scope,
                                      mlir::Operation *structOp,
                                      llvm::SmallPtrSetImpl<DeclNode *> &found,
                                      mlir::SymbolRefAttr trait,
                                      bool *skipped) {
  // A struct without a name has no qualified symbol an extension could
  // name.
  if (!scope || !structOp ||
      !structOp->getAttrOfType<mlir::StringAttr>(
          mlir::SymbolTable::getSymbolAttrName()))
    return;
  DeclResolver &resolver = scope->getSession().getDeclResolver();
  // Copy the candidates first: resolving an extension may add members.
  llvm::SmallVector<DeclNode *, 4> candidates;
  for (mlir::StringAttr name : scope->getExtensionMemberNames())
    for (DeclNode *member : scope->lookupMember(name))
      if (llvm::isa_and_nonnull<LIT::ExtensionDeclOp>(member->getOp()))
        candidates.push_back(member);
  for (DeclNode *candidate : candidates) {
    if (found.contains(candidate))
      continue;
    if (!resolver.resolveDecl(candidate, DeclNode::SignatureResolved,
                              candidate->getLoc())) {
      if (skipped)
        *skipped = true;
      continue;
    }
    // One whose resolution is under way may not show all it declares yet.
    if (skipped && resolver.isResolving(candidate))
      *skipped = true;
    auto extension = llvm::dyn_cast_or_null<LIT::ExtensionDeclOp>(
        candidate->getOp());
    // Matched name by name: building the struct's qualified symbol for
    // every query cost more than all the rest of this search.
    if (!extension ||
        !LIT::isQualifiedSymbolRefOf(extension.getTargetStructAttr(),
                                     structOp))
      continue;
    if (trait) {
      LIT::TraitType canonical = LIT::getDeclCanonicalTrait(extension);
      if (!canonical || !llvm::is_contained(canonical.getTraits(), trait))
        continue;
    }
    found.insert(candidate);
  }
}

namespace {
/// What is known of each trait of a query, which is one trait or a few:
/// whether the declaration conforms to it for certain, or under a condition
/// not decided yet. The declaration's own traits and its extensions' are
/// matched against these few instead of being gathered into sets (a struct
/// such as `Int` declares a score of traits, and every register-passing or
/// copy question of every value asked this again).
struct QueriedTraits {
  explicit QueriedTraits(LIT::TraitType query) {
    for (mlir::SymbolRefAttr trait : query.getTraits())
      entries.push_back({trait.getAsOpaquePointer(), false, false});
  }
  struct Entry {
    const void *trait;
    bool definite;
    bool conditional;
  };
  void markDefinite(const void *trait) {
    for (Entry &entry : entries)
      if (entry.trait == trait)
        entry.definite = true;
  }
  void markConditional(const void *trait) {
    for (Entry &entry : entries)
      if (entry.trait == trait)
        entry.conditional = true;
  }
  llvm::SmallVector<Entry, 2> entries;
};
} // namespace

/// Sorts the traits of \p canonical by their conditions into what
/// \p queried asks about. Every condition is evaluated, asked about or not,
/// as evaluating one may resolve what it names.
static void sortByCondition(LIT::TraitType canonical, ParamBinder *binder,
                            llvm::ArrayRef<mlir::TypedAttr> facts,
                            QueriedTraits &queried) {
  llvm::ArrayRef<mlir::SymbolRefAttr> traits = canonical.getTraits();
  llvm::ArrayRef<ConstraintAttr> constraints = canonical.getConstraints();
  for (auto [index, trait] : llvm::enumerate(traits)) {
    ConstraintAttr constraint =
        index < constraints.size() ? constraints[index] : ConstraintAttr();
    const void *key = trait.getAsOpaquePointer();
    if (!constraint ||
        LIT::getConstantTruth(constraint.getProposition()) == true) {
      queried.markDefinite(key);
      continue;
    }
    if (!binder) {
      queried.markConditional(key);
      continue;
    }
    switch (evaluateConstraintWithFacts(binder, constraint, facts)) {
    case ConformanceAnswer::Conforms:
      queried.markDefinite(key);
      break;
    case ConformanceAnswer::Undecided:
      queried.markConditional(key);
      break;
    case ConformanceAnswer::DoesNotConform:
      break;
    }
  }
}

/// Collects the extensions of the struct of \p decl, found beside the struct
/// and beside each trait of \p query, and adds the traits they declare to
/// \p traits. \p partial, when given, is set when an extension or a trait's
/// declaration was not found or not resolved.
static void
forEachExtensionTrait(DeclNode *decl, LIT::StructDeclOp structDecl,
                      LIT::TraitType query,
                      llvm::SmallPtrSetImpl<DeclNode *> &extensions,
                      llvm::function_ref<void(const void *)> trait,
                      bool *partial = nullptr) {
  DeclResolver &resolver = decl->getSession().getDeclResolver();
  collectStructExtensions(decl->getParent(), structDecl, extensions, {},
                          partial);
  for (mlir::SymbolRefAttr queried : query.getTraits()) {
    if (DeclNode *traitDecl = resolver.findDeclBySymbol(queried))
      collectStructExtensions(traitDecl->getParent(), structDecl, extensions,
                              {}, partial);
    else if (partial)
      *partial = true;
  }
  for (DeclNode *extension : extensions)
    if (LIT::TraitType canonical =
            LIT::getDeclCanonicalTrait(extension->getOp()))
      for (mlir::SymbolRefAttr declared : canonical.getTraits())
        trait(declared.getAsOpaquePointer());
}

static void addExtensionTraits(DeclNode *decl, LIT::StructDeclOp structDecl,
                               LIT::TraitType query,
                               llvm::SmallPtrSetImpl<DeclNode *> &extensions,
                               llvm::SmallPtrSetImpl<const void *> &traits) {
  forEachExtensionTrait(decl, structDecl, query, extensions,
                        [&](const void *trait) { traits.insert(trait); });
}

/// The key of checkDeclConformsTo's remembered answers.
static std::tuple<const void *, const void *, uint64_t>
getConformanceMemoKey(DeclNode *decl, LIT::TraitType query) {
  return std::make_tuple(
      static_cast<const void *>(decl), query.getAsOpaquePointer(),
      decl->getSession().getDeclResolver().getExtensionGeneration());
}

ConformanceAnswer
V::ZADO::checkDeclConformsTo(DeclNode *decl, LIT::TraitType query,
                             mlir::Type queriedType,
                             llvm::ArrayRef<mlir::TypedAttr> facts) {
  if (!decl || !query)
    return ConformanceAnswer::DoesNotConform;
  ParserSession &session = decl->getSession();
  DeclResolver &resolver = session.getDeclResolver();
  if (!resolver.resolveDecl(decl, DeclNode::SignatureResolved, decl->getLoc()))
    return ConformanceAnswer::DoesNotConform;

  // An answer that no condition decided is remembered by the declaration,
  // the query and the resolver's count of changes to the extensions: the
  // declared traits are the resolved signature's, the extensions' those
  // their scopes held at that count. The parameter values of the queried
  // type and the facts only decide conditions, so they are not in the key:
  // the answer of a parametric struct is found once for all its values.
  // Nor is it remembered when an extension or a trait's declaration could
  // not be had, which a later query may find.
  auto memoKey = getConformanceMemoKey(decl, query);
  if (auto known = session.unconditionalConformances.find(memoKey);
      known != session.unconditionalConformances.end())
    return static_cast<ConformanceAnswer>(known->second);
  auto remember = [&](ConformanceAnswer answer, bool unconditional) {
    if (unconditional)
      session.unconditionalConformances[memoKey] =
          static_cast<uint32_t>(answer);
    return answer;
  };

  mlir::Operation *op = decl->getOp();
  auto structDecl = llvm::dyn_cast_or_null<LIT::StructDeclOp>(op);
  LIT::TraitType canonical;
  if (structDecl || llvm::isa_and_nonnull<LIT::TraitDeclOp>(op))
    canonical = LIT::getDeclCanonicalTrait(op);
  else if (auto value = llvm::dyn_cast_or_null<mlir::TypedAttr>(
               decl->getValue());
           value && llvm::isa<LIT::AnyTraitType>(value.getType()))
    // A composition of traits: its node holds the composition as a value.
    canonical = llvm::dyn_cast_or_null<LIT::TraitType>(attrToType(value));
  else
    canonical = llvm::dyn_cast_or_null<LIT::TraitType>(getDeclValueType(decl));
  // A declaration whose resolution is under way may not show all it
  // declares yet.
  bool settled = !resolver.isResolving(decl);
  if (canonical == query)
    return remember(ConformanceAnswer::Conforms, settled);
  bool unconditional =
      settled && (!canonical || llvm::all_of(canonical.getConstraints(),
                                 [](ConstraintAttr constraint) {
                                   return !constraint ||
                                          LIT::getConstantTruth(
                                              constraint.getProposition()) ==
                                              true;
                                 }));

  std::optional<ParamBinder> binder;
  if (queriedType && structDecl) {
    llvm::ArrayRef<mlir::TypedAttr> values =
        getGeneratorOrStructInfo(queriedType);
    if (!values.empty())
      binder = session.makeParamBinder(structDecl.getParamDecls(), values);
  }

  QueriedTraits queried(query);
  if (canonical)
    sortByCondition(canonical, binder ? &*binder : nullptr, facts, queried);
  if (structDecl) {
    llvm::SmallPtrSet<DeclNode *, 4> extensions;
    bool partial = false;
    forEachExtensionTrait(
        decl, structDecl, query, extensions,
        [&](const void *trait) { queried.markDefinite(trait); }, &partial);
    unconditional &= !partial;
  }

  bool undecided = false;
  for (const QueriedTraits::Entry &entry : queried.entries) {
    if (entry.definite)
      continue;
    if (!entry.conditional)
      return remember(ConformanceAnswer::DoesNotConform, unconditional);
    undecided = true;
  }
  return remember(undecided ? ConformanceAnswer::Undecided
                            : ConformanceAnswer::Conforms,
                  unconditional);
}

bool V::ZADO::isKnownNotToConform(DeclNode *decl, LIT::TraitType query) {
  // As checkDeclConformsTo begins: a resolved declaration is not resolved
  // again, and one found invalid conforms to nothing.
  if (!decl || !query || decl->getLevel() < DeclNode::SignatureResolved)
    return false;
  if (decl->isInvalid())
    return true;
  auto known = decl->getSession().unconditionalConformances.find(
      getConformanceMemoKey(decl, query));
  return known != decl->getSession().unconditionalConformances.end() &&
         static_cast<ConformanceAnswer>(known->second) ==
             ConformanceAnswer::DoesNotConform;
}

ConformanceAnswer
V::ZADO::checkTypeConformsTo(mlir::Type type, LIT::TraitType query,
                             ParserSession &session,
                             llvm::ArrayRef<mlir::TypedAttr> facts) {
  // A type parameter has, beside the traits of its bound, those the facts
  // in scope give it.
  if (!facts.empty())
    if (auto param = llvm::dyn_cast_or_null<ParamType>(
            type ? stripSugarFromParamType(type, /*aliasesOnly=*/true) : type))
      if (factsGiveTraits(param.getParam(), query, facts, session))
        return ConformanceAnswer::Conforms;
  DeclNode *decl = lookupDeclOfType(type, session);
  if (!decl)
    return ConformanceAnswer::DoesNotConform;
  return checkDeclConformsTo(decl, query, type, facts);
}

/// Whether \p structDecl, or one of \p extensions, has a method \p name.
static bool hasMethodNamed(DeclNode *structDecl,
                           const llvm::SmallPtrSetImpl<DeclNode *> &extensions,
                           mlir::StringAttr name) {
  auto isMethod = [](DeclNode *member) {
    return llvm::isa_and_nonnull<LIT::FnOp>(member->getOp());
  };
  if (llvm::any_of(structDecl->lookupMember(name), isMethod))
    return true;
  return llvm::any_of(extensions, [&](DeclNode *extension) {
    return llvm::any_of(extension->lookupMember(name), isMethod);
  });
}

/// Whether \p traitDecl requires at least one method and nothing but
/// methods, and \p structDecl has each of them by name.
static bool
hasRequiredMethods(DeclNode *structDecl,
                   const llvm::SmallPtrSetImpl<DeclNode *> &extensions,
                   DeclNode *traitDecl) {
  bool requiresAny = false;
  for (auto &[name, members] : traitDecl->getMembers()) {
    for (DeclNode *member : members) {
      mlir::Operation *op = member->getOp();
      if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(op)) {
        if (fn.getDefaultedTraitFn())
          continue;
        if (!hasMethodNamed(structDecl, extensions, name))
          return false;
        requiresAny = true;
        continue;
      }
      // An associated alias needs a value of the struct's; a name check
      // cannot say that the struct has one.
      auto alias = llvm::dyn_cast_or_null<LIT::AliasDeclOp>(op);
      if (!alias || !alias.getDefaultedAssociatedAlias())
        return false;
    }
  }
  return requiresAny;
}

void V::ZADO::noteUndeclaredTraitsWithMethods(ParserDiagnostic &diagnostic,
                                              mlir::Type structType,
                                              LIT::TraitType bound,
                                              ParserSession &session) {
  if (!diagnostic.isActive() || !bound)
    return;
  DeclNode *decl = lookupDeclOfType(structType, session);
  auto structOp = decl
                      ? llvm::dyn_cast_or_null<LIT::StructDeclOp>(decl->getOp())
                      : LIT::StructDeclOp();
  // Only a struct someone wrote can be told to declare a trait.
  if (!structOp || structOp.getSynthetic() || decl->isInvalid() ||
      decl->getLevel() == DeclNode::Unresolved)
    return;
  std::optional<llvm::StringRef> structName = decl->getDeclNodeName();
  if (!structName)
    return;

  // Declared, whatever its condition: a conditional conformance that does
  // not hold is no trait the struct forgot.
  llvm::SmallPtrSet<const void *, 8> declared;
  if (LIT::TraitType canonical = LIT::getDeclCanonicalTrait(structOp))
    for (mlir::SymbolRefAttr trait : canonical.getTraits())
      declared.insert(trait.getAsOpaquePointer());
  llvm::SmallPtrSet<DeclNode *, 4> extensions;
  addExtensionTraits(decl, structOp, bound, extensions, declared);
  DeclResolver &resolver = session.getDeclResolver();

  llvm::SmallVector<mlir::SymbolRefAttr, 2> missing;
  llvm::SmallVector<llvm::StringRef, 2> names;
  for (mlir::SymbolRefAttr trait : bound.getTraits()) {
    if (declared.contains(trait.getAsOpaquePointer()))
      continue;
    DeclNode *traitDecl =
        resolver.getTraitTypeDecl(LIT::TraitType::getSingle(trait));
    if (!traitDecl ||
        !llvm::isa_and_nonnull<LIT::TraitDeclOp>(traitDecl->getOp()))
      return;
    // A trait of another module lists its members only once complete, as
    // the conformance check has it; one still being resolved is left alone.
    if (traitDecl->getLevel() != DeclNode::Complete &&
        (resolver.isResolving(traitDecl) ||
         !resolver.resolveDecl(traitDecl, DeclNode::Complete,
                               traitDecl->getLoc())))
      return;
    if (traitDecl->isInvalid() ||
        !hasRequiredMethods(decl, extensions, traitDecl))
      return;
    std::optional<llvm::StringRef> traitName = traitDecl->getDeclNodeName();
    if (!traitName)
      return;
    missing.push_back(trait);
    names.push_back(*traitName);
  }
  if (missing.empty())
    return;

  diagnostic.attachNote(decl->getLoc())
      << "'" << *structName << "' has the methods of ";
  for (auto [index, trait] : llvm::enumerate(missing)) {
    if (index)
      diagnostic << (index + 1 == missing.size() ? " and " : ", ");
    diagnostic.appendType(LIT::TraitType::getSingle(trait));
  }
  diagnostic << " but does not declare "
             << (missing.size() == 1 ? "it" : "them")
             << "; declare it as 'struct " << *structName << "("
             << llvm::join(names, ", ") << ")'";
}

void V::ZADO::expandTraitList(ParserSession &session,
                              llvm::SmallVectorImpl<mlir::SymbolRefAttr> &traits) {
  LIT::expandTraitList(traits, [&](mlir::SymbolRefAttr symbol) {
    return findDeclOpForSymbol(session, symbol);
  });
}

LIT::TraitType V::ZADO::getTraitsFromFacts(mlir::TypedAttr typeValue,
                                           llvm::ArrayRef<mlir::TypedAttr> facts,
                                           ParserSession &session) {
  return LIT::getConstrainedTraitType(
      typeValue, facts, [&](mlir::SymbolRefAttr symbol) {
        return findDeclOpForSymbol(session, symbol);
      });
}

/// The traits \p traits asks for, and those \p typeValue's type declares,
/// when both are trait types; facts add to those alone.
static std::pair<LIT::TraitType, LIT::TraitType>
getWantedAndOwnTraits(mlir::TypedAttr typeValue, mlir::Type traits) {
  auto wanted = llvm::dyn_cast_or_null<LIT::TraitType>(
      traits ? stripSugarFromParamType(traits, /*aliasesOnly=*/false) : traits);
  auto own = llvm::dyn_cast_or_null<LIT::TraitType>(
      typeValue ? stripSugarFromParamType(typeValue.getType(), /*aliasesOnly=*/false)
                : mlir::Type());
  return {wanted, own};
}

bool V::ZADO::factsGiveTraits(mlir::TypedAttr typeValue, mlir::Type traits,
                              DeclNode *scope, ParserSession &session) {
  auto [wanted, own] = getWantedAndOwnTraits(typeValue, traits);
  if (!scope || !wanted || !own)
    return false;
  return factsGiveTraits(typeValue, traits, collectScopeFacts(scope), session);
}

bool V::ZADO::factsGiveTraits(mlir::TypedAttr typeValue, mlir::Type traits,
                              llvm::ArrayRef<mlir::TypedAttr> facts,
                              ParserSession &session) {
  auto [wanted, own] = getWantedAndOwnTraits(typeValue, traits);
  if (!wanted || !own || facts.empty())
    return false;
  LIT::TraitType known = getTraitsFromFacts(typeValue, facts, session);
  if (!known)
    return false;
  llvm::SmallVector<mlir::SymbolRefAttr, 8> have(own.getTraits());
  llvm::append_range(have, known.getTraits());
  expandTraitList(session, have);
  return llvm::all_of(wanted.getTraits(), [&](mlir::SymbolRefAttr trait) {
    return llvm::is_contained(have, trait);
  });
}

DeclNode *V::ZADO::lookupDeclOfFactTraits(mlir::Type type, DeclNode *scope,
                                          ParserSession &session) {
  auto param = llvm::dyn_cast_or_null<ParamType>(
      type ? stripSugarFromParamType(type, /*aliasesOnly=*/true) : type);
  if (!param || !scope)
    return nullptr;
  ScopeFacts facts = collectScopeFacts(scope);
  if (facts.empty())
    return nullptr;
  LIT::TraitType added = getTraitsFromFacts(param.getParam(), facts, session);
  auto bound = llvm::dyn_cast<LIT::TraitType>(stripSugarFromParamType(
      param.getParam().getType(), /*aliasesOnly=*/false));
  if (!added || !bound)
    return nullptr;
  llvm::SmallVector<mlir::SymbolRefAttr, 8> traits(bound.getTraits());
  size_t known = traits.size();
  for (mlir::SymbolRefAttr trait : added.getTraits())
    if (!llvm::is_contained(traits, trait))
      traits.push_back(trait);
  if (traits.size() == known)
    return nullptr;
  LIT::sortAttributeList(traits);
  return session.getDeclResolver().getTraitTypeDecl(
      LIT::TraitType::get(session.getContext(), traits, {}));
}

//===----------------------------------------------------------------------===//
// Builtin trait queries
//===----------------------------------------------------------------------===//

/// Types whose values are plain bits whatever the prelude says: MLIR's own
/// types and zado's scalars and pointers, that is everything outside the
/// front end's declared and compile-time-only types.
static bool hasFixedNature(mlir::Type type) {
  type = type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
  // A type parameter's nature is that of whatever type is bound to it. A
  // reference held as a value is an address: plain bits, whatever it
  // refers to; a pack of references is a list of addresses.
  if (type && llvm::isa<LIT::RefType, LIT::RefPackType>(type))
    return true;
  return type && !llvm::isa<LIT::LITDialect>(type.getDialect()) &&
         !llvm::isa<ParamType>(type);
}

/// The trait type of the trait \p symbol alone, the same uniqued type as
/// LIT::TraitType::getSingle gives, made once per session.
static LIT::TraitType getSingleTraitType(ParserSession &session,
                                         mlir::SymbolRefAttr symbol) {
  mlir::Type &single = session.singlePreludeTraitTypes[symbol];
  if (!single)
    single = LIT::TraitType::getSingle(symbol);
  return llvm::cast<LIT::TraitType>(single);
}

namespace {
/// The prelude traits the builtin trait queries ask for, each the index of
/// its slot in ParserSession::queriedPreludeTraits.
enum QueriedTrait : unsigned {
  RegisterPassableTrait,
  TrivialRegisterPassableTrait,
  ImplicitlyCopyableTrait,
  CopyableTrait,
  MovableTrait,
  ImplicitlyDeletableTrait,
  QueriedTraitCount
};
} // namespace

static constexpr llvm::StringLiteral kQueriedTraitNames[] = {
    "RegisterPassable",
    "TrivialRegisterPassable",
    "ImplicitlyCopyable",
    "Copyable",
    "Movable",
    "ImplicitlyDeletable"};
static_assert(
    std::size(kQueriedTraitNames) == QueriedTraitCount &&
    QueriedTraitCount <=
        std::tuple_size_v<decltype(ParserSession::queriedPreludeTraits)>);

/// Whether \p type certainly conforms to the prelude trait \p trait, in the
/// scope of the declaration being resolved. Without a prelude (or without a
/// declaration behind the type) nothing conforms; an undecided conformance
/// counts as no, so that a value is never copied or moved on a guess.
static bool conformsToPreludeTrait(mlir::Type type, QueriedTrait trait,
                                   llvm::SMLoc loc, ParserSession &session) {
  if (!type)
    return false;
  DeclResolver &resolver = session.getDeclResolver();
  // The same few types are asked about at every operand of every call. An
  // answer checkDeclConformsTo remembered unconditionally reads neither the
  // facts in scope nor the type's parameter values: while the type names
  // the same declaration, still resolved and valid, and the extensions are
  // as they were, the question has that answer again. A type parameter is
  // never kept, as the facts in scope may give it the trait.
  auto memoKey = std::make_pair(type.getAsOpaquePointer(), unsigned(trait));
  if (auto known = session.preludeConformances.find(memoKey);
      known != session.preludeConformances.end()) {
    const ParserSession::KeptPreludeConformance &entry = known->second;
    if (entry.extensionGeneration == resolver.getExtensionGeneration() &&
        entry.decl->getLevel() >= DeclNode::SignatureResolved &&
        !entry.decl->isInvalid() &&
        lookupDeclOfType(type, session) == entry.decl)
      return entry.conforms;
  }
  llvm::StringRef traitName = kQueriedTraitNames[trait];
  mlir::SymbolRefAttr &kept = session.queriedPreludeTraits[trait];
  // A type parameter also has what the `where` facts in scope give it.
  auto param = llvm::dyn_cast<ParamType>(
      stripSugarFromParamType(type, /*aliasesOnly=*/true));
  if (param)
    if (mlir::SymbolRefAttr symbol =
            session.lookupPreludeTraitSymbol(traitName, loc, kept))
      if (factsGiveTraits(param.getParam(), getSingleTraitType(session, symbol),
                          resolver.getCurrentDecl(), session))
        return true;
  DeclNode *decl = lookupDeclOfType(type, session);
  // A type parameter bound by a composition of traits, which has no
  // declaration, conforms to what the composition names; resolution wrote
  // the composition with every trait its members imply.
  auto bound = decl ? LIT::TraitType()
                    : llvm::dyn_cast_or_null<LIT::TraitType>(
                          stripSugarFromParamType(getMetaTypeOfType(type),
                                                  /*aliasesOnly=*/false));
  if (!decl && !bound)
    return false;
  mlir::SymbolRefAttr symbol =
      session.lookupPreludeTraitSymbol(traitName, loc, kept);
  if (!symbol)
    return false;
  if (bound)
    return llvm::is_contained(bound.getTraits(), symbol);
  ScopeFacts facts = collectScopeFacts(resolver.getCurrentDecl());
  LIT::TraitType single = getSingleTraitType(session, symbol);
  bool conforms = checkDeclConformsTo(decl, single, type, facts) ==
                  ConformanceAnswer::Conforms;
  if (!param && session.unconditionalConformances.count(
                    getConformanceMemoKey(decl, single)))
    session.preludeConformances[memoKey] = {
        decl, resolver.getExtensionGeneration(), conforms};
  return conforms;
}

bool V::ZADO::isRegisterPassable(mlir::Type type, llvm::SMLoc loc,
                                 ParserSession &session) {
  return hasFixedNature(type) ||
         conformsToPreludeTrait(type, RegisterPassableTrait, loc, session) ||
         conformsToPreludeTrait(type, TrivialRegisterPassableTrait, loc,
                                session);
}

bool V::ZADO::isTrivialRegisterPassable(mlir::Type type, llvm::SMLoc loc,
                                        ParserSession &session) {
  return hasFixedNature(type) ||
         conformsToPreludeTrait(type, TrivialRegisterPassableTrait, loc,
                                session);
}

bool V::ZADO::isTriviallyCopyable(mlir::Type type, llvm::SMLoc loc,
                                  ParserSession &session) {
  if (getRegisterPassableKind(type, loc, session) == 2)
    return true;
  return conformsToImplicitlyCopyable(type, loc, session) &&
         queryTrivialityWitness(type, loc, 3, session) == 0;
}

unsigned V::ZADO::classifyRegisterPassable(mlir::Type type, llvm::SMLoc loc,
                                           ParserSession &session,
                                           unsigned fallback) {
  if (!type)
    return 0;
  // A type given by a parameter value is the type that value denotes.
  if (auto param = llvm::dyn_cast<ParamType>(
          stripSugarFromParamType(type, /*aliasesOnly=*/false))) {
    mlir::TypedAttr value = param.getParam();
    if (auto downcast = llvm::dyn_cast<DowncastAttr>(stripAllSugar(value)))
      value = downcast.getInputTypeValue();
    if (mlir::Type denoted = attrToType(value))
      type = denoted;
  }
  DeclNode *decl = lookupDeclOfType(type, session);
  mlir::Operation *op = decl ? decl->getOp() : nullptr;
  if (llvm::isa_and_nonnull<LIT::FileModuleOp, LIT::PackageOp>(op))
    return 0;
  if (isTrivialRegisterPassable(type, loc, session))
    return 2;
  if (isRegisterPassable(type, loc, session))
    return 1;
  if (!decl)
    return 0;
  // A value bounded by a trait may turn out to be any type of it.
  if (llvm::isa_and_nonnull<LIT::TraitType>(stripSugarFromParamType(
          getMetaTypeOfType(type), /*aliasesOnly=*/false)))
    return fallback;
  auto structDecl = llvm::dyn_cast_or_null<LIT::StructDeclOp>(op);
  if (structDecl && structDecl.getRegisterPassableConstraintAttr())
    return fallback;
  return 0;
}

unsigned V::ZADO::getRegisterPassableKind(mlir::Type type, llvm::SMLoc loc,
                                          ParserSession &session) {
  return classifyRegisterPassable(type, loc, session, /*fallback=*/0);
}

bool V::ZADO::mayBeRegisterPassable(mlir::Type type, llvm::SMLoc loc,
                                    ParserSession &session) {
  return classifyRegisterPassable(type, loc, session, /*fallback=*/1) != 0;
}

unsigned V::ZADO::queryTrivialityWitness(mlir::Type type, llvm::SMLoc loc,
                                         unsigned kind,
                                         ParserSession &session) {
  enum : unsigned { Trivial = 0, NotTrivial = 1, Unknown = 2 };
  if (getRegisterPassableKind(type, loc, session) == 2)
    return Trivial;
  struct Witness {
    llvm::StringRef member, trait;
  };
  static const Witness witnesses[] = {
      {"__copy_ctor_is_trivial", "Copyable"},
      {"__move_ctor_is_trivial", "Movable"},
      {"__del__is_trivial", "ImplicitlyDeletable"},
  };
  if (kind < 3 || kind > 5)
    return Unknown;
  const Witness &witness = witnesses[kind - 3];
  DeclNode *decl = lookupDeclOfType(type, session);
  DeclNode *trait = session.lookupPreludeTrait(witness.trait, loc);
  auto traitOp = trait ? llvm::dyn_cast_or_null<LIT::TraitDeclOp>(trait->getOp())
                       : LIT::TraitDeclOp();
  if (!traitOp)
    return Unknown;
  if (!decl)
    return NotTrivial;
  LIT::TraitType traitType = traitOp.getTraitType();
  if (checkDeclConformsTo(decl, traitType, type, {}) ==
      ConformanceAnswer::DoesNotConform)
    return NotTrivial;
  if (!decl->getParent())
    return Unknown;
  mlir::MLIRContext *context = session.getContext();
  mlir::Type boolType =
      session.lookupPreludeType("Bool", decl->getParent(), loc);
  mlir::SymbolRefAttr traitSymbol = LIT::getQualifiedSymbolRef(traitOp);
  if (!boolType || !traitSymbol)
    return Unknown;
  auto [value, valueType] = evaluateWitness(
      session.getParamEvaluator(), getTypeValueAttr(type),
      mlir::StringAttr::get(context, stringifySymbolRef(traitSymbol)),
      mlir::StringAttr::get(context, witness.member), boolType);
  auto boolValue =
      llvm::dyn_cast_or_null<LIT::LITStructAttr>(value ? stripAllSugar(value)
                                                       : value);
  if (!boolValue || boolValue.getValues().size() != 1 ||
      boolValue.getValues().front().name.getValue() != "_mlir_value")
    return Unknown;
  auto simd = llvm::dyn_cast_or_null<SIMDAttr>(boolValue.getValues().front().value);
  if (!simd)
    return Unknown;
  return llvm::all_of(simd.getElements(),
                      [](const SIMDElementValue &element) {
                        return element.isOne();
                      })
             ? Trivial
             : NotTrivial;
}

bool V::ZADO::conformsToImplicitlyCopyable(mlir::Type type, llvm::SMLoc loc,
                                           ParserSession &session) {
  return hasFixedNature(type) ||
         conformsToPreludeTrait(type, ImplicitlyCopyableTrait, loc, session);
}

bool V::ZADO::conformsToCopyable(mlir::Type type, llvm::SMLoc loc,
                                 ParserSession &session) {
  return hasFixedNature(type) ||
         conformsToPreludeTrait(type, CopyableTrait, loc, session);
}

bool V::ZADO::conformsToMovable(mlir::Type type, llvm::SMLoc loc,
                                ParserSession &session) {
  return hasFixedNature(type) ||
         conformsToPreludeTrait(type, MovableTrait, loc, session);
}

bool V::ZADO::conformsToImplicitlyDeletable(mlir::Type type, llvm::SMLoc loc,
                                            ParserSession &session) {
  return hasFixedNature(type) ||
         conformsToPreludeTrait(type, ImplicitlyDeletableTrait, loc, session);
}
