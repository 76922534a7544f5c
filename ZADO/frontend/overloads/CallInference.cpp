//===- CallInference.cpp - Inferring a callee's parameters at a call ------===//
//
// The parameters are walked in declaration order, the run-time arguments in
// declaration order after them; operands are consumed strictly left to
// right, and keyword operands are looked up by name only once positional
// ones run out. Every failure replaces the state's pending diagnostic, so
// the last failure is the one a rejected candidate shows.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/CallInference.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITSpecialFns.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/comptime/ConstraintEvaluation.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/overloads/CallInferenceInternal.h"
#include "ZADO/frontend/overloads/ParamMatcher.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/session/CrashTrace.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;
using namespace V::ZADO::callinference;

// Picks the wording from the range. With 1 to 3 allowed, 0 given reads "at least 1" and 5 given
// reads "at most 3". The caller writes the subject first, because the text starts with " expects",
// and must pass a count that lies outside the range for the sentence to make sense.
void V::ZADO::reportArgumentCountMismatch(ParserDiagnostic &diagnostic,
                                          uint64_t minExpected,
                                          uint64_t maxExpected,
                                          uint64_t actual,
                                          llvm::StringRef noun) {
  diagnostic << " expects ";
  uint64_t expected = minExpected;
  // A fixed count gets no qualifier: with 2 as both bounds and 3 given, the text says that 2 are
  // expected but 3 were specified. The branch is empty because `expected` already holds the number
  // to print.
  if (minExpected == maxExpected && actual != minExpected) {
  } else if (actual < minExpected) {
    diagnostic << "at least ";
  } else {
    diagnostic << "at most ";
    expected = maxExpected;
  }
  diagnostic << expected << " " << noun << (expected == 1 ? "" : "s")
             << ", but " << actual << (actual == 1 ? " was" : " were")
             << " specified";
}

//===----------------------------------------------------------------------===//
// ParamInf
//===----------------------------------------------------------------------===//

ParamInf::ParamInf(CallSiteInfo &callSite,
                   llvm::ArrayRef<mlir::Type> paramTypes,
                   PogListAttr paramList, bool allowConversions,
                   DeclNode *decl, bool quiet, EvidenceSink *evidenceSink)
    : ParamInferenceState(callSite.contextDecl, *callSite.parser, paramTypes,
                          paramList, callSite.callLocation(), quiet,
                          evidenceSink),
      callSite(callSite), decl(decl), unboundArgs(paramTypes.size()),
      allowConversions(allowConversions) {}

// Sets a flag and decides nothing by itself, so it matters only for operands bound after the call.
// One constraint, on the body or on a single parameter, is enough to keep the flag off. Without a
// parameter list there are no constraints to look at, and the flag is set.
void ParamInf::failConversionsThatCannotWin() {
  // A constraint that a conversion's success leaves unproven would make
  // the candidate inconclusive, which fails the whole resolution: that
  // cannot be decided without the conversion.
  if (paramList &&
      (!paramList.getBodyConstraints().empty() ||
       llvm::any_of(paramList.getPogs(), [](PogMetadataAttr pog) {
         return !pog.getConstraints().empty();
       })))
    return;
  conversionsCannotWin = true;
}

/// Whether \p op is a method of a trait whose compile-time parameter list
/// begins with the trait's implicit Self parameter (the trait's last).
static bool leadsWithTraitSelf(mlir::Operation *op) {
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(op);
  auto trait = fn ? llvm::dyn_cast_or_null<LIT::TraitDeclOp>(fn->getParentOp())
                  : LIT::TraitDeclOp();
  // These tests also keep back() and front() below from being called on empty lists. The parameter
  // declarations are then compared as whole attributes, so an equal name alone does not suffice.
  if (!trait || !trait.getParamsAttr() || trait.getParamDecls().empty() ||
      !fn.getParamsAttr() || fn.getParamsAttr().getValue().empty())
    return false;
  return fn.getParamsAttr().getValue().front() == trait.getParamDecls().back();
}

// Gives an empty string without a declaration, so messages test `decl` before they quote the name.
// The call inside is fully qualified because this member hides the free function of the same name.
std::string ParamInf::getDeclName() const {
  if (!decl)
    return {};
  // The source name: a function's symbol is its overload symbol.
  return V::ZADO::getDeclName(decl->getOp()).str();
}

