//===- TraitDefaults.cpp - Trait default members inside structs -----------===//
//
// The defaults a trait gives are listed in each conforming struct as
// stand-ins that hold the trait's own op. Nothing is copied until the
// struct's conformance check settles them: a stand-in for a method the
// struct writes itself is dropped, the others become copies whose signature
// is the requirement's with `Self` bound to the struct and whose body calls
// the trait's default. The copy's body is emitted only when the copy is
// completed, because calling the default needs the finished conformance.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/conformance/TraitDefaults.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/members/MemberRewriters.h"
#include "ZADO/frontend/members/SynthesizedFunctions.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/Builders.h"

using namespace V;
using namespace V::ZADO;

/// The trait op a trait member is declared in, or null.
static LIT::TraitDeclOp getDeclaringTrait(mlir::Operation *member) {
  return member ? llvm::dyn_cast_or_null<LIT::TraitDeclOp>(member->getParentOp())
                : LIT::TraitDeclOp();
}

// Functions are looked up in the resolver's function table first and among declarations in general
// only when that finds nothing. A null symbol gives null, and so can a failed search, so callers
// test the result.
DeclNode *V::ZADO::findFunctionDecl(DeclResolver &resolver,
                                    mlir::SymbolRefAttr symbol) {
  if (!symbol)
    return nullptr;
  if (DeclNode *node = resolver.lookupFunctionDeclBySymbol(symbol))
    return node;
  return resolver.findDeclBySymbol(symbol);
}

bool V::ZADO::declareTraitDefaultMembers(DeclNode *structDecl,
                                         DeclNode *traitDecl) {
  ParserSession &session = structDecl->getSession();
  DeclResolver &resolver = session.getDeclResolver();
  if (!resolver.resolveDecl(traitDecl, DeclNode::Complete, traitDecl->getLoc()))
    return false;
  mlir::Operation *traitOp = traitDecl->getOp();
  for (auto &[name, members] : traitDecl->getMembers()) {
    for (DeclNode *member : members) {
      mlir::Operation *op = member->getOp();
      // Skips nodes without an op, such as an inherited method that the trait overrides, and nodes
      // whose op sits in another declaration. Copies of members from a refined trait do sit in
      // this trait's body and pass this test, which is why the checks below also ask for
      // `getInheritedFrom`.
      if (!op || op->getParentOp() != traitOp)
        continue;
      if (auto fn = llvm::dyn_cast<LIT::FnOp>(op)) {
        if (!fn.getDefaultedTraitFn() || fn.getInheritedFrom())
          continue;
        // Methods are added without a look at what the struct already has under the name, because
        // overloads share one. Which of them the struct replaces is settled later, when signatures
        // can be compared.
        resolver.addMember(
            resolver.createChildDecl(fn, member->getLoc(), structDecl), name);
        continue;
      }
      auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(op);
      if (!alias || !alias.getDefaultedAssociatedAlias() ||
          alias.getInheritedFrom())
        continue;
      // A comptime member cannot be overloaded, so the first node under the name decides. With
      // none there, the default is listed.
      llvm::ArrayRef<DeclNode *> found = structDecl->lookupMember(name);
      if (found.empty()) {
        resolver.addMember(
            resolver.createChildDecl(alias, member->getLoc(), structDecl),
            name);
        continue;
      }
      auto earlier =
          llvm::dyn_cast_or_null<LIT::AliasDeclOp>(found.front()->getOp());
      if (!earlier || !earlier.getDefaultedAssociatedAlias())
        continue;
      llvm::StringRef earlierTrait = "";
      if (LIT::TraitDeclOp other = getDeclaringTrait(earlier))
        earlierTrait = other.getSymName();
      llvm::StringRef thisTrait =
          llvm::cast<LIT::TraitDeclOp>(traitOp).getSymName();
      ParserDiagnostic diagnostic = session.emitError(
          structDecl->getLoc(), "trait member '" + name.getValue() +
                                    "' has conflicting default "
                                    "implementations in " +
                                    thisTrait + " and " + earlierTrait +
                                    "; you must implement it manually");
      diagnostic.attachNote(found.front()->getLoc())
          << "original default implementation from trait " << earlierTrait
          << " here";
      diagnostic.attachNote(member->getLoc())
          << "conflicting implementation from trait " << thisTrait << " here";
      structDecl->markInvalid();
      return false;
    }
  }
  return true;
}

