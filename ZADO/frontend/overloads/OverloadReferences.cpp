//===- OverloadReferences.cpp - An overloaded name used as a value --------===//
//
// A name that denotes several functions and is not called must still come
// down to one function: the only one there is, the one its explicit
// compile-time parameters fit best (ranked as calls are), or the one whose
// function type fits the type the use expects. Anything else is reported
// with the candidates it could have meant.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/CallInference.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/overloads/TraitBinding.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "llvm/ADT/ScopeExit.h"

using namespace V;
using namespace V::ZADO;

// Passes null through, so a missing type stays null and the null-tolerant cast in
// resolveToFunctionType sees it. With aliasesOnly false, more than plain aliases is peeled off
// before the type's kind is tested.
static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

// Null when the declaration is null, has no op, or has an op that is not an LIT::FnOp. Each caller
// has to test the result before using it.
static LIT::FnOp getFn(DeclNode *decl) {
  return decl ? llvm::dyn_cast_or_null<LIT::FnOp>(decl->getOp())
              : LIT::FnOp();
}

// The binding comes back in one of three shapes: with paramValues set, with a failure set, or with
// neither but with unproven constraints listed. resolveReference turns that shape into a candidate
// status, so a path that filled in none of the three would leave nothing to classify or report.
CandidateBinding V::ZADO::bindCandidateForReference(DeclNode *decl,
                                                    OverloadSet &set) {
  CandidateBinding binding;
  LIT::FnOp fn = getFn(decl);
  if (!fn) {
    binding.failure.emplace(set.site.parser->emitError(
        set.site.callLocation(), "it is not a function"));
    return binding;
  }
  GeneratorType generator = fn.getFullFuncTypeGenerator();
  // A trait method reached through a compile-time self value is bound against its signature
  // specialised for that Self. If the specialisation yields null or something other than a
  // generator, the declared signature stays in use.
  if (isTraitMethodDecl(decl) && set.selfValue.is(UValue::Param))
    if (auto specialised = llvm::dyn_cast_or_null<GeneratorType>(
            specializeTraitMethodForSelf(set.site.parser->getDeclResolver(),
                                         decl->getParent(), fn, generator,
                                         set.selfValue.getAttr())))
      generator = specialised;
  ParamInf state(set.site, generator.getInputParams(), generator.getPogList(),
                 /*allowConversions=*/true, decl, /*quiet=*/true);
  InferredParams inferred = state.inferForStruct();
  if (inferred.values) {
    binding.paramValues = inferred.values;
    // Values were found, but constraints from the body may still be open. They travel with the
    // binding, so success here does not mean that everything is proven.
    binding.unprovenConstraints.append(state.unprovenBodyConstraints.begin(),
                                       state.unprovenBodyConstraints.end());
    return binding;
  }
  // A definite failure is taken before the unproven constraints are looked at, so a candidate with
  // both counts as failed and carries just the failure.
  if (std::optional<ParserDiagnostic> failure = state.takePendingDiagnostic()) {
    binding.failure = std::move(failure);
    return binding;
  }
  binding.unprovenConstraints.append(state.unprovenParamConstraints.begin(),
                                     state.unprovenParamConstraints.end());
  // Inference that fails without saying why still rules the candidate out.
  if (binding.unprovenConstraints.empty())
    binding.failure.emplace(set.site.parser->emitError(
        set.site.callLocation(),
        "its parameters cannot be bound to the values given"));
  return binding;
}

//===----------------------------------------------------------------------===//
// Strategies
//===----------------------------------------------------------------------===//

namespace {
/// Where and what the reference is.
struct ReferenceSite {
  ParserSession &session;
  llvm::SMLoc loc;
  LocRange range;
};
} // namespace

// The operands may have no node. The location is then a default one and the range is empty at that
// location, so callers can report without testing for null.
static ReferenceSite getReferenceSite(OverloadSet &set) {
  const ASTNode *node = set.site.operands.node;
  llvm::SMLoc loc = node ? node->getLoc() : llvm::SMLoc();
  return {*set.site.parser, loc,
          node ? node->getSourceRange() : LocRange(loc, loc)};
}

// Hands the diagnostic back still open, so that callers can append text and notes before it goes
// out of scope.
static ParserDiagnostic reportCannotFormReference(OverloadSet &set,
                                                  ReferenceSite &at) {
  ParserDiagnostic diagnostic = at.session.emitError(
      at.loc, "cannot form a reference to overloaded declaration of '" +
                  set.baseName + "'");
  diagnostic << at.range;
  return diagnostic;
}