// Lists one value per parameter in declaration order. A parameter still open would come out as
// null, so finishBindings has to succeed first. The deferred constraints are moved out, which
// makes this the last step of an inference.
InferredParams ParamInf::makeResult() {
  InferredParams result;
  llvm::SmallVector<mlir::TypedAttr, 8> values;
  for (unsigned i = 0, e = getNumParams(); i != e; ++i)
    values.push_back(getBinding(i));
  result.values =
      ParameterExprArrayAttr::get(session.getContext(), values);
  result.deferredConstraints = std::move(deferredConstraints);
  result.evaluator = session.getParamEvaluator();
  return result;
}

// Binds a declaration's parameters from the written arguments alone, with no run-time operands to
// infer from. Undecided body constraints still count as success if the caller passed an evidence
// sink, no diagnostic is pending and no parameter constraint is open. Notes and reports are added
// before the return, so a failed inference is explained even though its result is empty.
InferredParams ParamInf::inferForStruct() {
  ParserCrashTraceEntry crash(callSite.callLocation(),
                              "ParamInf::inferForStruct", session);
  structMode = true;
  // With bindMode 2 the defaults are left out, and finishBindings then marks whatever is still
  // open as unbound instead of failing.
  bool ok = bindArguments() &&
            (callSite.bindMode == 2 || installDefaults()) &&
            finishBindings();
  // Body constraints left undecided are the caller's to prove when it
  // collects them.
  if (ok)
    ok = checkBodyConstraints() ||
         (evidenceSink && !hasPendingDiagnostic() &&
          unprovenParamConstraints.empty() && !unprovenBodyConstraints.empty());
  if (hasPendingDiagnostic() && decl) {
    ParserDiagnostic &diagnostic = *pendingDiagnostic();
    if (llvm::isa_and_nonnull<LIT::FnOp>(decl->getOp()))
      diagnostic.attachNote(decl->getLoc()) << "function declared here";
    else
      diagnostic.attachNote(decl->getLoc())
          << "'" << getDeclName() << "' declared here";
  }
  // What could be neither proved nor disproved is an error of its own,
  // unless the caller collects body constraints to check them later.
  if (!isQuiet()) {
    // Without a declaration to print them in the scope of, the clauses
    // name the parameters themselves.
    auto report = [&](llvm::ArrayRef<mlir::Attribute> constraints) {
      if (decl) {
        reportUnprovenConstraints(constraints, session,
                                  callSite.callLocation(), decl);
        return;
      }
      reportUnprovenConstraints(nameParams(constraints), session,
                                callSite.callLocation(), decl);
    };
    // Parameter constraints take precedence: if one of them is unproven, the body constraints are
    // neither collected nor reported.
    if (!unprovenParamConstraints.empty())
      report(unprovenParamConstraints);
    else if (evidenceSink)
      for (mlir::Attribute attr : unprovenBodyConstraints) {
        // What is left to prove is the constraint of these values.
        auto constraint = llvm::dyn_cast<ConstraintAttr>(attr);
        // The constraint is handed over with the bindings filled in. If the clause is `N > 0` and
        // N is bound to the caller's M, the sink receives `M > 0`, which can be proved without
        // this parameter list. If nothing comes of the substitution, the original attribute is
        // passed on.
        mlir::TypedAttr bound =
            constraint ? substitute(constraint.getProposition())
                       : mlir::TypedAttr();
        evidenceSink->push_back(
            {bound ? ConstraintAttr::get(session.getContext(), bound,
                                         constraint.getLoc())
                   : attr,
             callSite.callLocation()});
      }
    else
      report(unprovenBodyConstraints);
  }
  return ok ? makeResult() : InferredParams();
}

