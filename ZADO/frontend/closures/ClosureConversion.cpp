//===- ClosureConversion.cpp - Functions where closures are expected ------===//
//
// A function known at compile time captures nothing, so its closure holds
// no run-time state: the function becomes the "Impl" compile-time parameter
// of a function-pointer wrapper, a trivially register-passable struct
// without fields whose `__call__` calls that parameter. One wrapper exists
// per generalised function type and file module; converting a function
// gives the wrapper type applied to the function.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/closures/ClosureSynthesis.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODeclOps.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/members/ImplicitMembers.h"
#include "ZADO/frontend/members/SynthesizedFunctions.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "llvm/ADT/SetVector.h"

using namespace V;
using namespace V::ZADO;

/// \p type with the outer parameters it names made parameters of its own,
/// desugared: the type of a wrapper's "Impl".
static FuncTypeGeneratorType generaliseFunctionType(FuncTypeGeneratorType type,
                                                    llvm::SmallVectorImpl<ParamDeclRefAttr> &refs) {
  llvm::SetVector<ParamDeclRefAttr> found;
  mlir::AttrTypeWalker walker;
  walker.addWalk([&](ParamDeclRefAttr ref) { found.insert(ref); });
  walker.walk(type);
  refs.assign(found.begin(), found.end());
  FuncTypeGeneratorType general = type;
  if (!refs.empty()) {
    llvm::SmallVector<ParamDeclAttr> decls;
    for (ParamDeclRefAttr ref : refs)
      decls.push_back(
          ParamDeclAttr::get(ref.getContext(), ref.getName(), ref.getType()));
    general = LIT::substituteFuncTypeParams(type, decls);
  }
  return general ? llvm::dyn_cast_or_null<FuncTypeGeneratorType>(
                       getDesugaredType(general))
                 : FuncTypeGeneratorType();
}

/// The wrapper's "Impl" parameter type: the type of its last parameter.
static mlir::Type getImplType(LIT::StructDeclOp wrapper) {
  llvm::ArrayRef<ParamDeclAttr> params = wrapper.getParamDecls();
  return params.empty() ? mlir::Type() : params.back().getType();
}

namespace {
/// The (name, value) of each alias a wrapper struct declares.
using WrapperAliases =
    llvm::SmallVector<std::pair<mlir::StringAttr, mlir::TypedAttr>>;
} // namespace

/// The wrapper of \p general in \p fileModule when one of the name
/// \p base, or of \p base with a counter, wraps this very type; else the
/// first such name that is free (another type printing alike gets a name
/// of its own).
static std::pair<DeclNode *, std::string>
findWrapperName(DeclNode *fileModule, const std::string &base,
                FuncTypeGeneratorType general) {
  mlir::MLIRContext *context = general.getContext();
  std::string name = base;
  for (unsigned counter = 0;; ++counter) {
    llvm::ArrayRef<DeclNode *> existing =
        fileModule->lookupMember(mlir::StringAttr::get(context, name));
    if (existing.empty())
      return {nullptr, name};
    auto structOp =
        llvm::dyn_cast_or_null<LIT::StructDeclOp>(existing.front()->getOp());
    if (structOp && structOp.getDefinesClosure() &&
        getImplType(structOp) == general)
      return {existing.front(), name};
    name = base + "_" + std::to_string(counter);
  }
}

/// A wrapper's parameters: one per own alias of \p trait, each the value
/// of that alias in \p aliases, then "Impl", the function of type
/// \p general.
static llvm::SmallVector<ParamDeclAttr>
getWrapperParams(LIT::TraitDeclOp trait, FuncTypeGeneratorType general,
                 WrapperAliases &aliases) {
  mlir::MLIRContext *context = trait.getContext();
  llvm::SmallVector<ParamDeclAttr> params;
  for (LIT::AliasDeclOp alias : getOwnAliasDecls(trait)) {
    ParamDeclAttr decl = alias.getParamDecl();
    auto capture = ParamDeclAttr::get(
        context,
        mlir::StringAttr::get(context, "__capture_" + decl.getName().getValue()),
        decl.getType());
    params.push_back(capture);
    aliases.push_back({decl.getName(),
                       ParamDeclRefAttr::get(context, capture.getName(),
                                             capture.getType())});
  }
  params.push_back(ParamDeclAttr::get(
      context, mlir::StringAttr::get(context, "Impl"), general));
  return params;
}

/// Declares the wrapper's `__init__(out self)`, which only returns: there
/// is nothing to initialise.
static void declareEmptyInit(ParserSession &session, DeclNode *structNode,
                             llvm::SMLoc loc) {
  SyntheticInitArg self[] = {
      {"self",
       makeRefToSyntheticOrigin(structNode->getSelfType(), "self", true),
       ArgConvention::byref_result, PassingKind::implicit}};
  auto [init, initNode] = declareSyntheticInit(session, structNode, self, loc,
                                               InlineLevel::always_inline);
  if (!init)
    return;
  mlir::OpBuilder body =
      mlir::OpBuilder::atBlockEnd(&init.getBodyRegion().front());
  emitFnReturnSequence(init, body, session);
  LIT::EndFnOp::create(body, init.getLoc(), /*unresolved=*/false);
  initNode->setLevel(DeclNode::Complete);
}