bool V::ZADO::isTraitDefaultStandIn(DeclNode *node) {
  DeclNode *parent = node->getParent();
  if (node->hasSource() || node->getLevel() != DeclNode::Unresolved ||
      !parent ||
      !llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::ExtensionDeclOp>(
          parent->getOp()))
    return false;
  mlir::Operation *op = node->getOp();
  // This also turns away a null op, which the `dyn_cast` calls below do not accept.
  if (!getDeclaringTrait(op))
    return false;
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
    return fn.getDefaultedTraitFn() && !fn.getInheritedFrom();
  auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(op);
  return alias && alias.getDefaultedAssociatedAlias() &&
         !alias.getInheritedFrom();
}

bool V::ZADO::resolveEnclosingTraitConformance(DeclNode *standIn) {
  LIT::TraitDeclOp trait = getDeclaringTrait(standIn->getOp());
  DeclNode *structDecl = standIn->getParent();
  if (!trait || !structDecl)
    return false;
  // The struct's conformance for a trait is registered under the trait's
  // qualified name.
  auto key = mlir::StringAttr::get(
      trait.getContext(), stringifySymbolRef(LIT::getQualifiedSymbolRef(trait)));
  llvm::ArrayRef<DeclNode *> found = structDecl->lookupMember(key);
  if (found.empty())
    return false;
  if (!structDecl->getSession().getDeclResolver().resolveDecl(
          found.front(), DeclNode::Complete, standIn->getLoc()))
    return false;
  // A stand-in the check left alone would be the trait's own op with an
  // unbound `Self`: nothing may call it.
  return !isTraitDefaultStandIn(standIn);
}

/// \p name, or \p name with a suffix when the struct's scopes already use it.
static mlir::StringAttr uniquifyInScopes(DeclNode *scope,
                                         mlir::StringAttr name) {
  // A name counts as used if the given scope or any of its parents has a member called that, so
  // the search climbs to the outermost declaration.
  auto isUsed = [&](mlir::StringAttr candidate) {
    for (DeclNode *node = scope; node; node = node->getParent())
      if (!node->lookupMember(candidate).empty())
        return true;
    return false;
  };
  mlir::StringAttr candidate = name;
  // The suffix is put on the original name each time, not on the last candidate: if `T` and `T_1`
  // are taken, the result is `T_2` and not `T_1_2`.
  for (unsigned suffix = 1; isUsed(candidate); ++suffix)
    candidate = mlir::StringAttr::get(
        name.getContext(), name.getValue() + "_" + llvm::Twine(suffix));
  return candidate;
}

