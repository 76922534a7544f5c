//===- ImplicitConversion.cpp - Compile-time values of a wider type --------===//
//
// The rules are tried cheapest first: equivalence, then kind tests by type
// identity; the closure-signature binding and the recursions on origin and
// function-literal types come last.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/types/ImplicitConversion.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/lit/LITTypeParams.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/UValue.h"
#include "ZADO/frontend/overloads/TraitBinding.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/AttrTypeSubElements.h"

using namespace V;
using namespace V::ZADO;
using mlir::TypedAttr;

static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

using LIT::isFuncLiteralGenerator;
using LIT::isFuncLiteralMetaType;

bool V::ZADO::isTypeDenotingType(mlir::Type type) {
  return LIT::isTypeKindType(strip(type));
}

template <typename CastAttrT> static TypedAttr stripCasts(TypedAttr value) {
  TypedAttr current = value;
  while (true) {
    TypedAttr stripped = stripAllSugar(current);
    if (auto cast = llvm::dyn_cast_or_null<CastAttrT>(stripped)) {
      current = cast.getInputTypeValue();
      continue;
    }
    if (auto typeParam = llvm::dyn_cast_or_null<TypeParamAttr>(stripped))
      if (auto param = llvm::dyn_cast<ParamType>(strip(typeParam.getValue()))) {
        current = param.getParam();
        continue;
      }
    return current;
  }
}

TypedAttr V::ZADO::stripUpcasts(TypedAttr value) {
  return stripCasts<UpcastAttr>(value);
}

TypedAttr V::ZADO::stripDowncasts(TypedAttr value) {
  return stripCasts<DowncastAttr>(value);
}

/// Two type-valued parameter expressions that denote one type through
/// witness tables or casts.
static bool paramExpressionsConvert(TypedAttr source, TypedAttr target) {
  auto witnessS = llvm::dyn_cast_or_null<GetWitnessAttr>(stripAllSugar(source));
  auto witnessT = llvm::dyn_cast_or_null<GetWitnessAttr>(stripAllSugar(target));
  if (witnessS && witnessT) {
    if (witnessS.getTraitName() != witnessT.getTraitName())
      return false;
    return stripUpcasts(witnessS.getTypeValue()) ==
           stripUpcasts(witnessT.getTypeValue());
  }
  TypedAttr s2 = stripDowncasts(source), t2 = stripDowncasts(target);
  if (s2 == source && t2 == target)
    return false;
  if (s2 == t2)
    return true;
  return stripUpcasts(s2) == stripUpcasts(t2);
}

/// The closure signature of a struct type, bound to its parameter values.
static GeneratorType getBoundClosureSignature(mlir::Type type,
                                              ParserSession &session) {
  DeclNode *decl = lookupDeclOfType(type, session);
  auto structDecl = llvm::dyn_cast_or_null<LIT::StructDeclOp>(
      decl ? decl->getOp() : nullptr);
  if (!structDecl)
    return {};
  std::optional<GeneratorType> signature = structDecl.getClosureSignature();
  if (!signature || !*signature)
    return {};
  llvm::ArrayRef<TypedAttr> values = getGeneratorOrStructInfo(type);
  if (values.empty())
    return *signature;
  return signature->bindParams(values, session.getParamEvaluator(),
                               llvm::function_ref<mlir::InFlightDiagnostic()>());
}

static bool isConstantsOfStaticOrigin(TypedAttr origin) {
  auto field = llvm::dyn_cast_or_null<LIT::OriginFieldAttr>(stripAllSugar(origin));
  if (!field || !llvm::isa<LIT::StaticOriginAttr>(stripAllSugar(field.getBase())) ||
      field.getField().getValue() != "__constants__")
    return false;
  auto type = llvm::dyn_cast<LIT::OriginType>(field.getType());
  return type && type.hasMutability(false);
}

