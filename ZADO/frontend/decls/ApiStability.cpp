//===- ApiStability.cpp - Stability, deprecation and availability ---------===//
//
// The decorations live in the declaration ops' properties, reached through
// the stability interface; an op without it is never stable and never
// deprecated. Everything about stability is a warning: only an unavailable
// declaration stops a build.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/ApiStability.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/support/cli/CompilationOptions.h"

using namespace V;
using namespace V::ZADO;

static LIT::StabilityDecoratorInterface getStability(DeclNode *decl) {
  mlir::Operation *op = decl ? decl->getOp() : nullptr;
  if (!op)
    return {};
  // Every callee and name used is asked: the interface is looked up once,
  // where a cast looks it up to test and again to build.
  if (auto *impl =
          op->getName().getInterface<LIT::StabilityDecoratorInterface>())
    return LIT::StabilityDecoratorInterface(op, impl);
  return llvm::dyn_cast<LIT::StabilityDecoratorInterface>(op);
}

static bool isStable(DeclNode *decl) {
  LIT::StabilityDecoratorInterface stability = getStability(decl);
  return stability && stability.getHasStableDecorator();
}

static mlir::StringAttr declNameAttr(DeclNode *decl) {
  mlir::Operation *op = decl ? decl->getOp() : nullptr;
  auto named = op ? llvm::dyn_cast<LIT::ASTDeclInterface>(op)
                  : LIT::ASTDeclInterface();
  return named ? named.getDeclName() : mlir::StringAttr();
}

static llvm::StringRef declName(DeclNode *decl) {
  mlir::StringAttr name = declNameAttr(decl);
  return name ? name.getValue() : llvm::StringRef();
}

static bool isStdPackageName(mlir::Operation *op) {
  auto package = llvm::dyn_cast_or_null<LIT::PackageOp>(op);
  return package && (package.getSymName() == "std" ||
                     package.getSymName() == "test_std_mock");
}

mlir::Operation *V::ZADO::findStdPackage(DeclNode *decl) {
  for (DeclNode *node = decl; node; node = node->getParent())
    if (isStdPackageName(node->getOp()))
      return node->getOp();
  return nullptr;
}

static bool isInStd(DeclNode *decl) { return findStdPackage(decl); }

static bool warnsOnUnstableApis(ParserSession &session) {
  const CompilationOptions *options = session.getCompilationOptions();
  return options && options->warnOnUnstableApis;
}

/// The "'name' declared here" note at \p decl.
static void noteDeclaredHere(ParserDiagnostic &diagnostic, DeclNode *decl) {
  diagnostic.attachNote(decl->getLoc())
      << "'" << declName(decl) << "' declared here";
}

/// Reports \p text (an error or a warning) at a use, with the replacement
/// as a fix-it where the use names the declaration.
static void reportUse(ParserDiagnostic diagnostic, DeclNode *used,
                      llvm::SMLoc loc, unsigned useKind,
                      std::optional<LocRange> nameRange,
                      mlir::StringAttr replacement, LocRange highlight) {
  diagnostic << highlight;
  if (useKindAllowsFixIts(useKind) && replacement)
    diagnostic.addFixIt(
        nameRange
            ? FixIt::createRangeReplacement(*nameRange, replacement.getValue())
            : FixIt::createTokenSubstitution(loc, replacement.getValue()));
  noteDeclaredHere(diagnostic, used);
}

static void reportUnavailable(LIT::StabilityDecoratorInterface stability,
                              DeclNode *used, llvm::SMLoc loc,
                              ParserSession &session, unsigned useKind,
                              std::optional<LocRange> nameRange,
                              LocRange highlight) {
  LIT::UnavailableInfoAttr info =
      stability ? stability.getUnavailableInfoAttr() : nullptr;
  if (!info)
    return;
  reportUse(session.emitError(loc, info.getReason().getValue()), used, loc,
            useKind, nameRange, info.getReplacement(), highlight);
}