// Hands the written operands to the parameters with a single cursor for the positional ones. It
// can run twice in one inference, so it starts from the first operand each time and accepts an
// equal value for a parameter that is already bound.
bool ParamInf::bindArguments() {
  CallOperands &operands = callSite.operands;
  llvm::SmallVector<size_t, 2> extraKeywords;
  if (!checkArgumentBinding(operands, paramList, /*isParameterBinding=*/true,
                            extraKeywords, [&]() -> ParserDiagnostic & {
                              return emitError();
                            }))
    return false;
  size_t cursor = 0, count = operands.operands.size();
  auto nextPositional = [&] {
    while (cursor < count && operands.operands[cursor].keyword)
      ++cursor;
  };
  auto bind = [&](const CallOperand &operand, unsigned index,
                  mlir::Type expected) {
    // There are three outcomes: no value is a failure, a null attribute is accepted but gives
    // nothing to bind now, and anything else is the value for the parameter.
    std::optional<mlir::TypedAttr> value =
        bindArgumentToParam(operand, expected, index);
    if (!value)
      return false;
    if (!*value)
      return true;
    mlir::TypedAttr bound = getBinding(index);
    if (!bound)
      return bindParam(index, *value, /*noConversion=*/false);
    // A parameter inferred from an earlier operand and written again with
    // another value: the second value is reported, never dropped.
    if (isSameAttrIgnoringSugar(stripRebindOperator(bound),
                                stripRebindOperator(*value)))
      return true;
    ParserDiagnostic &diagnostic =
        emitError(operand.node ? operand.node->getLoc() : llvm::SMLoc());
    diagnostic << "parameter ";
    diagnostic.appendTypeValue(ParamDeclRefAttr::get(
        session.getContext(), nameAt(paramList, index), paramTypes[index]));
    diagnostic << " was given two different values: ";
    diagnostic.appendTypeValue(bound);
    diagnostic << " and ";
    diagnostic.appendTypeValue(*value);
    return false;
  };
  for (unsigned i = 0, e = getNumParams(); i != e; ++i) {
    // Substituting in declaration order lets a type depend on an earlier parameter. For `[T:
    // AnyType, x: T]` given `[Int, 4]`, `x` is already expected to be an Int when its turn comes.
    mlir::Type expected = substitute(paramTypes[i]);
    nextPositional();
    PassingKind kind = passingKindAt(paramList, i);
    bool variadic = paramList && i < paramList.getPogs().size() &&
                    paramList.getVariadicKindAt(i) == VariadicKind::pos_vararg;
    if (variadic) {
      if (!bindVariadicParam(i, expected, cursor))
        return false;
      continue;
    }
    // Other kinds leave the cursor alone, so a positional operand waits for the next parameter
    // that can take it. For `[a, *, b]` given `[1, b=2]`, `a` takes the 1 and `b` is found by
    // name.
    if (cursor < count &&
        (kind == PassingKind::pos_or_kw || kind == PassingKind::pos)) {
      if (!bind(operands.operands[cursor], i, expected))
        return false;
      ++cursor;
      continue;
    }
    // These kinds are not looked up by name. Their value has to come from inference, a default or
    // finishBindings.
    if (kind == PassingKind::pos || kind == PassingKind::implicit)
      continue;
    mlir::StringAttr name = nameAt(paramList, i);
    for (const CallOperand &operand : operands.operands)
      if (operand.keyword && operand.keyword == name) {
        if (!bind(operand, i, expected))
          return false;
        break;
      }
  }
  nextPositional();
  if (cursor >= count)
    return true;
  // Reached only when a positional operand is left over. `given` counts all positional operands,
  // not just the surplus, so two parameters and three operands are reported as 2 expected and 3
  // specified.
  uint64_t positional = countPositionalParams(paramList, getNumParams());
  uint64_t given = 0;
  for (const CallOperand &operand : operands.operands)
    given += !operand.keyword;
  // A trait method whose list begins with the trait's own Self does not
  // count it: the caller never writes it. A method without it (every method
  // written in a trait today, and a closure trait's __call__) counts all.
  if (decl && positional && given && leadsWithTraitSelf(decl->getOp()))
    --positional, --given;
  ParserDiagnostic &diagnostic = emitError();
  if (decl)
    diagnostic << "'" << getDeclName() << "'";
  else
    diagnostic << "parametric value";
  reportArgumentCountMismatch(diagnostic, positional, positional, given,
                              "positional parameter");
  return false;
}

