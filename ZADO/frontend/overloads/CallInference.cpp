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
#include "ZADO/frontend/overloads/ParamMatcher.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/session/CrashTrace.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

void V::ZADO::reportArgumentCountMismatch(ParserDiagnostic &diagnostic,
                                          uint64_t minExpected,
                                          uint64_t maxExpected,
                                          uint64_t actual,
                                          llvm::StringRef noun) {
  diagnostic << " expects ";
  uint64_t expected = minExpected;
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

/// Whether \p op is a method of a trait whose compile-time parameter list
/// begins with the trait's implicit Self parameter (the trait's last).
static bool leadsWithTraitSelf(mlir::Operation *op) {
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(op);
  auto trait = fn ? llvm::dyn_cast_or_null<LIT::TraitDeclOp>(fn->getParentOp())
                  : LIT::TraitDeclOp();
  if (!trait || !trait.getParamsAttr() || trait.getParamDecls().empty() ||
      !fn.getParamsAttr() || fn.getParamsAttr().getValue().empty())
    return false;
  return fn.getParamsAttr().getValue().front() == trait.getParamDecls().back();
}

std::string ParamInf::getDeclName() const {
  if (!decl)
    return {};
  // The source name: a function's symbol is its overload symbol.
  return V::ZADO::getDeclName(decl->getOp()).str();
}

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

static PassingKind passingKindAt(PogListAttr list, unsigned index) {
  return list && index < list.getPogs().size() ? list.getPassingKindAt(index)
                                               : PassingKind::pos;
}

static mlir::StringAttr nameAt(PogListAttr list, unsigned index) {
  return list && index < list.getPogs().size() ? list.getNameAt(index)
                                               : mlir::StringAttr();
}

/// A binder that stands each parameter of \p list for itself by name, so
/// that what a diagnostic quotes names the parameters as they are written;
/// a parameter without a name stays as it is.
static ParamBinder makeParamNamer(PogListAttr list,
                                  llvm::ArrayRef<mlir::Type> types,
                                  mlir::MLIRContext *context) {
  llvm::SmallVector<mlir::TypedAttr, 4> names;
  for (auto [i, type] : llvm::enumerate(types)) {
    mlir::StringAttr name = nameAt(list, i);
    names.push_back(name ? mlir::TypedAttr(
                               ParamDeclRefAttr::get(context, name, type))
                         : mlir::TypedAttr());
  }
  return ParamBinder::initPositional(names);
}

/// The leading positional entries of \p list (\p count of them when the
/// list has no metadata): those before the first keyword-only or implicit
/// one, inferred ones not counted.
static uint64_t countPositionalParams(PogListAttr list, unsigned count) {
  uint64_t positional = 0;
  for (unsigned i = 0; i != count; ++i) {
    PassingKind kind = passingKindAt(list, i);
    if (kind == PassingKind::kw || kind == PassingKind::implicit)
      break;
    if (kind != PassingKind::inferred)
      ++positional;
  }
  return positional;
}

InferredParams ParamInf::inferForStruct() {
  ParserCrashTraceEntry crash(callSite.callLocation(),
                              "ParamInf::inferForStruct", session);
  structMode = true;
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
      ParamBinder namer =
          makeParamNamer(paramList, paramTypes, session.getContext());
      llvm::SmallVector<mlir::Attribute, 2> named;
      for (mlir::Attribute attr : constraints) {
        auto constraint = llvm::dyn_cast<ConstraintAttr>(attr);
        mlir::TypedAttr written =
            constraint ? namer.substituteTypedAttr(constraint.getProposition())
                       : mlir::TypedAttr();
        named.push_back(written ? ConstraintAttr::get(session.getContext(),
                                                      written,
                                                      constraint.getLoc())
                                : attr);
      }
      reportUnprovenConstraints(named, session, callSite.callLocation(),
                                decl);
    };
    if (!unprovenParamConstraints.empty())
      report(unprovenParamConstraints);
    else if (evidenceSink)
      for (mlir::Attribute attr : unprovenBodyConstraints) {
        // What is left to prove is the constraint of these values.
        auto constraint = llvm::dyn_cast<ConstraintAttr>(attr);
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
    if (cursor < count &&
        (kind == PassingKind::pos_or_kw || kind == PassingKind::pos)) {
      if (!bind(operands.operands[cursor], i, expected))
        return false;
      ++cursor;
      continue;
    }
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

bool ParamInf::bindVariadicParam(unsigned index, mlir::Type expected,
                                 size_t &cursor) {
  llvm::ArrayRef<CallOperand> operands = callSite.operands.operands;
  auto unpackedAt = [&](size_t at) -> LIT::UnpackedAttr {
    const CallOperand &operand = operands[at];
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
      CallOperand list = operands[cursor++];
      list.value = UValue::param(unpacked.getValue());
      std::optional<mlir::TypedAttr> value =
          bindArgumentToParam(list, expected, index);
      if (!value)
        return false;
      return !*value || getBinding(index) ||
             bindParam(index, *value, /*noConversion=*/false);
    }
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
    if (operand.value.is(UValue::Param) &&
        llvm::isa<UnboundAttr>(stripAllSugar(operand.value.getAttr()))) {
      emitError(locOf(operand)) << "unbound syntax (i.e. `_`) cannot be "
                                   "passed as a variadic parameter";
      return false;
    }
    if (!firstNode)
      firstNode = operand.node;
    mlir::Type element = substitute(elementType);
    std::optional<mlir::TypedAttr> value =
        bindArgumentToParam(operand, element, index);
    if (!value)
      return false;
    if (!*value) {
      incomplete = true;
      continue;
    }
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
  mlir::TypedAttr pattern = substitute(listValue);
  auto listType = llvm::dyn_cast<ParamListType>(
      stripSugarFromParamType(pattern.getType(), /*aliasesOnly=*/false));
  if (!listType) {
    emitError() << "internal error: malformed variadic parameter type";
    return false;
  }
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
  if (getBinding(index))
    return true;
  return bindParam(index,
                   UnknownAttr::get(session.getContext(), substitute(expected)),
                   /*noConversion=*/false);
}

mlir::TypedAttr ParamInf::resolveOverloadSetOperand(const CallOperand &operand,
                                                    mlir::Type expected,
                                                    unsigned index,
                                                    PogListAttr argList,
                                                    CallSyntaxKind syntax) {
  OverloadSetRecord *record = operand.value.getOverloadSet();
  if (!record)
    return {};
  expected = substitute(expected);
  ExprEmitter emitter = ExprEmitter::withoutBuilder(
      contextDecl, ExprContextKind::InParameterList);
  const ASTNode *node = operand.node ? operand.node : callSite.operands.node;
  OverloadSet set = makeOverloadSet(*record, node, CallKind::DirectCall,
                                    emitter);
  // A method bound to its value is no function value of its own.
  if (set.selfValue) {
    reportConversionFailure(operand, expected, index, argList, syntax);
    return {};
  }
  mlir::Attribute value;
  if (set.functions.size() == 1) {
    value = set.getSingleFunctionValue();
  } else if (expected && !findOpenParam(expected)) {
    auto makeError = [&](llvm::SMLoc loc) -> ParserDiagnostic & {
      return emitError(loc);
    };
    value = set.resolveToFunctionType(expected, contextDecl, makeError);
    if (!value && !hasPendingDiagnostic())
      reportConversionFailure(operand, expected, index, argList, syntax);
    return llvm::dyn_cast_or_null<mlir::TypedAttr>(value);
  } else {
    // The errors of a reference are reported where the call is.
    value = set.resolveReference();
  }
  auto typed = llvm::dyn_cast_or_null<mlir::TypedAttr>(value);
  if (!typed && !hasPendingDiagnostic())
    reportConversionFailure(operand, expected, index, argList, syntax);
  return typed;
}

mlir::TypedAttr ParamInf::convertListValue(mlir::TypedAttr value,
                                           mlir::Type expected,
                                           llvm::SMLoc at) {
  // A variadic parameter's value is known only through its type: the list
  // of its elements. The same list seen through a less refined element
  // bound is a value of the expected type.
  auto [actualElement, actualList] = getListParamInfo(value.getType());
  auto [expectedElement, expectedList] = getListParamInfo(expected);
  if (!actualList || !expectedList || !actualElement || !expectedElement)
    return {};
  auto actualType = llvm::cast<LIT::StructType>(strip(value.getType()));
  auto expectedType = llvm::cast<LIT::StructType>(strip(expected));
  if (actualType.getSymbol() != expectedType.getSymbol() ||
      stripUpcasts(actualList) != stripUpcasts(expectedList))
    return {};
  if (typeSatisfiesBound(session, at, actualElement, expectedElement,
                         contextDecl) != BoundDecision::True)
    return {};
  return UnknownAttr::get(session.getContext(), expected);
}

mlir::TypedAttr ParamInf::convertCallableStruct(mlir::TypedAttr value,
                                                unsigned index,
                                                mlir::Type expected,
                                                const CallOperand &operand) {
  mlir::Type declaredType = paramTypes[index];
  // Only a function type naming the list's own parameters is left to its
  // closure trait's aliases; one that names none converts as it stands.
  auto declared =
      llvm::dyn_cast_or_null<FuncTypeGeneratorType>(strip(declaredType));
  auto target = llvm::dyn_cast_or_null<GeneratorType>(strip(expected));
  mlir::Type type = value ? attrToType(value) : mlir::Type();
  if (!declared || !target || !target.isFuncTypeGenerator() ||
      !operand.node || !type || !llvm::isa<LIT::StructType>(strip(type)))
    return {};
  ParamBinder namer =
      makeParamNamer(paramList, paramTypes, session.getContext());
  auto named = llvm::dyn_cast_or_null<FuncTypeGeneratorType>(
      namer.substituteType(declared, 0));
  llvm::SmallVector<std::pair<mlir::StringAttr, mlir::TypedAttr>, 4> outer;
  for (unsigned i = 0, e = getNumParams(); i != e; ++i)
    if (mlir::StringAttr name = nameAt(paramList, i))
      outer.push_back({name, getBinding(i)});
  ExprEmitter checking =
      ExprEmitter::withoutBuilder(contextDecl, ExprContextKind::InParameterList);
  return convertCallableStructToFunction(checking, operand.node, value, named,
                                         outer, target);
}

/// The origins a capturing function \p value of this session writes
/// through its captures; none when \p value is no such function.
static std::optional<llvm::SmallVector<mlir::TypedAttr, 2>>
getCapturedWriteOrigins(ParserSession &session, mlir::TypedAttr value) {
  auto ref = llvm::dyn_cast_or_null<ParamDeclRefAttr>(
      value ? stripAllSugar(value) : mlir::TypedAttr());
  const llvm::SmallVector<mlir::Value, 2> *written =
      ref ? session.getDeclResolver().getCapturedWrites(ref) : nullptr;
  if (!written)
    return std::nullopt;
  llvm::SmallVector<mlir::TypedAttr, 2> origins;
  for (mlir::Value storage : *written)
    if (auto reference = llvm::dyn_cast<LIT::RefType>(storage.getType()))
      origins.push_back(reference.getOrigin());
  return origins;
}

std::optional<mlir::TypedAttr>
ParamInf::bindArgumentToParam(const CallOperand &operand,
                              mlir::Type declaredType, unsigned index) {
  mlir::TypedAttr value = operand.value.getKind() == UValue::Param
                              ? operand.value.getAttr()
                              : mlir::TypedAttr();
  if (operand.value.is(UValue::OverloadSet)) {
    mlir::TypedAttr resolved = resolveOverloadSetOperand(
        operand, declaredType, index, paramList, CallKind::ParamBindings);
    if (!resolved)
      return std::nullopt;
    CallOperand converted = operand;
    converted.value = UValue::param(resolved);
    return bindArgumentToParam(converted, declaredType, index);
  }
  if (value && llvm::isa<UnboundAttr>(stripAllSugar(value))) {
    if (structMode)
      unboundArgs.set(index);
    return mlir::TypedAttr();
  }
  if (findOpenParam(declaredType) &&
      !inferFromArgument(operand, index, declaredType, paramList,
                         CallKind::ParamBindings))
    return std::nullopt;
  mlir::Type expected = substitute(declaredType);
  if (findOpenParam(expected)) {
    deferred = true;
    return mlir::TypedAttr();
  }
  llvm::SMLoc at = operand.node ? operand.node->getLoc() : llvm::SMLoc();
  if (!value) {
    emitError(at) << "cannot use a dynamic value in a parameter list";
    return std::nullopt;
  }
  if (llvm::isa<LIT::UnpackedAttr>(stripAllSugar(value))) {
    emitError(at) << "invalid unpack in non-variadic parameter binding";
    return std::nullopt;
  }
  auto convert = [&](mlir::TypedAttr candidate) -> mlir::TypedAttr {
    // A value already of the parameter's type (a type value upcast to the
    // parameter's bound when it was bound) needs nothing.
    if (candidate.getType() == expected)
      return candidate;
    if (auto upcast = llvm::dyn_cast<UpcastAttr>(candidate))
      candidate = upcast.getInputTypeValue();
    if (typesAreEquivalent(candidate.getType(), expected))
      return candidate.getType() == expected
                 ? candidate
                 : rebindToType(candidate, expected);
    if (mlir::TypedAttr list = convertListValue(candidate, expected, at))
      return list;
    if (mlir::TypedAttr function =
            convertCallableStruct(candidate, index, expected, operand))
      return function;
    if (!bindCompileTimeArgument(candidate, operand.node, expected,
                                 contextDecl, session))
      return {};
    if (canImplicitlyConvertParam(candidate.getType(), expected, session))
      return convertParamValue(candidate, expected);
    // Conversions that need more than the values' types (a type value
    // bound to a trait, an implicit constructor) go through the emitter.
    ExprEmitter checking = ExprEmitter::withoutBuilder(
        contextDecl, ExprContextKind::InParameterList);
    UValue probed = UValue::param(candidate);
    return checking.probeConversion(probed, operand.node,
                                    ExprContextKind::InParameterList, expected);
  };
  mlir::TypedAttr converted = convert(value);
  // A function value passes only where the parameter's type lets it write
  // what it writes through its captures.
  bool writesImmutable = false;
  if (converted && index < paramTypes.size()) {
    std::optional<llvm::SmallVector<mlir::TypedAttr, 2>> writes =
        getCapturedWriteOrigins(session, value);
    writesImmutable = !functionWritesWithin(
        value.getType(), paramTypes[index],
        [&](mlir::Type type) { return substitute(type); },
        writes ? std::optional<llvm::ArrayRef<mlir::TypedAttr>>(*writes)
               : std::nullopt);
  }
  if (converted && !writesImmutable)
    return converted;
  CurrentDeclScope scope(contextDecl);
  ParserDiagnostic &diagnostic = emitError();
  if (decl)
    diagnostic << "'" << getDeclName() << "' ";
  diagnostic << "parameter ";
  diagnostic.appendTypeValue(ParamDeclRefAttr::get(
      session.getContext(), nameAt(paramList, index), paramTypes[index]));
  diagnostic << " has ";
  diagnostic.appendType(expected);
  diagnostic << " type, but value has type ";
  diagnostic.appendType(value.getType());
  // Function types print without their origins: say which part differs.
  if (writesImmutable)
    diagnostic << ", and it writes through captured origins that the "
                  "parameter's type names as immutable";
  else if (!functionCapturesWithin(value.getType(), expected))
    diagnostic << ", and it captures origins that the parameter's type does "
                  "not name";
  return std::nullopt;
}

void ParamInf::reportConversionFailure(const CallOperand &operand,
                                       mlir::Type expected, unsigned index,
                                       PogListAttr argList,
                                       CallSyntaxKind syntax) {
  expected = substitute(expected);
  // What stays open is quoted by the names the signature gives it.
  ParamBinder namer =
      makeParamNamer(paramList, paramTypes, session.getContext());
  auto shown = [&](mlir::Type type) {
    mlir::Type named = type ? namer.substituteType(type, 0) : mlir::Type();
    return named ? named : type;
  };
  mlir::Type actual = operand.value.getTypeInfo();
  ParserDiagnostic &diagnostic =
      emitError(operand.node ? operand.node->getLoc() : llvm::SMLoc());
  // A failure nobody reads needs no wording: printing the types dominates
  // the cost of ruling a candidate out.
  if (!diagnostic.isActive())
    return;
  if (syntax == CallKind::ImplicitConvert) {
    if (actual)
      diagnostic.appendType(actual);
    else
      diagnostic << "untyped value";
    diagnostic << " value to ";
    diagnostic.appendType(shown(expected));
    return;
  }
  if (mlir::StringAttr name = nameAt(argList, index);
      name && !name.getValue().empty()) {
    diagnostic << "value passed to ";
    diagnostic.appendQuotedName(name);
    diagnostic << " cannot be converted from ";
  } else {
    diagnostic << "value cannot be converted from ";
  }
  bool isTypeItself =
      actual && expected && actual == getMetaTypeOfType(expected);
  if (!actual)
    diagnostic << "untyped value";
  else if (isTypeItself)
    (diagnostic << "type value ").appendType(shown(expected));
  else
    diagnostic.appendType(actual);
  diagnostic << " to ";
  auto ref = llvm::dyn_cast_or_null<LIT::RefType>(strip(expected));
  if (!ref) {
    if (isTypeItself)
      diagnostic << "an instance of ";
    diagnostic.appendType(shown(expected));
    if (isTypeItself) {
      diagnostic << "; did you mean to instantiate ";
      diagnostic.appendType(shown(expected));
      diagnostic << "?";
    }
    if (!actual && operand.node)
      diagnostic.attachNote(operand.node->getLoc())
          << "try resolving the overloaded function first";
    // A value of trait type exists only at compile time: a closure, which
    // conforms to its function type's trait, still cannot be passed as one
    // at run time, and both types may print alike.
    if (actual && operand.node &&
        llvm::isa<LIT::TraitType>(strip(expected)) &&
        llvm::isa<LIT::StructType>(strip(actual)))
      diagnostic.attachNote(operand.node->getLoc())
          << "run-time values of a trait or function type are not supported; "
             "use a compile-time parameter of that type instead";
    return;
  }
  diagnostic << "ref ";
  diagnostic.appendType(shown(ref.getElementType()));
  if (!operand.node)
    return;
  // Why the operand cannot stand for the reference, the first reason that
  // applies.
  diagnostic.attachNote(operand.node->getLoc());
  UValue::Kind kind = operand.value.getKind();
  if (kind == UValue::Param || kind == UValue::OwnedRegister ||
      kind == UValue::OwnedMemory || kind == UValue::ComptimeOwnedMemory) {
    diagnostic << "cannot bind an RValue to a reference";
    return;
  }
  auto actualRef = operand.value.isMemory()
                       ? llvm::dyn_cast_or_null<LIT::RefType>(
                             operand.value.getMLIRType())
                       : LIT::RefType();
  if (!actualRef) {
    diagnostic << "operand does not have a memory representation";
    return;
  }
  if (!typesAreEquivalent(actualRef.getElementType(), ref.getElementType())) {
    diagnostic << "operand element type ";
    diagnostic.appendType(actualRef.getElementType());
    diagnostic << " doesn't match expected element type ";
    diagnostic.appendType(ref.getElementType());
    return;
  }
  if (actualRef.getAddressSpace() != ref.getAddressSpace()) {
    diagnostic << "operand address space ";
    diagnostic.appendTypeValue(actualRef.getAddressSpace());
    diagnostic << " doesn't match expected address space ";
    diagnostic.appendTypeValue(ref.getAddressSpace());
    return;
  }
  auto actualOrigin = llvm::cast<LIT::OriginType>(actualRef.getOrigin().getType());
  auto expectedOrigin = llvm::cast<LIT::OriginType>(ref.getOrigin().getType());
  if (!canImplicitlyConvertParam(actualOrigin, expectedOrigin, session)) {
    diagnostic << "operand mutability ";
    diagnostic.appendTypeValue(actualOrigin.getIsMutable());
    diagnostic << " doesn't match expected mutability ";
    diagnostic.appendTypeValue(expectedOrigin.getIsMutable());
    return;
  }
  auto printed = [&](mlir::TypedAttr origin, mlir::TypedAttr other) {
    mlir::TypedAttr stripped = LIT::stripOriginCasts(origin);
    return printOriginToString(
        stripped != LIT::stripOriginCasts(other) ? stripped : origin,
        &session);
  };
  diagnostic << "operand origin '"
             << printed(actualRef.getOrigin(), ref.getOrigin())
             << "' doesn't match expected origin '"
             << printed(ref.getOrigin(), actualRef.getOrigin()) << "'";
}

mlir::Type ParamInf::probeInitializerType(const UValue &initializer,
                                          mlir::Type expected) {
  ExprEmitter probe = ExprEmitter::withoutBuilder(
      contextDecl, ExprContextKind::InCollectionLiteral);
  auto builtType = [&](mlir::Type type) -> mlir::Type {
    if (!type || isTypeCheckErrorType(type))
      return {};
    CallOperands operands =
        buildInitializerOperands(initializer, type, LValue(), probe);
    // A literal element becomes its run-time type when the collection is
    // built: the probe sees it so, and the literals' own types (one per
    // value) do not each ask for another element type.
    for (CallOperand &element : operands.operands) {
      mlir::Type elementType = element.value.isUnresolved()
                                   ? mlir::Type()
                                   : element.value.getTypeInfo();
      if (mlir::Type target = elementType
                                  ? getNonMaterializableTarget(elementType,
                                                               session)
                                  : mlir::Type())
        element.value = UValue::param(llvm::cast<mlir::TypedAttr>(
            mlir::Attribute(UnknownAttr::get(session.getContext(), target))));
    }
    ConstructorProbe result = canConstructFrom(type, operands, contextDecl);
    return result.callee ? getCalleeResultType(result.callee) : mlir::Type();
  };
  // The parameters the expected type still leaves open are the literal's to
  // settle.
  if (mlir::Type built = builtType(replaceOpenParamsWithUnbound(expected)))
    return built;
  return builtType(getDefaultInitializerType(initializer, session));
}

bool ParamInf::inferFromInitializer(const CallOperand &operand, unsigned index,
                                    mlir::Type expected, PogListAttr argList,
                                    CallSyntaxKind syntax) {
  mlir::Type built = probeInitializerType(operand.value, expected);
  if (!built) {
    reportConversionFailure(operand, expected, index, argList, syntax);
    return false;
  }
  if (syntax == CallKind::ParamBindings) {
    // A literal among compile-time parameters must be a compile-time value.
    ExprEmitter checking = ExprEmitter::withoutBuilder(
        contextDecl, ExprContextKind::InParameterList);
    UValue probed = operand.value;
    mlir::TypedAttr value = checking.probeConversion(
        probed, operand.node, ExprContextKind::InParameterList, built);
    if (!value)
      return false;
    CallOperand converted = operand;
    converted.value = UValue::param(value);
    return inferFromArgument(converted, index, expected, argList, syntax);
  }
  ParamMatcher matcher(operand.node, *this, allowConversions);
  if (matcher.matchType(built, expected))
    return true;
  reportConversionFailure(operand, expected, index, argList, syntax);
  if (ParserDiagnostic *diagnostic = pendingDiagnostic())
    matcher.appendFailureReason(*diagnostic);
  return false;
}

bool ParamInf::inferFromArgument(const CallOperand &operand, unsigned index,
                                 mlir::Type declaredType, PogListAttr argList,
                                 CallSyntaxKind syntax) {
  if (operand.value.is(UValue::OverloadSet)) {
    mlir::TypedAttr resolved = resolveOverloadSetOperand(
        operand, declaredType, index, argList, syntax);
    if (!resolved)
      return false;
    CallOperand converted = operand;
    converted.value = UValue::param(resolved);
    return inferFromArgument(converted, index, declaredType, argList, syntax);
  }
  mlir::Type expected = substitute(declaredType);
  if (operand.value.is(UValue::Initializer))
    return inferFromInitializer(operand, index, expected, argList, syntax);
  mlir::Type actual = operand.value.getTypeInfo();
  if (!actual) {
    reportConversionFailure(operand, expected, index, argList, syntax);
    return false;
  }
  if (typesAreEquivalent(actual, expected))
    return true;
  if (llvm::isa<LIT::NameLookupArgWildcardType>(strip(actual)) &&
      !findOpenParam(expected))
    return true;

  ParamMatcher matcher(operand.node, *this, allowConversions);
  ParamBindingSnapshot snapshot = ParamBindingSnapshot::capture(matcher);
  if (matcher.matchType(actual, expected))
    return true;
  ParamMatcher::Record kept = matcher.getRecord();
  snapshot.rollback();

  auto reportKept = [&] {
    matcher.setRecord(kept);
    reportConversionFailure(operand, expected, index, argList, syntax);
    if (ParserDiagnostic *diagnostic = pendingDiagnostic())
      matcher.appendFailureReason(*diagnostic);
    return false;
  };
  if (mlir::Type target = getNonMaterializableTarget(actual, session)) {
    ParamBindingSnapshot fresh = ParamBindingSnapshot::capture(matcher);
    if (matcher.matchType(target, expected)) {
      conversionCost += 1;
      return true;
    }
    fresh.rollback();
  }
  if (!allowConversions)
    return reportKept();
  conversionCost += 2;
  if (!findOpenParam(expected)) {
    if (ArgumentBinder::bindArgument(operand.value, operand.node, expected,
                                     contextDecl, session))
      return true;
    return reportKept();
  }
  if (llvm::isa<LIT::StructType>(strip(expected)) && operand.node) {
    // A constructor of the open struct may build it from the operand.
    CallOperands conversion(CallKind::ImplicitConvert, operand.node, LValue(),
                            {{operand.value, operand.node}});
    ConstructorProbe probe = canConstructFrom(
        replaceOpenParamsWithUnbound(expected), conversion, contextDecl);
    if (!probe.flag && !probe.callee) {
      emitError(operand.node->getLoc())
          << "cannot convert to type with a previously diagnosed error";
      return false;
    }
    if (probe.callee) {
      ParamBindingSnapshot fresh = ParamBindingSnapshot::capture(matcher);
      mlir::Type built = getCalleeResultType(probe.callee);
      if (built && matcher.matchType(built, expected))
        return true;
      fresh.rollback();
    }
  }
  if (kept.status == ParamMatchFailure::UnresolvedParam) {
    if (syntax == CallKind::ParamBindings && !structMode) {
      deferred = true;
      return true;
    }
    unsigned failing = kept.paramIndex;
    mlir::TypedAttr defaultValue;
    if (paramList && failing < paramList.getPogs().size())
      defaultValue = paramList.getPogs()[failing].getDefaultValue();
    if (defaultValue) {
      mlir::TypedAttr substituted = substitute(defaultValue);
      if (!bindParam(failing, substituted, /*noConversion=*/false) ||
          !inferFromArgument(operand, index, declaredType, argList, syntax))
        return false;
      if (getBinding(failing) != substitute(defaultValue))
        return bindParam(failing, substitute(defaultValue), false);
      return true;
    }
  }
  if (kept.status == ParamMatchFailure::OverwritesUnbound) {
    matcher.setRecord(kept);
    ParserDiagnostic &diagnostic =
        emitError(operand.node ? operand.node->getLoc() : llvm::SMLoc());
    diagnostic << "failed to infer from type ";
    diagnostic.appendType(actual);
    matcher.appendFailureReason(diagnostic);
    return false;
  }
  return reportKept();
}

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
    value = substitute(value);
    if (findOpenParam(value))
      continue;
    CallOperand operand;
    operand.value = UValue::param(value);
    std::optional<mlir::TypedAttr> bound =
        bindArgumentToParam(operand, paramTypes[i], i);
    if (!bound)
      return false;
    if (*bound && !getBinding(i) && !bindParam(i, *bound, /*noConversion=*/true))
      return false;
  }
  for (unsigned i = 0, e = getNumParams(); i != e; ++i) {
    if (getBinding(i) || !paramList || i >= paramList.getPogs().size())
      continue;
    bool listParam =
        paramList.getVariadicKindAt(i) == VariadicKind::pos_vararg ||
        (!structMode && paramList.getPassingKindAt(i) == PassingKind::inferred &&
         getListParamInfo(substitute(paramTypes[i])).first);
    if (!listParam)
      continue;
    mlir::Type type = substitute(paramTypes[i]);
    auto [elementType, listValue] = getListParamInfo(type);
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
    if (!bindParam(i, UnknownAttr::get(session.getContext(), substitute(type)),
                   /*noConversion=*/true)) {
      emitError() << "failed to install default variadic parameter '"
                  << nameAt(paramList, i).getValue() << "'";
      return false;
    }
  }
  return true;
}

