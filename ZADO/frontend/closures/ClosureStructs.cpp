//===- ClosureStructs.cpp - The structs run-time function values live in --===//
//
// A closure value is a closure struct: generic over an implementation type
// `impl` that conforms to the closure trait of its function type, holding
// one value of it in its only field and forwarding `__call__`, move, copy
// and destruction to that value through the witnesses of `impl`. One
// closure struct exists per combination of closure trait, copyability and
// register-passability, named after the trait with a suffix that codes the
// combination.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/closures/ClosureSynthesis.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADODeclOps.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/dialects/zado/ZADOEnums.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/calls/CheckedCalls.h"
#include "ZADO/frontend/conformance/TraitDefaults.h"
#include "ZADO/frontend/session/DebugScopes.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/members/MemberRewriters.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/members/SynthesizedFunctions.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Compositions and names
//===----------------------------------------------------------------------===//

/// The trait composition of \p traits, in their order, without repeats.
static LIT::TraitType buildTraitComposition(ParserSession &session,
                                            llvm::MutableArrayRef<PreludeTraitRef> traits,
                                            llvm::SMLoc loc) {
  // Goes by qualified symbol, so two entries naming the same trait give one symbol, and an entry
  // whose symbol comes back null is left out without stopping the build. The first occurrence
  // fixes the position: traits A, B, A give A, B.
  llvm::SmallVector<mlir::SymbolRefAttr> symbols;
  for (PreludeTraitRef &trait : traits)
    if (mlir::SymbolRefAttr symbol = trait.getQualifiedSymbol(session, loc))
      if (!llvm::is_contained(symbols, symbol))
        symbols.push_back(symbol);
  return LIT::TraitType::getWithConstraints(session.getContext(), symbols, {});
}

// The composition built here identifies a closure struct: getOrCreateClosureStruct uses it as half
// of its cache key and turns it into the name suffix. It is not the constraint on `impl`, which
// buildClosureStruct composes from listClosureStructTraits; that list also holds the `any` trait
// and leaves the device-passable trait out.
LIT::TraitType ClosureBuilder::getClosureStructTraits(
    DeclNode *closureTrait, llvm::SMLoc loc, bool copyable,
    LIT::TypeConvention convention) {
  llvm::SmallVector<mlir::SymbolRefAttr> symbols;
  auto add = [&](mlir::SymbolRefAttr symbol) {
    if (symbol)
      symbols.push_back(symbol);
  };
  // The closure trait has to go in first, because appendClosureStructNameSuffix drops the first
  // trait of the composition as the one that already gives the name its stem.
  add(LIT::getQualifiedSymbolRef(closureTrait->getOp()));
  add(state->movable.getQualifiedSymbol(session, loc));
  add(state->deletable.getQualifiedSymbol(session, loc));
  if (copyable) {
    add(state->copyable.getQualifiedSymbol(session, loc));
    add(state->implicitlyCopyable.getQualifiedSymbol(session, loc));
  }
  // The convention adds to the base traits. A struct that is not copyable but register_passable
  // gets the closure trait, movable, deletable and registerPassable; the trivial convention adds
  // trivialRegisterPassable and registerPassable, plus the device-passable trait where the session
  // finds one. A convention that is neither adds nothing.
  if (convention == LIT::TypeConvention::register_passable) {
    add(state->registerPassable.getQualifiedSymbol(session, loc));
  } else if (convention == LIT::TypeConvention::register_passable_trivial) {
    add(state->trivialRegisterPassable.getQualifiedSymbol(session, loc));
    add(state->registerPassable.getQualifiedSymbol(session, loc));
    if (DeclNode *devicePassable = session.lookupDevicePassableDecl(loc))
      add(LIT::getQualifiedSymbolRef(devicePassable->getOp()));
  }
  return LIT::TraitType::getWithConstraints(session.getContext(), symbols, {});
}

void ClosureBuilder::appendClosureStructNameSuffix(std::string &name,
                                                   LIT::TraitType traits,
                                                   llvm::SMLoc loc) {
  // The table from trait symbol to code is filled on the first call and kept in the shared state,
  // so later calls cost one lookup per trait. A trait whose symbol does not resolve during that
  // first call gets no code, and the table is not filled again.
  if (!state->traitCodes) {
    state->traitCodes.emplace();
    // These codes end up in symbol names, so each has to stay distinct from the others: two traits
    // sharing a code could give two different structs the same name. The device-passable trait
    // takes 5 below, the number left free between 4 and 6.
    std::pair<PreludeTraitRef *, unsigned> rows[] = {
        {&state->movable, 0},          {&state->deletable, 1},
        {&state->copyable, 2},         {&state->implicitlyCopyable, 3},
        {&state->trivialRegisterPassable, 4}, {&state->registerPassable, 6}};
    for (auto [trait, code] : rows)
      if (mlir::SymbolRefAttr symbol = trait->getQualifiedSymbol(session, loc))
        (*state->traitCodes)[symbol] = code;
    if (DeclNode *devicePassable = session.lookupDevicePassableDecl(loc))
      if (mlir::SymbolRefAttr symbol =
              LIT::getQualifiedSymbolRef(devicePassable->getOp()))
        (*state->traitCodes)[symbol] = 5;
  }
  // Appends one "_code" per trait in composition order, skipping the leading closure trait.
  // Movable, deletable and registerPassable after a closure trait named T make T_0_1_6. A trait
  // without a code adds nothing to the name.
  for (mlir::SymbolRefAttr symbol : traits.getTraits().drop_front()) {
    auto it = state->traitCodes->find(symbol);
    if (it != state->traitCodes->end())
      name += "_" + std::to_string(it->second);
  }
}

//===----------------------------------------------------------------------===//
// Synthetic structs and their members
//===----------------------------------------------------------------------===//

/// The location of a declaration the compiler adds at module level: in the
/// scope of its file, whichever body it is made for.
static mlir::Location getModuleLevelLoc(ParserSession &session,
                                        llvm::SMLoc loc) {
  // The scope object has to stay alive while getLoc runs, since it is what makes the location
  // belong to the file rather than to the function body being parsed at that moment.
  OpenDebugScope fileScope(session.getDebugInfo(), getFileScope(session, loc));
  return session.getLoc(loc);
}