// Turns the placeholder into the declaration of a copy. Argument and result types come from the
// requirement, while parameter names, the argument list's metadata and the function attributes
// come from the default. Each failure returns null before the placeholder is touched, so the
// caller must then decide what becomes of that node.
LIT::FnOp V::ZADO::declareInheritedTraitMethod(
    StructMemberSynthesizer &synthesizer, DeclNode *placeholder,
    mlir::StringAttr name, FuncTypeGeneratorType requiredType,
    LIT::FnOp defaultFn, DeclNode *defaultDecl, mlir::OpBuilder &builder,
    mlir::SymbolRefAttr traitSymbol, ConstraintAttr constraint) {
  ParserSession &session = synthesizer.session;
  mlir::MLIRContext *context = session.getContext();
  FuncType required = requiredType.getFuncType();
  FuncType own = defaultFn.getFuncTypeGenerator().getFuncType();
  uint64_t numOrigins = LIT::getFuncTypeNumImplicitOriginDecls(required);

  // The default's own compile-time parameters, its implicit origins left
  // to be derived again from the copy's argument types.
  llvm::ArrayRef<ParamDeclAttr> defaultParams = defaultFn.getParamDecls();
  llvm::SmallVector<ParamDeclAttr> params;
  // The implicit origins are the last entries of the parameter list: with three parameters and one
  // origin, the first two are kept. The `min` guards `drop_back`, which must not be asked to drop
  // more entries than there are.
  for (ParamDeclAttr decl : defaultParams.drop_back(
           std::min<size_t>(numOrigins, defaultParams.size())))
    params.push_back(ParamDeclAttr::get(
        context, uniquifyInScopes(synthesizer.structDecl, decl.getName()),
        decl.getType()));

  // The required types are rewritten in terms of `params`, so that they refer to the copy's own
  // parameters under the names chosen above, including any that received a suffix.
  IndexRefNamer namer(params);
  llvm::SmallVector<mlir::Type> argTypes;
  for (mlir::Type input : required.getInputs()) {
    mlir::Type named = namer.substituteType(input, 0);
    if (!named)
      return {};
    argTypes.push_back(named);
  }
  // Stays null when the requirement has no result; otherwise only the first result is used.
  mlir::Type resultType;
  if (!required.getResults().empty()) {
    resultType = namer.substituteType(required.getResults().front(), 0);
    if (!resultType)
      return {};
  }

  llvm::SmallVector<PogMetadataAttr> pogs;
  uint32_t paramConvention = 0;
  if (PogListAttr list = requiredType.getPogListAttr()) {
    llvm::append_range(pogs, list.getPogs());
    paramConvention = list.getConvention();
  }
  llvm::SmallVector<ConstraintAttr> bodyConstraints;
  // An absent condition counts as true, so the comparison below covers it without touching a null
  // attribute.
  std::optional<bool> truth =
      constraint ? LIT::getConstantTruth(constraint.getProposition())
                 : std::optional<bool>(true);
  // `truth` has three states. True adds nothing, while a constant false and an undecided condition
  // (no value) both differ from true and are kept as a constraint on the copy.
  if (truth != true)
    bodyConstraints.push_back(constraint);
  PogListAttr paramPogList = PogListAttr::get(context, pogs, bodyConstraints, paramConvention);

  SynthesizedFnShape shape;
  shape.name = name;
  shape.explicitParams = params;
  shape.paramPogList = paramPogList;
  shape.argTypes = argTypes;
  shape.argConventions = required.getArgConventions();
  shape.argPogList = own.getPogList();
  shape.resultType = resultType;
  shape.loc = synthesizer.structDecl->getLoc();
  shape.funcTypeFlags = required.getFlags();
  // The trait's qualified name becomes part of the symbol, which keeps copies of like-named
  // defaults from different traits apart.
  std::string suffix = stringifySymbolRef(traitSymbol);
  shape.symbolSuffix = suffix;
  LIT::FnOp fn = buildSynthesizedFnOp(session, synthesizer.structDecl, shape,
                                      builder);
  if (!fn)
    return {};

  DeclResolver &resolver = session.getDeclResolver();
  placeholder->setOp(fn);
  // The signature is finished but the body is not, so the level stops short of `Complete`;
  // `emitInheritedMethodBody` raises it once the call is in place.
  placeholder->setLevel(DeclNode::SignatureResolved);
  resolver.insertDeclOp(fn, placeholder);
  // The copy depends on the condition of its conformance as well as on the constraints attached to
  // its individual parameters.
  llvm::SmallVector<mlir::Attribute> dependencies(bodyConstraints.begin(),
                                                  bodyConstraints.end());
  for (PogMetadataAttr pog : pogs)
    llvm::append_range(dependencies, pog.getConstraints());
  placeholder->addUniqueDependencies(dependencies);

  // This holds the symbol of the default method, and `emitInheritedMethodBody` finds its callee
  // through it. Copies made for a refining trait store the declaring trait's symbol in the same
  // attribute, so a reader must know which kind of copy it has. `isInheritedMember` is true for
  // both.
  fn.setInheritedFromAttr(LIT::getQualifiedSymbolRef(defaultDecl->getOp()));
  if (defaultFn.getIsStatic())
    fn.setIsStatic(true);
  if (defaultFn.getImplicitConversion() != LIT::ImplicitConversionKind::none)
    fn.setImplicitConversion(defaultFn.getImplicitConversion());
  if (defaultFn.getExternal())
    fn.setExternal(true);
  fn.setExportKind(defaultFn.getExportKind());
  if (!defaultFn.getLLVMMetadataArray().empty())
    fn.setLLVMMetadataArrayAttr(defaultFn.getLLVMMetadataArrayAttr());
  if (!defaultFn.getLLVMArgMetadataArray().empty())
    fn.setLLVMArgMetadataArrayAttr(defaultFn.getLLVMArgMetadataArrayAttr());
  fn.setInlineLevel(InlineLevel::always_inline_no_debug);
  mlir::OpBuilder body = mlir::OpBuilder::atBlockEnd(&fn.getBodyRegion().front());
  // A provisional end for the block, marked unresolved. It is erased when the real body is
  // emitted.
  LIT::EndFnOp::create(body, fn.getLoc(), /*unresolved=*/true);
  return fn;
}

