//===- CandidateBinding.cpp - How well a call fits one candidate ----------===//
//
// Each candidate of an overload set is bound to the call's operands on its
// own: its parameters are inferred from the operands, and the result, the
// constructed struct and the implicit-conversion permission are checked.
// The record says how well it fits or why it does not; its failure is
// never reported here, only merged into resolution's error.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/CallInference.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITNesting.h"
#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/ApiStability.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/support/ir/CheckedBuild.h"
#include "ZADO/support/ir/IRUtils.h"

using namespace V;
using namespace V::ZADO;

/// A binding that failed with \p diagnostic, or, when inference failed
/// without one, with the constraints it could not prove.
static CandidateBinding failedBinding(ParamInferenceState *state,
                                      std::optional<ParserDiagnostic> failure) {
  CandidateBinding binding;
  if (!failure && state)
    failure = state->takePendingDiagnostic();
  if (failure) {
    binding.failure = std::move(failure);
    return binding;
  }
  if (state) {
    // They are only quoted from here on, by the names of the parameters.
    binding.unprovenConstraints.append(
        state->nameParams(state->unprovenParamConstraints));
    binding.unprovenConstraints.append(
        state->nameParams(state->unprovenBodyConstraints));
  }
  return binding;
}

/// Whether \p type is a struct that no substitution changes.
static bool isPlainStruct(mlir::Type type) {
  return type &&
         llvm::isa<LIT::StructType>(
             stripSugarFromParamType(type, /*aliasesOnly=*/false)) &&
         !canSubstitutionChange(type);
}

bool V::ZADO::failsImplicitConversionOfPlainStructs(GeneratorType generator,
                                                    DeclNode *decl) {
  // One with no compile-time parameter and no constraint has nothing to
  // leave open; and whose operands are all structs of no parameter to be
  // substituted, matched against its own such structs with no conversion,
  // needs no conformance, evaluation or declaration to fail.
  auto funcType = generator ? llvm::dyn_cast<FuncType>(generator.getResultType())
                            : FuncType();
  if (!funcType || !decl || !generator.getInputParams().empty() ||
      (generator.getPogList() &&
       !generator.getPogList().getBodyConstraints().empty()) ||
      isTraitMethodDecl(decl))
    return false;
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(decl->getOp());
  // What the callee writes (its result, its error) is matched against
  // no operand; what it reads is the value its convention passes.
  auto readsPlainStructs = [&] {
    llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
    for (auto [index, input] : llvm::enumerate(funcType.getInputs())) {
      if (index >= conventions.size())
        return false;
      if (conventions[index] == uint32_t(ArgConvention::byref_result))
        continue;
      if (!isPlainStruct(
              LIT::getValueTypeForConvention(input, conventions[index])))
        return false;
    }
    return true;
  };
  return fn &&
         fn.getImplicitConversion() == LIT::ImplicitConversionKind::none &&
         readsPlainStructs();
}

bool V::ZADO::holdsOnlyPlainStructs(const CallOperands &operands) {
  return llvm::all_of(operands.operands, [](const CallOperand &operand) {
    return isPlainStruct(operand.value.getTypeInfo());
  });
}

bool V::ZADO::failsImplicitConversionUnread(GeneratorType generator,
                                            DeclNode *decl,
                                            const CallOperands &operands) {
  return failsImplicitConversionOfPlainStructs(generator, decl) &&
         holdsOnlyPlainStructs(operands);
}

static CandidateBinding bindCandidateImpl(mlir::Type generatorType,
                                          DeclNode *decl, OverloadSet &set,
                                          CallOperands &operands,
                                          bool allowConversions,
                                          bool failureTextWanted,
                                          bool conversionsCannotWin);

CandidateBinding V::ZADO::bindCandidate(mlir::Type generatorType,
                                        DeclNode *decl, OverloadSet &set,
                                        CallOperands &operands,
                                        bool allowConversions,
                                        bool failureTextWanted,
                                        bool conversionsCannotWin) {
  // A candidate bound inside another's quiet conversion probe reports as
  // it would anywhere: only that probe's own refusal goes unsaid.
  QuietRefutations said(*set.site.parser, false);
  CandidateBinding binding =
      bindCandidateImpl(generatorType, decl, set, operands, allowConversions,
                        failureTextWanted, conversionsCannotWin);
  binding.boundWithText |= failureTextWanted;
  return binding;
}