mlir::Attribute OverloadSet::resolveSingleFunction() {
  // A lone function needs no ranking: it becomes the callee with an empty binding, so no parameter
  // values are supplied from here. An empty set falls through to the error like an ambiguous one,
  // just without candidate notes.
  if (functions.size() == 1) {
    CandidateBinding empty;
    return makeCalleeValue(functions.front(), site, syntax, empty);
  }
  ReferenceSite at = getReferenceSite(*this);
  ParserDiagnostic diagnostic = reportCannotFormReference(*this, at);
  diagnostic.attachNote(at.loc) << "add '()' to call the function";
  for (DeclNode *decl : functions)
    diagnostic.attachNote(decl->getLoc()) << "candidate declared here";
  return {};
}

// Binds every function first and decides afterwards, in a fixed order: inconclusive candidates,
// then no viable ones, then ranking, then ties. With no functions at all the loop is skipped,
// allNotViable keeps its initial true, and the reference is reported as one that cannot be formed.
mlir::Attribute OverloadSet::resolveReference() {
  ReferenceSite at = getReferenceSite(*this);
  llvm::SmallVector<CandidateEntry, 4> candidates;
  bool allNotViable = true, anyInconclusive = false;
  for (DeclNode *decl : functions) {
    CandidateEntry entry;
    entry.decl = decl;
    entry.binding = bindCandidateForReference(decl, *this);
    CandidateStatus status = getCandidateStatus(entry.binding);
    allNotViable &= status == CandidateStatus::NotViable;
    anyInconclusive |= status == CandidateStatus::Inconclusive;
    candidates.push_back(std::move(entry));
  }
  // One inconclusive candidate stops the resolution even if another is viable, because the
  // undecided one might turn out to be the better fit. This must come before the ranking. When
  // erroneous is set, the result is still null but no report is made.
  if (anyInconclusive) {
    if (!erroneous)
      reportLackingEvidence(at.session, at.loc, at.range, baseName,
                            /*isCall=*/false, /*onlyInconclusive=*/true,
                            candidates, /*allowBodyNote=*/false);
    return {};
  }
  if (allNotViable) {
    if (erroneous)
      return {};
    ParserDiagnostic diagnostic = reportCannotFormReference(*this, at);
    attachNotViableNotes(diagnostic, candidates);
    return {};
  }
  if (selectBestCandidates(candidates)) {
    // No evidence sink reaches references: a deferrable winner cannot
    // hand its constraints on.
    if (!erroneous)
      reportLackingEvidence(at.session, at.loc, at.range, baseName,
                            /*isCall=*/false, /*onlyInconclusive=*/false,
                            candidates, /*allowBodyNote=*/false);
    return {};
  }
  // The ranking narrows the list in place, so more than one entry left here means a tie.
  if (candidates.size() != 1) {
    if (erroneous)
      return {};
    ParserDiagnostic diagnostic = reportCannotFormReference(*this, at);
    // The first candidate's cost speaks for the whole tie. Halving drops the lowest bit: a cost of
    // 0 or 1 means no conversions and gives the call hint, 2 or 3 prints "1 implicit conversion",
    // and 5 prints "2 implicit conversions".
    uint64_t cost = candidates.front().binding.conversionCost;
    if (cost < 2) {
      diagnostic.attachNote(at.loc) << "add '()' to call the function";
    } else {
      uint64_t n = cost / 2;
      diagnostic << ", each candidate requires " << n << " implicit conversion"
                 << (n == 1 ? "" : "s")
                 << ", disambiguate with an explicit cast" << at.range;
    }
    for (CandidateEntry &candidate : candidates)
      diagnostic.attachNote(candidate.decl->getLoc())
          << "candidate declared here";
    return {};
  }
  CandidateEntry &winner = candidates.front();
  return makeCalleeValue(winner.decl, site, syntax, winner.binding);
}

// Applies the set's explicit bindings to a generic signature and returns both the inferred values
// and the resulting type. The result is nullopt if either the inference or the binding of the
// parameters fails. The set is changed while this runs, hence the non-const reference.
std::optional<std::pair<InferredParams, GeneratorType>>
V::ZADO::specializeWithParamBindings(OverloadSet &set,
                                     GeneratorType generic) {
  // Parameters the bindings leave without value stay unbound.
  uint32_t bindMode = set.site.bindMode;
  set.site.bindMode = 1;
  // Restores the caller's mode on every exit, including the two early nullopt returns. Without it,
  // later bindings through the same site would run in mode 1.
  auto restore = llvm::scope_exit([&] { set.site.bindMode = bindMode; });
  ParamInf state(set.site, generic.getInputParams(), generic.getPogList(),
                 /*allowConversions=*/true, nullptr, /*quiet=*/true);
  InferredParams inferred = state.inferForStruct();
  if (!inferred.values)
    return std::nullopt;
  GeneratorType specialised = generic.bindParams(
      inferred.values.getValue(), nullptr,
      set.site.parser->getLoc(set.site.callLocation()));
  if (!specialised)
    return std::nullopt;
  return std::make_pair(std::move(inferred), specialised);
}

