//===- ClosureCallAliases.cpp - Callable structs through trait aliases ----===//
//
// A closure trait whose function type names outer parameters declares an
// alias per parameter, and its `__call__` takes them as inferred
// parameters of its own. A struct whose `__call__` is written for
// particular values of them conforms to such a trait through those
// aliases: matching its `__call__` against the requirement infers them,
// and a thunk of the requirement's type calls the struct's method with
// the requirement's parameters seen at the aliases' values.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/closures/ClosureSynthesis.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODeclOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOEnums.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/closures/ClosureSignatures.h"
#include "ZADO/frontend/conformance/ConformanceCheck.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/members/MemberRewriters.h"
#include "ZADO/frontend/overloads/ParamInference.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/closures/FunctionThunks.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "llvm/ADT/DenseSet.h"

using namespace V;
using namespace V::ZADO;

static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

/// The witness \p name of the conformance of \p structOp to \p trait; null
/// when there is none.
static mlir::TypedAttr findConformanceWitness(LIT::StructDeclOp structOp,
                                              LIT::TraitDeclOp trait,
                                              mlir::StringAttr name) {
  mlir::StringAttr traitName = getTraitNameAttr(trait);
  for (ConformanceOp conformance :
       structOp.getFields().front().getOps<ConformanceOp>()) {
    if (conformance.getSymNameAttr() != traitName ||
        conformance.getBody().empty())
      continue;
    for (WitnessOp witness : conformance.getBody().front().getOps<WitnessOp>())
      if (witness.getSymNameAttr() == name)
        return llvm::dyn_cast_or_null<mlir::TypedAttr>(witness.getValue());
  }
  return {};
}

/// Whether two compile-time values are the same, sugar and the bounds they
/// are seen through aside.
static bool isSameParamValue(mlir::TypedAttr lhs, mlir::TypedAttr rhs) {
  lhs = stripAllSugar(stripUpcasts(lhs));
  rhs = stripAllSugar(stripUpcasts(rhs));
  if (!lhs || !rhs)
    return false;
  if (lhs == rhs)
    return true;
  mlir::Type lhsType = attrToType(lhs), rhsType = attrToType(rhs);
  return lhsType && rhsType && isSameTypeIgnoringSugar(lhsType, rhsType);
}

mlir::TypedAttr V::ZADO::convertCallableStructToFunction(
    ExprEmitter &emitter, const ASTNode *node, mlir::TypedAttr value,
    FuncTypeGeneratorType declared,
    llvm::ArrayRef<std::pair<mlir::StringAttr, mlir::TypedAttr>> outerValues,
    GeneratorType expected) {
  ParserSession &session = emitter.getSession();
  mlir::Type type = value ? attrToType(value) : mlir::Type();
  DeclNode *structNode = type ? lookupDeclOfType(type, session) : nullptr;
  if (!structNode || !llvm::isa_and_nonnull<LIT::StructDeclOp>(
                         structNode->getOp()) ||
      !declared || !expected ||
      getFunctionTypeTraitKey(declared).liftedCount == 0)
    return {};
  llvm::SMLoc loc = node ? node->getLoc() : llvm::SMLoc();
  ClosureBuilder &builder = session.getClosureBuilder();
  DeclNode *traitNode = builder.getOrCreateFunctionTypeTrait(loc, declared);
  if (!traitNode || !builder.checkCallConformanceStrict(type, traitNode, loc))
    return {};
  auto trait = llvm::cast<LIT::TraitDeclOp>(traitNode->getOp());
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  // The values the struct's `__call__` gives the aliases, at the struct's
  // parameters' values, are those the outer parameters have here.
  auto structType = llvm::dyn_cast<LIT::StructType>(strip(type));
  ParamBinder structBinder = ParamBinder::init(
      structOp.getParamsAttr().getValue(),
      structType ? structType.getParams() : llvm::ArrayRef<mlir::TypedAttr>());
  for (LIT::AliasDeclOp alias : getOwnAliasDecls(trait)) {
    mlir::StringAttr name = alias.getParamDecl().getName();
    const auto *outer = llvm::find_if(
        outerValues, [&](const auto &entry) { return entry.first == name; });
    mlir::TypedAttr witness = findConformanceWitness(structOp, trait, name);
    if (witness)
      witness = structBinder.substituteTypedAttr(witness);
    if (outer == outerValues.end() || !outer->second || !witness ||
        !isSameParamValue(outer->second, witness))
      return {};
  }
  mlir::TypedAttr closure = UpcastAttr::getFolded(
      LIT::TraitType::getSingle(LIT::getQualifiedSymbolRef(trait)), value);
  return convertClosureValueToFunction(closure, expected, node, emitter);
}