// Fills a declared copy with one call that passes its arguments on to the trait's default and
// returns the result. The copy must already have its entry block and its inherited-from symbol, as
// `declareInheritedTraitMethod` leaves it.
bool StructMemberSynthesizer::emitInheritedMethodBody(DeclNode *copyDecl) {
  auto copy = llvm::cast<LIT::FnOp>(copyDecl->getOp());
  DeclResolver &resolver = session.getDeclResolver();
  mlir::MLIRContext *context = session.getContext();
  mlir::Block &entry = copy.getBodyRegion().front();
  // Erases from the back so that an op goes before the ones whose results it uses.
  while (!entry.empty())
    entry.back().erase();
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(&entry);
  mlir::Location loc = copy.getLoc();

  DeclNode *traitMethodDecl = findFunctionDecl(resolver, copy.getInheritedFromAttr());
  auto traitMethod = traitMethodDecl ? llvm::dyn_cast_or_null<LIT::FnOp>(
                                           traitMethodDecl->getOp())
                                     : LIT::FnOp();
  LIT::TraitDeclOp trait = getDeclaringTrait(traitMethod);
  mlir::Type self = structDecl->getSelfType();
  // Even a failed body gets its end op, because the block was emptied above and would otherwise
  // have no terminator. The copy is marked invalid and its level stays as it was.
  auto fail = [&] {
    copyDecl->markInvalid();
    LIT::EndFnOp::create(builder, loc, /*unresolved=*/false);
    return false;
  };
  if (!trait || !self)
    return fail();
  // `Self` of the default is the struct, seen through the trait.
  mlir::TypedAttr boundSelf = TypeParamAttr::get(
      self, LIT::TraitType::getSingle(LIT::getQualifiedSymbolRef(trait)));
  // The order must match the default's full parameter list: `Self` first, then the method's own
  // parameters. For a default with one parameter `N` the values are the bound `Self` and a
  // reference to the copy's `N`. Implicit origins are left out here and handed to the call
  // separately.
  llvm::SmallVector<mlir::TypedAttr> values{boundSelf};
  if (copy.getParamsAttr())
    for (ParamDeclAttr decl : copy.getParamDecls().drop_back(
             LIT::getFuncTypeNumImplicitOriginDecls(
                 copy.getFuncTypeGenerator().getFuncType())))
      values.push_back(
          ParamDeclRefAttr::get(context, decl.getName(), decl.getType()));
  GeneratorType bound = traitMethod.getFullFuncTypeGenerator().bindParams(
      values, session.getParamEvaluator(), loc);
  if (!bound)
    return fail();
  // The callee constant needs a function type generator, so a binding that yields any other
  // generator counts as a failure.
  auto boundFn = llvm::dyn_cast<FuncTypeGeneratorType>(bound);
  if (!boundFn)
    return fail();
  mlir::TypedAttr callee = SymbolConstantAttr::get(
      context, LIT::getQualifiedSymbolRef(traitMethod), values, boundFn);

  FuncType copyType = copy.getFuncTypeGenerator().getFuncType();
  llvm::SmallVector<mlir::Value> operands(entry.getArguments().begin(),
                                          entry.getArguments().end());
  llvm::SmallVector<mlir::TypedAttr> origins;
  // Collects one origin for each argument that lends memory and has a reference type, in argument
  // order. An argument past the end of the convention list is treated as convention 0.
  for (auto [index, argument] : llvm::enumerate(entry.getArguments())) {
    uint32_t convention = index < copyType.getArgConventions().size()
                              ? copyType.getArgConventions()[index]
                              : 0;
    if (!LIT::lendsMemory(convention))
      continue;
    if (auto ref = llvm::dyn_cast<LIT::RefType>(argument.getType()))
      origins.push_back(ref.getOrigin());
  }
  auto call = LIT::CallOp::create(builder, loc,
                                  copy.getFunctionType().getResults(), callee,
                                  origins, operands);
  // A default without a result needs no return op; the end op below closes the block in both
  // cases.
  if (call->getNumResults() == 1)
    LIT::ReturnOp::create(builder, loc, call->getResult(0));
  LIT::EndFnOp::create(builder, loc, /*unresolved=*/false);
  copyDecl->setLevel(DeclNode::Complete);
  return true;
}