// Makes a struct declaration at the end of the parent's body and enters it in the resolver as
// already resolved, so the caller fills in fields and members itself. The parent's first region
// needs a block. Returns null when the signature check fails, and the caller has to test for that.
DeclNode *V::ZADO::createSyntheticStructDecl(
    ParserSession &session, DeclNode *parent, llvm::StringRef name,
    llvm::ArrayRef<ParamDeclAttr> params, llvm::SMLoc loc) {
  mlir::MLIRContext *context = session.getContext();
  mlir::Block &body = parent->getOp()->getRegion(0).front();
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(&body);
  auto structOp = llvm::cast<LIT::StructDeclOp>(createStructDecl(
      builder, getModuleLevelLoc(session, loc),
      mlir::StringAttr::get(context, name)));
  // The helpers that add members and conformances insert at the end of the first fields block, so
  // that block has to exist before the declaration is handed out.
  if (structOp.getFields().empty())
    structOp.getFields().emplaceBlock();
  llvm::SmallVector<mlir::StringAttr> names;
  llvm::SmallVector<uint32_t> kinds;
  llvm::SmallVector<VariadicKind> variadics;
  llvm::SmallVector<mlir::TypedAttr> defaults;
  // The four lists run in parallel, one entry per parameter. Each parameter is positional, not
  // variadic and has an empty default, so a use of the struct has to supply them all in the order
  // given.
  for (ParamDeclAttr param : params) {
    names.push_back(param.getName());
    kinds.push_back(uint32_t(PassingKind::pos));
    variadics.push_back(VariadicKind::not_vararg);
    defaults.push_back({});
  }
  auto pogs = PogListAttr::getFromSignature(context, names, kinds, std::nullopt,
                                            variadics, defaults, {}, {});
  auto signature = LIT::TypeSignatureType::getChecked(
      [&] { return mlir::emitError(structOp.getLoc()); }, params, pogs);
  // The operation already sits in the parent's body at this point, but no declaration node refers
  // to it yet. Erasing it here therefore leaves neither a half-made struct in the module nor a
  // dangling node in the resolver.
  if (!signature) {
    structOp.erase();
    return nullptr;
  }
  structOp.setParamsAttr(ParamDeclArrayAttr::get(context, params));
  structOp.setSignature(signature);
  structOp.setSynthetic(true);
  // Starts out with an empty composition; buildClosureStruct replaces it with the full one after
  // the members and conformances exist.
  structOp.setCanonicalTrait(LIT::TraitType::getWithConstraints(context, {}, {}));
  DeclResolver &resolver = session.getDeclResolver();
  DeclNode *node = resolver.createResolvedDecl(structOp, {},
                                               structOp.getSymNameAttr(), loc,
                                               parent);
  resolver.registerSymbol(node);
  // Inside its own declaration the struct is applied to its own parameters. With parameters impl
  // and origin_set, the self type is the struct type bound to references to impl and origin_set,
  // and that is the type members compare against to recognise `self`.
  llvm::SmallVector<mlir::TypedAttr> own;
  for (ParamDeclAttr param : params)
    own.push_back(ParamDeclRefAttr::get(context, param.getName(),
                                        param.getType()));
  node->setSelfType(structOp.getStructType(own));
  return node;
}

// Wraps the method as a constant that pairs its qualified symbol with its full generator type.
// Conformance witnesses use this form, as do the struct's copy and move initialiser attributes.
SymbolConstantAttr V::ZADO::makeMethodValue(LIT::FnOp fn) {
  return SymbolConstantAttr::get(fn.getContext(),
                                 LIT::getQualifiedSymbolRef(fn), {},
                                 fn.getFullFuncTypeGenerator());
}

// Adds one conformance operation to the struct, with one witness per name and value pair. An empty
// list is allowed, as for the `any` trait, and still creates the body block, to which
// defineTrivialityAlias may append later. The conformance is a child declaration of the struct.
void V::ZADO::addStructConformance(
    ParserSession &session, DeclNode *structNode, LIT::TraitDeclOp trait,
    llvm::ArrayRef<std::pair<mlir::StringAttr, mlir::TypedAttr>> witnesses) {
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  mlir::MLIRContext *context = session.getContext();
  mlir::OpBuilder builder =
      mlir::OpBuilder::atBlockEnd(&structOp.getFields().front());
  mlir::SymbolRefAttr symbol = LIT::getQualifiedSymbolRef(trait);
  auto conformance = ConformanceOp::create(
      builder, structOp.getLoc(), getTraitNameAttr(trait), symbol,
      trait.getImmediateParents(), getTrueConstraint(context));
  conformance.getBody().emplaceBlock();
  mlir::OpBuilder inner =
      mlir::OpBuilder::atBlockEnd(&conformance.getBody().front());
  for (auto [name, value] : witnesses)
    WitnessOp::create(inner, conformance.getLoc(), name, value);
  DeclNode *decl = session.getDeclResolver().createResolvedDecl(
      conformance, {}, conformance.getSymNameAttr(), structNode->getLoc(),
      structNode);
  decl->setLevel(DeclNode::SignatureResolved);
  // Built complete, the conformance is never checked, so the trait's
  // default methods are given to the struct here (`copy` of Copyable):
  // generic code may call them on any value of the trait.
  declareTraitDefaultCopies(structNode, conformance);
}