/// Whether the memory `origin` names lies inside `target`'s: it is already a
/// member of `target`'s union, or it is a field of such a member (a field
/// lives inside its container, so `ref [self]` covers `self.n`). Mutability
/// is the caller's to check; here every origin is seen with `targetType`.
static bool originWithin(TypedAttr origin, TypedAttr target,
                         LIT::OriginType targetType) {
  if (TypedAttr cast = LIT::castOriginTo(origin, targetType))
    if (LIT::OriginUnionAttr::getNormalized({target, cast}, targetType) ==
        target)
      return true;
  TypedAttr stripped = stripAllSugar(LIT::stripOriginCasts(origin));
  if (auto field = llvm::dyn_cast_or_null<LIT::OriginFieldAttr>(stripped))
    return originWithin(field.getBase(), target, targetType);
  // The field origin of a union is the union of the members' fields.
  if (auto members = llvm::dyn_cast_or_null<LIT::OriginUnionAttr>(stripped))
    return llvm::all_of(members.getOperands(), [&](TypedAttr member) {
      return originWithin(member, target, targetType);
    });
  return false;
}

static bool referencesConvert(LIT::RefType source, LIT::RefType target,
                              ParserSession &session) {
  if (source.getAddressSpace() != target.getAddressSpace())
    return false;
  if (!typesAreEquivalent(source.getElementType(), target.getElementType()))
    return false;
  LIT::OriginType sourceOrigin = source.getOriginType();
  LIT::OriginType targetOrigin = target.getOriginType();
  if (sourceOrigin != targetOrigin &&
      !canImplicitlyConvertParam(sourceOrigin, targetOrigin, session))
    return false;
  TypedAttr origin = stripAllSugar(source.getOrigin());
  if (llvm::isa<LIT::AnyOriginAttr>(origin))
    return true;
  if (llvm::isa<LIT::ComptimeOriginAttr>(origin) &&
      isConstantsOfStaticOrigin(target.getOrigin()))
    return true;
  return originWithin(source.getOrigin(), target.getOrigin(), targetOrigin);
}

static FuncType getGeneratedFunction(GeneratorType generator) {
  return llvm::dyn_cast<FuncType>(generator.getResultType());
}

/// Whether what a function of type \p source captures lies inside the
/// capture origins that \p target names. A call through the target type
/// tracks only the target's origins, so a function that captures more
/// would hide its reads from the lifetime checker. Origins not yet known
/// (parameters, `_`) are left to the parameter matcher.
static bool capturesWithin(FuncType source, FuncType target) {
  TypedAttr sourceCaptures = LIT::getFuncTypeCaptureOrigins(source);
  TypedAttr targetCaptures = LIT::getFuncTypeCaptureOrigins(target);
  if (!sourceCaptures || !targetCaptures || sourceCaptures == targetCaptures)
    return true;
  auto sourceSet =
      llvm::dyn_cast<LIT::OriginSetAttr>(stripAllSugar(sourceCaptures));
  auto targetSet =
      llvm::dyn_cast<LIT::OriginSetAttr>(stripAllSugar(targetCaptures));
  if (!sourceSet || !targetSet)
    return true;
  // A type that names no origins (`capturing` alone) leaves the call to
  // read what the function itself captured.
  if (sourceSet.getOrigins().empty() || targetSet.getOrigins().empty())
    return true;
  // Members are compared as memory, whatever their mutability: a field of
  // a named origin lies inside it (`originWithin`). Binding an origin
  // parameter into a set drops its mutability; `functionWritesWithin`
  // checks what a function writes against the declared form.
  mlir::MLIRContext *context = source.getContext();
  auto type = LIT::OriginType::get(context, true);
  llvm::SmallVector<TypedAttr> members;
  for (TypedAttr member : targetSet.getOrigins())
    if (TypedAttr cast = LIT::castOriginTo(member, type))
      members.push_back(cast);
  TypedAttr targetUnion = LIT::OriginUnionAttr::getNormalized(members, type);
  if (llvm::isa<LIT::AnyOriginAttr>(stripAllSugar(targetUnion)))
    return true;
  return llvm::all_of(sourceSet.getOrigins(), [&](TypedAttr member) {
    return llvm::isa<LIT::AnyOriginAttr>(stripAllSugar(member)) ? false
           : originWithin(member, targetUnion, type);
  });
}