bool ParamInf::finishBindings() {
  for (unsigned i = 0, e = getNumParams(); i != e; ++i) {
    if (getBinding(i))
      continue;
    PassingKind kind = passingKindAt(paramList, i);
    mlir::Type type = substitute(paramTypes[i]);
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
    if (structMode)
      diagnostic << ", specify the parameter or use '_' or '...' to unbind "
                    "the parameter explicitly";
    return false;
  }
  return true;
}

bool ParamInf::checkBodyConstraints() {
  if (!paramList)
    return true;
  llvm::ArrayRef<ConstraintAttr> constraints = paramList.getBodyConstraints();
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
    if (mlir::TypedAttr named = namer.substituteTypedAttr(written))
      written = named;
    diagnostic.attachParamValueNote(mlir::Location(constraint.getLoc()),
                                    written)
        << "constraint declared here evaluated to False, expected ";
    diagnostic.appendTypeValue(written);
  }
  return false;
}

//===----------------------------------------------------------------------===//
// CallParamInf
//===----------------------------------------------------------------------===//

CallParamInf::CallParamInf(CallSiteInfo &callSite,
                           llvm::ArrayRef<mlir::Type> paramTypes,
                           PogListAttr paramList, bool allowConversions,
                           DeclNode *decl, bool quiet, GeneratorType callee,
                           CallOperands &callOperands,
                           llvm::ArrayRef<size_t> unmatchedKeywordOperands,
                           llvm::SmallVectorImpl<PendingCopy> &pendingCopies)
    : ParamInf(callSite, paramTypes, paramList, allowConversions, decl, quiet),
      callee(callee), callOperands(callOperands),
      unmatchedKeywordOperands(unmatchedKeywordOperands),
      pendingCopies(pendingCopies) {}