// Records a compile-time Bool both as an alias of the struct and as a witness in its conformance
// to the trait. The conformance has to be there first: without one for this trait the function
// returns and adds neither, so callers run addStructConformance before it.
void V::ZADO::defineTrivialityAlias(ParserSession &session,
                                    DeclNode *structNode,
                                    LIT::TraitDeclOp trait,
                                    llvm::StringRef name, bool value) {
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  mlir::MLIRContext *context = session.getContext();
  mlir::StringAttr traitName = getTraitNameAttr(trait);
  ConformanceOp conformance;
  // Conformances are matched by the name attribute that addStructConformance gave them through
  // getTraitNameAttr, so both places have to derive the name in the same way.
  for (ConformanceOp op : structOp.getFields().front().getOps<ConformanceOp>())
    if (op.getSymNameAttr() == traitName)
      conformance = op;
  if (!conformance)
    return;
  auto boolType = llvm::cast<SIMDType>(SIMDType::getScalarBool(context));
  // The value becomes a one-bit integer tagged as Bool, so true is stored as 1 and false as 0.
  // This one constant serves the alias and the witness, which keeps the two from disagreeing.
  mlir::TypedAttr constant = SIMDAttr::get(
      context, {SIMDElementValue(llvm::APInt(1, value), DTypeCodes::Bool)},
      boolType);
  mlir::OpBuilder builder =
      mlir::OpBuilder::atBlockEnd(&structOp.getFields().front());
  mlir::StringAttr nameAttr = mlir::StringAttr::get(context, name);
  auto alias = LIT::AliasDeclOp::create(
      builder, structOp.getLoc(),
      ParamDeclAttr::get(context, nameAttr, constant.getType()), constant);
  // Marks the alias as coming from the trait rather than being the struct's own. getOwnAliasDecls
  // tests the same mark when it collects the aliases a trait itself declares.
  alias.setInheritedFromAttr(LIT::getQualifiedSymbolRef(trait));
  session.getDeclResolver().createResolvedDecl(alias, {}, nameAttr,
                                               structNode->getLoc(), structNode);
  mlir::OpBuilder inner =
      mlir::OpBuilder::atBlockEnd(&conformance.getBody().front());
  WitnessOp::create(inner, conformance.getLoc(), name, constant);
}

// Declares a method on the struct that matches a trait requirement, with the requirement's `Self`
// replaced by the struct's self type. It has no forwarding body yet; emitForwardingBody supplies
// that. A null name means the requirement's source name is used, and the result is null when the
// requirement's type cannot be bound.
LIT::FnOp V::ZADO::createConformingMethod(ParserSession &session,
                                          LIT::FnOp requirement,
                                          DeclNode *structNode,
                                          mlir::StringAttr name,
                                          InlineLevel inlineLevel) {
  mlir::Type self = structNode->getSelfType();
  auto bound = llvm::dyn_cast_or_null<FuncTypeGeneratorType>(
      bindSelfInMethodType(requirement, self, session));
  if (!bound)
    return {};
  FuncType funcType = bound.getFuncType();
  // Implicit origin parameters sit at the end of the declaration list and are cut off, leaving the
  // parameters written in the requirement. With three declarations of which one is an implicit
  // origin, the first two stay. The min keeps the unsigned subtraction from wrapping round.
  size_t implicitOrigins = LIT::getFuncTypeNumImplicitOriginDecls(funcType);
  llvm::ArrayRef<ParamDeclAttr> all = requirement.getParamDecls();
  llvm::ArrayRef<ParamDeclAttr> explicitParams =
      all.take_front(all.size() - std::min(all.size(), implicitOrigins));
  llvm::SmallVector<mlir::StringAttr> names;
  for (ParamDeclAttr decl : explicitParams)
    names.push_back(decl.getName());
  // The namer gets the names of the explicit parameters in declaration order, and the argument and
  // result types all pass through it. Types and parameter list therefore have to come from the
  // same requirement, or a type would refer to the wrong parameter.
  PositionalParamNamer namer(names);
  llvm::SmallVector<mlir::Type> argTypes;
  for (mlir::Type type : funcType.getInputs())
    argTypes.push_back(namer.nameType(type, 0));
  mlir::Type result = funcType.getResults().empty()
                          ? session.getNoneType()
                          : namer.nameType(funcType.getResults().front(), 0);
  PogListAttr paramPogs = bound.getPogListAttr();

  SynthesizedFnShape shape;
  shape.name = name ? name : requirement.getSourceNameAttr();
  shape.explicitParams = explicitParams;
  shape.paramPogList = paramPogs;
  shape.argTypes = argTypes;
  shape.argConventions = funcType.getArgConventions();
  shape.argPogList = funcType.getPogList();
  shape.resultType = result;
  // The special-function kind and the type flags are taken over from the requirement unchanged. An
  // async requirement thus gives an async method, in step with the callee, whose type is bound
  // from the same requirement and whose Async flag emitForwardingBody tests.
  shape.specialFnKind = requirement.getSpecialFnKindValue();
  shape.loc = structNode->getLoc();
  shape.funcTypeFlags = funcType.getFlags();
  shape.inlineLevel = inlineLevel;
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  mlir::OpBuilder builder =
      mlir::OpBuilder::atBlockEnd(&structOp.getFields().front());
  return declareSynthesizedFunction(session, structNode, shape, builder).first;
}

llvm::SmallVector<PreludeTraitRef> V::ZADO::listClosureStructTraits(
    ClosureBuilder::State &state, LIT::TraitDeclOp trait, LIT::FnOp call,
    bool copyable, LIT::TypeConvention convention) {
  llvm::SmallVector<PreludeTraitRef> traits;
  // The closure trait's entry carries the trait and the `__call__` that buildClosureStruct has
  // already found. The others are copied from the shared state, and those that depend on
  // copyability or convention are appended after the four fixed ones.
  traits.push_back({"", "__call__", ClosureMemberKind::Call, trait, call});
  traits.push_back(state.movable);
  traits.push_back(state.deletable);
  traits.push_back(state.any);
  if (copyable) {
    traits.push_back(state.copyable);
    traits.push_back(state.implicitlyCopyable);
  }
  if (convention == LIT::TypeConvention::register_passable_trivial) {
    traits.push_back(state.trivialRegisterPassable);
    traits.push_back(state.registerPassable);
  } else if (convention == LIT::TypeConvention::register_passable) {
    traits.push_back(state.registerPassable);
  }
  return traits;
}

// Collects the aliases a trait declares itself, in declaration order and one per name, leaving out
// those marked as inherited. The order matters: forwardCallThroughAliases pairs the alias at
// position k with the k-th compile-time parameter of `__call__`. A null trait or one without a
// fields block gives an empty list.
llvm::SmallVector<LIT::AliasDeclOp, 2>
V::ZADO::getOwnAliasDecls(LIT::TraitDeclOp trait) {
  llvm::SmallVector<LIT::AliasDeclOp, 2> aliases;
  if (!trait || trait.getFields().empty())
    return aliases;
  for (LIT::AliasDeclOp alias :
       trait.getFields().front().getOps<LIT::AliasDeclOp>()) {
    if (alias.getInheritedFrom())
      continue;
    mlir::StringAttr name = alias.getParamDecl().getName();
    if (llvm::none_of(aliases, [&](LIT::AliasDeclOp seen) {
          return seen.getParamDecl().getName() == name;
        }))
      aliases.push_back(alias);
  }
  return aliases;
}

