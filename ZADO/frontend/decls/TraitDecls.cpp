//===- TraitDecls.cpp - Trait headers -------------------------------------===//
//
// A trait's header says which traits it refines; its canonical trait type
// lists the trait and every trait it refines, directly or not, which is
// what conformance lists expand a named trait into. Its one implicit
// parameter `_Self` stands for the conforming type in the trait's members.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/conformance/ConformanceLists.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/signatures/Signatures.h"
#include "ZADO/frontend/statements/StatementParser.h"

using namespace V;
using namespace V::ZADO;

/// Whether the trait is named \p name or refines a trait of that name.
static bool traitOrParentNamed(LIT::TraitDeclOp trait,
                               llvm::ArrayRef<mlir::SymbolRefAttr> parents,
                               llvm::StringRef name) {
  if (trait.getSymName() == name)
    return true;
  // Only the last component of each symbol is compared, so a parent reached through nested symbols
  // such as `@pkg::@mod::@RegisterPassable` matches the plain name `RegisterPassable`.
  return llvm::any_of(parents, [&](mlir::SymbolRefAttr parent) {
    return parent.getLeafReference().getValue() == name;
  });
}

/// A trait's body takes no decorators but `@explicit_destroy`; each other
/// one is reported, at the first of them, with all of them highlighted.
static void checkTraitBodyDecorators(llvm::ArrayRef<Decorator> decorators,
                                     ParserSession &session) {
  for (const Decorator &decorator : decorators) {
    const ASTNode *expr = decorator.expr;
    // `@explicit_destroy("...")` parses as a call whose callee carries the name, while the bare
    // `@explicit_destroy` is the reference itself; unwrapping the call lets one name test serve
    // both forms.
    if (const auto *call = llvm::dyn_cast<CallExpr>(expr))
      expr = call->callee;
    if (const auto *ref = llvm::dyn_cast<DeclRefExpr>(expr);
        ref && ref->name == "explicit_destroy")
      continue;
    session.emitError(decorators.front().expr->getLoc(),
                      "unrecognized body decorators ")
        << LocRange(decorators.front().expr->getSourceRange().getBegin(),
                    decorators.back().expr->getSourceRange().getEnd());
  }
}

// Parses the header in source order (decorators, name, refined traits, colon), then hands the
// collected symbols to setUpTraitHeader, which fills in the operation. A false return leaves the
// header unfinished, and the listener is not told of the trait.
bool DeclResolver::resolveTraitDecl(DeclNode *node, Lexer &lexer) {
  auto trait = llvm::cast<LIT::TraitDeclOp>(node->getOp());
  Parser parser(session, lexer, static_cast<uint64_t>(node->getLineLimit()),
                /*lineSensitive=*/false);
  llvm::SmallVector<Decorator, 2> decorators =
      parseDeclDecorators(parser, node);
  // The check sees what applyCommonDecorators returns, whereas the full `decorators` list is kept
  // for getExplicitDestroyMessage further down.
  checkTraitBodyDecorators(
      applyCommonDecorators(node, decorators, {},
                            /*reportUnsupported=*/false),
      session);
  parser.consume(); // `trait`, checked by the statement parser
  mlir::StringAttr name;
  llvm::SMLoc nameLoc;
  if (failed(parser.parseIdentifier(name,
                                    "internal error: checked by trait parser",
                                    &nameLoc)))
    return false;
  if (parser.tok().is(Token::l_square)) {
    session.emitError(parser.tok().getLoc(),
                      "trait declarations do not support parameters; remove "
                      "the parameter list");
    return false;
  }
  llvm::SmallVector<ConformanceEntry, 2> entries;
  llvm::MapVector<mlir::SymbolRefAttr, ConstraintAttr> traits;
  // The list is evaluated outside the trait, whose own members are not
  // known before its header is.
  DeclNode *scope =
      createResolvedDecl(nullptr, {}, {}, node->getLoc(), node->getParent());
  if (failed(parseConformanceList(parser, entries, /*whereAllowed=*/false)) ||
      !checkConformanceEntries(entries, scope, /*isTrait=*/true, traits))
    return false;
  // Errors marked on the temporary scope would be lost with it, so its invalid state is copied to
  // the trait's own node. Parsing still goes on, and the trait gets a header.
  if (scope->isInvalid())
    node->markInvalid();
  if (failed(parser.expect(Token::colon, "expected ':' in trait definition")))
    return false;

  llvm::SmallVector<mlir::SymbolRefAttr, 6> refined;
  // The flag starts from the trait's present value and is only ever or-ed with that of the refined
  // traits, so one closure-defining parent is enough to set it.
  bool definesClosure = trait.getDefinesClosure();
  for (auto &[parent, constraint] : traits) {
    refined.push_back(parent);
    if (DeclNode *decl = findDeclBySymbol(parent))
      if (auto parentOp =
              llvm::dyn_cast_or_null<LIT::TraitDeclOp>(decl->getOp()))
        definesClosure |= parentOp.getDefinesClosure();
  }
  trait.setDefinesClosure(definesClosure);
  // A trait that names no parent refines `AnyType`: `trait Foo:` ends with the list [AnyType],
  // while `trait Foo(Bar):` keeps [Bar]. `AnyType` itself is left out, as it would otherwise
  // become its own parent.
  if (refined.empty() && name.getValue() != "AnyType")
    if (DeclNode *anyType = session.lookupPreludeTrait("AnyType",
                                                       node->getLoc()))
      if (mlir::SymbolRefAttr symbol =
              LIT::getQualifiedSymbolRef(anyType->getOp()))
        refined.push_back(symbol);

  std::optional<std::string> message =
      getExplicitDestroyMessage(decorators, name, session);
  // An absent message means failure and stops here; an empty one is a valid result, which
  // setUpTraitHeader answers with a default text.
  if (!message)
    return false;
  if (!setUpTraitHeader(node, refined, *message))
    return false;
  notifyTraitDecl(session, node, nameLoc);
  return true;
}