/// Value kinds held in memory, and those that are mutable places.
static bool isMemoryKind(UValue::Kind kind) {
  switch (kind) {
  case UValue::OwnedMemory:
  case UValue::ParametricBorrowedMemory:
  case UValue::ComptimeBorrowedMemory:
  case UValue::ComptimeOwnedMemory:
  case UValue::BorrowedMemory:
  case UValue::MutableMemory:
  case UValue::RefSlot:
    return true;
  default:
    return false;
  }
}

static bool isMutableLValueKind(UValue::Kind kind) {
  return kind == UValue::DynamicLValue || kind == UValue::MutableMemory ||
         kind == UValue::RefSlot;
}

static bool isOwnedKindForCost(UValue::Kind kind) {
  return kind == UValue::Param || kind == UValue::BorrowedRegister ||
         kind == UValue::ParametricBorrowedMemory ||
         kind == UValue::ComptimeBorrowedMemory ||
         kind == UValue::BorrowedMemory || isMutableLValueKind(kind);
}

bool CallParamInf::inferFromCallArgument(const CallOperand &operand,
                                         int64_t operandIndex,
                                         unsigned argIndex, mlir::Type argType,
                                         uint32_t convention) {
  FuncType funcType = llvm::cast<FuncType>(callee.getResultType());
  PogListAttr argList = funcType.getPogList();
  mlir::Type substituted = substitute(argType);
  mlir::Type valueType = LIT::getValueTypeForConvention(substituted, convention);
  llvm::SMLoc at = operand.node ? operand.node->getLoc() : llvm::SMLoc();
  UValue::Kind kind = operand.value.getKind();
  bool temporary = false;
  // The reference a memory operand is passed as, once its element type is
  // matched: it infers the argument's origin and mutability parameters.
  LIT::RefType memoryRef;
  if (convention == 6 || convention == 7) {
    if (auto ref = llvm::dyn_cast<LIT::RefType>(strip(substituted))) {
      if (isMemoryKind(kind) && operand.value.isMemory()) {
        memoryRef =
            llvm::dyn_cast_or_null<LIT::RefType>(operand.value.getMLIRType());
        // Only a mutable place, or a reference of open mutability passed
        // on, lends its mutability; any other view of memory is read-only.
        if (memoryRef && !isMutableLValueKind(kind) &&
            kind != UValue::ParametricBorrowedMemory)
          memoryRef = memoryRef.withMutability(false);
      } else if (!isMemoryKind(kind)) {
        // 0 is a mutable origin: a temporary has nothing to write back to.
        if (ref.getMutabilityKind() == 0) {
          ParserDiagnostic &diagnostic = emitError(at);
          diagnostic << "mutable reference argument ";
          diagnostic.appendQuotedName(nameAt(argList, argIndex));
          diagnostic << " cannot bind to temporary value";
          return false;
        }
        temporary = true;
        // The copy is read-only and lives in the default address space;
        // bind what the reference leaves open accordingly, when it can be.
        ParamMatcher matcher(operand.node, *this, allowConversions);
        mlir::MLIRContext *context = session.getContext();
        ParamBindingSnapshot snapshot = ParamBindingSnapshot::capture(matcher);
        if (!matcher.matchFieldValue(
                LIT::AnyOriginAttr::get(
                    context, LIT::OriginType::get(context, /*isMutable=*/false)),
                ref.getOrigin()))
          snapshot.rollback();
        snapshot = ParamBindingSnapshot::capture(matcher);
        if (!matcher.matchFieldValue(
                mlir::IntegerAttr::get(mlir::IndexType::get(context), 0),
                ref.getAddressSpace()))
          snapshot.rollback();
      }
    }
  } else if (convention == 5) {
    if (!isMutableLValueKind(kind)) {
      ParserDiagnostic &diagnostic = emitError(at);
      if (argIndex == 0 && (callOperands.kind == CallKind::MethodCall ||
                            callOperands.kind == CallKind::MethodCallSynthetic)) {
        diagnostic << "invalid use of mutating method on rvalue of type ";
        diagnostic.appendType(operand.value.getTypeInfo());
      } else {
        diagnostic << "value passed to mutable argument ";
        diagnostic.appendQuotedName(nameAt(argList, argIndex));
        diagnostic << " must be mutable";
      }
      session.getClosureBuilder().noteOwnedCapture(diagnostic, operand.value);
      return false;
    }
    mlir::Type lvalueType = operand.value.getTypeInfo();
    if (llvm::isa<LIT::NameLookupArgWildcardType>(strip(lvalueType)))
      return true;
    ParamMatcher matcher(operand.node, *this, allowConversions);
    if (!matcher.matchType(lvalueType, valueType)) {
      ParserDiagnostic &diagnostic = emitError(at);
      diagnostic << "l-value of type ";
      diagnostic.appendType(lvalueType);
      diagnostic << " cannot be converted to reference of type ";
      diagnostic.appendType(valueType);
      matcher.appendFailureReason(diagnostic);
      return false;
    }
  }
  if (memoryRef) {
    // A reference is passed as it is: its element type must be the
    // argument's, and the reference itself must fit the argument's.
    auto expectedRef = llvm::cast<LIT::RefType>(strip(substituted));
    ParamMatcher matcher(operand.node, *this, allowConversions);
    bool fits = matcher.matchType(memoryRef.getElementType(),
                                  expectedRef.getElementType());
    mlir::Type target = substitute(substituted);
    if (fits)
      fits = findOpenParam(target)
                 ? matcher.matchType(memoryRef, target)
                 : canImplicitlyConvertParam(memoryRef, target, session);
    if (!fits) {
      reportConversionFailure(operand, target, argIndex, argList,
                              callOperands.kind);
      return false;
    }
  }
  if (!inferFromArgument(operand, argIndex, valueType, argList,
                         callOperands.kind))
    return false;
  mlir::Type finalType = substitute(valueType);
  if (temporary)
    pendingCopies.push_back({operandIndex, argIndex, finalType});
  if (convention != 0 && isRegisterPassable(finalType, at, session))
    referenceCost += 1;
  mlir::Type actual = operand.value.getTypeInfo();
  if (actual && !typesAreEquivalent(actual, finalType))
    return true;
  bool inMemory = convention == 3 || convention == 4;
  if (isOwnedKindForCost(kind)) {
    if (inMemory)
      referenceCost += 2;
  } else if (!inMemory) {
    referenceCost += 1;
  }
  return true;
}