// Applies the callee to the method's own compile-time parameters, passed through by reference.
// Trailing implicit origin parameters are not bound. For a method with declarations A, B and one
// implicit origin, the callee is bound to A and B; with no explicit parameters it comes back
// unchanged.
mlir::TypedAttr V::ZADO::bindToOwnParams(ParserSession &session,
                                         LIT::FnOp method,
                                         mlir::TypedAttr callee) {
  llvm::ArrayRef<ParamDeclAttr> decls = method.getParamDecls();
  size_t ownParams =
      decls.size() - std::min<size_t>(
                         decls.size(), LIT::getFuncTypeNumImplicitOriginDecls(
                                           method.getFuncTypeGenerator()
                                               .getFuncType()));
  if (!ownParams)
    return callee;
  llvm::SmallVector<mlir::TypedAttr> values;
  for (ParamDeclAttr decl : decls.take_front(ownParams))
    values.push_back(ParamDeclRefAttr::get(session.getContext(),
                                           decl.getName(), decl.getType()));
  return BindParamsAttr::getDefault(
      callee, values,
      static_cast<ParamEvalContext *>(session.getParamEvaluator()));
}

// Declares each name and value pair as a resolved alias under the struct. The caller's builder
// decides where they go; buildClosureStruct passes the one it has just used for the field, so the
// aliases follow the field.
void V::ZADO::declareStructAliases(
    ParserSession &session, DeclNode *structNode, mlir::OpBuilder &builder,
    llvm::ArrayRef<std::pair<mlir::StringAttr, mlir::TypedAttr>> aliases,
    llvm::SMLoc loc) {
  mlir::MLIRContext *context = session.getContext();
  mlir::Location at = structNode->getOp()->getLoc();
  DeclResolver &resolver = session.getDeclResolver();
  for (auto [name, value] : aliases) {
    auto alias = LIT::AliasDeclOp::create(
        builder, at, ParamDeclAttr::get(context, name, value.getType()), value);
    resolver.createNamedResolvedDecl(alias, {}, name.getValue(), loc,
                                     structNode);
  }
}

// Declares an `__init__` with no compile-time parameters and a None result, since the new value is
// written through a `self` argument that the caller lists among the arguments. The order of the
// arguments is the order of the entry block's arguments, so a caller that fills the body by index
// depends on it.
std::pair<LIT::FnOp, DeclNode *>
V::ZADO::declareSyntheticInit(ParserSession &session, DeclNode *structNode,
                              llvm::ArrayRef<SyntheticInitArg> args,
                              llvm::SMLoc loc, InlineLevel inlineLevel) {
  mlir::MLIRContext *context = session.getContext();
  llvm::SmallVector<mlir::Type> types;
  llvm::SmallVector<uint32_t> conventions;
  llvm::SmallVector<PogMetadataAttr> pogs;
  for (const SyntheticInitArg &arg : args) {
    types.push_back(arg.type);
    conventions.push_back(uint32_t(arg.convention));
    pogs.push_back(PogMetadataAttr::get(
        context, mlir::StringAttr::get(context, arg.name), arg.kind,
        VariadicKind::not_vararg, {}, {}));
  }
  SynthesizedFnShape shape;
  shape.name = mlir::StringAttr::get(context, "__init__");
  shape.paramPogList = PogListAttr::getEmpty(context);
  shape.argTypes = types;
  shape.argConventions = conventions;
  shape.argPogList = PogListAttr::get(
      context, pogs, {}, PogListAttr::getEmpty(context).getConvention());
  shape.resultType = session.getNoneType();
  shape.specialFnKind = 2;
  shape.loc = loc;
  shape.inlineLevel = inlineLevel;
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  mlir::OpBuilder members =
      mlir::OpBuilder::atBlockEnd(&structOp.getFields().front());
  return declareSynthesizedFunction(session, structNode, shape, members);
}

/// The body of \p method forwarding to the async \p callee: the call starts
/// it, and awaiting its coroutine fills the method's result slot (its last
/// argument, in \p operands too). False after a report.
static bool emitAsyncForwardingBody(ParserSession &session, LIT::FnOp method,
                                    mlir::TypedAttr callee, FuncType funcType,
                                    llvm::ArrayRef<mlir::Value> operands) {
  DeclNode *node = session.getDeclResolver().lookupDeclForOp(method);
  mlir::Block &entry = method.getBodyRegion().front();
  // Awaiting needs somewhere to put its value, so this path requires a callee with a by-reference
  // result and at least one operand, the last of which is taken as that result slot. The
  // declaration node is needed as well, because the expression emitter works from it.
  if (!node || operands.empty() || !funcType.hasByRefResult()) {
    session.emitError(node ? node->getLoc() : llvm::SMLoc(),
                      "internal error: an async member forwards to a callee "
                      "without a result slot");
    return false;
  }
  ExprEmitter emitter(node, mlir::OpBuilder::atBlockEnd(&entry));
  llvm::SMLoc at = node->getLoc();
  // An expression with an empty value stands in for source syntax, so that both checked calls and
  // their operands have a location to report against: that of the method.
  const ASTNode *site =
      session.create<SyntheticExpr>(UValue(), LocRange(at, at));
  constexpr ExprContextKind context = ExprContextKind::InSynthesizedMethod;
  CallOperands call(CallKind::MethodCall, site, LValue(context));
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  PogListAttr pogs = funcType.getPogList();
  // The last operand is held back as the result slot for the await. Result and error slots among
  // the remaining ones are skipped too, because the checked call takes only real arguments. The
  // index still counts skipped operands, which keeps it aligned with the callee's conventions and
  // argument names.
  for (auto [index, operand] : llvm::enumerate(operands.drop_back())) {
    uint32_t convention = index < conventions.size() ? conventions[index] : 0;
    if (convention == uint32_t(ArgConvention::byref_result) ||
        convention == uint32_t(ArgConvention::byref_error))
      continue;
    UValue value =
        convention == uint32_t(ArgConvention::owned_in_mem) ||
                convention == uint32_t(ArgConvention::deinit_mem)
            ? UValue::ssa(UValue::OwnedMemory, operand)
        : convention == uint32_t(ArgConvention::read)
            ? UValue::ssa(UValue::OwnedRegister, operand)
            : UValue::fromSSAValue(operand);
    // A keyword-only argument of the callee has to be passed by its name; the others go by
    // position and leave the keyword null.
    mlir::StringAttr keyword;
    if (pogs && pogs.getPassingKindAt(index) == PassingKind::kw)
      keyword = funcType.getArgName(index);
    call.addOperand(keyword, value, site,
                    keyword ? PassKind::Keyword : PassKind::Positional);
  }
  // Calling the async callee yields a coroutine and not yet its result. The await that follows has
  // the method's own result slot as its destination, so the value lands there and the closing
  // return carries no operand.
  UValue coroutine = emitCheckedCall(emitter, UValue::param(callee), call);
  if (!coroutine)
    return false;
  CallOperands await(
      CallKind::MethodCallSynthetic, site,
      LValue::place(UValue::ssa(UValue::MutableMemory, operands.back()),
                    context),
      {{coroutine, site}});
  if (!emitCallToNamedMember(emitter, "__await__", await))
    return false;
  return emitter.emitReturnFromFn(method.getLoc(), {}, /*endFn=*/true) !=
         nullptr;
}