/// "candidate declared here with type ..." at \p decl.
static void noteCandidateType(ParserDiagnostic &diagnostic, OverloadSet &set,
                              DeclNode *decl) {
  LIT::FnOp fn = getFn(decl);
  if (!fn)
    return;
  GeneratorType generator = fn.getFullFuncTypeGenerator();
  diagnostic.attachNote(decl->getLoc()) << "candidate declared here with type ";
  // The specialised type is printed first and the declared one follows in parentheses. Without
  // operands, or if specialising fails, the declared type is printed alone.
  if (!set.site.operands.operands.empty())
    if (auto specialised = specializeWithParamBindings(set, generator)) {
      diagnostic.appendType(specialised->second);
      diagnostic << " (specialized from ";
      diagnostic.appendType(generator);
      diagnostic << ")";
      return;
    }
  diagnostic.appendType(generator);
}

mlir::TypedAttr OverloadSet::resolveToFunctionType(mlir::Type expected,
                                                   DeclNode *context,
                                                   bool report) {
  // An empty factory is what makes the worker overload silent, as it tests makeError before
  // building a message.
  if (!report)
    return resolveToFunctionType(expected, context, ErrorFactory());
  // One error at a time: a second one reports the first.
  std::optional<ParserDiagnostic> pending;
  // The explicit reset matters: emplace alone would evaluate emitError, and so create the new
  // diagnostic, before the old one is destroyed. The returned reference points into pending, which
  // outlives the call below and lets go of the last diagnostic on return.
  auto makeError = [&](llvm::SMLoc loc) -> ParserDiagnostic & {
    pending.reset();
    return pending.emplace(site.parser->emitError(loc, ""));
  };
  return resolveToFunctionType(expected, context, makeError);
}

mlir::Attribute OverloadSet::getSingleFunctionValue() {
  // A silent query: a set with a self value, or with zero or several functions, gives null and no
  // diagnostic.
  if (selfValue || functions.size() != 1)
    return {};
  CandidateBinding empty;
  return makeCalleeValue(functions.front(), site, syntax, empty);
}

// Each function is specialised with the explicit bindings and tested against the expected type on
// its own, without ranking. Exactly one match succeeds; none or several give null, with a message
// if makeError is set.
mlir::TypedAttr OverloadSet::resolveToFunctionType(mlir::Type expected,
                                                   DeclNode *context,
                                                   ErrorFactory makeError) {
  ReferenceSite at = getReferenceSite(*this);
  // Where the closure trait of a function type is expected, the overload is
  // picked by that function type; its value is then converted to the trait.
  mlir::Type wanted = expected;
  // From here on expected is the plain function type used for matching and in messages, while
  // wanted keeps the type the caller asked for.
  if (FuncTypeGeneratorType signature =
          getClosureTraitSignature(at.session, expected))
    expected = signature;
  mlir::Type stripped = strip(expected);
  auto generator = llvm::dyn_cast_or_null<GeneratorType>(stripped);
  if (!generator || (!generator.isFuncTypeGenerator() &&
                     !generator.isFuncLiteralGenerator())) {
    // An expected type that is itself a type-check error gives null without a message.
    if (makeError && !isTypeCheckErrorType(expected)) {
      ParserDiagnostic &diagnostic = makeError(at.loc);
      diagnostic << "cannot convert function to non-function type ";
      diagnostic.appendType(expected);
      for (DeclNode *decl : functions)
        diagnostic.attachNote(decl->getLoc()) << "candidate declared here";
    }
    return {};
  }
  const ASTNode *node = site.operands.node;
  llvm::SmallVector<std::pair<DeclNode *, InferredParams>, 2> matched;
  for (DeclNode *decl : functions) {
    LIT::FnOp fn = getFn(decl);
    if (!fn)
      continue;
    auto specialised =
        specializeWithParamBindings(*this, fn.getFullFuncTypeGenerator());
    if (!specialised)
      continue;
    // An unbound value that carries just the specialised type is enough for the binder to judge
    // the fit. The real callee is built later, for the single match.
    UValue placeholder = UValue::param(
        UnboundAttr::get(expected.getContext(), specialised->second));
    if (ArgumentBinder::bindArgument(placeholder, node, expected, context,
                                     at.session))
      matched.emplace_back(decl, std::move(specialised->first));
  }
  if (matched.size() == 1) {
    CandidateBinding binding;
    binding.paramValues = matched.front().second.values;
    auto callee = llvm::dyn_cast_or_null<mlir::TypedAttr>(
        makeCalleeValue(matched.front().first, site, syntax, binding));
    // A null callee is passed on as it is, and one that already has the wanted type needs no
    // conversion. For a closure trait the two types differ: the callee has the function type, so
    // it goes on to be converted to the trait.
    if (!callee || typesAreEquivalent(callee.getType(), wanted))
      return callee;
    ExprEmitter probe =
        ExprEmitter::withoutBuilder(context, ExprContextKind::InCallArgument);
    UValue value = UValue::param(callee);
    return probe.probeConversion(value, node, ExprContextKind::InCallArgument,
                                 wanted);
  }
  if (!makeError)
    return {};
  ParserDiagnostic &diagnostic = makeError(at.loc);
  // With no match, every function is listed with its type, to show how each one differs. The
  // ambiguous case below lists just the functions that matched.
  if (matched.empty()) {
    diagnostic << "no '" << baseName << "' candidates have type ";
    diagnostic.appendType(expected);
    diagnostic << at.range;
    for (DeclNode *decl : functions)
      noteCandidateType(diagnostic, *this, decl);
    return {};
  }
  diagnostic << "ambiguous use of '" << baseName << "' as type ";
  diagnostic.appendType(expected);
  diagnostic << at.range;
  for (auto &match : matched)
    noteCandidateType(diagnostic, *this, match.first);
  return {};
}