// Derives everything the header stores from the trait's name, its refined traits and the destroy
// message, without touching the parser. It returns false on a conflicting `@explicit_destroy` or a
// signature that cannot be built; attributes set before that point stay on the operation.
bool DeclResolver::setUpTraitHeader(DeclNode *node,
                                    llvm::ArrayRef<mlir::SymbolRefAttr> refined,
                                    llvm::StringRef explicitDestroyMessage) {
  auto trait = llvm::cast<LIT::TraitDeclOp>(node->getOp());
  mlir::MLIRContext *context = session.getContext();
  mlir::StringAttr name = trait.getSymNameAttr();
  if (traitOrParentNamed(trait, refined, "RegisterPassable"))
    trait.setConvention(LIT::TypeConvention::register_passable);
  // This test comes second on purpose of the result: a trait that matches both names ends as
  // register_passable_trivial, because the later call overwrites the convention set above.
  if (traitOrParentNamed(trait, refined, "TrivialRegisterPassable"))
    trait.setConvention(LIT::TypeConvention::register_passable_trivial);
  bool deletable = traitOrParentNamed(trait, refined, "ImplicitlyDeletable");
  if (deletable && !explicitDestroyMessage.empty()) {
    session.emitError(node->getLoc(), "@explicit_destroy cannot be used on a "
                                      "trait that conforms to "
                                      "ImplicitlyDeletable");
    return false;
  }
  // Only traits without `ImplicitlyDeletable` carry the error text. With no message given, a trait
  // `Foo` gets "unhandled explicitly destroyed type 'Foo'".
  if (!deletable)
    trait.setLinearTypeErrorMsg(
        explicitDestroyMessage.empty()
            ? "unhandled explicitly destroyed type '" + name.str() + "'"
            : explicitDestroyMessage.str());

  // The signature: one implicit parameter for the conforming type.
  mlir::SymbolRefAttr self = LIT::getQualifiedSymbolRef(trait);
  auto selfDecl = ParamDeclAttr::get(
      context, node->makeNestedName(mlir::StringAttr::get(context, "_Self")),
      LIT::TraitType::getSingle(self));
  mlir::StringAttr selfName = mlir::StringAttr::get(context, "_Self");
  // The braced lists run in parallel, one entry for the single parameter; another parameter would
  // need an entry in each of them.
  auto pogs = PogListAttr::getFromSignature(
      context, {selfName}, {uint32_t(PassingKind::implicit)}, std::nullopt,
      {VariadicKind::not_vararg}, {mlir::TypedAttr()}, {}, {});
  // getChecked yields a null type when verification fails, where a plain get would assert, so the
  // result has to be tested before it is stored.
  auto signature = LIT::TypeSignatureType::getChecked(
      [&] { return mlir::emitError(mlir::UnknownLoc::get(context)); },
      {selfDecl}, pogs);
  if (!signature)
    return false;
  trait.setParamsAttr(ParamDeclArrayAttr::get(context, {selfDecl}));
  trait.setSignature(signature);

  // The canonical trait: the trait and every trait it refines.
  llvm::SetVector<mlir::SymbolRefAttr> all;
  // The set keeps insertion order and drops repeats. If D refines B and C, and both refine A, the
  // entries go in as D, B, A, C, with A listed once.
  all.insert(self);
  for (mlir::SymbolRefAttr parent : refined) {
    // The parent is added even when no declaration is found for its symbol; only its ancestors are
    // then missing from the list.
    all.insert(parent);
    if (DeclNode *decl = findDeclBySymbol(parent))
      for (mlir::SymbolRefAttr ancestor : getAncestorTraits(decl))
        all.insert(ancestor);
  }
  // inheritTraitMembers walks this list once the body is parsed and returns without doing anything
  // if it is not set.
  trait.setCanonicalTrait(llvm::cast<LIT::TraitType>(getCanonicalTraitType(
      LIT::TraitType::getWithConstraints(context, all.getArrayRef(), {}))));
  trait.setImmediateParentsAttr(V::SymbolRefArrayAttr::get(
      context, getImmediateParents(*this, refined)));
  // Inside the trait, Self is the type bound to `_Self`.
  node->setSelfType(ParamType::getFromParam(ParamDeclRefAttr::get(
      context, selfDecl.getName(), selfDecl.getType())));
  return true;
}