// Fills the method's entry block with a call to the callee, a return and the end of the function.
// The operands have to match the callee's arguments one to one, in order. It appends at the end of
// the block, so field references or rebinds built earlier for the operands come before the call
// that uses them.
void V::ZADO::emitForwardingBody(ParserSession &session, LIT::FnOp method,
                                 mlir::TypedAttr callee,
                                 llvm::ArrayRef<mlir::Value> operands) {
  mlir::Block &entry = method.getBodyRegion().front();
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(&entry);
  mlir::Location loc = method.getLoc();
  auto calleeType = llvm::dyn_cast<FuncTypeGeneratorType>(callee.getType());
  FuncType funcType = calleeType ? calleeType.getFuncType() : FuncType();
  // An async callee takes a separate path, because a plain call would give a coroutine where the
  // method has to deliver the awaited value.
  if (funcType && funcType.hasFlag(FuncTypeFlags::Async)) {
    // A failure has been reported; the body stays unfinished.
    (void)emitAsyncForwardingBody(session, method, callee, funcType, operands);
    return;
  }
  // The call also lists the origins of the references it borrows. Operands whose convention does
  // not lend memory are passed over, as are those that are not references, so this list can be
  // shorter than the operand list.
  llvm::SmallVector<mlir::TypedAttr> origins;
  if (funcType)
    for (auto [index, operand] : llvm::enumerate(operands)) {
      uint32_t convention = index < funcType.getArgConventions().size()
                                ? funcType.getArgConventions()[index]
                                : 0;
      if (!LIT::lendsMemory(convention))
        continue;
      if (auto ref = llvm::dyn_cast<LIT::RefType>(operand.getType()))
        origins.push_back(ref.getOrigin());
    }
  llvm::SmallVector<mlir::Type> results;
  if (funcType)
    llvm::append_range(results, funcType.getResults());
  auto call = LIT::CallOp::create(builder, loc, results, callee, origins,
                                  operands);
  mlir::Type expected = method.getFunctionType().getResults().empty()
                            ? mlir::Type()
                            : method.getFunctionType().getResults().front();
  if (call->getNumResults() == 1 && !llvm::isa<NoneType>(expected)) {
    mlir::Value result = call->getResult(0);
    if (expected && result.getType() != expected)
      result = RebindOp::create(builder, loc, expected, result);
    LIT::ReturnOp::create(builder, loc, result);
  } else {
    emitFnReturnSequence(method, builder, session);
  }
  LIT::EndFnOp::create(builder, loc, /*unresolved=*/false);
}

/// The operands forwarding \p method's arguments: a reference to the struct
/// becomes a reference to its field \p field.
static llvm::SmallVector<mlir::Value>
buildForwardingOperands(LIT::FnOp method, mlir::Type structType,
                        LIT::StructFieldOp field) {
  // Swaps the wrapper for the value it wraps. For a `__call__` with self and x, the operands are a
  // reference to self's field and x itself. In a move or copy initialiser both the source and the
  // new value are references to the struct, so both turn into field references and the
  // implementation's initialiser fills the field in place.
  mlir::Block &entry = method.getBodyRegion().front();
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(&entry);
  llvm::SmallVector<mlir::Value> operands;
  for (mlir::BlockArgument argument : entry.getArguments()) {
    auto ref = llvm::dyn_cast<LIT::RefType>(argument.getType());
    if (ref && ref.getElementType() == structType)
      operands.push_back(LIT::RefStructGEROp::create(builder, method.getLoc(),
                                                     argument, field.getOperation()));
    else
      operands.push_back(argument);
  }
  return operands;
}

/// Gives each compile-time parameter of \p method that \p mapping maps the
/// mapped value as its default.
static void defaultParamsToAliases(
    LIT::FnOp method,
    const llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> &mapping) {
  // A parameter that already has a default keeps it, and one that the mapping does not name is
  // left alone. The method's type is rebuilt only if at least one default was added.
  FuncTypeGeneratorType generator = method.getFuncTypeGenerator();
  PogListAttr params = generator.getPogListAttr();
  if (!params)
    return;
  mlir::MLIRContext *context = method.getContext();
  llvm::SmallVector<PogMetadataAttr> pogs(params.getPogs());
  bool changed = false;
  // The zip stops at the shorter list, so declarations without an entry in the parameter list are
  // not visited. It hands out references, which is why assigning to pog changes the pogs vector
  // that the new list is built from.
  for (auto [pog, decl] : llvm::zip(pogs, method.getParamDecls())) {
    auto it = mapping.find(decl.getName());
    if (it == mapping.end() || pog.getDefaultValue())
      continue;
    pog = PogMetadataAttr::get(context, pog.getName(), pog.getPassingKind(),
                               pog.getVariadic(), it->second,
                               pog.getConstraints());
    changed = true;
  }
  if (!changed)
    return;
  auto updated = GeneratorType::get(
      context, generator.getInputParams(), generator.getGeneratedType(),
      PogListAttr::get(context, pogs, params.getBodyConstraints(),
                       params.getConvention()));
  method.setFuncTypeGenerator(llvm::cast<FuncTypeGeneratorType>(updated));
}