/// The wrapper's destruction, move and copy, trivial for a struct without
/// fields, and its conformances to the library's lifecycle and marker
/// traits.
static void declareTrivialLifecycle(ParserSession &session,
                                    ClosureBuilder::State &state,
                                    DeclNode *structNode, llvm::SMLoc loc) {
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  DeclResolver &resolver = session.getDeclResolver();
  StructMemberSynthesizer synthesizer(structNode);
  auto conformWith = [&](PreludeTraitRef &entry, LIT::FnOp method) {
    llvm::SmallVector<std::pair<mlir::StringAttr, mlir::TypedAttr>, 1> witnesses;
    if (method)
      witnesses.push_back({entry.getMember(session, loc).getSymNameAttr(),
                           makeMethodValue(method)});
    addStructConformance(session, structNode, entry.getTraitDecl(session, loc),
                         witnesses);
  };
  if (LIT::FnOp del = synthesizer.synthesizeDestructor(ConstraintAttr()))
    conformWith(state.deletable, del);
  for (bool isMove : {true, false}) {
    LIT::FnOp ctor = synthesizer.declareCopyOrMoveInit(isMove, ConstraintAttr());
    if (!ctor)
      continue;
    if (DeclNode *ctorNode = resolver.lookupDeclForOp(ctor))
      (void)resolveSynthesizedFnBody(ctorNode);
    if (isMove)
      structOp.setMoveInitAttr(makeMethodValue(ctor));
    else
      structOp.setCopyInitAttr(makeMethodValue(ctor));
    conformWith(isMove ? state.movable : state.copyable, ctor);
  }
  for (PreludeTraitRef *marker :
       {&state.any, &state.implicitlyCopyable, &state.trivialRegisterPassable,
        &state.registerPassable})
    conformWith(*marker, {});
}

/// Declares the wrapper's `__call__`, calling the function "Impl" stands
/// for (`self` holds nothing), and its conformance to the closure trait
/// \p trait with \p aliases; false when the call cannot be made.
static bool declareWrapperCall(ParserSession &session, DeclNode *structNode,
                               LIT::TraitDeclOp trait, LIT::FnOp call,
                               ParamDeclAttr implDecl,
                               const WrapperAliases &aliases) {
  LIT::FnOp method = createConformingMethod(
      session, call, structNode, {}, InlineLevel::always_inline_no_debug);
  if (!method)
    return false;
  mlir::TypedAttr callee = ParamDeclRefAttr::get(
      session.getContext(), implDecl.getName(), implDecl.getType());
  callee = bindToOwnParams(session, method, callee);
  if (!callee)
    return false;
  method->setAttr("zado.transparent_thunk_callee_expr", callee);
  mlir::Block &entry = method.getBodyRegion().front();
  llvm::SmallVector<mlir::Value> operands(std::next(entry.args_begin()),
                                          entry.args_end());
  emitForwardingBody(session, method, callee, operands);
  llvm::SmallVector<std::pair<mlir::StringAttr, mlir::TypedAttr>> witnesses{
      {call.getSymNameAttr(), makeMethodValue(method)}};
  llvm::append_range(witnesses, aliases);
  addStructConformance(session, structNode, trait, witnesses);
  return true;
}