mlir::TypedAttr CallParamInf::elementOrigin(const CallOperand &operand,
                                            mlir::Type elementType,
                                            unsigned argIndex,
                                            int64_t operandIndex,
                                            uint32_t convention,
                                            LIT::OriginType originType) {
  mlir::Type element = substitute(elementType);
  UValue::Kind kind = operand.value.getKind();
  // Only a value in memory has a reference type of its own.
  LIT::RefType ref;
  if (isMemoryKind(kind) && operand.value.isMemory())
    ref = llvm::dyn_cast_or_null<LIT::RefType>(operand.value.getMLIRType());
  bool ownedInMemory = convention == 3;
  if (ref && ref.isInDefaultAddressSpace() &&
      typesAreEquivalent(ref.getElementType(), element) &&
      (!ownedInMemory || kind == UValue::OwnedMemory ||
       kind == UValue::ComptimeOwnedMemory))
    return LIT::castOriginTo(ref.getOrigin(), originType);
  // A place that code reads and writes is passed `mut` through a temporary
  // written back after the call (never through a copy, which would lose the
  // callee's writes); its origin is not known before then.
  if (convention == uint32_t(ArgConvention::mut) &&
      kind == UValue::DynamicLValue)
    return LIT::AnyOriginAttr::get(session.getContext(), originType);
  pendingCopies.push_back({operandIndex, argIndex, element});
  return LIT::AnyOriginAttr::get(session.getContext(), originType);
}

