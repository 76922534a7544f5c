//===- ParamOperands.cpp - One operand for one parameter ------------------===//
//
// An operand is bound to a compile-time parameter, or matched against a
// declared type that mentions parameters, as it is or through a conversion:
// an overloaded name resolved to the function the parameter wants, a
// collection literal built as the type it is matched against, a callable
// struct as a function value. When none fits, the conversion failure is
// the state's pending diagnostic.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/CallInference.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITSpecialFns.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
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

mlir::Type V::ZADO::callinference::getNoneStructType(ParserSession &session,
                                                     llvm::SMLoc loc) {
  if (!session.isPreludeEnabled() || !session.getRootDecl())
    return {};
  ModuleEntry *prelude =
      session.importModule("std.prelude", session.getRootDecl(), loc);
  if (!prelude || !prelude->decl)
    return {};
  LookupResult found =
      session.lookupNameInScope("NoneType", loc, prelude->decl,
                                /*walkOuterScopes=*/false,
                                /*resolveAllFound=*/false);
  if (!found.found() || found.decls.empty())
    return {};
  return session.lookupTypeInModule("NoneType", prelude->decl, loc);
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

/// The origins a capturing function \p value that the code of \p scope
/// sees writes through its captures; none when \p value is no such
/// function.
static std::optional<llvm::SmallVector<mlir::TypedAttr, 2>>
getCapturedWriteOrigins(ParserSession &session, const DeclNode *scope,
                        mlir::TypedAttr value) {
  auto ref = llvm::dyn_cast_or_null<ParamDeclRefAttr>(
      value ? stripAllSugar(value) : mlir::TypedAttr());
  const llvm::SmallVector<mlir::Value, 2> *written =
      ref ? session.getDeclResolver().getCapturedWrites(scope, ref) : nullptr;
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
    // A value the conversion refuses (a literal out of the type's range)
    // only rules this candidate out, as a run-time operand's would; the
    // refusal is said with the failure's text, when that is wanted.
    QuietRefutations refusalUnsaid(session, failureTextDropped);
    return checking.probeConversion(probed, operand.node,
                                    ExprContextKind::InParameterList, expected);
  };
  mlir::TypedAttr converted = convert(value);
  // A function value passes only where the parameter's type lets it write
  // what it writes through its captures.
  bool writesImmutable = false;
  if (converted && index < paramTypes.size()) {
    std::optional<llvm::SmallVector<mlir::TypedAttr, 2>> writes =
        getCapturedWriteOrigins(session, contextDecl, value);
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
  noteFunctionEffectMismatch(diagnostic, value.getType(), expected, at,
                             /*compileTime=*/true);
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
  bool closure = isClosureMeetingFunctionType(actual, expected, session);
  if (!actual)
    diagnostic << "untyped value";
  else if (isTypeItself)
    (diagnostic << "type value ").appendType(shown(expected));
  else
    appendClosureOrType(diagnostic, actual, closure);
  diagnostic << " to ";
  auto ref = llvm::dyn_cast_or_null<LIT::RefType>(strip(expected));
  if (!ref) {
    if (isTypeItself)
      diagnostic << "an instance of ";
    appendFunctionOrType(diagnostic, shown(expected), closure);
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
    if (actual && operand.node)
      noteRuntimeTraitValue(diagnostic, actual, expected,
                            operand.node->getLoc(), /*argument=*/true,
                            session);
    if (actual && operand.node)
      noteFunctionEffectMismatch(diagnostic, actual, expected,
                                 operand.node->getLoc(),
                                 /*compileTime=*/false);
    if (actual && operand.node)
      noteFunctionForClosureParam(diagnostic, actual, expected,
                                  shown(expected), operand.node->getLoc(),
                                  session);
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

/// Whether \p type is a struct that no substitution changes, of a package
/// whose file was verified whole when written (the installation's library).
/// Reading such a struct, its members and what they name reports nothing,
/// nor reaches a declaration read from source.
static bool isStructOfVerifiedPackage(mlir::Type type,
                                      ParserSession &session) {
  auto structType = type ? llvm::dyn_cast<LIT::StructType>(
                               stripSugarFromParamType(type, false))
                         : LIT::StructType();
  if (!structType || canSubstitutionChange(type))
    return false;
  const std::unique_ptr<ModuleEntry> &root =
      session.getSharedState().rootEntry;
  ModuleEntry *entry =
      root ? root->childrenByName.lookup(
                 structType.getSymbol().getRootReference())
           : nullptr;
  return entry && entry->reader && entry->verifiedWhenWritten &&
         !entry->damaged;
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
  mlir::Type target = getNonMaterializableTarget(actual, session);
  if (!target && isNoneType(actual))
    target = getNoneStructType(
        session, operand.node ? operand.node->getLoc() : llvm::SMLoc());
  if (target) {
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
  // The candidate now costs more than one that needs no conversion, which
  // is known to exist: it fails as it does when no conversion is found.
  // The probe is skipped only where it could report nothing: between
  // structs of the verified library, with no extension from source that
  // could add a constructor, and no pending error that a found conversion
  // would let the binding report.
  if (conversionsCannotWin && bindingCallOperand && !hasPendingDiagnostic() &&
      !session.getDeclResolver().hasSourceExtensions() &&
      isStructOfVerifiedPackage(actual, session) &&
      isStructOfVerifiedPackage(expected, session))
    return reportKept();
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