/// The compile-time parameters of \p fn before its implicit origins.
static llvm::ArrayRef<ParamDeclAttr> getExplicitParams(LIT::FnOp fn) {
  llvm::ArrayRef<ParamDeclAttr> decls = fn.getParamDecls();
  return decls.drop_back(std::min<size_t>(
      decls.size(), LIT::getFuncTypeNumImplicitOriginDecls(
                        fn.getFuncTypeGenerator().getFuncType())));
}

bool V::ZADO::matchCallThroughConformanceAliases(
    LIT::FnOp candidate, GeneratorType expected,
    const CallAliasContext &context, ParserSession &session, llvm::SMLoc loc,
    CallAliasBindings &out) {
  mlir::MLIRContext *mlirContext = session.getContext();
  out = CallAliasBindings();
  FuncTypeGeneratorType own = candidate.getFuncTypeGenerator();
  FuncType given = own ? own.getFuncType() : FuncType();
  auto wanted = expected ? llvm::dyn_cast<FuncType>(strip(expected.getResultType()))
                         : FuncType();
  if (!given || !wanted)
    return false;
  // A method writing its result to a slot serves only where the trait's
  // does; one returning it directly serves where the trait writes a slot
  // too, through the thunk.
  if (given.hasByRefResult() && !wanted.hasByRefResult())
    return false;
  out.resultIntoSlot = !given.hasByRefResult() && wanted.hasByRefResult();
  // Raising and async must agree; a requirement of a closure trait is
  // capturing, which says nothing of what a method may do.
  if (((given.getFlags() ^ wanted.getFlags()) & ~FuncTypeFlags::Capturing) !=
      FuncTypeFlags::None)
    return false;

  llvm::ArrayRef<ParamDeclAttr> candidateParams = getExplicitParams(candidate);
  size_t leading = context.traitAliasNames.size();
  // A generator's implicit origins are not among its input parameters.
  size_t wantedExplicit = expected.getInputParams().size();
  if (candidateParams.size() < context.structAliasCount ||
      wantedExplicit < leading || context.requirementParams.size() < leading ||
      candidateParams.size() - context.structAliasCount !=
          wantedExplicit - leading)
    return false;

  DeclNode *candidateDecl =
      session.getDeclResolver().lookupDeclForOp(candidate);
  UnboundParamInf inference(candidateDecl, session, expected.getInputParams(),
                            expected.getPogList(), loc, /*quiet=*/true);
  // The method's own parameters (after those standing for the struct's
  // aliases) are the requirement's after its alias parameters.
  for (size_t i = context.structAliasCount; i < candidateParams.size(); ++i) {
    ParamDeclAttr decl = candidateParams[i];
    size_t j = leading + (i - context.structAliasCount);
    mlir::Type wantedType = inference.substitute(expected.getInputParams()[j]);
    if (!wantedType || !isSameTypeIgnoringSugar(decl.getType(), wantedType))
      return false;
    inference.setBinding(
        j, ParamDeclRefAttr::get(mlirContext, decl.getName(), decl.getType()));
  }
  ClosureSignatureMatch match;
  matchClosureSignature(match, inference, expected, candidate, wantedExplicit);
  if (!match.matched)
    return false;

  // An alias's value may name the struct's parameters, and the method's
  // parameters standing for the struct's aliases by those aliases' values;
  // nothing else of the method.
  llvm::DenseSet<mlir::StringAttr> allowed(context.structParamNames.begin(),
                                           context.structParamNames.end());
  llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> mapped;
  for (size_t k = 0; k < context.structAliasCount; ++k) {
    if (k >= context.structAliasValues.size() || !context.structAliasValues[k])
      return false;
    mapped[candidateParams[k].getName()] = context.structAliasValues[k];
  }
  mlir::StringAttr offending;
  mlir::AttrTypeReplacer rewriter;
  rewriter.addReplacement(
      [&](ParamDeclRefAttr ref) -> std::optional<mlir::Attribute> {
        if (allowed.contains(ref.getName()))
          return ref;
        if (auto it = mapped.find(ref.getName()); it != mapped.end())
          return it->second;
        offending = ref.getName();
        return ref;
      });
  for (size_t k = 0; k < leading; ++k) {
    mlir::TypedAttr inferred = inference.getBinding(k);
    if (!inferred)
      return false;
    offending = {};
    auto value =
        llvm::dyn_cast_or_null<mlir::TypedAttr>(rewriter.replace(inferred));
    mlir::StringAttr name = context.traitAliasNames[k];
    if (offending) {
      // Named as the source wrote it, without the suffix that keeps
      // parameters of nested scopes apart.
      session.emitError(loc, "closure conformance alias '" +
                                 name.getValue().str() +
                                 "' cannot reference parameter '" +
                                 offending.getValue().split('`').first.str() +
                                 "'");
      return false;
    }
    if (!value)
      return false;
    // A type value is seen through the alias's bound.
    ParamDeclAttr param = context.requirementParams[k];
    if (auto bound = llvm::dyn_cast<LIT::TraitType>(strip(param.getType())))
      if (value.getType() != param.getType() && attrToType(value))
        value = UpcastAttr::getFolded(bound, value);
    const auto *known = llvm::find_if(
        out.aliases, [&](const auto &entry) { return entry.first == name; });
    if (known != out.aliases.end()) {
      if (!isSameTypeIgnoringSugar(known->second.getType(), value.getType()))
        return false;
    } else {
      out.aliases.push_back({name, value});
    }
    out.substitution[param.getName()] = value;
  }

  llvm::append_range(out.paramValues,
                     llvm::ArrayRef(context.structAliasValues)
                         .take_front(context.structAliasCount));
  for (size_t i = context.structAliasCount; i < candidateParams.size(); ++i) {
    size_t j = leading + (i - context.structAliasCount);
    if (j >= context.requirementParams.size())
      return false;
    out.paramValues.push_back(ParamDeclRefAttr::get(
        mlirContext, context.requirementParams[j].getName(),
        candidateParams[i].getType()));
  }
  return true;
}