// Declares copies of the trait's own default methods in the struct and records each as a witness
// in the conformance. Comptime defaults are passed over. A default whose signature does not
// resolve, or whose copy cannot be built, is skipped without a witness, and nothing is returned to
// tell the caller so.
void V::ZADO::declareTraitDefaultCopies(DeclNode *structDecl,
                                        ConformanceOp conformance) {
  ParserSession &session = structDecl->getSession();
  DeclResolver &resolver = session.getDeclResolver();
  mlir::SymbolRefAttr traitRef = conformance.getTraitRefAttr();
  DeclNode *traitDecl = resolver.findDeclBySymbol(traitRef);
  auto structOp = llvm::dyn_cast_or_null<LIT::StructDeclOp>(structDecl->getOp());
  if (!traitDecl || !structOp ||
      !resolver.resolveDecl(traitDecl, DeclNode::Complete, structDecl->getLoc()))
    return;
  mlir::Operation *traitOp = traitDecl->getOp();
  auto self = llvm::dyn_cast_or_null<ParamType>(traitDecl->getSelfType());
  auto selfRef = self ? llvm::dyn_cast<ParamDeclRefAttr>(self.getParam())
                      : ParamDeclRefAttr();
  // The binding below goes by name, so the trait's `Self` has to be a plain reference to a named
  // parameter.
  if (!selfRef)
    return;
  // The requirement types the check would expect: the trait's `Self` is
  // the struct, seen through the trait.
  ParamBinder binder = session.makeParamBinder();
  binder.bindName(selfRef.getName(),
                  TypeParamAttr::get(structDecl->getSelfType(),
                                     LIT::TraitType::getSingle(traitRef)));

  mlir::OpBuilder builder(session.getContext());
  mlir::Block &body = structOp.getFields().front();
  builder.setInsertionPointToEnd(&body);
  // Copies go in front of the struct's first conformance, or at the end of the body if it has
  // none. The insertion point stays before that op, so several copies keep the order in which they
  // are made.
  for (mlir::Operation &op : body)
    if (llvm::isa<ConformanceOp>(op)) {
      builder.setInsertionPoint(&op);
      break;
    }
  // Witnesses go into the conformance's own block, so they need a builder separate from the one
  // that places the copies.
  mlir::OpBuilder witnesses =
      mlir::OpBuilder::atBlockEnd(&conformance.getBody().front());
  StructMemberSynthesizer synthesizer(structDecl);
  for (auto &[name, members] : traitDecl->getMembers()) {
    for (DeclNode *member : members) {
      auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(member->getOp());
      // The same choice of methods as in `declareTraitDefaultMembers`: declared in this trait,
      // with a default, and not inherited from a refined trait.
      if (!fn || fn->getParentOp() != traitOp || !fn.getDefaultedTraitFn() ||
          fn.getInheritedFrom())
        continue;
      // The copy's body finds the default by its symbol, which a resolved
      // signature registers.
      if (!resolver.resolveDecl(member, DeclNode::SignatureResolved,
                                structDecl->getLoc()))
        continue;
      auto required = llvm::dyn_cast_or_null<FuncTypeGeneratorType>(
          binder.substituteType(fn.getFuncTypeGenerator(), /*depth=*/0));
      if (!required)
        continue;
      DeclNode *copyDecl =
          resolver.createChildDecl(fn, member->getLoc(), structDecl);
      LIT::FnOp copy = declareInheritedTraitMethod(
          synthesizer, copyDecl, name, required, fn, member, builder, traitRef,
          conformance.getConstraint());
      if (!copy) {
        // Left as it is, the node would stand in for the trait's op.
        copyDecl->setOp(nullptr);
        // No op together with `Complete` is the same state a dropped inherited method has, so
        // nothing tries to resolve the node again.
        copyDecl->setLevel(DeclNode::Complete);
        continue;
      }
      resolver.addMember(copyDecl, name);
      // The witness is named after the requirement's symbol and points at the copy. No parameter
      // values are bound, so the constant carries the copy's full generator type.
      WitnessOp::create(witnesses, conformance.getLoc(), fn.getSymNameAttr(),
                        SymbolConstantAttr::get(
                            session.getContext(),
                            LIT::getQualifiedSymbolRef(copy), {},
                            copy.getFullFuncTypeGenerator()));
    }
  }
}