bool CallParamInf::bindPositionalVariadic(unsigned k, mlir::Type argType,
                                          size_t &cursor) {
  llvm::ArrayRef<CallOperand> operands = callOperands.operands;
  FuncType funcType = llvm::cast<FuncType>(callee.getResultType());
  uint32_t convention = funcType.getArgConventions()[k];
  if (cursor < operands.size() &&
      operands[cursor].passKind == PassKind::Star) {
    if (!inferFromCallArgument(operands[cursor], cursor, k, argType,
                               convention))
      return false;
    ++cursor;
    return true;
  }
  // The list struct is the value the argument passes, not its reference.
  PosVariadicInfo info = getPosVariadicInfo(
      strip(LIT::getValueTypeForConvention(substitute(argType), convention)));
  auto originType = info.origin ? llvm::dyn_cast<LIT::OriginType>(
                                      strip(info.origin.getType()))
                                : LIT::OriginType();
  if (!info.elementType || !originType) {
    emitError() << "internal error: malformed variadic argument type";
    return false;
  }
  mlir::MLIRContext *context = session.getContext();
  mlir::TypedAttr defaultSpace =
      mlir::IntegerAttr::get(mlir::IndexType::get(context), 0);
  uint32_t elementConvention = funcType.getVariadicConvention(k);
  llvm::SmallVector<mlir::TypedAttr, 4> origins;
  for (; cursor < operands.size(); ++cursor) {
    const CallOperand &operand = operands[cursor];
    if (operand.keyword)
      continue;
    if (operand.passKind == PassKind::Star) {
      emitError(operand.node ? operand.node->getLoc() : llvm::SMLoc())
          << "cannot unpack a value into a variadic argument";
      return false;
    }
    mlir::Type elementRef = LIT::RefType::get(
        info.elementType, info.origin, defaultSpace);
    if (!inferFromCallArgument(operand, cursor, k, elementRef,
                               elementConvention))
      return false;
    origins.push_back(elementOrigin(operand, info.elementType, k, cursor,
                                    elementConvention, originType));
  }
  ParamMatcher matcher(callSite.operands.node, *this,
                       /*allowConversions=*/false);
  return matcher.matchAttr(LIT::OriginUnionAttr::getNormalized(origins,
                                                               originType),
                           substitute(info.origin));
}