static void warnDeprecated(LIT::StabilityDecoratorInterface stability,
                           DeclNode *used, llvm::SMLoc loc,
                           ParserSession &session, unsigned useKind,
                           std::optional<LocRange> nameRange,
                           LocRange highlight) {
  LIT::DeprecationInfoAttr info =
      stability ? stability.getDeprecationInfoAttr() : nullptr;
  if (!info)
    return;
  reportUse(session.emitWarning(loc, info.getWarning().getValue()), used, loc,
            useKind, nameRange, info.getReplacement(), highlight);
}

void V::ZADO::warnUnstableAPIUse(DeclNode *used, llvm::SMLoc loc,
                                 DeclNode *user, ParserSession &session,
                                 LocRange highlight) {
  if (!warnsOnUnstableApis(session))
    return;
  mlir::Operation *usedPackage = findStdPackage(used);
  if (!usedPackage || isStable(used))
    return;
  mlir::Operation *userPackage = findStdPackage(user);
  if (userPackage && llvm::cast<LIT::PackageOp>(userPackage).getSymName() ==
                         llvm::cast<LIT::PackageOp>(usedPackage).getSymName())
    return;
  ParserDiagnostic diagnostic = session.emitWarning(
      loc, "use of unstable API '" + declName(used) + "'");
  diagnostic << highlight;
  noteDeclaredHere(diagnostic, used);
}

/// The struct or trait a use of \p used is judged by: the declaration
/// itself, its enclosing struct or trait, or the struct an enclosing
/// extension extends.
static DeclNode *getStabilityOwner(DeclNode *used, ParserSession &session) {
  if (llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::TraitDeclOp>(used->getOp()))
    return used;
  DeclNode *parent = used->getParent();
  mlir::Operation *parentOp = parent ? parent->getOp() : nullptr;
  if (llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::TraitDeclOp>(parentOp))
    return parent;
  if (auto extension = llvm::dyn_cast_or_null<LIT::ExtensionDeclOp>(parentOp))
    if (mlir::SymbolRefAttr target = extension.getTargetStructAttr())
      if (DeclNode *structDecl =
              session.getDeclResolver().findDeclBySymbol(target))
        return structDecl;
  return used;
}

void V::ZADO::checkDeclUse(DeclNode *used, llvm::SMLoc loc, DeclNode *user,
                           ParserSession &session, unsigned useKind,
                           std::optional<LocRange> nameRange,
                           LocRange highlight) {
  if (!used)
    return;
  // Both checks read the same decorations: the interface is found once.
  LIT::StabilityDecoratorInterface stability = getStability(used);
  reportUnavailable(stability, used, loc, session, useKind, nameRange,
                    highlight);
  warnDeprecated(stability, used, loc, session, useKind, nameRange, highlight);
  // What follows only decides whether an unstable use warns: without those
  // warnings there is nothing to find (most builds; every name, call and
  // conversion of a body is checked).
  if (!warnsOnUnstableApis(session))
    return;
  // A scope that imported the owner as stable accepts all of it.
  // Stable imports are recorded by the plain (untyped) name; a declaration's
  // own name attribute is that one already, without uniquing its text again
  // at every use.
  mlir::StringAttr name = declNameAttr(getStabilityOwner(used, session));
  if (name && !name.getValue().empty()) {
    if (!llvm::isa<mlir::NoneType>(name.getType()))
      name = mlir::StringAttr::get(session.getContext(), name.getValue());
    for (DeclNode *scope = user; scope; scope = scope->getParent())
      if (scope->isStableImportName(name))
        return;
  }
  warnUnstableAPIUse(used, loc, user, session, highlight);
}

