//===- NameReferences.cpp - What a bare name in an expression stands for -===//
//
// A name either declares a local variable (in a `var`, `ref` or `bind`
// pattern, or by assignment to an undeclared name in a function body) or
// is looked up in its scope chain and yields what the found declaration
// stands for: a variable's memory, a compile-time value, a module, or an
// overload set of functions. Every diagnostic about unqualified names is
// made here, with its fix-its.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/decls/ApiStability.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "llvm/ADT/StringSwitch.h"

using namespace V;
using namespace V::ZADO;

DeclNode *V::ZADO::findEnclosingFnDecl(DeclNode *decl) {
  for (; decl; decl = decl->getParent())
    if (llvm::isa_and_nonnull<LIT::FnOp>(decl->getOp()))
      return decl;
  return nullptr;
}

static void notifyDeclaredName(ParserSession &session, DeclNode *decl,
                               llvm::SMLoc loc) {
  ParserListener *listener = session.getListener();
  if (listener && listener->acceptsPosition(loc))
    listener->onDeclaredName(decl, loc);
}

/// Declares \p name as a variable at the builder of \p emitter and
/// registers it in \p parent; its address is delivered into \p dest.
static UValue declareLocal(llvm::StringRef name, llvm::SMLoc loc,
                           mlir::Location declLoc, mlir::Type type,
                           VarDeclKind kind, UValue::Kind valueKind,
                           DeclNode *parent, ExprEmitter &declEmitter,
                           const ASTNode *node, LValue &dest,
                           ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  mlir::Operation *decl = declEmitter.emitVarDecl(name, type, declLoc, kind);
  if (!decl)
    return {};
  DeclNode *declNode = session.getDeclResolver().createResolvedDecl(
      decl, {}, mlir::StringAttr::get(session.getContext(), name), loc,
      parent);
  notifyDeclaredName(session, declNode, loc);
  return emitter.materializeValueCopy(
      UValue::ssa(valueKind, decl->getResult(0)), node, dest);
}

//===----------------------------------------------------------------------===//
// Names nothing declares
//===----------------------------------------------------------------------===//

/// Reports a name that resolves to nothing usable; \p candidate is a member
/// of an enclosing struct or trait that carries the name, if any.
static void reportUnresolvedName(llvm::StringRef name, llvm::SMLoc loc,
                                 DeclNode *candidate, DeclNode *scope,
                                 ParserSession &session) {
  mlir::Operation *op = candidate ? candidate->getOp() : nullptr;
  if (isOpNamed(op, "lit.struct.field")) {
    session.emitError(loc, "cannot access instance field '" + name +
                               "' directly; did you mean 'self.'?")
        .addFixIt(FixIt::createTextInsertion(loc, "self."));
    return;
  }
  mlir::Operation *parentOp =
      candidate && candidate->getParent() ? candidate->getParent()->getOp()
                                          : nullptr;
  bool inStruct = isOpNamed(parentOp, "lit.struct.decl");
  if (inStruct || isOpNamed(parentOp, "lit.trait.decl")) {
    llvm::StringRef prefix = inStruct ? "self." : "Self.";
    llvm::StringRef kindWord;
    if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(op)) {
      kindWord = "method ";
      if (fn.getIsStatic())
        prefix = "Self.";
    } else if (llvm::isa_and_nonnull<LIT::AliasDeclOp>(op)) {
      kindWord = "comptime ";
      prefix = "Self.";
    }
    if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(scope->getOp()))
      if (fn.getIsStatic())
        prefix = "Self.";
    session.emitError(loc, "cannot access " + kindWord + "'" + name +
                               "' directly; did you mean '" + prefix + "'?")
        .addFixIt(FixIt::createTextInsertion(loc, prefix));
    return;
  }
  // Spellings of the builtin forms from other languages.
  llvm::StringRef replacement = llvm::StringSwitch<llvm::StringRef>(name)
                                    .Cases("typeof", "_type_of", "__type_of",
                                           "type_of")
                                    .Cases("originof", "_origin_of",
                                           "__origin_of", "origin_of")
                                    .Default("");
  ParserDiagnostic diagnostic =
      session.emitError(loc, "use of unknown declaration '" + name + "'");
  if (!replacement.empty()) {
    diagnostic << "; did you mean '" << replacement << "'?";
    diagnostic.addFixIt(FixIt::createTokenSubstitution(loc, replacement));
  }
}