bool CallParamInf::bindKeywordVariadic(size_t k, mlir::Type argType) {
  // Each keyword that names no argument is an entry of the dictionary,
  // moved into it: a mutable reference in the default address space to
  // the dictionary's value type.
  mlir::Type valueType = getKwVariadicValueType(substitute(argType));
  if (!valueType) {
    emitError() << "internal error: malformed keyword variadic argument type";
    return false;
  }
  mlir::MLIRContext *context = session.getContext();
  mlir::Type entryRef = LIT::RefType::get(
      valueType,
      LIT::AnyOriginAttr::getWithMutability(context, /*isMutable=*/true),
      mlir::IntegerAttr::get(mlir::IndexType::get(context), 0));
  for (size_t index : unmatchedKeywordOperands)
    if (!inferFromCallArgument(callOperands.operands[index], index, k,
                               entryRef,
                               uint32_t(ArgConvention::owned_in_mem)))
      return false;
  return true;
}

void CallParamInf::matchPackRemainder(mlir::Type packType,
                                      const ASTNode *node) {
  mlir::TypedAttr matched = getVariadicPackParams(packType).matched;
  if (!matched)
    return;
  ParamMatcher matcher(node, *this, allowConversions);
  (void)matcher.matchAttr(
      UnknownAttr::get(session.getContext(), substitute(matched.getType())),
      matched);
}

/// The mutability of the origins of \p pack's elements.
static mlir::TypedAttr getPackMutability(LIT::RefPackType pack) {
  auto originType = llvm::dyn_cast<LIT::OriginType>(stripSugarFromParamType(
      pack.getOrigin().getType(), /*aliasesOnly=*/false));
  return originType ? originType.getIsMutable() : mlir::TypedAttr();
}

bool CallParamInf::forwardPack(const CallOperand &operand,
                               mlir::Type packType, LIT::RefPackType argPack) {
  llvm::SMLoc at = operand.node ? operand.node->getLoc() : llvm::SMLoc();
  mlir::Type operandType = operand.value.getTypeInfo();
  if (auto ref = llvm::dyn_cast_or_null<LIT::RefType>(strip(operandType)))
    operandType = ref.getElementType();
  DeclNode *packDecl = lookupDeclOfType(packType, session);
  if (!operandType || !packDecl ||
      lookupDeclOfType(operandType, session) != packDecl) {
    ParserDiagnostic &diagnostic = emitError(at);
    diagnostic << "cannot unpack value of type ";
    diagnostic.appendType(operandType);
    diagnostic << " into a variadic pack argument; expected a VariadicPack";
    return false;
  }
  mlir::TypedAttr argOwnership = getVariadicPackParams(packType).ownership;
  mlir::TypedAttr operandOwnership =
      getVariadicPackParams(operandType).ownership;
  if (argOwnership != operandOwnership) {
    ParserDiagnostic &diagnostic = emitError(at);
    diagnostic << "cannot unpack a variadic pack into a call that requires a "
                  "different ownership. Expected ";
    diagnostic.appendTypeValue(argOwnership);
    diagnostic << ", got ";
    diagnostic.appendTypeValue(operandOwnership);
    return false;
  }
  auto operandPack = llvm::dyn_cast_or_null<LIT::RefPackType>(
      getVariadicPackRefType(operandType));
  mlir::TypedAttr argMutable = getPackMutability(argPack);
  mlir::TypedAttr operandMutable =
      operandPack ? getPackMutability(operandPack) : mlir::TypedAttr();
  if (!operandPack || !argMutable || !operandMutable)
    return false;
  if (argMutable != ParamOperatorAttr::getBinary(POC::and_, operandMutable,
                                                 argMutable)) {
    ParserDiagnostic &diagnostic = emitError(at);
    diagnostic << "cannot unpack a variadic pack into a call that requires a "
                  "stricter mutability. Expected ";
    diagnostic.appendTypeValue(argMutable);
    diagnostic << ", got ";
    diagnostic.appendTypeValue(operandMutable);
    return false;
  }
  ParamMatcher matcher(operand.node, *this, allowConversions);
  if (matcher.matchAttr(operandPack.getVariadic(), argPack.getVariadic()) &&
      matcher.matchAttr(operandPack.getOrigin(), argPack.getOrigin())) {
    matchPackRemainder(packType, operand.node);
    return true;
  }
  ParserDiagnostic &diagnostic = emitError(at);
  diagnostic << "cannot unpack a pack of type ";
  diagnostic.appendType(operandPack.getVariadic().getType());
  diagnostic << " (";
  diagnostic.appendTypeValue(operandPack.getVariadic());
  diagnostic << ") into a call that expects a pack of type ";
  diagnostic.appendType(argPack.getVariadic().getType());
  diagnostic << " (";
  diagnostic.appendTypeValue(argPack.getVariadic());
  diagnostic << ")";
  matcher.appendFailureReason(diagnostic);
  return false;
}