/// The witness of \p requirement (a member of \p trait) in the type
/// \p typeValue stands for, typed by the requirement with `Self` bound to
/// \p selfType.
static mlir::TypedAttr buildMemberWitness(ParserSession &session,
                                          mlir::TypedAttr typeValue,
                                          mlir::Type selfType,
                                          LIT::TraitDeclOp trait,
                                          LIT::FnOp requirement) {
  // The witness stays symbolic: it names the trait and the requirement on a type value such as the
  // `impl` parameter, and stands for the concrete method once that parameter is bound. A null
  // result tells the caller that `Self` could not be bound.
  mlir::Type type = bindSelfInMethodType(requirement, selfType, session);
  if (!type)
    return {};
  return GetWitnessAttr::get(session.getContext(), typeValue,
                             getTraitNameAttr(trait),
                             requirement.getSymNameAttr(), type);
}

//===----------------------------------------------------------------------===//
// Closure structs
//===----------------------------------------------------------------------===//

namespace {
/// A closure trait's own aliases, each valued by the implementation's
/// witness of it.
using AliasWitnesses =
    llvm::SmallVector<std::pair<mlir::StringAttr, mlir::TypedAttr>>;
} // namespace

static AliasWitnesses getAliasWitnesses(LIT::TraitDeclOp trait,
                                        ParamDeclRefAttr implRef) {
  mlir::MLIRContext *context = trait.getContext();
  mlir::StringAttr traitName = getTraitNameAttr(trait);
  AliasWitnesses aliases;
  // For a trait alias named A the pair is A and the witness of A in `impl`. The same list later
  // supplies the struct's alias declarations, the extra witnesses of its closure trait conformance
  // and the values bound to the leading parameters of `__call__`, so the three agree.
  for (LIT::AliasDeclOp alias : getOwnAliasDecls(trait)) {
    ParamDeclAttr decl = alias.getParamDecl();
    aliases.push_back(
        {decl.getName(), GetWitnessAttr::get(context, implRef, traitName,
                                             decl.getName(), decl.getType())});
  }
  return aliases;
}

/// Gives the closure struct's `__call__` \p method, whose leading
/// \p ownParams compile-time parameters stand for the closure trait's
/// \p aliases, a body calling the implementation's \p requirement of
/// \p entryTrait: the mapped parameters are the implementation's witnesses
/// of the aliases, the rest is passed on. False when the call cannot be
/// bound.
static bool
forwardCallThroughAliases(ParserSession &session, LIT::FnOp method,
                          LIT::FnOp requirement, LIT::TraitDeclOp entryTrait,
                          ParamDeclRefAttr implRef, mlir::Type implType,
                          mlir::Type self, LIT::StructFieldOp field,
                          const AliasWitnesses &aliases, size_t ownParams) {
  mlir::MLIRContext *context = session.getContext();
  llvm::ArrayRef<ParamDeclAttr> own =
      method.getParamDecls().take_front(ownParams);
  // Pairs aliases and parameters by position. With two aliases and three own parameters, the first
  // two map to the implementation's witnesses and the third is passed on; surplus aliases on a
  // method with fewer parameters are ignored here.
  size_t mapped = std::min(aliases.size(), ownParams);
  llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> mapping;
  for (size_t k = 0; k < mapped; ++k)
    mapping[own[k].getName()] = aliases[k].second;
  // Replaces references to mapped parameters by the witnesses and leaves other references as they
  // are. The mapping has to be complete before the first replacement, because the replacer
  // remembers what it has already rewritten.
  mlir::AttrTypeReplacer rewriter;
  rewriter.addReplacement(
      [&](ParamDeclRefAttr ref) -> std::optional<mlir::Attribute> {
        auto it = mapping.find(ref.getName());
        if (it == mapping.end())
          return std::nullopt;
        return it->second;
      });
  // The cast needs a non-null type. forwardClosureMember has already bound this requirement to the
  // same implementation type when it built its first witness, and gives up before coming here if
  // that failed.
  auto requiredType = llvm::cast<GeneratorType>(
      bindSelfInMethodType(requirement, implType, session));
  // `bindings` has an entry for each own parameter, a witness or an unbound marker; `passed` has
  // one for each unbound marker, in the same order. In the case of two aliases and three
  // parameters, bindings holds two witnesses and one marker, and passed holds the third parameter.
  llvm::SmallVector<mlir::TypedAttr> bindings, passed;
  for (auto [k, decl] : llvm::enumerate(own)) {
    if (k < mapped) {
      bindings.push_back(mapping[decl.getName()]);
      continue;
    }
    mlir::Type type = k < requiredType.getInputParams().size()
                          ? requiredType.getInputParams()[k]
                          : decl.getType();
    bindings.push_back(UnboundAttr::get(context, type));
    mlir::TypedAttr ref =
        ParamDeclRefAttr::get(context, decl.getName(), decl.getType());
    // A parameter that is passed on may have a type that mentions a mapped one. The callee expects
    // that type with the witness put in, so the reference is rebound when rewriting changes its
    // type.
    mlir::Type rewritten = rewriter.replace(decl.getType());
    passed.push_back(rewritten != decl.getType() ? rebindToType(ref, rewritten)
                                                 : ref);
  }
  // Binding the witnesses leaves a generator over the parameters still unbound. The callee's
  // witness is typed by that generator and then applied to `passed`, so the number and order of
  // the values there have to match the markers.
  GeneratorType bound = requiredType.bindParams(
      bindings, session.getParamEvaluator(), method.getLoc());
  if (!bound)
    return false;
  mlir::TypedAttr callee =
      GetWitnessAttr::get(context, implRef, getTraitNameAttr(entryTrait),
                          requirement.getSymNameAttr(), bound);
  if (!passed.empty())
    callee = BindParamsAttr::getDefault(
        callee, passed,
        static_cast<ParamEvalContext *>(session.getParamEvaluator()));
  if (!callee)
    return false;
  method->setAttr("zado.transparent_thunk_callee_expr", callee);
  // A call names no argument that the mapped parameters could be inferred
  // from when only the result mentions them: they default to the aliases
  // they stand for.
  defaultParamsToAliases(method, mapping);
  // Arguments typed by the mapped parameters are seen at the types the
  // implementation's witnesses give.
  llvm::SmallVector<mlir::Value> operands =
      buildForwardingOperands(method, self, field);
  // This builder is made after buildForwardingOperands has added its field references, so the
  // rebinds land after the values they use and before the call. An operand whose type mentions no
  // mapped parameter goes through untouched.
  mlir::OpBuilder rebinds =
      mlir::OpBuilder::atBlockEnd(&method.getBodyRegion().front());
  for (mlir::Value &operand : operands) {
    mlir::Type rewritten = rewriter.replace(operand.getType());
    if (rewritten != operand.getType())
      operand = RebindOp::create(rebinds, method.getLoc(), rewritten, operand);
  }
  emitForwardingBody(session, method, callee, operands);
  return true;
}