//===----------------------------------------------------------------------===//
// Values of found declarations
//===----------------------------------------------------------------------===//

/// The value of a compile-time declaration seen from where it is used.
static UValue getAliasValue(LIT::AliasDeclOp alias, ExprEmitter &emitter,
                            const ASTNode *node) {
  for (mlir::Operation *op = alias->getParentOp(); op;
       op = op->getParentOp()) {
    if (isOpNamed(op, "lit.file_module") || llvm::isa<LIT::FnOp>(op))
      break;
    // A trait's requirement is the value of `Self` at the use.
    if (isOpNamed(op, "lit.trait.decl")) {
      ParserSession &session = emitter.getSession();
      if (session.noteMissingExpressionEmitter())
        session.emitError(node->getLoc(), "internal error: this build of "
                                          "zelk cannot emit Zelk "
                                          "expressions yet");
      return {};
    }
  }
  mlir::TypedAttr value = alias.getValueAttr();
  if (!value)
    return {};
  ParamDeclAttr decl = alias.getParamDecl();
  auto self = ParamDeclRefAttr::get(value.getContext(), decl.getName(),
                                    decl.getType());
  if (!decl.getName().getValue().starts_with("_") &&
      value != mlir::TypedAttr(self))
    value = SugarAttr::get(SugarKind::alias, {}, self, value);
  return UValue::param(value);
}

/// The value of a variable or value declaration.
static UValue getVariableValue(DeclNode *decl, llvm::StringRef name,
                               llvm::SMLoc loc, const ASTNode *node,
                               ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  if (mlir::Value argument = decl->getSSAValue())
    return UValue::ssa(UValue::Kind(decl->getSSAValueKind()), argument);
  mlir::Operation *op = decl->getOp();
  if (isVarDecl(op)) {
    mlir::Value address = op->getResult(0);
    switch (getVarDeclKind(op)) {
    case VarDeclKind::bound:
      return UValue::ssa(UValue::BorrowedMemory, address);
    case VarDeclKind::ref:
      if (!emitter.hasIRBuilder())
        return emitter.emitDynamicValueError(node);
      return UValue::fromSSAValue(
          createRefLoad(emitter.getBuilder(), session.getLoc(loc), address));
    default:
      return UValue::ssa(UValue::MutableMemory, address);
    }
  }
  if (auto value = llvm::dyn_cast_or_null<mlir::TypedAttr>(decl->getValue()))
    return UValue::param(value);
  session.emitError(loc, "use of declaration '" + name +
                             "' as a value isn't supported yet")
      << node->getSourceRange();
  return {};
}

bool V::ZADO::checkStructSignature(LIT::StructDeclOp structDecl,
                                   llvm::SMLoc loc, ParserSession &session) {
  if (structDecl.getSignatureAttr())
    return true;
  session.emitError(loc, "internal error: this build of zelk cannot resolve "
                         "struct signatures yet");
  return false;
}

std::pair<DeclNode *, bool>
V::ZADO::resolveStructOrExtension(DeclNode *decl, ExprEmitter &emitter,
                                  llvm::SMLoc loc) {
  mlir::Operation *op = decl->getOp();
  DeclResolver &resolver = emitter.getSession().getDeclResolver();
  // A struct's type is known once its signature is.
  if (auto structDecl = llvm::dyn_cast_or_null<LIT::StructDeclOp>(op))
    return {decl,
            resolver.resolveDecl(decl, DeclNode::SignatureResolved, loc) &&
                checkStructSignature(structDecl, loc, emitter.getSession())};
  auto extension = llvm::dyn_cast_or_null<LIT::ExtensionDeclOp>(op);
  if (!extension)
    return {nullptr, true};
  if (!resolver.resolveDecl(decl, DeclNode::SignatureResolved, loc))
    return {nullptr, false};
  // Resolving the signature finds the extended struct or reports why not.
  mlir::SymbolRefAttr target = extension.getTargetStructAttr();
  DeclNode *structDecl = target ? resolver.findDeclBySymbol(target) : nullptr;
  return {structDecl, structDecl != nullptr};
}

UValue V::ZADO::makeTypeValue(mlir::Type type) {
  mlir::TypedAttr value = getTypeValueAttr(type);
  return value ? UValue::param(value) : UValue();
}