DeclNode *ClosureBuilder::createPtrWrapperStruct(DeclNode *fileModule,
                                                 DeclNode *closureTrait,
                                                 FuncTypeGeneratorType funcType,
                                                 llvm::SMLoc loc) {
  mlir::MLIRContext *context = session.getContext();
  llvm::SmallVector<ParamDeclRefAttr> refs;
  FuncTypeGeneratorType general = generaliseFunctionType(funcType, refs);
  auto trait = llvm::dyn_cast_or_null<LIT::TraitDeclOp>(closureTrait->getOp());
  if (!general || !trait)
    return nullptr;
  std::string base = printTypeAsIdentifier(general, &session) + "_PtrWrapper";
  auto [existing, name] = findWrapperName(fileModule, base, general);
  if (existing)
    return existing;

  LIT::FnOp call = findTraitMember(trait, "__call__");
  if (!call) {
    session.emitError(loc, "internal error: closure trait missing __call__");
    return nullptr;
  }
  WrapperAliases aliases;
  llvm::SmallVector<ParamDeclAttr> params =
      getWrapperParams(trait, general, aliases);
  ParamDeclAttr implDecl = params.back();

  DeclNode *structNode =
      createSyntheticStructDecl(session, fileModule, name, params, loc);
  if (!structNode)
    return nullptr;
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  structOp.setDefinesClosure(true);
  structOp.setConvention(LIT::TypeConvention::register_passable_trivial);

  llvm::SmallVector<PreludeTraitRef> traits;
  traits.push_back({"", "__call__", ClosureMemberKind::Call, trait, call});
  for (PreludeTraitRef *entry :
       {&state->any, &state->movable, &state->copyable,
        &state->implicitlyCopyable, &state->deletable,
        &state->trivialRegisterPassable, &state->registerPassable}) {
    if (!entry->getTraitDecl(session, loc) ||
        (!entry->memberName.empty() && !entry->getMember(session, loc))) {
      entry->reportMissing(session, loc);
      return nullptr;
    }
    traits.push_back(*entry);
  }
  llvm::SmallVector<mlir::SymbolRefAttr> symbols;
  for (PreludeTraitRef &entry : traits)
    symbols.push_back(entry.getQualifiedSymbol(session, loc));
  auto composition = LIT::TraitType::getWithConstraints(context, symbols, {});

  mlir::OpBuilder builder =
      mlir::OpBuilder::atBlockEnd(&structOp.getFields().front());
  declareStructAliases(session, structNode, builder, aliases, loc);
  declareEmptyInit(session, structNode, loc);
  declareTrivialLifecycle(session, *state, structNode, loc);
  if (!declareWrapperCall(session, structNode, trait, call, implDecl, aliases))
    return nullptr;

  structOp.setCanonicalTrait(composition);
  for (auto [trait, aliasName] :
       {std::pair{&state->deletable, "__del__is_trivial"},
        std::pair{&state->movable, "__move_ctor_is_trivial"},
        std::pair{&state->copyable, "__copy_ctor_is_trivial"}})
    defineTrivialityAlias(session, structNode, trait->getTraitDecl(session, loc),
                          aliasName, true);
  return structNode;
}

mlir::Type
ClosureBuilder::convertFunctionToClosure(DeclNode *scope, llvm::SMLoc loc,
                                         mlir::TypedAttr function,
                                         FuncTypeGeneratorType asType) {
  // A function rebound to a type it converts to without a thunk (an
  // overload picked by that type) is the function seen as of that type.
  mlir::TypedAttr stripped =
      function ? stripSugarAttr(function) : mlir::TypedAttr();
  if (mlir::TypedAttr inner =
          stripped ? stripRebindOperator(stripped) : mlir::TypedAttr();
      inner && inner != stripped) {
    if (!asType)
      asType = llvm::dyn_cast<FuncTypeGeneratorType>(
          stripSugarFromParamType(stripped.getType(), false));
    stripped = stripSugarAttr(inner);
  }
  auto symbol = llvm::dyn_cast_or_null<SymbolConstantAttr>(stripped);
  auto funcType = symbol ? llvm::dyn_cast<FuncTypeGeneratorType>(
                               stripSugarFromParamType(symbol.getType(), false))
                         : FuncTypeGeneratorType();
  if (symbol && asType)
    funcType = asType;
  DeclNode *fileModule = findFileModuleDecl(scope);
  if (!funcType || !fileModule)
    return {};
  DeclNode *trait = getOrCreateFunctionTypeTrait(loc, funcType);
  if (!trait)
    return {};
  DeclNode *wrapper = createPtrWrapperStruct(fileModule, trait, funcType, loc);
  if (!wrapper)
    return {};
  auto structOp = llvm::cast<LIT::StructDeclOp>(wrapper->getOp());
  mlir::Type implType = getImplType(structOp);

  // The function over the generalised type: the outer parameters its type
  // names are left open, the wrapper's capture parameters give them.
  llvm::SmallVector<ParamDeclRefAttr> refs;
  FuncTypeGeneratorType general = generaliseFunctionType(funcType, refs);
  llvm::DenseSet<mlir::StringAttr> lifted;
  for (ParamDeclRefAttr ref : refs)
    lifted.insert(ref.getName());
  mlir::AttrTypeReplacer unbind;
  unbind.addReplacement(
      [&](ParamDeclRefAttr ref) -> std::optional<mlir::Attribute> {
        if (!lifted.contains(ref.getName()))
          return std::nullopt;
        return UnboundAttr::get(ref.getContext(), ref.getType());
      });
  llvm::SmallVector<mlir::TypedAttr> values;
  for (mlir::TypedAttr value : symbol.getParamValues())
    values.push_back(llvm::cast<mlir::TypedAttr>(unbind.replace(value)));
  mlir::TypedAttr impl = SymbolConstantAttr::get(
      session.getContext(), symbol.getSymbol(), values,
      llvm::cast<FuncTypeGeneratorType>(general));
  if (impl.getType() != implType)
    impl = rebindToType(impl, implType);

  // The capture parameters, in order, take the outer parameters' values.
  llvm::SmallVector<mlir::TypedAttr> params;
  size_t captures = structOp.getParamDecls().size() - 1;
  if (captures != refs.size()) {
    session.emitError(loc, "internal error: the closure of this function "
                           "does not capture one value per outer parameter "
                           "of its type");
    return {};
  }
  llvm::append_range(params, llvm::ArrayRef<ParamDeclRefAttr>(refs));
  params.push_back(impl);
  return structOp.getStructType(params);
}