static bool functionTypesConvert(GeneratorType source, GeneratorType target) {
  FuncType s = getGeneratedFunction(source), t = getGeneratedFunction(target);
  if (!s || !t)
    return false;
  if (s.getInputs().size() != t.getInputs().size() ||
      s.getArgConventions() != t.getArgConventions() ||
      s.getResults() != t.getResults() ||
      source.getInputParams() != target.getInputParams() ||
      s.getFlags() != t.getFlags() || !capturesWithin(s, t))
    return false;
  PogListAttr pogsS = s.getPogList(), pogsT = t.getPogList();
  // A function that states `where` clauses the target does not stands for
  // it only where they hold: argument binding decides that in its scope.
  auto constraints = [](GeneratorType generator, PogListAttr args) {
    llvm::SmallVector<ConstraintAttr, 2> all;
    if (PogListAttr own = generator.getPogList())
      llvm::append_range(all, own.getBodyConstraints());
    if (args)
      llvm::append_range(all, args.getBodyConstraints());
    return all;
  };
  if (constraints(source, pogsS) != constraints(target, pogsT))
    return false;
  llvm::ArrayRef<uint32_t> conventions = s.getArgConventions();
  for (size_t i = 0, e = s.getInputs().size(); i != e; ++i) {
    uint32_t convention = i < conventions.size() ? conventions[i] : 0;
    if (!typesAreEquivalent(
            LIT::getValueTypeForConvention(s.getInputs()[i], convention),
            LIT::getValueTypeForConvention(t.getInputs()[i], convention)))
      return false;
    bool keyword = (pogsS && pogsS.getPassingKindAt(i) == PassingKind::kw) ||
                   (pogsT && pogsT.getPassingKindAt(i) == PassingKind::kw);
    if (keyword && s.getArgName(i) != t.getArgName(i))
      return false;
  }
  return true;
}

/// The function type a value of \p type calls, through a function literal;
/// null for other types.
static FuncType getCalledFuncType(mlir::Type type) {
  if (!type)
    return {};
  auto generator =
      llvm::dyn_cast_or_null<GeneratorType>(strip(getDesugaredType(type)));
  if (generator && generator.isFuncLiteralGenerator())
    if (TypedAttr literal = generator.getFuncLiteralSymbolConstant())
      generator = llvm::dyn_cast<GeneratorType>(strip(literal.getType()));
  return generator ? llvm::dyn_cast<FuncType>(strip(generator.getResultType()))
                   : FuncType();
}

bool V::ZADO::functionCapturesWithin(mlir::Type type, mlir::Type expected) {
  FuncType source = getCalledFuncType(type);
  FuncType target = getCalledFuncType(expected);
  return !source || !target || capturesWithin(source, target);
}

void V::ZADO::noteFunctionEffectMismatch(ParserDiagnostic &diagnostic,
                                         mlir::Type type, mlir::Type expected,
                                         llvm::SMLoc loc, bool compileTime) {
  FuncType source = getCalledFuncType(type);
  FuncType target = getCalledFuncType(expected);
  if (!source || !target || !diagnostic.isActive())
    return;
  auto differs = [&](FuncTypeFlags flag) {
    return source.hasFlag(flag) != target.hasFlag(flag);
  };
  if (differs(FuncTypeFlags::Capturing)) {
    if (target.hasFlag(FuncTypeFlags::Capturing)) {
      diagnostic.attachNote(loc)
          << "a function that is not 'capturing' does not convert to a "
             "'capturing' function type";
      // Only a compile-time value of such a type can be formed at all.
      if (compileTime)
        diagnostic << "; declare the function 'capturing' (or '@parameter' "
                      "when it is nested) to pass it here";
    } else {
      diagnostic.attachNote(loc)
          << "a 'capturing' function does not convert to a function type "
             "that is not 'capturing'";
    }
  }
  if (differs(FuncTypeFlags::Async)) {
    if (target.hasFlag(FuncTypeFlags::Async))
      diagnostic.attachNote(loc)
          << "a function that is not 'async' does not convert to an 'async' "
             "function type";
    else
      diagnostic.attachNote(loc)
          << "an 'async' function does not convert to a function type that "
             "is not 'async'";
  }
}