UValue V::ZADO::emitModuleValue(mlir::Operation *moduleOp,
                                const ASTNode *node, LValue &dest,
                                ExprEmitter &emitter) {
  // A module nested in a package is known by its qualified symbol
  // ('p::m'), as its declaration is registered; its own name alone finds
  // no declaration.
  mlir::SymbolRefAttr symbol = LIT::getQualifiedSymbolRef(moduleOp);
  if (!symbol)
    symbol = mlir::FlatSymbolRefAttr::get(moduleOp->getAttrOfType<mlir::StringAttr>(
        mlir::SymbolTable::getSymbolAttrName()));
  auto module = LIT::ModuleAttr::get(
      LIT::ModuleType::get(moduleOp->getContext(), symbol));
  return emitter.materializeValueCopy(UValue::param(module), node, dest);
}

/// The declaration that declares the parameter \p param, from \p decl
/// outward: the nearest whose own parameter list holds that name and type.
static DeclNode *findParamDeclOwner(DeclNode *decl, ParamDeclRefAttr param) {
  for (DeclNode *scope = decl; scope; scope = scope->getParent()) {
    mlir::Operation *op = scope->getOp();
    llvm::ArrayRef<ParamDeclAttr> params;
    if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(op))
      params = fn.getParams().getValue();
    else if (auto owner = llvm::dyn_cast_or_null<DeclInterface>(op))
      params = owner.getParamDecls();
    for (ParamDeclAttr declared : params)
      if (declared.getName() == param.getName() &&
          declared.getType() == param.getType())
        return scope;
  }
  return nullptr;
}

/// Whether the name at \p loc, used in \p scope, is written in a method of
/// \p structNode: in the text of a function between them on the way out.
/// The struct's own header, fields and members name its parameters
/// directly.
static bool isInMethodOf(DeclNode *scope, llvm::SMLoc loc,
                         DeclNode *structNode) {
  DeclNode *method = nullptr;
  for (; scope && scope != structNode; scope = scope->getParent())
    if (llvm::isa_and_nonnull<LIT::FnOp>(scope->getOp()))
      method = scope;
  if (!method || !scope)
    return false;
  const char *start = method->getLexState().curToken.getLoc().getPointer();
  const char *end = method->getDeclEnd().getPointer();
  return start && end && start <= loc.getPointer() && loc.getPointer() < end;
}

/// A method names its struct's parameters through `Self`; the value is
/// still the parameter's.
static void reportUnqualifiedStructParam(DeclNode *decl, ParamDeclRefAttr param,
                                         llvm::StringRef name, llvm::SMLoc loc,
                                         DeclNode *use, ParserSession &session) {
  DeclNode *owner = findParamDeclOwner(decl, param);
  if (!owner || !llvm::isa_and_nonnull<LIT::StructDeclOp>(owner->getOp()) ||
      owner->getLevel() < DeclNode::SignatureResolved ||
      !isInMethodOf(use, loc, owner))
    return;
  ParserDiagnostic diagnostic = session.emitError(
      loc, "unqualified access to struct parameter '" + name + "'; use 'Self." +
               name + "' instead");
  diagnostic.addFixIt(
      FixIt::createTokenSubstitution(loc, ("Self." + name).str()));
  for (DeclNode *member : owner->lookupMember(name))
    diagnostic.attachNote(member->getLoc())
        << "parameter '" << name << "' declared here";
}