// Either forwards one `*list` operand, moving the cursor by one, or gathers all remaining
// positional operands and matches them with the list in the parameter's type. True does not imply
// that the parameter is bound: it stays open while an element is unknown, or when a call writes no
// elements.
bool ParamInf::bindVariadicParam(unsigned index, mlir::Type expected,
                                 size_t &cursor) {
  llvm::ArrayRef<CallOperand> operands = callSite.operands.operands;
  auto unpackedAt = [&](size_t at) -> LIT::UnpackedAttr {
    const CallOperand &operand = operands[at];
    // Only a compile-time value can hold an unpacked list. For any other operand the null result
    // sends it on to the element loop.
    if (!operand.value.is(UValue::Param))
      return {};
    return llvm::dyn_cast<LIT::UnpackedAttr>(
        stripAllSugar(operand.value.getAttr()));
  };
  auto locOf = [](const CallOperand &operand) {
    return operand.node ? operand.node->getLoc() : llvm::SMLoc();
  };
  // `*list` forwards a whole list to the parameter.
  if (cursor < operands.size() && !operands[cursor].keyword)
    if (LIT::UnpackedAttr unpacked = unpackedAt(cursor)) {
      // Works on a copy of the operand, because its value is replaced by the inner list while the
      // call site's own operand must stay intact for a second run of bindArguments.
      CallOperand list = operands[cursor++];
      list.value = UValue::param(unpacked.getValue());
      std::optional<mlir::TypedAttr> value =
          bindArgumentToParam(list, expected, index);
      if (!value)
        return false;
      return !*value || getBinding(index) ||
             bindParam(index, *value, /*noConversion=*/false);
    }
  // Both come from the parameter's type: elementType is what each operand has to convert to, and
  // listValue is the pattern that the finished list is matched with.
  auto [elementType, listValue] = getListParamInfo(expected);
  if (!elementType || !listValue) {
    emitError() << "internal error: malformed variadic parameter type";
    return false;
  }
  llvm::SmallVector<mlir::TypedAttr, 4> values;
  bool incomplete = false;
  const ASTNode *firstNode = nullptr;
  for (; cursor < operands.size(); ++cursor) {
    const CallOperand &operand = operands[cursor];
    if (operand.keyword)
      continue;
    // The operands fix the length and the content of the list, so an element that stands for
    // nothing has no place in it.
    if (operand.value.is(UValue::Param) &&
        llvm::isa<UnboundAttr>(stripAllSugar(operand.value.getAttr()))) {
      emitError(locOf(operand)) << "unbound syntax (i.e. `_`) cannot be "
                                   "passed as a variadic parameter";
      return false;
    }
    if (!firstNode)
      firstNode = operand.node;
    // Substituted anew for each operand, since binding one element can settle a parameter in the
    // element type that the following ones must agree with.
    mlir::Type element = substitute(elementType);
    std::optional<mlir::TypedAttr> value =
        bindArgumentToParam(operand, element, index);
    if (!value)
      return false;
    // The loop goes on after an element without a value, so that the remaining operands are still
    // checked and the cursor reaches the end. Only the building of the list is given up.
    if (!*value) {
      incomplete = true;
      continue;
    }
    // The conversion may have bound more of the element type. Rebinding to the newest form gives
    // the element the type that the finished list expects.
    element = substitute(elementType);
    values.push_back((*value).getType() == element
                         ? *value
                         : rebindToType(*value, element));
  }
  // A list whose elements are not all known yet is bound once they are; a
  // callee's list that the call does not write is inferred from its
  // arguments.
  if (incomplete || (!firstNode && !structMode))
    return true;
  // In struct mode a parameter without operands gets here as well, with no values gathered, and is
  // matched as an empty list.
  mlir::TypedAttr pattern = substitute(listValue);
  auto listType = llvm::dyn_cast<ParamListType>(
      stripSugarFromParamType(pattern.getType(), /*aliasesOnly=*/false));
  if (!listType) {
    emitError() << "internal error: malformed variadic parameter type";
    return false;
  }
  // Conversions are off because each element was already converted on its own; here the list only
  // has to agree with the pattern.
  ParamMatcher matcher(firstNode ? firstNode : callSite.operands.node, *this,
                       /*allowConversions=*/false);
  if (!matcher.matchAttr(
          ParamListAttr::get(session.getContext(), values, listType),
          pattern)) {
    if (!hasPendingDiagnostic()) {
      ParserDiagnostic &diagnostic = emitError(
          firstNode ? firstNode->getLoc() : llvm::SMLoc());
      diagnostic << "variadic parameter values do not match ";
      diagnostic.appendTypeValue(pattern);
      matcher.appendFailureReason(diagnostic);
    }
    return false;
  }
  // If the match bound the parameter itself, that binding stands. Otherwise the list went into
  // what the parameter's type mentions, so the type, substituted again, now carries it and an
  // UnknownAttr of that type is enough as a value.
  if (getBinding(index))
    return true;
  return bindParam(index,
                   UnknownAttr::get(session.getContext(), substitute(expected)),
                   /*noConversion=*/false);
}