bool DeclResolver::resolveTraitBody(DeclNode *node, Lexer &lexer) {
  // Statements of the body may look names up in the trait.
  node->setLevel(DeclNode::Complete);
  Parser parser(session, lexer);
  if (!parseDeclBody(parser, node))
    return false;
  // Inheritance has to follow parsing, because the trait's own members decide whether a parent's
  // alias is added, accepted as redefined or reported.
  inheritTraitMembers(node);
  return true;
}

// Tells whether a trait in `traits` that lies between `self` and `declaring` declares the member
// again. Say C refines B, B refines A, and both A and B declare `f` with the same symbol: for C,
// A's `f` is redeclared and only B's is taken over.
bool V::ZADO::isRedeclaredByRefinement(DeclResolver &resolver,
                                     llvm::ArrayRef<mlir::SymbolRefAttr> traits,
                                     mlir::SymbolRefAttr self,
                                     mlir::SymbolRefAttr declaring,
                                     mlir::StringAttr name,
                                     mlir::Operation *member) {
  auto method = llvm::dyn_cast<LIT::FnOp>(member);
  // The member's signature is resolved at most once, and only when a candidate turns up to compare
  // it with.
  bool memberResolved = false;
  for (mlir::SymbolRefAttr other : traits) {
    if (other == self || other == declaring)
      continue;
    DeclNode *refining = resolver.findDeclBySymbol(other);
    // Only a trait that refines the declaring one can replace its member; an unrelated trait with
    // an equal name does not hide it.
    if (!refining || !llvm::is_contained(getAncestorTraits(refining), declaring))
      continue;
    for (DeclNode *candidate : refining->lookupMember(name)) {
      // Its symbol is known once its signature is.
      if (!resolver.resolveDecl(candidate, DeclNode::SignatureResolved,
                                candidate->getLoc()))
        continue;
      mlir::Operation *op = candidate->getOp();
      // Member tables also hold inherited entries, which share the operation of the trait that
      // declared them. Counting those would make a trait that merely passes the member on look
      // like one that redeclares it.
      if (!op || isInheritedMember(op) || getDeclaringSymbol(op) != other)
        continue;
      // Aliases have no overloads, so the name is enough and the first candidate declared by
      // `other` settles the answer.
      if (!method)
        return llvm::isa<LIT::AliasDeclOp>(op);
      // Methods are compared by symbol, which their signatures give.
      if (!memberResolved) {
        memberResolved = true;
        // If this resolution fails there is no symbol to compare, and the member counts as not
        // redeclared.
        DeclNode *memberDecl = resolver.lookupDeclForOp(method);
        if (memberDecl &&
            !resolver.resolveDecl(memberDecl, DeclNode::SignatureResolved,
                                  memberDecl->getLoc()))
          return false;
      }
      auto redeclared = llvm::dyn_cast<LIT::FnOp>(op);
      if (redeclared && redeclared.getSymNameAttr() == method.getSymNameAttr())
        return true;
    }
  }
  return false;
}