static UValue emitFoundDecls(llvm::StringRef name, const ASTNode *node,
                             llvm::SMLoc loc,
                             llvm::SmallVectorImpl<DeclNode *> &candidates,
                             LValue &dest, ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  mlir::MLIRContext *context = session.getContext();
  notifyNamedReference(session, name, candidates, node, loc);

  DeclNode *first = candidates.front();
  mlir::Operation *op = first->getOp();
  if (llvm::isa_and_nonnull<LIT::FnOp>(op)) {
    auto set = llvm::makeIntrusiveRefCnt<OverloadSetRecord>(
        mlir::StringAttr::get(context, name), candidates, emitter.getOwner(),
        node);
    set->mode = 1;
    return emitter.emitIntoDest(UValue::overloadSet(std::move(set)), node,
                                dest);
  }
  // A module is no declaration of an API: it carries no decorations, so
  // its name is never a use to check (only the members named through it).
  if (llvm::isa_and_nonnull<LIT::ImportOp, LIT::FileModuleOp,
                            LIT::PackageOp>(op)) {
    return emitModuleValue(op, node, dest, emitter);
  }
  // A function's use is checked where the call resolves to one overload;
  // any other declaration is used here, and a replacement goes over the
  // name alone (the member's, for a module's member).
  LocRange nameRange = node->getSourceRange();
  if (const auto *member = llvm::dyn_cast<AttributeRefExpr>(node))
    nameRange = LocRange(member->getMemberLoc(), member->getMemberLoc());
  checkDeclUse(first, loc, emitter.getOwner(), session,
               unsigned(CallKind::DirectCall), nameRange,
               node->getSourceRange());
  if (auto alias = llvm::dyn_cast_or_null<LIT::AliasDeclOp>(op))
    return emitter.materializeValueCopy(getAliasValue(alias, emitter, node),
                                        node, dest);
  if (llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::ExtensionDeclOp>(op)) {
    // Every extension must resolve, though the name stands for the struct.
    auto [structDecl, ok] = resolveStructOrExtension(first, emitter, loc);
    for (DeclNode *candidate : llvm::reverse(candidates))
      ok = ok && resolveStructOrExtension(candidate, emitter, loc).second;
    if (!ok || !structDecl)
      return {};
    auto structOp = llvm::cast<LIT::StructDeclOp>(structDecl->getOp());
    // A struct is named in each signature that takes or gives it: the value
    // its name stands for is made once (see ParserSession::structTypeValues).
    mlir::TypedAttr &value = session.structTypeValues[{
        structDecl, structOp.getSignature().getAsOpaquePointer()}];
    if (!value)
      value = getTypeValueAttr(structOp.getStructType());
    return emitter.materializeValueCopy(value ? UValue::param(value) : UValue(),
                                        node, dest);
  }
  if (auto trait = llvm::dyn_cast_or_null<LIT::TraitDeclOp>(op))
    return emitter.materializeValueCopy(
        makeTypeValue(trait.getCanonicalTrait()), node, dest);

  if (auto param =
          llvm::dyn_cast_or_null<ParamDeclRefAttr>(first->getValue()))
    reportUnqualifiedStructParam(first, param, name, loc, emitter.getOwner(),
                                 session);

  UValue value = getVariableValue(first, name, loc, node, emitter);
  if (!value)
    return {};
  // A value whose type failed to check was reported where it failed.
  if (!value.isUnresolved() && isTypeCheckErrorType(value.getTypeInfo()))
    return {};
  return emitter.materializeValueCopy(value, node, dest);
}

//===----------------------------------------------------------------------===//
// The entry
//===----------------------------------------------------------------------===//

/// Whether \p value belongs to the body of the function \p fn: one of its
/// arguments or a value made in it.
static bool isValueOfFunction(mlir::Value value, DeclNode *fn) {
  if (!value || !fn->getOp())
    return false;
  mlir::Operation *owner = value.getParentRegion()->getParentOp();
  return owner && fn->getOp()->isAncestor(owner);
}