// Makes two passes. The first installs declared defaults, or the call site's fallback where the
// list has none, and leaves parameters marked in unboundArgs alone. The second gives list
// parameters that are still open an empty list. It has to come second, because a default installed
// in the first pass may settle such a list.
bool ParamInf::installDefaults() {
  for (unsigned i = 0, e = getNumParams(); i != e; ++i) {
    if (getBinding(i) || unboundArgs.test(i))
      continue;
    mlir::TypedAttr value;
    if (paramList && i < paramList.getPogs().size())
      value = paramList.getPogs()[i].getDefaultValue();
    if (!value && i < callSite.fallbackParams.size() &&
        callSite.fallbackParams[i])
      value = callSite.fallbackParams[i].getDefaultValue();
    if (!value)
      continue;
    // A default may name an earlier parameter. For `[N: Int, M: Int = N]` with N bound to 4, the
    // default of M becomes 4. If N is still open, the default is skipped without an error and
    // finishBindings decides about M.
    value = substitute(value);
    if (findOpenParam(value))
      continue;
    CallOperand operand;
    operand.value = UValue::param(value);
    std::optional<mlir::TypedAttr> bound =
        bindArgumentToParam(operand, paramTypes[i], i);
    if (!bound)
      return false;
    // The binding is tested again in case the conversion has already set it. The value needs no
    // further conversion, hence noConversion.
    if (*bound && !getBinding(i) && !bindParam(i, *bound, /*noConversion=*/true))
      return false;
  }
  for (unsigned i = 0, e = getNumParams(); i != e; ++i) {
    if (getBinding(i) || !paramList || i >= paramList.getPogs().size())
      continue;
    // Besides declared variadics, a call also treats an inferred parameter of list type as a list.
    // In struct mode such a parameter is left for finishBindings to mark as unbound.
    bool listParam =
        paramList.getVariadicKindAt(i) == VariadicKind::pos_vararg ||
        (!structMode && paramList.getPassingKindAt(i) == PassingKind::inferred &&
         getListParamInfo(substitute(paramTypes[i])).first);
    if (!listParam)
      continue;
    mlir::Type type = substitute(paramTypes[i]);
    auto [elementType, listValue] = getListParamInfo(type);
    // A bare parameter reference means that the list is still open, so it is matched with an empty
    // list. Any other value was inferred earlier and is kept.
    if (auto ref = llvm::dyn_cast_or_null<ParamIndexRefAttr>(listValue)) {
      ParamMatcher matcher(nullptr, *this, /*allowConversions=*/false);
      auto listType = llvm::dyn_cast<ParamListType>(ref.getType());
      if (!listType ||
          !matcher.matchAttr(ParamListAttr::get(session.getContext(), {},
                                                listType),
                             listValue)) {
        emitError() << "could not infer default variadic parameter '"
                    << nameAt(paramList, i).getValue() << "'";
        return false;
      }
    }
    // The type is substituted once more, so that the binding carries the empty list just matched.
    if (!bindParam(i, UnknownAttr::get(session.getContext(), substitute(type)),
                   /*noConversion=*/true)) {
      emitError() << "failed to install default variadic parameter '"
                  << nameAt(paramList, i).getValue() << "'";
      return false;
    }
  }
  return true;
}

// Once this returns true, no parameter is without a value, which makeResult and the constraint
// check rely on. The first parameter that may not stay open ends the loop, so only one is
// reported.
bool ParamInf::finishBindings() {
  for (unsigned i = 0, e = getNumParams(); i != e; ++i) {
    if (getBinding(i))
      continue;
    PassingKind kind = passingKindAt(paramList, i);
    mlir::Type type = substitute(paramTypes[i]);
    // With bindMode 0, only parameters marked in unboundArgs and those of inferred or implicit
    // kind may stay open; with any other mode all may. For a struct with two parameters and no
    // defaults, `S[Int]` fails on the second in mode 0 and otherwise gives a partly bound type.
    if (structMode && (unboundArgs.test(i) || kind == PassingKind::inferred ||
                       kind == PassingKind::implicit || callSite.bindMode != 0)) {
      setBinding(i, UnboundAttr::get(session.getContext(), type));
      continue;
    }
    mlir::StringAttr name = nameAt(paramList, i);
    ParserDiagnostic &diagnostic = emitError();
    if (kind == PassingKind::kw) {
      diagnostic << "missing required keyword-only parameter: '"
                 << (name ? name.getValue() : "") << "'";
    } else {
      if (decl && llvm::isa_and_nonnull<LIT::StructDeclOp>(decl->getOp()))
        diagnostic << "'" << getDeclName() << "' ";
      CurrentDeclScope scope(contextDecl);
      diagnostic << "failed to infer parameter ";
      diagnostic.appendTypeValue(
          ParamDeclRefAttr::get(session.getContext(), name, paramTypes[i]));
    }
    // The hint is given in struct mode only, because a call has no use for an unbound parameter.
    if (structMode)
      diagnostic << ", specify the parameter or use '_' or '...' to unbind "
                    "the parameter explicitly";
    return false;
  }
  return true;
}