bool ClosureBuilder::checkCallThroughAliases(DeclNode *structNode,
                                             DeclNode *closureTrait,
                                             llvm::SMLoc loc, bool record) {
  auto trait = llvm::cast<LIT::TraitDeclOp>(closureTrait->getOp());
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  LIT::FnOp requirement = findTraitMember(trait, "__call__");
  auto expected = requirement
                      ? llvm::dyn_cast_or_null<GeneratorType>(
                            bindSelfInMethodType(requirement,
                                                 structNode->getSelfType(),
                                                 session))
                      : GeneratorType();
  if (!expected)
    return false;

  CallAliasContext context;
  // Only a closure struct's `__call__` takes parameters standing for the
  // struct's aliases; another struct's aliases (its triviality ones among
  // them) are not its method's.
  if (structOp.getDefinesClosure())
    for (LIT::AliasDeclOp alias :
         structOp.getFields().front().getOps<LIT::AliasDeclOp>())
      if (!alias.getInheritedFrom())
        context.structAliasValues.push_back(
            llvm::dyn_cast_or_null<mlir::TypedAttr>(alias.getValueAttr()));
  context.structAliasCount = context.structAliasValues.size();
  llvm::append_range(context.requirementParams, getExplicitParams(requirement));
  for (LIT::AliasDeclOp alias : getOwnAliasDecls(trait)) {
    if (context.traitAliasNames.size() == context.requirementParams.size())
      break;
    context.traitAliasNames.push_back(alias.getParamDecl().getName());
  }
  for (ParamDeclAttr param : structOp.getParamsAttr().getValue())
    context.structParamNames.push_back(param.getName());

  DeclResolver &resolver = session.getDeclResolver();
  for (DeclNode *member : structNode->lookupMember(
           mlir::StringAttr::get(session.getContext(), "__call__"))) {
    if (!resolver.resolveDecl(member, DeclNode::SignatureResolved, loc))
      continue;
    auto candidate = llvm::dyn_cast_or_null<LIT::FnOp>(member->getOp());
    CallAliasBindings bindings;
    if (!candidate || !matchCallThroughConformanceAliases(
                          candidate, expected, context, session, loc, bindings))
      continue;
    if (!record)
      return true;
    return emitCallThunkConformance(structNode, trait, requirement, candidate,
                                    bindings);
  }
  return false;
}