/// The member of the closure struct \p structNode for \p entry, forwarding
/// to the same member of the wrapped value in \p field; null when it
/// cannot be made.
static LIT::FnOp
forwardClosureMember(ParserSession &session, DeclNode *structNode,
                     PreludeTraitRef &entry, ParamDeclRefAttr implRef,
                     mlir::Type implType, LIT::StructFieldOp field,
                     const AliasWitnesses &aliases, llvm::SMLoc loc) {
  // Makes the struct's method from the requirement bound to the struct's self type, and its callee
  // from the same requirement bound to `impl`. The two signatures differ just where `Self` stands,
  // which is what buildForwardingOperands makes up for by handing over the field.
  LIT::FnOp requirement = entry.getMember(session, loc);
  LIT::TraitDeclOp entryTrait = entry.getTraitDecl(session, loc);
  bool isCall = entry.kind == ClosureMemberKind::Call;
  LIT::FnOp method =
      createConformingMethod(session, requirement, structNode, {},
                             isCall ? InlineLevel::always_inline
                                    : InlineLevel::always_inline_no_debug);
  if (!method)
    return {};
  mlir::TypedAttr callee =
      buildMemberWitness(session, implRef, implType, entryTrait, requirement);
  if (!callee)
    return {};
  mlir::Type self = structNode->getSelfType();
  // The method's own compile-time parameters are passed on.
  size_t ownParams =
      method.getParamDecls().size() -
      std::min<size_t>(method.getParamDecls().size(),
                       LIT::getFuncTypeNumImplicitOriginDecls(
                           method.getFuncTypeGenerator().getFuncType()));
  // A `__call__` with own parameters in a trait with aliases needs its leading parameters replaced
  // by the implementation's witnesses instead of passed on. That helper builds its own callee and
  // emits the body itself, so nothing below may run for it as well. Copy and move members do not
  // take this way.
  if (isCall && !aliases.empty() && ownParams)
    return forwardCallThroughAliases(session, method, requirement, entryTrait,
                                     implRef, implType, self, field, aliases,
                                     ownParams)
               ? method
               : LIT::FnOp();
  callee = bindToOwnParams(session, method, callee);
  if (!callee)
    return {};
  if (isCall)
    method->setAttr("zado.transparent_thunk_callee_expr", callee);
  emitForwardingBody(session, method, callee,
                     buildForwardingOperands(method, self, field));
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  // The struct keeps direct handles to its copy and move initialisers besides the witnesses in its
  // conformances, and this is where they are set. The body has been emitted by then.
  if (entry.kind == ClosureMemberKind::CopyInit)
    structOp.setCopyInitAttr(makeMethodValue(method));
  else if (entry.kind == ClosureMemberKind::MoveInit)
    structOp.setMoveInitAttr(makeMethodValue(method));
  return method;
}

/// Declares the closure struct's constructor, which moves the
/// implementation value into \p field.
static void
declareClosureStructInit(ParserSession &session, ClosureBuilder::State &state,
                         DeclNode *structNode, ParamDeclRefAttr implRef,
                         mlir::Type implType, LIT::StructFieldOp field,
                         llvm::SMLoc loc) {
  mlir::Type self = structNode->getSelfType();
  // The body below fetches these by position: argument 0 is the incoming implementation value,
  // argument 1 the struct being built. Changing the order here means changing the indices there.
  SyntheticInitArg args[] = {
      {"impl", makeRefToSyntheticOrigin(implType, "impl", true),
       ArgConvention::owned_in_mem, PassingKind::pos},
      {"self", makeRefToSyntheticOrigin(self, "self", true),
       ArgConvention::byref_result, PassingKind::implicit}};
  // Like every synthesised member, it has no source to step through.
  auto [init, initNode] = declareSyntheticInit(
      session, structNode, args, loc, InlineLevel::always_inline_no_debug);
  LIT::FnOp moveRequirement = state.movable.getMember(session, loc);
  mlir::TypedAttr callee =
      init ? buildMemberWitness(session, implRef, implType,
                                state.movable.getTraitDecl(session, loc),
                                moveRequirement)
           : mlir::TypedAttr();
  if (!init || !callee)
    return;
  mlir::Block &entry = init.getBodyRegion().front();
  mlir::OpBuilder body = mlir::OpBuilder::atBlockEnd(&entry);
  // Construction is the implementation's own move initialiser, run with the new struct's field as
  // the value to initialise. The wrapped value is thus moved in through the same witness that the
  // struct's move member forwards to.
  mlir::Value target = LIT::RefStructGEROp::create(
      body, init.getLoc(), entry.getArgument(1), field.getOperation());
  emitForwardingBody(session, init, callee, {entry.getArgument(0), target});
}