PatternTargetResult V::ZADO::emitNameReference(llvm::StringRef name,
                                               const ASTNode *node,
                                               DeclNode *scope, LValue &dest,
                                               ExprEmitter &emitter,
                                               bool patternTarget) {
  ParserSession &session = emitter.getSession();
  llvm::SMLoc loc = node->getLoc();
  auto result = [](UValue value) { return PatternTargetResult{value}; };

  // `var`, `ref` and `bind` patterns declare the name.
  if (PatternMode mode = dest.getPatternMode(); mode != PatternMode::None) {
    if (patternTarget)
      return PatternTargetResult::deferred(node);
    mlir::Type type = dest.getStoredType();
    if (!dest.is(LValue::InitializerType) || !type) {
      session.emitError(loc, "cannot declare '" + name +
                                 "' without a contextual type from its "
                                 "initializer");
      return {};
    }
    if (!findEnclosingFnDecl(scope)) {
      session.emitError(loc, "cannot declare '" + name + "' in this context");
      return {};
    }
    VarDeclKind kind = VarDeclKind::var;
    UValue::Kind valueKind = UValue::MutableMemory;
    if (mode != PatternMode::Var) {
      type = LIT::RefType::getWithMutability(type, true, 0);
      kind = mode == PatternMode::Ref ? VarDeclKind::ref : VarDeclKind::bind;
      valueKind = UValue::RefSlot;
    }
    return result(declareLocal(name, loc, session.getLoc(loc), type, kind,
                               valueKind, scope, emitter, node, dest,
                               emitter));
  }

  if (ParserListener *listener = session.getListener())
    if (listener->acceptsPosition(loc))
      // A lookup that walks out from the scope: what an observer can
      // complete the name from is the scope itself.
      listener->onNameReference([&] { return scope; }, loc, true);
  LookupResult lookup = session.lookupNameInScope(name, loc, scope,
                                                  /*walkOuterScopes=*/true,
                                                  /*resolveAllFound=*/true);
  mlir::Type initializerType =
      dest.is(LValue::InitializerType) ? dest.getStoredType() : mlir::Type();

  // In a function body, an assignment to a name that no local or
  // enclosing-scope variable carries declares a new local. The arguments
  // and named result of a function are its variables too, also for the
  // functions nested in it (a closure assigning an argument it captured).
  // Only an assignment's target or a pattern's asks: a name that is read
  // (most of them) is what the lookup found.
  if ((initializerType || patternTarget) && emitter.getSecondaryBuilder() &&
      lookup.kind != LookupResult::NotFound) {
    DeclNode *fn = findEnclosingFnDecl(scope);
    auto isValueOfEnclosingFunction = [&](mlir::Value value) {
      for (DeclNode *enclosing = fn; enclosing;
           enclosing = findEnclosingFnDecl(enclosing->getParent()))
        if (isValueOfFunction(value, enclosing))
          return true;
      return false;
    };
    bool isLocal =
        lookup.found() &&
        llvm::any_of(lookup.decls, [&](DeclNode *decl) {
          return isVarDecl(decl->getOp()) ||
                 decl->getParent() == emitter.getOwner() ||
                 isValueOfEnclosingFunction(decl->getSSAValue());
        });
    if (!isLocal) {
      if (initializerType) {
        lookup.kind = LookupResult::NotFound;
        lookup.decls.clear();
      } else if (patternTarget) {
        return PatternTargetResult::deferred(node);
      }
    }
  }

  if (lookup.kind == LookupResult::Failed)
    return {};
  if (lookup.kind == LookupResult::NotFound || lookup.decls.empty()) {
    DeclNode *fn = findEnclosingFnDecl(scope);
    if (lookup.kind == LookupResult::NotFound && initializerType && fn &&
        emitter.getSecondaryBuilder()) {
      // Hoisted to the start of the function body, and in the function's
      // debug scope: every later assignment of the name, in whichever
      // block, reaches this one variable.
      ExprEmitter hoisted(emitter.getOwner(), *emitter.getSecondaryBuilder());
      // The body's first operation when the statement began may be its
      // terminator, the very point the statement emits in front of: what
      // the statement emitted before it declared the name (the loops of a
      // comprehension, which use it) would then precede the declaration.
      // The declaration goes in front of the body's first operation that
      // is not a declaration, if that comes earlier.
      mlir::OpBuilder &hoistingBuilder = hoisted.getBuilder();
      if (mlir::Block *body = hoistingBuilder.getInsertionBlock()) {
        mlir::Block::iterator point = body->begin();
        while (point != hoistingBuilder.getInsertionPoint() &&
               llvm::isa<LIT::VarDeclOp>(*point))
          ++point;
        hoistingBuilder.setInsertionPoint(body, point);
      }
      mlir::Location declLoc = session.getLocation(loc);
      if (DebugInfo::DISubprogramAttr subprogram =
              DebugInfo::getFunctionSubprogram(fn->getOp()))
        declLoc = mlir::FusedLoc::get(session.getContext(), {declLoc},
                                      subprogram);
      return result(declareLocal(name, loc, declLoc, initializerType,
                                 VarDeclKind::imp, UValue::MutableMemory, fn,
                                 hoisted, node, dest, emitter));
    }
    if (patternTarget)
      return PatternTargetResult::deferred(node);
    reportUnresolvedName(name, loc,
                         lookup.decls.empty() ? nullptr : lookup.decls.front(),
                         scope, session);
    return {};
  }

  // A nested function reaches values of the functions around it only
  // through captures.
  if (lookup.decls.size() == 1) {
    DeclNode *capture = nullptr;
    if (reportUncapturedOuterValue(lookup.decls.front(), scope, name, loc,
                                   emitter, &capture))
      return {};
    if (capture)
      lookup.decls.front() = capture;
  }
  llvm::SmallVector<DeclNode *, 16> candidates(lookup.decls.begin(),
                                               lookup.decls.end());
  return result(emitFoundDecls(name, node, loc, candidates, dest, emitter));
}