static CandidateBinding bindCandidateImpl(mlir::Type generatorType,
                                          DeclNode *decl, OverloadSet &set,
                                          CallOperands &operands,
                                          bool allowConversions,
                                          bool failureTextWanted,
                                          bool conversionsCannotWin) {
  ParserSession &parser = *set.site.parser;
  llvm::SMLoc callLoc = set.site.callLocation();
  mlir::Type givenGenerator = generatorType;
  // A failure the caller drops unread is made silent before anything is
  // written into it, so that its quoted types are never printed.
  auto newError = [&](const llvm::Twine &text) {
    ParserDiagnostic diagnostic = parser.emitError(callLoc, text);
    if (!failureTextWanted)
      diagnostic.deactivate();
    return diagnostic;
  };
  // A method declared in a trait is read with the trait's associated
  // aliases of the concrete `Self` the call is made on.
  if (isTraitMethodDecl(decl) && !operands.operands.empty())
    if (mlir::Type selfType = operands.operands.front().value.getTypeInfo())
      generatorType = specializeTraitMethodForSelf(
          parser.getDeclResolver(), decl->getParent(), decl->getOp(),
          generatorType, getTypeValueAttr(selfType));
  auto generator = llvm::dyn_cast_or_null<GeneratorType>(generatorType);
  auto funcType = generator ? llvm::dyn_cast<FuncType>(generator.getResultType())
                            : FuncType();
  auto failAtCall = [&](ParamInferenceState *state) {
    std::optional<ParserDiagnostic> failure;
    if (!state || (!state->hasPendingDiagnostic() &&
                   state->unprovenParamConstraints.empty() &&
                   state->unprovenBodyConstraints.empty()))
      // Inference that fails without saying why still rules the
      // candidate out.
      failure.emplace(
          newError("its arguments cannot be bound to the call's operands"));
    return failedBinding(state, std::move(failure));
  };
  if (!funcType)
    return failAtCall(nullptr);

  // A constructor that allows no implicit conversion ends an implicit
  // conversion's binding in a failure, unless a constraint its inference
  // cannot prove leaves it open. Binding one that fails without reading
  // anything (see failsImplicitConversionUnread) is skipped, unless the
  // failure's text is wanted: the error that quotes the failures binds it
  // again with its text.
  if (!failureTextWanted && set.syntax == CallKind::ImplicitConvert &&
      failsImplicitConversionUnread(generator, decl, operands))
    return failedBinding(nullptr, newError("cannot implicitly convert"));

  std::optional<ParserDiagnostic> matching;
  llvm::SmallVector<size_t, 6> extraKeywords;
  if (!checkArgumentBinding(operands, funcType.getPogList(),
                            /*isParameterBinding=*/false, extraKeywords,
                            [&]() -> ParserDiagnostic & {
                              if (matching)
                                matching->deactivate();
                              matching.reset();
                              matching.emplace(newError(""));
                              return *matching;
                            }))
    return failedBinding(nullptr, std::move(matching));

  llvm::SmallVector<PendingCopy, 2> copies;
  CallParamInf state(set.site, generator.getInputParams(),
                     generator.getPogList(), allowConversions, decl,
                     /*quiet=*/false, generator, operands, extraKeywords,
                     copies);
  if (!failureTextWanted)
    state.dropFailureText();
  if (conversionsCannotWin)
    state.failConversionsThatCannotWin();
  InferredParams inferred = state.inferForCall();
  if (!inferred.values)
    return failAtCall(&state);
  // An inference that succeeds with an error still pending reports it when
  // the state goes: that error must read as it always does, so the
  // candidate is bound once more with its text.
  if (!failureTextWanted && state.hasPendingDiagnostic())
    return bindCandidate(givenGenerator, decl, set, operands, allowConversions,
                         /*failureTextWanted=*/true, conversionsCannotWin);

  CandidateBinding binding;
  binding.paramValues = inferred.values;
  binding.unprovenConstraints.append(
      state.nameParams(state.unprovenBodyConstraints));
  binding.implicitCopies = std::move(copies);
  binding.conversionCost = state.conversionCost;
  binding.referenceCost = state.referenceCost;
  binding.usesVariadic = state.usesVariadic;

  ParamBinder binder = ParamBinder::initPositional(inferred.values.getValue());
  auto specialised = llvm::dyn_cast_or_null<FuncType>(
      binder.substituteType(generator.getResultType(), 0));
  if (!specialised)
    return binding;
  auto fail = [&](ParserDiagnostic diagnostic) {
    CandidateBinding failed;
    failed.failure.emplace(std::move(diagnostic));
    return failed;
  };
  for (mlir::Type result : specialised.getResults())
    if (!isRegisterPassable(result, callLoc, parser)) {
      ParserDiagnostic diagnostic = newError(
          "result cannot bind __TypeOfAllTypes type to memory-only type ");
      diagnostic.appendType(result);
      return fail(std::move(diagnostic));
    }
  mlir::Type resultType = LIT::getFnResultType(specialised);
  if (set.syntax == CallKind::TypeCall && resultType) {
    llvm::ArrayRef<mlir::TypedAttr> structParams =
        getGeneratorOrStructInfo(resultType);
    llvm::ArrayRef<mlir::TypedAttr> values = inferred.values.getValue();
    for (size_t i = 0, e = std::min(structParams.size(), values.size());
         i != e; ++i) {
      if (isSameAttrIgnoringSugar(structParams[i], values[i]))
        continue;
      CurrentDeclScope scope(decl);
      ParserDiagnostic diagnostic = newError("return type ");
      diagnostic.appendType(resultType);
      diagnostic << " parameter ";
      DeclNode *structDecl = lookupDeclOfType(resultType, parser);
      auto structOp = structDecl ? llvm::dyn_cast_or_null<LIT::StructDeclOp>(
                                       structDecl->getOp())
                                 : LIT::StructDeclOp();
      if (structOp && i < structOp.getParams().getValue().size()) {
        ParamDeclAttr param = structOp.getParams().getValue()[i];
        diagnostic.appendTypeValue(ParamDeclRefAttr::get(
            parser.getContext(), param.getName(), param.getType()));
      }
      diagnostic << " has value ";
      diagnostic.appendTypeValue(structParams[i]);
      diagnostic << " that doesn't match expected ";
      diagnostic.appendTypeValue(values[i]);
      return fail(std::move(diagnostic));
    }
  }
  if (decl && set.syntax == CallKind::ImplicitConvert) {
    auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(decl->getOp());
    if (fn && fn.getImplicitConversion() == LIT::ImplicitConversionKind::none) {
      ParserDiagnostic diagnostic = newError("cannot implicitly convert");
      if (!operands.operands.empty())
        if (mlir::Type type = operands.operands.front().value.getTypeInfo())
          (diagnostic << " ").appendType(type);
      diagnostic << " to ";
      diagnostic.appendType(resultType);
      diagnostic << ": add an explicit cast";
      return fail(std::move(diagnostic));
    }
  }
  return binding;
}