bool CallParamInf::bindPackVariadic(unsigned k, mlir::Type argType,
                                    size_t &cursor) {
  llvm::ArrayRef<CallOperand> operands = callOperands.operands;
  FuncType funcType = llvm::cast<FuncType>(callee.getResultType());
  PogListAttr argList = funcType.getPogList();
  uint32_t convention = funcType.getArgConventions()[k];
  mlir::Type packType = strip(
      substitute(LIT::getValueTypeForConvention(argType, convention)));
  auto pack =
      llvm::dyn_cast_or_null<LIT::RefPackType>(getVariadicPackRefType(packType));
  auto listType =
      pack ? llvm::dyn_cast<ParamListType>(strip(pack.getVariadic().getType()))
           : ParamListType();
  auto originType =
      pack ? llvm::dyn_cast<LIT::OriginType>(strip(pack.getOrigin().getType()))
           : LIT::OriginType();
  if (!listType || !originType) {
    emitError() << "internal error: malformed variadic pack argument type";
    return false;
  }
  auto locOf = [](const CallOperand &operand) {
    return operand.node ? operand.node->getLoc() : llvm::SMLoc();
  };
  if (cursor < operands.size() && !operands[cursor].keyword &&
      operands[cursor].passKind == PassKind::Star) {
    if (!forwardPack(operands[cursor], packType, pack))
      return false;
    ++cursor;
    return true;
  }

  mlir::Type elementBound = listType.getElementType();
  auto known = llvm::dyn_cast<ParamListAttr>(stripAllSugar(pack.getVariadic()));
  mlir::StringAttr name = nameAt(argList, k);
  uint32_t elementConvention = funcType.getVariadicConvention(k);
  ExprEmitter checking = ExprEmitter::withoutBuilder(
      contextDecl, ExprContextKind::InTypeParameter);
  llvm::SmallVector<mlir::TypedAttr, 4> elements, origins;
  const ASTNode *firstNode = nullptr;
  size_t positional = 0;
  for (; cursor < operands.size(); ++cursor) {
    const CallOperand *current = &operands[cursor];
    if (current->keyword)
      continue;
    // A function name has no type of its own until its overload set is
    // resolved; the element is the function value it resolves to.
    CallOperand resolvedOperand;
    if (current->value.is(UValue::OverloadSet) &&
        !current->value.getTypeInfo() &&
        !(known && elements.size() < known.getElements().size())) {
      mlir::TypedAttr resolved = resolveOverloadSetOperand(
          *current, mlir::Type(), k, argList, callOperands.kind);
      if (!resolved)
        return false;
      resolvedOperand = *current;
      resolvedOperand.value = UValue::param(resolved);
      current = &resolvedOperand;
    }
    const CallOperand &operand = *current;
    ++positional;
    if (operand.passKind == PassKind::Star) {
      emitError(locOf(operand))
          << "concatenating unpacked positional arguments is not supported";
      return false;
    }
    if (!firstNode)
      firstNode = operand.node;
    size_t position = elements.size();
    mlir::TypedAttr element;
    if (known && position < known.getElements().size()) {
      element = known.getElements()[position];
    } else {
      mlir::Type type = operand.value.getTypeInfo();
      // A collection literal has no type before its destination gives it
      // one; a pack element takes the literal's own default collection, as
      // a single parameter inferred from it does.
      if (!type && operand.value.is(UValue::Initializer))
        type = probeInitializerType(operand.value, mlir::Type());
      if (!type) {
        ParserDiagnostic &diagnostic = emitError(locOf(operand));
        diagnostic << "could not infer type of parameter pack ";
        diagnostic.appendQuotedName(name);
        diagnostic << " given value with unresolved type";
        return false;
      }
      if (mlir::Type target = getNonMaterializableTarget(type, session))
        type = target;
      element = getTypeValueAttr(type);
      if (!bindCompileTimeArgument(element, operand.node, elementBound,
                                   contextDecl, session)) {
        ParserDiagnostic &diagnostic = emitError(locOf(operand));
        diagnostic << "could not convert element of ";
        diagnostic.appendQuotedName(name);
        diagnostic << " with type ";
        diagnostic.appendType(type);
        diagnostic << " to expected type ";
        diagnostic.appendType(elementBound);
        return false;
      }
      if (!typesAreEquivalent(element.getType(), elementBound)) {
        if (llvm::isa<NonStructTypeType>(strip(element.getType()))) {
          UValue probed = UValue::param(element);
          element = checking.probeConversion(probed, operand.node,
                                             ExprContextKind::InTypeParameter,
                                             elementBound);
          if (!element)
            return false;
        } else {
          element = UpcastAttr::get(session.getContext(), elementBound, element);
        }
      }
    }
    mlir::Type denoted = attrToType(element);
    if (!denoted ||
        !inferFromCallArgument(operand, cursor, k,
                               pack.getElementRefType(denoted),
                               elementConvention))
      return false;
    origins.push_back(elementOrigin(operand, denoted, k, cursor,
                                    elementConvention, originType));
    elements.push_back(element);
  }
  const ASTNode *node = firstNode ? firstNode : callSite.operands.node;
  ParamMatcher matcher(node, *this, allowConversions);
  if (!matcher.matchAttr(
          LIT::OriginUnionAttr::getNormalized(origins, originType),
          pack.getOrigin()))
    return false;
  mlir::Type listDesugared = getDesugaredType(pack.getVariadic().getType());

  if (auto elementList = llvm::dyn_cast<ParamListType>(strip(listDesugared));
      elementList &&
      matcher.matchAttr(ParamListAttr::get(session.getContext(), elements,
                                           elementList),
                        pack.getVariadic())) {
    matchPackRemainder(packType, node);
    return true;
  }
  ParserDiagnostic &diagnostic =
      emitError(node ? node->getLoc() : llvm::SMLoc());
  uint64_t leading =
      countPositionalParams(argList, argList ? argList.getPogs().size() : 0);
  if (leading && !known) {
    diagnostic << "assigning " << positional << " operand"
               << (positional == 1 ? "" : "s")
               << " to an unresolvable variadic pack argument";
    return false;
  }
  uint64_t expected =
      leading ? leading + (known ? known.getElements().size() : 0) - 1 : 0;
  uint64_t given = 0;
  for (const CallOperand &operand : operands)
    given += !operand.keyword;
  diagnostic << "callee with non-empty variadic pack argument";
  reportArgumentCountMismatch(diagnostic, expected, expected, given,
                              "positional operand");
  return false;
}