// The order sets the precedence: a lone function wins without its type being compared with
// expected, then the expected type decides, then the explicit parameters. A set with none of these
// ends in the error of resolveSingleFunction.
mlir::Attribute OverloadSet::resolveAsValue(mlir::Type expected,
                                            DeclNode *context) {
  if (functions.size() == 1)
    return resolveSingleFunction();
  if (expected)
    return resolveToFunctionType(expected, context, /*report=*/true);
  if (!site.operands.operands.empty())
    return resolveReference();
  return resolveSingleFunction();
}

// Picks the function by the destination's type if there is one, else by the explicit parameters,
// and copies the result into the destination. A set of fewer than two functions skips the type
// test.
UValue V::ZADO::emitOverloadSetValue(OverloadSet &set, ExprEmitter &emitter,
                                     LValue &dest) {
  auto withoutType = [&]() -> mlir::Attribute {
    // An empty set with explicit parameters is reported by resolveReference, and one without them
    // by resolveSingleFunction.
    if (set.functions.empty() && !set.site.operands.operands.empty())
      return set.resolveReference();
    return set.resolveSingleFunction();
  };
  mlir::Attribute callee;
  if (set.functions.size() < 2) {
    callee = withoutType();
  } else if (mlir::Type expected = dest.getType()) {
    callee = set.resolveToFunctionType(expected, emitter.getOwner(),
                                       /*report=*/true);
  } else if (!set.site.operands.operands.empty()) {
    callee = set.resolveReference();
  } else {
    callee = set.resolveSingleFunction();
  }
  auto value = llvm::dyn_cast_or_null<mlir::TypedAttr>(callee);
  // The resolver has returned nothing usable. The destination is still finalized before the empty
  // value is returned, as on the other failing exit below.
  if (!value) {
    dest.finalize(emitter);
    return {};
  }
  const ASTNode *node = set.site.operands.node;
  // Tested after resolution, so a name that cannot be resolved gets its own error instead of this
  // one.
  if (set.selfValue) {
    emitter.getSession().emitError(
        node->getLoc(),
        "member method closures are not supported; add '()' to call '" +
            set.baseName + "'");
    dest.finalize(emitter);
    return {};
  }
  return emitter.materializeValueCopy(UValue::param(value), node, dest);
}

UValue V::ZADO::resolveOverloadSetForDest(ExprEmitter &emitter,
                                          OverloadSetRecord &record,
                                          LValue &dest) {
  // The set is rebuilt from the record for this one call and dropped afterwards, so changes made
  // to it while resolving stay in this local object.
  OverloadSet set = makeOverloadSet(record, record.node, record.callKind,
                                    emitter);
  return emitOverloadSetValue(set, emitter, dest);
}