/// The callee of a method declared in a trait, once `Self` (the first of
/// \p values) is known: the method's witness in `Self`'s conformance, with
/// the method's other parameters bound. Null when no witness lookup can be
/// built.
static mlir::Attribute makeWitnessCallee(DeclNode *decl, LIT::FnOp fn,
                                         llvm::ArrayRef<mlir::TypedAttr> values) {
  ParserSession &session = decl->getSession();
  ParamEvalContext *evaluator = session.getParamEvaluator();
  mlir::TypedAttr self = values.front();
  FuncTypeGeneratorType generator = fn.getFullFuncTypeGenerator();
  llvm::SmallVector<mlir::TypedAttr> selfOnly{self};
  for (mlir::Type type : generator.getInputParams().drop_front())
    selfOnly.push_back(UnboundAttr::get(fn.getContext(), type));
  auto specialised = llvm::dyn_cast_or_null<GeneratorType>(
      specializeTraitMethodForSelf(session.getDeclResolver(), decl->getParent(),
                                   fn, generator, self));
  if (!specialised)
    return {};
  QuietEmitter quiet(fn.getContext());
  GeneratorType bound = specialised.bindParams(selfOnly, evaluator, quiet);
  if (!bound)
    return {};
  auto [witness, type] =
      evaluateWitness(evaluator, self,
                      getWitnessTraitName(decl->getParent(), fn),
                      fn.getSymNameAttr(), bound);
  if (!witness)
    return {};
  (void)type;
  return BindParamsAttr::getDefault(witness, values.drop_front(), evaluator);
}