InferredParams CallParamInf::inferForCall() {
  ParserCrashTraceEntry crash(callSite.callLocation(),
                              "CallParamInf::inferForCall", session);
  structMode = false;
  if (!bindArguments())
    return {};
  auto funcType = llvm::dyn_cast<FuncType>(callee.getResultType());
  if (!funcType)
    return {};
  PogListAttr argList = funcType.getPogList();
  llvm::ArrayRef<CallOperand> operands = callOperands.operands;
  size_t n = operands.size(), i = 0;
  for (auto [k, argType] : llvm::enumerate(funcType.getInputs())) {
    uint32_t convention = funcType.getArgConventions()[k];
    if (convention == 8) {
      // The by-reference result slot is bound by the call emission, which
      // knows its destination.
      if (auto ref = llvm::dyn_cast<LIT::RefType>(strip(substitute(argType))))
        if (isRegisterPassable(ref.getElementType(), callSite.callLocation(),
                               session))
          ++referenceCost;
      continue;
    }
    if (convention == 9)
      continue;
    while (i < n && operands[i].keyword)
      ++i;
    VariadicKind variadic = argList && k < argList.getPogs().size()
                                ? argList.getVariadicKindAt(k)
                                : VariadicKind::not_vararg;
    if (variadic == VariadicKind::pos_vararg ||
        variadic == VariadicKind::pack_vararg) {
      // An empty variadic ranks below one that takes operands.
      if (i == n)
        ++conversionCost;
      else
        usesVariadic = true;
    }
    if (variadic == VariadicKind::pos_vararg) {
      if (!bindPositionalVariadic(k, argType, i))
        return {};
      continue;
    }
    if (variadic == VariadicKind::kw_vararg) {
      if (!bindKeywordVariadic(k, argType))
        return {};
      // Nothing positional is left for the arguments after `**`.
      i = n;
      continue;
    }
    if (variadic == VariadicKind::pack_vararg) {
      if (!bindPackVariadic(k, argType, i))
        return {};
      continue;
    }
    if (i < n) {
      if (operands[i].passKind == PassKind::Star) {
        emitError(operands[i].node ? operands[i].node->getLoc()
                                   : llvm::SMLoc())
            << "unpacked positional arguments are only supported for callees "
               "that expect a variadic pack argument at this position; to "
               "forward a runtime pack to a fixed-arity callee, route the call "
               "through a dispatcher whose argument is itself a variadic pack "
               "(e.g. `def shim[Ts: TypeList[Trait=AnyType, ...], //, callee: "
               "def(*args: *Ts) thin](...): callee(*pack)`)";
        return {};
      }
      if (!inferFromCallArgument(operands[i], i, k, argType, convention))
        return {};
      ++i;
      continue;
    }
    mlir::StringAttr name = nameAt(argList, k);
    const CallOperand *byKeyword = nullptr;
    int64_t keywordIndex = -1;
    for (auto [index, operand] : llvm::enumerate(operands))
      if (operand.keyword && operand.keyword == name) {
        byKeyword = &operand;
        keywordIndex = index;
        break;
      }
    if (byKeyword) {
      if (!inferFromCallArgument(*byKeyword, keywordIndex, k, argType,
                                 convention))
        return {};
      continue;
    }
    mlir::TypedAttr defaultValue;
    if (argList && k < argList.getPogs().size())
      defaultValue = argList.getPogs()[k].getDefaultValue();
    if (!defaultValue)
      return {};
    CallOperand constant;
    constant.value = UValue::param(substitute(defaultValue));
    constant.node = callSite.operands.node;
    if (!inferFromCallArgument(constant, -1, k, argType, convention))
      return {};
  }
  while (i < n && operands[i].keyword)
    ++i;
  if (i < n) {
    bool hasVariadicParam = false;
    if (paramList)
      for (unsigned p = 0, e = paramList.getPogs().size(); p != e; ++p)
        hasVariadicParam |=
            paramList.getVariadicKindAt(p) != VariadicKind::not_vararg;
    if (!hasVariadicParam)
      return {};
  }
  if (auto fn = decl ? llvm::dyn_cast_or_null<LIT::FnOp>(decl->getOp())
                     : LIT::FnOp()) {
    const LIT::SpecialFnInfo &info = fn.getSpecialFnInfo();
    bool constructs = (info.flags & LIT::InitializesSelf) ||
                      (info.name && llvm::StringRef(info.name) == "__new__");
    if (constructs && !checkConstructorResultParams())
      return {};
    if (!fn.getIsStatic() &&
        llvm::isa_and_nonnull<LIT::StructDeclOp>(fn->getParentOp()) &&
        !bindSelfOperand())
      return {};
  }
  if (!installDefaults())
    return {};
  if (deferred && !bindArguments())
    return {};
  if (!finishBindings() || !checkBodyConstraints())
    return {};
  return makeResult();
}

bool CallParamInf::bindSelfOperand() {
  FuncType funcType = llvm::cast<FuncType>(callee.getResultType());
  if (funcType.getInputs().empty() || callOperands.operands.empty())
    return true;
  uint32_t convention = funcType.getArgConventions()[0];
  mlir::Type argType = substitute(funcType.getInputs()[0]);
  mlir::Type valueType = LIT::getValueTypeForConvention(argType, convention);
  DeclNode *structDecl =
      valueType ? lookupDeclOfType(valueType, session) : nullptr;
  if (!structDecl || !structDecl->getSelfType())
    return true;
  mlir::Type self = structDecl->getSelfType();
  // The self type names the struct's parameters; in the method they are
  // its leading parameters, by position.
  if (auto structOp =
          llvm::dyn_cast_or_null<LIT::StructDeclOp>(structDecl->getOp())) {
    ParamSubstituter substituter(structOp.getParamDecls());
    self = substituter.substitute(self);
    if (!self)
      return true;
  }
  if (convention != 0 && convention != 2) {
    auto ref = llvm::dyn_cast<LIT::RefType>(strip(argType));
    if (!ref)
      return true;
    self = ref.withElementType(self);
  }
  // The operand was converted and costed as argument 0 already; this pass
  // only binds the struct's parameters, so it leaves costs and copies as
  // they were.
  uint64_t savedConversionCost = conversionCost;
  uint64_t savedReferenceCost = referenceCost;
  size_t savedCopies = pendingCopies.size();
  bool bound = inferFromCallArgument(callOperands.operands.front(), 0, 0,
                                     self, convention);
  conversionCost = savedConversionCost;
  referenceCost = savedReferenceCost;
  pendingCopies.truncate(savedCopies);
  return bound;
}

bool CallParamInf::checkConstructorResultParams() {
  FuncType funcType = llvm::cast<FuncType>(callee.getResultType());
  mlir::Type result = LIT::getFnResultType(funcType);
  if (!result)
    return true;
  result = substitute(result);
  llvm::ArrayRef<mlir::TypedAttr> values = getGeneratorOrStructInfo(result);
  if (values.empty())
    return true;
  CurrentDeclScope scope(decl);
  mlir::MLIRContext *context = session.getContext();
  auto report = [&](unsigned j, mlir::TypedAttr value,
                    mlir::TypedAttr expected) {
    ParserDiagnostic &diagnostic = emitError();
    diagnostic << "return type ";
    diagnostic.appendType(result);
    diagnostic << " parameter ";
    // The callee's parameter, by the name its list gives it.
    mlir::StringAttr paramName = nameAt(paramList, j);
    diagnostic.appendTypeValue(
        paramName && !paramName.getValue().empty()
            ? mlir::TypedAttr(ParamDeclRefAttr::get(context, paramName,
                                                    value.getType()))
            : mlir::TypedAttr(
                  ParamIndexRefAttr::get(context, 0, j, value.getType())));
    diagnostic << " value ";
    diagnostic.appendTypeValue(value);
    diagnostic << " doesn't match expected value ";
    diagnostic.appendTypeValue(expected);
    return false;
  };
  for (unsigned j = 0, e = std::min<size_t>(values.size(), getNumParams());
       j != e; ++j) {
    mlir::TypedAttr bound = getBinding(j);
    mlir::TypedAttr value = values[j];
    if (!value || bound == value)
      continue;
    ParamMatcher matcher(callSite.operands.node, *this, allowConversions);
    if (bound) {
      if (!matcher.matchAttr(bound, value))
        return report(j, value, bound);
      continue;
    }
    if (findOpenParam(value))
      continue;
    auto reference = ParamIndexRefAttr::get(context, 0, j,
                                            substitute(getParamType(j)));
    if (!matcher.matchAttr(value, reference))
      return report(j, reference, value);
  }
  return true;
}