// Builds the whole struct in order: field, aliases, forwarding members, conformances, constructor,
// triviality aliases. Later steps rely on earlier ones, as members refer to the field and the
// triviality aliases look up finished conformances. Returns null after a report if a trait or
// member is missing, and null if the struct declaration cannot be made.
DeclNode *ClosureBuilder::buildClosureStruct(DeclNode *parent,
                                             llvm::StringRef name,
                                             DeclNode *closureTrait,
                                             llvm::SMLoc loc,
                                             LIT::TypeConvention convention,
                                             bool copyable,
                                             FuncTypeGeneratorType funcType) {
  mlir::MLIRContext *context = session.getContext();
  auto trait = llvm::dyn_cast_or_null<LIT::TraitDeclOp>(closureTrait->getOp());
  LIT::FnOp call = findTraitMember(trait, "__call__");
  if (!call) {
    session.emitError(loc, "internal error: closure trait missing __call__");
    return nullptr;
  }
  llvm::SmallVector<PreludeTraitRef> traits =
      listClosureStructTraits(*state, trait, call, copyable, convention);
  // Checks the complete list before anything is created, so a missing trait or member leaves no
  // partly built struct in the parent. An entry with an empty member name needs only its trait to
  // be found.
  for (PreludeTraitRef &entry : traits) {
    if (!entry.getTraitDecl(session, loc) ||
        (!entry.memberName.empty() && !entry.getMember(session, loc))) {
      entry.reportMissing(session, loc);
      return nullptr;
    }
  }
  LIT::TraitType composition = buildTraitComposition(session, traits, loc);

  auto implDecl =
      ParamDeclAttr::get(context, mlir::StringAttr::get(context, "impl"),
                         composition);
  auto originSetDecl = ParamDeclAttr::get(
      context, mlir::StringAttr::get(context, "origin_set"),
      LIT::OriginSetType::get(context));
  auto implRef = ParamDeclRefAttr::get(context, implDecl.getName(),
                                       implDecl.getType());
  // The parameter used as a type is the type of the field. Constraining `impl` by the composition
  // is what lets the members ask it for the witnesses of those traits.
  mlir::Type implType = ParamType::getFromParam(implRef);
  AliasWitnesses aliases = getAliasWitnesses(trait, implRef);

  DeclNode *structNode = createSyntheticStructDecl(
      session, parent, name, {implDecl, originSetDecl}, loc);
  if (!structNode)
    return nullptr;
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  structOp.setConvention(convention);
  DeclResolver &resolver = session.getDeclResolver();

  mlir::OpBuilder builder =
      mlir::OpBuilder::atBlockEnd(&structOp.getFields().front());
  auto field = LIT::StructFieldOp::create(builder, structOp.getLoc(), "field",
                                          implType);
  resolver.createNamedResolvedDecl(field, {}, "field", loc, structNode);
  declareStructAliases(session, structNode, builder, aliases, loc);

  // Members: each forwards to the same member of the wrapped value.
  llvm::SmallVector<LIT::FnOp> methods(traits.size());
  // methods[i] belongs to traits[i], and the next loop relies on that pairing, so the list must
  // not change in between. Entries of kind None have no member to forward and leave a null slot.
  for (auto [index, entry] : llvm::enumerate(traits))
    if (entry.kind != ClosureMemberKind::None)
      methods[index] = forwardClosureMember(session, structNode, entry, implRef,
                                            implType, field, aliases, loc);

  // The conformance witness is the struct's own forwarding method, not the implementation's. An
  // entry without a method gets no conformance here, and a triviality alias asked for on that
  // trait later is then skipped as well.
  for (auto [index, entry] : llvm::enumerate(traits)) {
    if (entry.kind == ClosureMemberKind::None || !methods[index])
      continue;
    llvm::SmallVector<std::pair<mlir::StringAttr, mlir::TypedAttr>> witnesses;
    LIT::FnOp requirement = entry.getMember(session, loc);
    witnesses.push_back(
        {requirement.getSymNameAttr(), makeMethodValue(methods[index])});
    // The closure trait's aliases are requirements of that trait too, so its conformance lists
    // them next to `__call__`. The other traits get just their one method.
    if (entry.kind == ClosureMemberKind::Call)
      llvm::append_range(witnesses, aliases);
    addStructConformance(session, structNode, entry.getTraitDecl(session, loc),
                   witnesses);
  }
  addStructConformance(session, structNode, state->any.getTraitDecl(session, loc),
                 {});
  declareClosureStructInit(session, *state, structNode, implRef, implType,
                           field, loc);

  structOp.setCanonicalTrait(composition);
  // One flag answers deletion, move and copy alike. It is true for register_passable_trivial and
  // false for the other conventions, plain register_passable included. The copy alias is added
  // only for a copyable struct, since no Copyable conformance is listed otherwise.
  bool trivial = convention == LIT::TypeConvention::register_passable_trivial;
  if (trivial)
    addDevicePassableConformance(structNode, field, implDecl, loc);
  defineTrivialityAlias(session, structNode,
                        state->deletable.getTraitDecl(session, loc),
                        "__del__is_trivial", trivial);
  defineTrivialityAlias(session, structNode,
                        state->movable.getTraitDecl(session, loc),
                        "__move_ctor_is_trivial", trivial);
  if (copyable)
    defineTrivialityAlias(session, structNode,
                          state->copyable.getTraitDecl(session, loc),
                          "__copy_ctor_is_trivial", trivial);
  structOp.setDefinesClosure(true);
  // The printed function type becomes the struct's source name, while the symbol name keeps the
  // trait stem and the codes. Without a function type no source name is set here.
  if (funcType) {
    std::string text;
    llvm::raw_string_ostream os(text);
    printFunctionTypeSignature(os, funcType, &session, 0);
    structOp.setSourceNameAttr(
        makePlainSourceName(mlir::StringAttr::get(context, text)));
  }
  return structNode;
}

// Returns the cached struct for this closure trait, copyability, convention and scope, or builds
// it in that scope. A null scope, or a function type for which no trait can be made, gives null
// without touching the cache.
DeclNode *ClosureBuilder::getOrCreateClosureStruct(
    llvm::SMLoc loc, FuncTypeGeneratorType funcType, DeclNode *scope,
    bool copyable, LIT::TypeConvention convention) {
  DeclNode *trait = getOrCreateFunctionTypeTrait(loc, funcType);
  if (!trait || !scope)
    return nullptr;
  LIT::TraitType traits =
      getClosureStructTraits(trait, loc, copyable, convention);
  // Copyability and convention are not separate parts of the key because the composition reflects
  // them through its traits. The scope is part of it, so the same closure type requested in two
  // scopes gives two structs. The function type is not, so a struct that is reused keeps the
  // source name from the request that built it.
  auto key = std::make_pair(mlir::Type(traits), scope);
  auto found = state->closureStructs.find(key);
  if (found != state->closureStructs.end())
    return found->second;
  std::string name =
      llvm::cast<LIT::TraitDeclOp>(trait->getOp()).getSymName().str();
  appendClosureStructNameSuffix(name, traits, loc);
  DeclNode *node = buildClosureStruct(scope, name, trait, loc, convention,
                                      copyable, funcType);
  // A failed build is stored as null too. A later request with the same key finds that entry and
  // returns null at once, without building or reporting again.
  state->closureStructs[key] = node;
  return node;
}