void V::ZADO::checkCalleeUse(DeclNode *decl, DeclNode *context,
                             ParserSession &session, unsigned syntax,
                             const ASTNode *callNode) {
  if (!decl || !callNode)
    return;
  // A call written with the callee's name offers a replacement over it.
  std::optional<LocRange> nameRange;
  if (syntax == unsigned(CallKind::DirectCall) ||
      syntax == unsigned(CallKind::MethodCall)) {
    const ASTNode *callee = callNode;
    if (const auto *call = llvm::dyn_cast<CallExpr>(callNode))
      callee = call->callee;
    if (const auto *name = llvm::dyn_cast<DeclRefExpr>(callee))
      nameRange = name->getSourceRange();
    else if (const auto *member = llvm::dyn_cast<AttributeRefExpr>(callee))
      nameRange = LocRange(member->getMemberLoc(), member->getMemberLoc());
  }
  checkDeclUse(decl, callNode->getLoc(), context, session, syntax, nameRange,
               callNode->getSourceRange());
}

void V::ZADO::warnUnstableBuiltin(llvm::StringRef name, llvm::SMLoc loc,
                                  DeclNode *user, ParserSession &session,
                                  LocRange highlight) {
  if (!warnsOnUnstableApis(session) || isInStd(user))
    return;
  session.emitWarning(loc, "use of unstable function '" + name + "'")
      << highlight;
}

//===----------------------------------------------------------------------===//
// Consistency of the standard library's stable API
//===----------------------------------------------------------------------===//

void V::ZADO::checkStableImplementation(DeclNode *structDecl, DeclNode *trait,
                                        DeclNode *member, DeclNode *requirement,
                                        ParserSession &session) {
  for (DeclNode *decl : {structDecl, trait, requirement})
    if (!isInStd(decl) || !isStable(decl))
      return;
  if (isStable(member))
    return;
  if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(member->getOp());
      fn && fn.isSynthetic())
    return;
  llvm::StringRef kind =
      llvm::isa_and_nonnull<LIT::AliasDeclOp>(requirement->getOp()) ? "alias"
                                                                    : "method";
  ParserDiagnostic diagnostic = session.emitWarning(
      member->getLoc(), "stable struct '" + declName(structDecl) +
                            "' implements stable trait " + kind + " '" +
                            declName(requirement) +
                            "' with unstable implementation");
  diagnostic.attachNote(requirement->getLoc())
      << "trait " << kind << " '" << declName(requirement) << "' in '"
      << declName(trait) << "' is marked @stable";
}

void V::ZADO::checkStableResultType(DeclNode *function, mlir::Type resultType,
                                    ParserSession &session) {
  if (!resultType || !isInStd(function) || !isStable(function))
    return;
  DeclNode *typeDecl = lookupDeclOfType(resultType, session);
  if (!typeDecl || !isInStd(typeDecl) || isStable(typeDecl))
    return;
  ParserDiagnostic diagnostic = session.emitWarning(
      function->getLoc(), "stable function '" + declName(function) +
                              "' returns unstable type '" +
                              declName(typeDecl) + "'");
  diagnostic.attachNote(typeDecl->getLoc())
      << "type '" << declName(typeDecl) << "' is not marked @stable";
}

void V::ZADO::checkStableParentTrait(DeclNode *trait, DeclNode *parent,
                                     DeclNode *scope, ParserSession &session) {
  if (!isInStd(scope) || !isStable(trait) || !isInStd(parent) ||
      isStable(parent))
    return;
  ParserDiagnostic diagnostic = session.emitWarning(
      trait->getLoc(), "stable trait '" + declName(trait) +
                           "' cannot inherit from unstable trait '" +
                           declName(parent) + "'");
  diagnostic.attachNote(parent->getLoc())
      << "trait '" << declName(parent) << "' is not marked @stable";
}

bool V::ZADO::checkStableMemberContainer(DeclNode *member, llvm::SMLoc loc,
                                         ParserSession &session) {
  DeclNode *parent = member->getParent();
  if (!parent || !isInStd(parent) || isStable(parent))
    return false;
  mlir::Operation *op = parent->getOp();
  if (llvm::isa_and_nonnull<LIT::StructDeclOp>(op)) {
    session.emitWarning(loc,
                        "@stable member cannot be declared in an unstable struct");
    return true;
  }
  if (llvm::isa_and_nonnull<LIT::TraitDeclOp>(op)) {
    session.emitWarning(loc,
                        "@stable member cannot be declared in an unstable trait");
    return true;
  }
  return false;
}