void V::ZADO::noteRuntimeTraitValue(ParserDiagnostic &diagnostic,
                                    mlir::Type type, mlir::Type expected,
                                    llvm::SMLoc loc, bool argument,
                                    ParserSession &session) {
  if (!type || !expected || !diagnostic.isActive() ||
      !llvm::isa<LIT::StructType>(strip(type)))
    return;
  bool closureToFunction = type != expected &&
                           getBoundClosureSignature(expected, session) &&
                           getBoundClosureSignature(type, session);
  if (!llvm::isa<LIT::TraitType>(strip(expected)) && !closureToFunction)
    return;
  attachRuntimeTraitNote(diagnostic, loc, argument);
}

void V::ZADO::attachRuntimeTraitNote(ParserDiagnostic &diagnostic,
                                     llvm::SMLoc loc, bool argument) {
  diagnostic.attachNote(loc)
      << "run-time values of a trait or function type are not supported";
  if (argument)
    diagnostic << "; use a compile-time parameter of that type instead";
}

/// Whether \p type is a struct the front end made for a closure or for a
/// function converted to one.
static bool isClosureStructType(mlir::Type type, ParserSession &session) {
  DeclNode *decl = lookupDeclOfType(type, session);
  auto structDecl = llvm::dyn_cast_or_null<LIT::StructDeclOp>(
      decl ? decl->getOp() : nullptr);
  return structDecl && structDecl.getDefinesClosure();
}

void V::ZADO::noteFunctionForClosureParam(ParserDiagnostic &diagnostic,
                                          mlir::Type type, mlir::Type expected,
                                          mlir::Type shown, llvm::SMLoc loc,
                                          ParserSession &session) {
  if (!type || !expected || !diagnostic.isActive() ||
      !GeneratorType::isFuncTypeGenerator(strip(type)))
    return;
  auto param = llvm::dyn_cast<ParamType>(strip(expected));
  mlir::Type bound = param ? strip(param.getParam().getType()) : mlir::Type();
  auto traits = llvm::dyn_cast_or_null<LIT::TraitType>(bound);
  if (auto any = llvm::dyn_cast_or_null<LIT::AnyTraitType>(bound))
    traits = any.getTraitType();
  if (!traits || !findClosureTraitDecl(session, traits))
    return;
  // The parameter is inferred from the argument's type, and a function's
  // type is its signature, which no closure struct stands for.
  ParserDiagnostic &note = diagnostic.attachNote(loc);
  note.appendType(shown);
  note << " is inferred from the argument's type, and the type of a function "
          "is not a closure type; bind ";
  note.appendType(shown);
  note << " to the function itself in the call's compile-time arguments, or "
          "pass a closure";
}

bool V::ZADO::isFunctionAsFunctionTypeValue(mlir::TypedAttr value,
                                            ParserSession &session) {
  mlir::Type denoted = value ? getTypeFromTypeParamAttr(value) : mlir::Type();
  auto traits = denoted ? llvm::dyn_cast<LIT::TraitType>(strip(value.getType()))
                        : LIT::TraitType();
  if (!traits || !findClosureTraitDecl(session, traits))
    return false;
  return isClosureStructType(denoted, session);
}

bool V::ZADO::isClosureMeetingFunctionType(mlir::Type type,
                                           mlir::Type expected,
                                           ParserSession &session) {
  if (!type || !expected || type == expected ||
      !llvm::isa<LIT::StructType>(strip(type)) ||
      !isClosureStructType(type, session))
    return false;
  if (getBoundClosureSignature(expected, session))
    return true;
  auto traits = llvm::dyn_cast<LIT::TraitType>(strip(expected));
  return traits && findClosureTraitDecl(session, traits);
}

void V::ZADO::appendClosureOrType(ParserDiagnostic &diagnostic,
                                  mlir::Type type, bool closure) {
  if (closure)
    diagnostic << "closure ";
  diagnostic.appendType(type);
}