// Adds parents' members to the trait as new declaration nodes over the same operations; nothing is
// cloned, so a change to such an operation shows in the parent and in each trait that inherits it.
void DeclResolver::inheritTraitMembers(DeclNode *node) {
  auto trait = llvm::cast<LIT::TraitDeclOp>(node->getOp());
  mlir::SymbolRefAttr self = LIT::getQualifiedSymbolRef(trait);
  auto canonical = llvm::dyn_cast_or_null<LIT::TraitType>(
      trait.getCanonicalTrait());
  if (!canonical)
    return;
  auto redeclared = [&](mlir::SymbolRefAttr declaring, mlir::StringAttr name,
                        mlir::Operation *member) {
    return isRedeclaredByRefinement(*this, canonical.getTraits(), self,
                                    declaring, name, member);
  };
  for (mlir::SymbolRefAttr parentRef : canonical.getTraits()) {
    DeclNode *parent = findDeclBySymbol(parentRef);
    // The canonical list contains the trait itself, hence the test against `node`. A parent must
    // be complete first, or its member table could still lack entries; one that fails to resolve
    // is passed over.
    if (!parent || parent == node ||
        !resolveDecl(parent, DeclNode::Complete, node->getLoc()))
      continue;
    for (auto &[name, list] : parent->getMembers()) {
      if (list.empty() || !list.front()->getOp())
        continue;
      // Only what the parent declares itself: what it inherited reaches
      // this trait from the trait that declares it.
      auto declaredByParent = [&](mlir::Operation *op) {
        return !isInheritedMember(op) && getDeclaringSymbol(op) == parentRef;
      };
      mlir::Operation *first = list.front()->getOp();
      if (llvm::isa<LIT::FnOp>(first)) {
        // Overloads are judged one by one, so a refinement that redeclares one of them leaves the
        // others to be inherited.
        for (DeclNode *overload : list)
          if (llvm::isa_and_nonnull<LIT::FnOp>(overload->getOp()) &&
              declaredByParent(overload->getOp()) &&
              !redeclared(parentRef, name, overload->getOp()))
            createDecl(overload->getOp(), overload->getLoc(), name, node,
                       /*lineLimit=*/-1, LexerState(), LexerState());
        continue;
      }
      if (!llvm::isa<LIT::AliasDeclOp>(first) || !declaredByParent(first) ||
          redeclared(parentRef, name, first))
        continue;
      llvm::ArrayRef<DeclNode *> existing = node->lookupMember(name);
      // The first parent in canonical order supplies the alias. When a second, unrelated parent
      // declares the same name, it finds that inherited entry and adds nothing.
      if (existing.empty()) {
        createDecl(first, list.front()->getLoc(), name, node,
                   /*lineLimit=*/-1, LexerState(), LexerState());
        continue;
      }
      DeclNode *own = existing.front();
      auto ownAlias = llvm::dyn_cast_or_null<LIT::AliasDeclOp>(own->getOp());
      // The name is already taken by something other than an alias, such as a method, and an alias
      // cannot join it as an overload. The error leaves the existing member in place and the loop
      // goes on to the next name.
      if (!ownAlias) {
        ParserDiagnostic diagnostic = session.emitError(
            own->getLoc(), "invalid redefinition of '" + name.str() + "'");
        diagnostic.attachNote(own->getLoc())
            << "cannot overload with this non-comptime definition";
        continue;
      }
      // The trait's own redefinition must agree with the parent's type.
      if (!isInheritedMember(ownAlias) && getDeclaringSymbol(ownAlias) == self)
        ownAlias->setAttr("parentTraitRef", parentRef);
    }
  }
}