mlir::Attribute V::ZADO::makeCalleeValue(DeclNode *decl, CallSiteInfo &site,
                                         CallSyntaxKind syntax,
                                         CandidateBinding &binding,
                                         bool checkUse) {
  if (checkUse)
    checkCalleeUse(decl, site.contextDecl, *site.parser, unsigned(syntax),
                   site.operands.node);
  if (!decl->getOp())
    return decl->getValue();
  auto fn = llvm::dyn_cast<LIT::FnOp>(decl->getOp());
  if (!fn)
    return {};
  // Most bindings bring their values: the full generator, which building
  // the reference looks up itself, is then wanted only by the fallback.
  llvm::ArrayRef<mlir::TypedAttr> values;
  std::optional<InferredParams> explicitParams;
  auto inferred =
      llvm::dyn_cast_or_null<ParameterExprArrayAttr>(binding.paramValues);
  if (inferred) {
    values = inferred.getValue();
  } else if (!site.operands.operands.empty()) {
    FuncTypeGeneratorType generator = fn.getFullFuncTypeGenerator();
    ParamInf state(site, generator.getInputParams(), generator.getPogList(),
                   /*allowConversions=*/true, decl, /*quiet=*/false);
    explicitParams = state.inferForStruct();
    if (!explicitParams->values)
      return {};
    values = explicitParams->values.getValue();
  }
  if (isTraitMethodDecl(decl) && !values.empty())
    if (mlir::Attribute callee = makeWitnessCallee(decl, fn, values))
      return callee;
  // The callee's type is the generator with the values bound: its
  // function type then speaks of the call's parameter values, not of the
  // declaration's. Values that came as an array are that array already.
  ParamBinder binder = decl->getSession().makeParamBinder();
  if (mlir::TypedAttr callee = LIT::buildFunctionRefAttr(
          fn, &binder,
          inferred ? inferred
                   : ParameterExprArrayAttr::get(fn.getContext(), values)))
    return callee;
  return SymbolConstantAttr::get(fn.getContext(), LIT::getQualifiedSymbolRef(fn),
                                 values, fn.getFullFuncTypeGenerator());
}

/// A note at each constraint asking for evidence of its proposition.
static void attachConstraintNotes(ParserDiagnostic &diagnostic,
                                  llvm::ArrayRef<mlir::Attribute> constraints) {
  for (mlir::Attribute attr : constraints) {
    auto constraint = llvm::dyn_cast<ConstraintAttr>(attr);
    if (!constraint)
      continue;
    diagnostic.attachNote(mlir::Location(constraint.getLoc()))
        << "constraint declared here needs evidence for ";
    diagnostic.appendTypeValue(constraint.getProposition());
  }
}

void V::ZADO::reportLackingEvidence(ParserSession &session, llvm::SMLoc loc,
                                    LocRange range, llvm::StringRef name,
                                    bool isCall, bool onlyInconclusive,
                                    llvm::MutableArrayRef<CandidateEntry> list,
                                    bool allowBodyNote) {
  size_t live = llvm::count_if(list, [](const CandidateEntry &entry) {
    return getCandidateStatus(entry.binding) != CandidateStatus::NotViable;
  });
  std::string text = live == 1 ? "invalid " : "ambiguous ";
  if (!name.empty())
    text += (isCall ? "call to '" : "reference to '") + name.str() + "'";
  else
    text += isCall ? "indirect call" : "indirect reference";
  text += ": lacking evidence to ";
  text += live == 1 ? "prove correctness" : "select candidate";
  ParserDiagnostic diagnostic = session.emitError(loc, text);
  diagnostic << range;
  if (!onlyInconclusive && !list.empty())
    if (uint64_t n = list.front().binding.conversionCost / 2)
      diagnostic << ", each candidate requires " << n << " implicit conversion"
                 << (n == 1 ? "" : "s")
                 << ", disambiguate with an explicit cast";
  for (CandidateEntry &entry : list) {
    CandidateStatus status = getCandidateStatus(entry.binding);
    if (onlyInconclusive && status != CandidateStatus::Inconclusive)
      continue;
    if (status == CandidateStatus::NotViable) {
      entry.binding.failure.reset();
      continue;
    }
    if (!entry.decl) {
      // No declaration to attach a note to: the phrase joins the error.
      diagnostic << ", cannot prove constraint";
      continue;
    }
    if (status == CandidateStatus::Viable) {
      diagnostic.attachNote(entry.decl->getLoc())
          << "candidate is valid but cannot be selected until other "
             "candidates are disproved";
      continue;
    }
    size_t count = entry.binding.unprovenConstraints.size();
    diagnostic.attachNote(entry.decl->getLoc())
        << "cannot prove" << (count >= 2 ? " or disprove" : "")
        << " constraint" << (count == 1 ? "" : "s") << " for candidate";
    // The candidate's parameters are named as its declaration writes them.
    CurrentDeclScope scope(entry.decl);
    attachConstraintNotes(diagnostic, entry.binding.unprovenConstraints);
  }
  diagnostic.attachNote(loc)
      << "provide evidence for " << (live > 1 ? "or against " : "")
      << "the constraint" << (list.size() == 1 ? "" : "s")
      << " here to aid in candidate selection";
  if (allowBodyNote && !onlyInconclusive && live >= 2)
    diagnostic.attachNote(loc) << "body constraints cannot be deferred "
                                  "because more than one candidate is "
                                  "inconclusive";
}