void V::ZADO::appendFunctionOrType(ParserDiagnostic &diagnostic,
                                   mlir::Type type, bool function) {
  if (function)
    diagnostic << "function type ";
  diagnostic.appendType(type);
}

bool V::ZADO::functionWritesWithin(
    mlir::Type type, mlir::Type declared,
    llvm::function_ref<mlir::Type(mlir::Type)> substitute,
    std::optional<llvm::ArrayRef<TypedAttr>> writes) {
  FuncType source = getCalledFuncType(type);
  FuncType target = getCalledFuncType(declared);
  auto captureSet = [](FuncType function) {
    TypedAttr captures =
        function ? LIT::getFuncTypeCaptureOrigins(function) : TypedAttr();
    return llvm::dyn_cast_or_null<LIT::OriginSetAttr>(
        captures ? stripAllSugar(captures) : TypedAttr());
  };
  LIT::OriginSetAttr sourceSet = captureSet(source);
  LIT::OriginSetAttr targetSet = captureSet(target);
  // A type that names no origins (`capturing` alone) leaves the call to
  // read and write what the function itself captured.
  if (!sourceSet || !targetSet || targetSet.getOrigins().empty())
    return true;
  // The members the declaration does not name as immutable (an origin
  // parameter of an immutable origin type is), with their values bound.
  llvm::SmallVector<TypedAttr> kept;
  for (TypedAttr member : targetSet.getOrigins())
    if (!LIT::originHasMutability(member, false))
      kept.push_back(member);
  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement([&](FuncType function) -> std::optional<mlir::Type> {
    if (function != target)
      return std::nullopt;
    return LIT::withFuncTypeCaptureOrigins(
        function, LIT::OriginSetAttr::get(function.getContext(), kept));
  });
  mlir::Type bound = substitute(replacer.replace(declared));
  LIT::OriginSetAttr writableSet = captureSet(getCalledFuncType(bound));
  if (!writableSet)
    return true;
  mlir::MLIRContext *context = source.getContext();
  auto mutableType = LIT::OriginType::get(context, true);
  llvm::SmallVector<TypedAttr> writable;
  for (TypedAttr member : writableSet.getOrigins())
    if (TypedAttr cast = LIT::castOriginTo(member, mutableType))
      writable.push_back(cast);
  TypedAttr writableUnion =
      LIT::OriginUnionAttr::getNormalized(writable, mutableType);
  if (!writable.empty() &&
      llvm::isa<LIT::AnyOriginAttr>(stripAllSugar(writableUnion)))
    return true;
  auto writesWithin = [&](TypedAttr origin) {
    return !writable.empty() &&
           originWithin(origin, writableUnion, mutableType);
  };
  if (writes)
    return llvm::all_of(*writes, writesWithin);
  return llvm::all_of(sourceSet.getOrigins(), [&](TypedAttr member) {
    return !LIT::originHasMutability(member, true) || writesWithin(member);
  });
}