bool ClosureBuilder::emitCallThunkConformance(
    DeclNode *structNode, LIT::TraitDeclOp trait, LIT::FnOp requirement,
    LIT::FnOp candidate, const CallAliasBindings &bindings) {
  mlir::MLIRContext *context = session.getContext();
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  llvm::SMLoc at = structNode->getLoc();
  mlir::StringAttr traitName = getTraitNameAttr(trait);
  LIT::FnOp member = createConformingMethod(
      session, requirement, structNode,
      mlir::StringAttr::get(context, "__call__$" + traitName.getValue()),
      InlineLevel::always_inline_no_debug);
  DeclNode *memberDecl =
      member ? session.getDeclResolver().lookupDeclForOp(member) : nullptr;
  if (!memberDecl)
    return false;

  // The struct's method, bound to the struct's parameters and then to
  // what the match gave its own.
  llvm::SmallVector<mlir::TypedAttr> values;
  for (ParamDeclAttr param : structOp.getParamsAttr().getValue())
    values.push_back(
        ParamDeclRefAttr::get(context, param.getName(), param.getType()));
  llvm::append_range(values, bindings.paramValues);
  mlir::TypedAttr callee = BindParamsAttr::getDefault(
      SymbolConstantAttr::get(context, LIT::getQualifiedSymbolRef(candidate),
                              {}, candidate.getFullFuncTypeGenerator()),
      values, static_cast<ParamEvalContext *>(session.getParamEvaluator()));
  // A thunk whose call does not build leaves nothing behind.
  auto dropMember = [&] {
    session.getDeclResolver().eraseOpWithDecls(member, /*markInvalid=*/true);
    return false;
  };
  if (!callee)
    return dropMember();

  // The thunk's arguments are seen at the aliases' values, which the
  // method is written for.
  mlir::AttrTypeReplacer rewriter;
  rewriter.addReplacement(
      [&](ParamDeclRefAttr ref) -> std::optional<mlir::Attribute> {
        auto it = bindings.substitution.find(ref.getName());
        if (it == bindings.substitution.end())
          return std::nullopt;
        return it->second;
      });
  if (!emitCallingMemberBody(
          session, member, memberDecl, callee, at,
          [&](mlir::Type type) { return rewriter.replace(type); }))
    return dropMember();
  memberDecl->setLevel(DeclNode::Complete);

  // The conformance: the thunk serves as `__call__`, the aliases have the
  // values the method gave them.
  mlir::OpBuilder outer =
      mlir::OpBuilder::atBlockEnd(&structOp.getFields().front());
  mlir::SymbolRefAttr symbol = LIT::getQualifiedSymbolRef(trait);
  auto conformance = ConformanceOp::create(
      outer, structOp.getLoc(), traitName, symbol, trait.getImmediateParents(),
      getTrueConstraint(context));
  conformance.getBody().emplaceBlock();
  mlir::OpBuilder inner =
      mlir::OpBuilder::atBlockEnd(&conformance.getBody().front());
  WitnessOp::create(inner, conformance.getLoc(), requirement.getSymNameAttr(),
                    SymbolConstantAttr::get(context,
                                            LIT::getQualifiedSymbolRef(member),
                                            {}, member.getFullFuncTypeGenerator()));
  for (auto [name, value] : bindings.aliases)
    WitnessOp::create(inner, conformance.getLoc(), name, value);
  recordCallConformance(structNode, conformance, symbol);
  return true;
}