// Sorts the `where` clauses into proved, refuted and undecided, and returns true only if all are
// proved. Refuted clauses share one diagnostic; undecided ones are recorded without any. False
// with nothing pending therefore means undecided, and inferForStruct relies on that difference.
bool ParamInf::checkBodyConstraints() {
  if (!paramList)
    return true;
  llvm::ArrayRef<ConstraintAttr> constraints = paramList.getBodyConstraints();
  // One bit for each clause, in the order of the list, so a set bit leads straight back to its
  // clause. With three clauses and only the second undecided, bit 1 alone is set.
  deferredConstraints.resize(constraints.size());
  bool proved = true;
  llvm::SmallVector<ConstraintAttr> refuted;
  for (auto [i, constraint] : llvm::enumerate(constraints)) {
    mlir::TypedAttr proposition = substitute(constraint.getProposition());
    std::optional<bool> truth = decideProposition(constraint.getProposition());
    if (truth == true)
      continue;
    if (truth == false) {
      refuted.push_back(constraint);
      continue;
    }
    // What the bindings alone leave open, the constraints known where the
    // call is written may prove (a caller's own where clause).
    if (proposition && contextDecl) {
      // checkConstraints wants a diagnostic to write to, but a clause it cannot prove is not yet
      // an error. The scratch diagnostic is deactivated at once, so nothing is shown, and it lives
      // outside the callback so that the returned reference stays valid.
      std::optional<ParserDiagnostic> scratch;
      ConstraintCheckResult known = checkConstraints(
          contextDecl,
          {ConstraintAttr::get(session.getContext(), proposition,
                               constraint.getLoc())},
          {},
          [&](std::optional<llvm::SMLoc>) -> ParserDiagnostic & {
            scratch.emplace(session.emitError(defaultLoc, ""));
            scratch->deactivate();
            return *scratch;
          },
          /*deferred=*/nullptr, /*binder=*/nullptr);
      // Only these two answers settle the clause. Any other falls through and the clause is
      // deferred.
      if (known == ConstraintCheckResult::Satisfied)
        continue;
      if (known == ConstraintCheckResult::Violated) {
        refuted.push_back(constraint);
        continue;
      }
    }
    deferredConstraints.set(i);
    unprovenBodyConstraints.push_back(constraint);
    proved = false;
  }
  // A refutation outweighs open clauses: with one of each, the diagnostic below is emitted and the
  // candidate fails outright.
  if (refuted.empty())
    return proved;
  // A refuted constraint: the candidate does not apply. Each is quoted as
  // its clause writes it, with the parameters by name (those of an
  // enclosing struct included).
  ParamBinder namer =
      makeParamNamer(paramList, paramTypes, session.getContext());
  ParserDiagnostic &diagnostic = emitError();
  diagnostic << "violated constraint" << (refuted.size() > 1 ? "s" : "");
  for (ConstraintAttr constraint : refuted) {
    mlir::TypedAttr written = constraint.getProposition();
    // If the clause cannot be rewritten with names, it is quoted in its stored form.
    if (mlir::TypedAttr named = namer.substituteTypedAttr(written))
      written = named;
    // Each refuted clause gets a note of its own at the place it was written, all attached to the
    // one error.
    diagnostic.attachParamValueNote(mlir::Location(constraint.getLoc()),
                                    written)
        << "constraint declared here evaluated to False, expected ";
    diagnostic.appendTypeValue(written);
  }
  return false;
}