bool V::ZADO::canImplicitlyConvertParam(mlir::Type type, mlir::Type expected,
                                        ParserSession &session) {
  if (!type || !expected)
    return false;
  if (type == expected)
    return true;
  // Equivalence, with each type desugared once: desugaring walks the whole
  // type, and every candidate of every call asks this. Two structs have the
  // same kind exactly when they are the same struct, which is compared
  // without uniquing their meta types.
  auto structType = llvm::dyn_cast_or_null<LIT::StructType>(strip(type));
  auto expectedStruct =
      llvm::dyn_cast_or_null<LIT::StructType>(strip(expected));
  if (structType && expectedStruct) {
    if (structType == expectedStruct)
      return true;
  } else if (mlir::Type metaType = getMetaTypeOfType(type);
             isStructMetaType(metaType) &&
             metaType == getMetaTypeOfType(expected)) {
    return true;
  }
  mlir::Type desugaredSource = getDesugaredType(type);
  mlir::Type desugaredTarget = getDesugaredType(expected);
  if (desugaredSource == desugaredTarget)
    return true;
  // A value that already failed checking was reported; accepting it keeps
  // one mistake from cascading into more errors.
  if (isTypeCheckErrorType(type) || isTypeCheckErrorType(expected))
    return true;
  mlir::Type source = strip(desugaredSource);
  mlir::Type target = strip(desugaredTarget);
  if (llvm::isa<TypeType>(target))
    return isTypeDenotingType(source);
  if (isFuncLiteralMetaType(source) && llvm::isa<NonStructTypeType>(target))
    return true;
  auto paramS = llvm::dyn_cast<ParamType>(source);
  auto paramT = llvm::dyn_cast<ParamType>(target);
  if (paramS && paramT)
    return paramExpressionsConvert(paramS.getParam(), paramT.getParam());
  if (llvm::isa<LIT::StructType>(source) && llvm::isa<LIT::StructType>(target)) {
    GeneratorType signatureS = getBoundClosureSignature(source, session);
    GeneratorType signatureT = getBoundClosureSignature(target, session);
    if (signatureS || signatureT)
      return signatureS && signatureT &&
             canImplicitlyConvertParam(signatureS, signatureT, session);
  }
  auto originS = llvm::dyn_cast<LIT::OriginType>(source);
  auto originT = llvm::dyn_cast<LIT::OriginType>(target);
  if (originS && originT) {
    // Accepting is only narrowing: a mutable origin may stand for an
    // immutable one, never the reverse. Known mutabilities are compared
    // directly; others through the simplified `and`.
    std::optional<bool> targetMutable =
        LIT::getConstantTruth(originT.getIsMutable());
    std::optional<bool> sourceMutable =
        LIT::getConstantTruth(originS.getIsMutable());
    if (targetMutable && sourceMutable) {
      if (!*targetMutable || *sourceMutable)
        return true;
    } else {
      TypedAttr both = ParamOperatorAttr::getBinary(
          POC::and_, originT.getIsMutable(), originS.getIsMutable());
      if (both == originT.getIsMutable())
        return true;
    }
  }
  auto refS = llvm::dyn_cast<LIT::RefType>(source);
  auto refT = llvm::dyn_cast<LIT::RefType>(target);
  if (refS && refT)
    return referencesConvert(refS, refT, session);
  auto generatorS = llvm::dyn_cast<GeneratorType>(source);
  auto generatorT = llvm::dyn_cast<GeneratorType>(target);
  if (generatorS && generatorT && generatorT.isFuncTypeGenerator()) {
    if (generatorS.isFuncLiteralGenerator()) {
      TypedAttr literal = generatorS.getFuncLiteralSymbolConstant();
      return literal &&
             canImplicitlyConvertParam(literal.getType(), expected, session);
    }
    if (generatorS.isFuncTypeGenerator())
      return functionTypesConvert(generatorS, generatorT);
  }
  return false;
}

TypedAttr V::ZADO::convertParamValue(TypedAttr value, mlir::Type target) {
  mlir::Type type = strip(value.getType());
  mlir::Type strippedTarget = strip(target);
  if (llvm::isa<LIT::OriginType>(type))
    if (auto originTarget = llvm::dyn_cast<LIT::OriginType>(strippedTarget))
      value = LIT::castOriginTo(value, originTarget);
  if ((llvm::isa<LIT::TraitType, LIT::AnyTraitType>(type) &&
       llvm::isa<TypeType>(strippedTarget)) ||
      (isFuncLiteralMetaType(type) &&
       llvm::isa<NonStructTypeType>(strippedTarget))) {
    mlir::Type denoted = attrToType(value);
    return TypeParamAttr::get(target.getContext(), denoted, denoted, target);
  }
  if (isFuncLiteralGenerator(type))
    if (auto generator = llvm::dyn_cast<GeneratorType>(strippedTarget);
        generator && generator.isFuncTypeGenerator())
      if (TypedAttr literal =
              llvm::cast<GeneratorType>(type).getFuncLiteralSymbolConstant())
        value = literal;
  if (value.getType() == target)
    return value;
  return ParamOperatorAttr::getWithType(POC::rebind, {value}, target);
}