//===----------------------------------------------------------------------===//
// Methods declared in traits
//===----------------------------------------------------------------------===//

bool V::ZADO::isTraitMethodDecl(DeclNode *decl) {
  mlir::Operation *op = decl ? decl->getOp() : nullptr;
  return llvm::isa_and_nonnull<LIT::FnOp>(op) &&
         llvm::isa_and_nonnull<LIT::TraitDeclOp>(op->getParentOp());
}

mlir::StringAttr V::ZADO::getWitnessTraitName(DeclNode *trait,
                                              mlir::Operation *member) {
  mlir::SymbolRefAttr symbol;
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(member))
    symbol = fn.getInheritedFromAttr();
  else if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(member))
    symbol = alias.getInheritedFromAttr();
  if (!symbol && trait && trait->getOp())
    symbol = LIT::getQualifiedSymbolRef(trait->getOp());
  if (!symbol)
    return {};
  return mlir::StringAttr::get(member->getContext(),
                               stringifySymbolRef(symbol));
}

std::pair<mlir::TypedAttr, mlir::Type>
V::ZADO::evaluateWitness(ParamEvalContext *evaluator, mlir::TypedAttr self,
                         mlir::StringAttr traitName,
                         mlir::StringAttr memberName, mlir::Type memberType) {
  if (!self || !traitName || !memberName || !memberType)
    return {};
  GetWitnessAttr witness =
      GetWitnessAttr::getFolded(self, traitName, memberName, memberType);
  if (!witness)
    return {};
  if (evaluator)
    if (std::optional<mlir::Attribute> value =
            evaluateParamAttr(*evaluator, witness))
      if (auto typed = llvm::dyn_cast_or_null<mlir::TypedAttr>(*value))
        return {typed, typed.getType()};
  return {witness, witness.getType()};
}

mlir::Type V::ZADO::specializeTraitMethodForSelf(DeclResolver &resolver,
                                                 DeclNode *trait,
                                                 mlir::Operation *method,
                                                 mlir::Type generator,
                                                 mlir::TypedAttr self) {
  if (!trait || !generator)
    return generator;
  ParserSession &session = trait->getSession();
  ParamBinder binder = session.makeParamBinder();
  mlir::StringAttr traitName = getWitnessTraitName(trait, method);
  bool any = false;
  for (const auto &[name, members] : trait->getMembers())
    for (DeclNode *member : members) {
      auto alias = llvm::dyn_cast_or_null<LIT::AliasDeclOp>(member->getOp());
      if (!alias)
        continue;
      ParamDeclAttr param = alias.getParamDecl();
      auto [value, type] =
          evaluateWitness(session.getParamEvaluator(), self, traitName, name,
                          param.getType());
      if (!value)
        continue;
      binder.bindName(param.getName(), value);
      any = true;
    }
  if (!any)
    return generator;
  mlir::Type specialised = binder.substituteType(generator, 0);
  return specialised ? specialised : generator;
}

void V::ZADO::reportUnprovenConstraints(
    llvm::ArrayRef<mlir::Attribute> constraints, ParserSession &session,
    llvm::SMLoc loc, DeclNode *decl) {
  if (constraints.empty())
    return;
  std::string name = "parametric value";
  if (decl) {
    CurrentDeclScope scope(decl);
    name = "'" + getDeclName(decl->getOp()).str() + "'";
  }
  ParserDiagnostic diagnostic = session.emitError(
      loc, "invalid bindings for " + name +
               ": lacking evidence to prove correctness");
  if (!decl) {
    attachConstraintNotes(diagnostic, constraints);
    return;
  }
  diagnostic.attachNote(decl->getLoc())
      << "cannot prove constraint" << (constraints.size() == 1 ? "" : "s");
  CurrentDeclScope scope(decl);
  attachConstraintNotes(diagnostic, constraints);
}
