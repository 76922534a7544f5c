//===- MemberAccess.cpp - What `base.name` stands for ----------------------===//
//
// The base is emitted first and decides how the member name is read: in a
// module it is an unqualified name of that module; in a struct or trait it
// is looked up among the declaration's members and its visible extensions
// and becomes a bound or unbound method set, a compile-time member, a
// struct parameter or a field; on a magic MLIR name it is MLIR syntax. A
// member nothing declares goes to the type's `__getattr__` family.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/decls/ApiStability.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/expressions/InlineMLIR.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/frontend/overloads/TraitBinding.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"

using namespace V;
using namespace V::ZADO;

// Turns a `base.name` expression into a value, with emitAttributeRef as the entry. It emits the
// base, finds the declaration behind its type and sends modules to emitNameReference and structs
// and traits to emitTypeMember. That function pools the declarations found under the name: if the
// first is a function the result is an overload set, otherwise emitDataMember handles that first
// one. `baseIsType` travels with `type` because the same type describes both a value of it and the
// type itself, and the two allow different members. Results are delivered through the caller's
// `dest`, and an empty UValue means that no value was made.
static mlir::Type stripParamSugar(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

// Marks the value as reached through a member of `baseType` while keeping the value itself
// underneath. Null passes straight through, so a caller can wrap first and test once afterwards.
// Names with a leading underscore stay unwrapped: `T.Element` gets the sugar, `T._Element` gives
// the plain value.
mlir::TypedAttr V::ZADO::wrapMemberAliasSugar(mlir::TypedAttr value,
                                              llvm::StringRef member,
                                              mlir::Type baseType) {
  if (!value || member.starts_with("_"))
    return value;
  return SugarAttr::getMemberAlias(
      baseType, mlir::StringAttr::get(value.getContext(), member), value);
}

/// A field of a struct value.
UValue V::ZADO::emitStructFieldAccess(const UValue &base,
                                      mlir::Operation *fieldOp,
                                      const ASTNode *node, LValue &dest,
                                      ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  auto field = llvm::cast<LIT::StructFieldOp>(fieldOp);
  // The base decides between three routes: a compile-time value is extracted as an attribute, a
  // trivial register value is taken apart directly, and the rest go through an address in memory.
  if (base.is(UValue::Param)) {
    // The field of a compile-time struct value is a compile-time value too:
    // the constant's entry, or an extraction resolved once the value is.
    mlir::TypedAttr value = base.getAttr();
    mlir::Type structType = stripParamSugar(value.getType());
    // The rebind is added only when stripping the sugar changed the type, so a value already typed
    // as the plain struct is not wrapped needlessly.
    if (structType != value.getType())
      value = ParamOperatorAttr::getWithType(POC::rebind, {value}, structType);
    auto litStruct = llvm::dyn_cast<LIT::StructType>(structType);
    if (!litStruct)
      return {};
    mlir::TypedAttr extracted = LIT::getStructExtract(
        value, field.getDeclName(), field.getTypeIn(litStruct));
    return emitter.materializeValueCopy(UValue::param(extracted), node, dest);
  }
  // The compile-time route above creates no operations. From here on operations must be inserted,
  // so an emitter without a builder cannot go on.
  if (!emitter.hasIRBuilder())
    return emitter.emitDynamicValueError(node);
  mlir::Location loc = emitter.getNodeLoc(node);
  mlir::OpBuilder &builder = emitter.getBuilder();
  // Both conditions matter: a register value whose type is not trivially register passable falls
  // through to the address route below.
  if (base.isRegister() &&
      isTrivialRegisterPassable(base.getTypeInfo(), node->getLoc(), session)) {
    mlir::Value value = base.getRegisterValueOrNull();
    value = emitter.rebindValue(value, stripParamSugar(value.getType()),
                                node->getLoc());
    auto structType =
        llvm::dyn_cast<LIT::StructType>(getDesugaredType(value.getType()));
    mlir::Value extracted = LIT::StructExtractOp::create(
        builder, loc, field.getTypeIn(structType), value,
        field.getDeclName().getValue());
    // The extracted field is still part of the base, so it is handed on as borrowed and
    // materializeValueCopy settles what `dest` receives.
    return emitter.materializeValueCopy(
        UValue::ssa(UValue::BorrowedRegister, extracted), node, dest);
  }
  mlir::Value address =
      emitter.emitBorrowedAddress(base, node, dest.getContext());
  if (!address)
    return {};
  auto refType = llvm::cast<LIT::RefType>(address.getType());
  mlir::Type element = getDesugaredFirstParam(refType);
  // The field reference is built from a reference to a plain struct. If the element type is still
  // sugared or parametric, the address is rebound first, changing the element type alone.
  if (!llvm::isa<LIT::StructType>(refType.getElementType()))
    address = emitter.rebindValue(
        address, refType.withElementType(stripParamSugar(element)),
        node->getLoc());
  mlir::Value fieldRef = LIT::RefStructGEROp::create(builder, loc, address,
                                                     field.getOperation());
  // The field gets no more access than its base has. A field of MutableMemory stays mutable and
  // one of ParametricBorrowedMemory stays parametric. A base of another kind, such as a register
  // value given an address above, yields BorrowedMemory.
  UValue::Kind kind = base.is(UValue::MutableMemory) ? UValue::MutableMemory
                      : base.is(UValue::ParametricBorrowedMemory)
                          ? UValue::ParametricBorrowedMemory
                          : UValue::BorrowedMemory;
  return emitter.materializeValueCopy(UValue::ssa(kind, fieldRef), node,
                                      dest);
}

/// The comptime member \p alias of a trait, reached through the compile-time
/// value \p base constrained by it (`Self.Element` in the trait, `T.Element`
/// for `T: Source`): the witness the conformance of that type provides.
static UValue emitTraitRequirement(const AttributeRefExpr *node,
                                   DeclNode *typeDecl, DeclNode *member,
                                   LIT::AliasDeclOp alias, const UValue &base,
                                   mlir::Type type, LValue &dest,
                                   ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  auto trait =
      llvm::dyn_cast_or_null<LIT::TraitDeclOp>(alias->getParentOp());
  DeclNode *traitDecl = member->getParent();
  // The parameter list must not be empty, because `back()` is called on it below.
  if (!trait || !traitDecl || trait.getParams().getValue().empty())
    return {};
  UValue self = base;
  // When the base is an ordinary value whose type is a parameter, as with `x: T`, the requirement
  // belongs to `T`. The parameter then replaces `x` as `Self`.
  if (auto param = llvm::dyn_cast<ParamType>(stripParamSugar(type)))
    self = UValue::param(param.getParam());
  // The trait's last parameter is its `Self`, typed by the trait itself.
  ParamDeclAttr selfParam = trait.getParams().getValue().back();
  // The member may be declared by a different trait from the one the lookup started at. `Self`
  // must then be bound to the declaring trait, since the witness is looked up under that trait.
  if (traitDecl != typeDecl) {
    auto traitType = llvm::dyn_cast<LIT::TraitType>(selfParam.getType());
    if (!traitType)
      return {};
    mlir::TypedAttr bound = bindTypeToTrait(emitter, self, node, traitType);
    if (!bound)
      return {};
    self = UValue::param(bound);
  }
  // The declared type of the member may mention the trait's `Self`. Binding that name to the
  // actual type gives the member type as seen from this use, which evaluateWitness needs.
  ParamBinder binder = session.makeParamBinder();
  binder.bindName(selfParam.getName(), self.getAttr());
  mlir::Type memberType =
      binder.substituteType(alias.getParamDecl().getType(), 0);
  mlir::StringAttr name =
      mlir::StringAttr::get(session.getContext(), node->name);
  auto [value, valueType] =
      evaluateWitness(session.getParamEvaluator(), self.getAttr(),
                      getWitnessTraitName(traitDecl, alias), name, memberType);
  (void)valueType;
  value = wrapMemberAliasSugar(value, node->name, type);
  // One test covers both a witness that could not be evaluated and the sugar step, which returns
  // null for null.
  if (!value)
    return {};
  return emitter.emitIntoDest(UValue::param(value), node, dest);
}

/// A member that is not a function: a compile-time member, a field or a
/// struct parameter.
static UValue emitDataMember(const AttributeRefExpr *node, DeclNode *typeDecl,
                             DeclNode *member, const UValue &base,
                             mlir::Type type, bool baseIsType, LValue &dest,
                             ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  llvm::StringRef name = node->name;
  mlir::Operation *op = member->getOp();
  auto structDecl =
      llvm::dyn_cast_or_null<LIT::StructDeclOp>(typeDecl->getOp());

  if (auto alias = llvm::dyn_cast_or_null<LIT::AliasDeclOp>(op)) {
    mlir::Operation *parent = alias->getParentOp();
    // Members of a struct or of an extension carry their own value and are read below, even if the
    // type searched was a trait. Other aliases are trait requirements and need a witness.
    if (!structDecl && !llvm::isa_and_nonnull<LIT::ExtensionDeclOp>(parent)) {
      // A trait's requirement, reached through a constrained value, is the
      // witness the conformance provides.
      if (!base.is(UValue::Param)) {
        // A witness is found from a compile-time base, so a runtime value cannot supply one.
        ParserDiagnostic diagnostic = session.emitError(
            node->getLoc(), "can't access '" + name + "' in non-parameter ");
        diagnostic.appendType(type) << node->getSourceRange();
        return {};
      }
      return emitTraitRequirement(node, typeDecl, member, alias, base, type,
                                  dest, emitter);
    }
    mlir::TypedAttr value = alias.getValueAttr();
    llvm::ArrayRef<mlir::TypedAttr> bound = getGeneratorOrStructInfo(type);
    // The member's value is written in terms of the struct's parameters, so those bound in `type`
    // are put in. With a struct parameter `n` and a member defined as `n * 2`, access through a
    // type that binds `n` to 4 substitutes 4 for `n`. Without bound parameters the value stays as
    // declared.
    if (value && structDecl && !bound.empty())
      value = ParamBinder::init(structDecl.getParams().getValue(), bound)
                  .substituteTypedAttr(value);
    value = wrapMemberAliasSugar(value, name, type);
    if (!value)
      return {};
    return emitter.emitIntoDest(UValue::param(value), node, dest);
  }

  if (auto field = llvm::dyn_cast_or_null<LIT::StructFieldOp>(op)) {
    // A field exists only in an instance. Besides a base that names a type, this also stops a
    // value whose own type is a struct metatype.
    if (baseIsType || isStructMetaType(stripParamSugar(type))) {
      ParserDiagnostic diagnostic = session.emitError(
          node->getLoc(), "cannot access instance field '" + name +
                              "' without an instance of ");
      diagnostic.appendType(type) << node->getSourceRange();
      return {};
    }
    // A field of a place that code reads and writes is such a place too.
    if (DynamicLValue *lvalue = base.getDynamicLValue()) {
      auto structType = llvm::dyn_cast<LIT::StructType>(
          getDesugaredType(stripParamSugar(type)));
      if (!structType)
        return {};
      // The new place receives a counted reference to the base's place, so it can keep that place
      // alive after `base` is gone.
      return emitter.emitIntoDest(
          UValue::dynamicLValue(makeFieldOfLValue(
              llvm::IntrusiveRefCntPtr<DynamicLValue>(lvalue), field,
              field.getTypeIn(structType), node)),
          node, dest);
    }
    return emitStructFieldAccess(base, field, node, dest, emitter);
  }

  // Reports the error and returns an empty value, so each dead end below can end with a single
  // return.
  auto unknownMember = [&] {
    session.emitError(node->getLoc(),
                      "reference to unknown member '" + name + "'")
        << node->getSourceRange();
    return UValue();
  };
  // What remains is a struct parameter, recognised by a value that is a parameter reference once
  // its sugar is removed. Anything else ends as an unknown member.
  auto paramValue =
      llvm::dyn_cast_or_null<mlir::TypedAttr>(member->getValue());
  auto paramRef =
      paramValue ? llvm::dyn_cast<ParamDeclRefAttr>(stripSugarAttr(
                       paramValue, /*aliasesOnly=*/false))
                 : ParamDeclRefAttr();
  if (!paramRef || !structDecl)
    return unknownMember();
  mlir::Type denoted = baseIsType ? type : mlir::Type();
  llvm::ArrayRef<mlir::TypedAttr> bound =
      denoted ? getGeneratorOrStructInfo(denoted)
              : getGeneratorOrStructInfo(type);
  llvm::ArrayRef<ParamDeclAttr> declared =
      structDecl.getParams() ? structDecl.getParams().getValue()
                             : llvm::ArrayRef<ParamDeclAttr>();
  if (bound.empty() || declared.empty())
    return unknownMember();
  // Bound values and declared parameters correspond by position. Taking the shorter length keeps
  // both index accesses in range, and a parameter beyond it is reported as unknown.
  size_t count = std::min(bound.size(), declared.size());
  // With parameters `T, n` bound to `Int, 4`, the name `n` skips index 0 and matches at index 1,
  // so the result is the bound value 4 and not a reference to `n`.
  for (size_t index = 0; index < count; ++index) {
    if (declared[index].getName() != paramRef.getName())
      continue;
    // An UnboundAttr only holds the position of a parameter that has no value yet, so it must not
    // be delivered as the member's value.
    if (llvm::isa<UnboundAttr>(bound[index])) {
      ParserDiagnostic diagnostic = session.emitError(
          node->getLoc(), "'" + name + "' refers to an unbound parameter in ");
      diagnostic.appendType(type);
      return {};
    }
    return emitter.emitIntoDest(UValue::param(bound[index]), node, dest);
  }
  return unknownMember();
}

/// The member \p name of the type declared by \p typeDecl.
static UValue emitTypeMember(const AttributeRefExpr *node, DeclNode *typeDecl,
                             const UValue &base, mlir::Type type,
                             bool baseIsType, LValue &dest,
                             ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  llvm::StringRef name = node->name;
  llvm::SMLoc loc = node->getLoc();

  llvm::SmallVector<DeclNode *, 6> candidates;
  for (DeclNode *scope :
       lookupTypeAndExtensionDecls(emitter.getOwner(), typeDecl, loc)) {
    // Outer scopes are not walked, so `x.f` cannot pick up a function `f` that merely surrounds
    // the type's declaration.
    LookupResult lookup =
        session.lookupNameInScope(name, loc, scope, /*walkOuterScopes=*/false,
                                  /*resolveAllFound=*/true);
    // A failed lookup ends the whole access, whereas a name that is not found just moves on to the
    // next scope.
    if (lookup.kind == LookupResult::Failed)
      return {};
    if (!lookup.found())
      continue;
    bool isExtension = scope != typeDecl;
    for (DeclNode *decl : lookup.decls) {
      // An extension's own parameters are not members of the type.
      if (isExtension)
        if (auto value =
                llvm::dyn_cast_or_null<mlir::TypedAttr>(decl->getValue()))
          if (llvm::isa<ParamDeclRefAttr>(
                  stripSugarAttr(value, /*aliasesOnly=*/false)))
            continue;
      // Candidates from the type and its extensions share one list in scope order, so methods
      // added by extensions can overload those of the type.
      candidates.push_back(decl);
    }
  }
  // A value of a type that cannot be materialised (a literal) lends the
  // methods of the type its values become: `", ".join(parts)`.
  if (candidates.empty() && !baseIsType)
    if (mlir::Type target = getNonMaterializableTarget(type, session))
      if (DeclNode *targetDecl = lookupDeclOfType(target, session))
        for (DeclNode *scope :
             lookupTypeAndExtensionDecls(emitter.getOwner(), targetDecl, loc)) {
          LookupResult lookup = session.lookupNameInScope(
              name, loc, scope, /*walkOuterScopes=*/false,
              /*resolveAllFound=*/true);
          if (lookup.kind == LookupResult::Failed)
            return {};
          // Only functions are lent. A field or compile-time member of the target type is left
          // out, and the name then goes on to the `__getattr__` route.
          for (DeclNode *decl : lookup.decls)
            if (llvm::isa_and_nonnull<LIT::FnOp>(decl->getOp()))
              candidates.push_back(decl);
        }
  if (candidates.empty()) {
    // `__getattr__` takes the name as a string literal.
    llvm::StringRef token =
        llvm::StringRef(("\"" + name + "\"").str())
            .copy(session.getAllocator());
    // The quoted text was copied into the session's allocator because the string it came from dies
    // with its statement. The one-element token list is copied for the same reason.
    auto *quoted = session.create<StringLiteralExpr>(
        session.copyArray(llvm::ArrayRef<llvm::StringRef>(token)));
    auto *paren = session.create<ParenExpr>(loc, quoted, loc);
    CallArgument argument;
    argument.expr = paren;
    argument.loc = loc;
    // The access continues as a subscript on the same base with the name as its single argument:
    // `x.foo` passes `"foo"`.
    return emitSubscriptAccess(node, base, llvm::ArrayRef(argument), dest,
                               emitter);
  }
  // Observers are told before the checks below, so a reference that is then rejected is still
  // reported to them.
  notifyNamedReference(session, name, candidates, node, node->getMemberLoc());
  // Only a base that names the trait itself is refused. A value whose type is the trait has
  // `baseIsType` unset and goes on.
  if (baseIsType && llvm::isa<LIT::TraitType>(stripParamSugar(type))) {
    session.emitError(loc, "Direct access of trait members is not supported.");
    return {};
  }

  // The first candidate alone decides how the name is read, so the order in which the scopes were
  // searched matters when functions and data share a name.
  DeclNode *first = candidates.front();
  if (llvm::isa_and_nonnull<LIT::FnOp>(first->getOp())) {
    // No overload is chosen here. The set carries every candidate along with the owner and node of
    // the use, for the later step that knows the arguments.
    auto set = llvm::makeIntrusiveRefCnt<OverloadSetRecord>(
        mlir::StringAttr::get(session.getContext(), name), candidates,
        emitter.getOwner(), node);
    // Mode 2 is a set named on a type, without a receiver, and it becomes 3 below once a receiver
    // is stored. The set of a bare name gets mode 1 in emitFoundDecls.
    set->mode = 2;
    // A member named on a type sees the parameters the type already has,
    // as a constructor does: `T[2].h(x)` binds the struct's `n` to 2.
    if (baseIsType) {
      CallSiteInfo typeSite = makeTypeCallSite(emitter.getOwner(), type, node);
      for (const CallOperand &binding : typeSite.operands.operands)
        set->paramBindings.addOperand(binding.keyword, binding.value,
                                      binding.node, binding.passKind);
    }
    if (!baseIsType) {
      // The base value is kept as the receiver: for `x.f(1)` the set remembers `x`, and the call
      // adds 1.
      set->self = base;
      set->selfNode = node->base;
      set->mode = 3;
    }
    return emitter.emitIntoDest(UValue::overloadSet(std::move(set)), node,
                                dest);
  }
  llvm::SMLoc memberLoc = node->getMemberLoc();
  // Functions have returned by now, because their use is checked once a call settles on one
  // overload. Other members are used right here, and the range covers the member name alone so
  // that a replacement leaves the base untouched.
  checkDeclUse(first, memberLoc, emitter.getOwner(), session,
               unsigned(CallKind::MethodCall), LocRange(memberLoc, memberLoc),
               node->getSourceRange());
  return emitDataMember(node, typeDecl, first, base, type, baseIsType, dest,
                        emitter);
}

static UValue emitModuleMember(const AttributeRefExpr *node, DeclNode *module,
                               LValue &dest, ExprEmitter &emitter) {
  // A module's member takes the path of a bare name with the module as its scope. A deferred
  // result arises only for pattern targets, so with `patternTarget` false the `value` can be taken
  // directly.
  return emitNameReference(node->name, node, module, dest, emitter,
                           /*patternTarget=*/false)
      .value;
}

UValue V::ZADO::emitAttributeRef(const AttributeRefExpr *node, LValue &dest,
                                 ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  UValue base = emitter.emitExprAndMaterialize(
      node->base, ExprContextKind::InAttributeBaseValue);
  if (!base)
    return {};
  // For `Point.origin` the base denotes a type, so `type` is `Point` and `baseIsType` is true. For
  // `p.x` with `p` a `Point`, `type` is `Point` again but `baseIsType` is false.
  mlir::Type type = base.getAsType();
  bool baseIsType = bool(type);
  if (!type)
    type = base.getTypeInfo();
  llvm::StringRef name = node->name;
  llvm::SMLoc loc = node->getLoc();

  DeclNode *typeDecl = lookupDeclOfType(type, session);
  // A value of a type parameter also has the members of the traits that
  // the `where` clauses in scope say it conforms to.
  if (typeDecl && !baseIsType)
    if (DeclNode *known =
            lookupDeclOfFactTraits(type, emitter.getOwner(), session))
      typeDecl = known;
  if (!typeDecl) {
    // Nothing is reported for a missing name or for a type that already failed to check, which
    // avoids a second error about the same mistake.
    if (name.empty() || isTypeCheckErrorType(type))
      return {};
    // An engaged optional means the name was handled as MLIR syntax, even if the value inside is
    // empty. It is returned as it is, without the error below.
    if (std::optional<UValue> magic =
            emitMagicMemberAccess(type, name, node, dest, emitter))
      return *magic;
    ParserDiagnostic diagnostic = session.emitError(loc, "");
    diagnostic.appendType(type);
    auto param = llvm::dyn_cast<ParamType>(stripParamSugar(type));
    // A generator still waits for parameters, so the message says that more must be bound instead
    // of claiming that the type has no attributes.
    if (param && llvm::isa<GeneratorAttr>(param.getParam()))
      diagnostic << " needs more parameters bound before accessing attributes";
    else
      diagnostic << " has no attributes";
    diagnostic << node->base->getSourceRange();
    return {};
  }

  // This runs before the test for an empty name, so an observer can still learn the type when only
  // `p.` has been written.
  if (ParserListener *listener = session.getListener())
    if (listener->acceptsPosition(node->getMemberLoc()))
      listener->onNameReference(
          [&] {
            // An observer that asks for the type gets it complete.
            session.getDeclResolver().resolveDeclFully(typeDecl,
                                                       node->getMemberLoc());
            return typeDecl;
          },
          node->getMemberLoc(), false);
  if (name.empty())
    return {};

  mlir::Operation *op = typeDecl->getOp();
  if (auto import = llvm::dyn_cast_or_null<LIT::ImportOp>(op)) {
    // Without allow-all, a submodule is reachable only if it was imported itself. Such an import
    // is registered as a member of this one and is answered here, before the real module is
    // loaded.
    if (!import.getAllowAll()) {
      llvm::ArrayRef<DeclNode *> members = typeDecl->lookupMember(
          mlir::StringAttr::get(session.getContext(), name));
      if (!members.empty() &&
          llvm::isa_and_nonnull<LIT::ImportOp>(members.front()->getOp())) {
        return emitModuleValue(members.front()->getOp(), node, dest,
                               emitter);
      }
    }
    DeclNode *module = session.importModuleFrom(
        import.getRealModuleName(), nullptr, typeDecl->getLoc());
    if (!module || module->isInvalid())
      return {};
    if (!import.getAllowAll()) {
      // A package or module found inside the loaded module was not among the imports checked
      // above. After importing just `p`, naming its submodule `p.m` is therefore an unknown
      // declaration, while functions and types of `p` pass.
      LookupResult lookup = session.lookupNameInScope(
          name, loc, module, /*walkOuterScopes=*/false,
          /*resolveAllFound=*/true);
      if (lookup.found() && !lookup.decls.empty() &&
          llvm::isa_and_nonnull<LIT::PackageOp, LIT::FileModuleOp>(
              lookup.decls.front()->getOp())) {
        session.emitError(loc, "use of unknown declaration '" + name + "'");
        return {};
      }
    }
    return emitModuleMember(node, module, dest, emitter);
  }
  if (llvm::isa_and_nonnull<LIT::PackageOp, LIT::FileModuleOp>(op))
    return emitModuleMember(node, typeDecl, dest, emitter);
  if (llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::TraitDeclOp>(op))
    return emitTypeMember(node, typeDecl, base, type, baseIsType, dest,
                          emitter);
  // A declaration may be neither a struct nor a trait and still have a value typed by a trait. Its
  // members are then looked up in the same way.
  if (auto valueType = getDeclValueType(typeDecl);
      valueType && llvm::isa<LIT::TraitType, LIT::AnyTraitType>(
                       stripParamSugar(valueType)))
    return emitTypeMember(node, typeDecl, base, type, baseIsType, dest,
                          emitter);
  ParserDiagnostic diagnostic =
      session.emitError(loc, "cannot access attribute in type ");
  diagnostic.appendType(base.getTypeInfo()) << node->base->getSourceRange();
  return {};
}
