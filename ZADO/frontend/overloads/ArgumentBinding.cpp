//===- ArgumentBinding.cpp - Whether a value may be passed to a parameter -===//
//
// The checks run from the cheapest to the costliest. An answer is memoised
// under (argument type, parameter type) only when it depends on nothing
// else: decisions that evaluated a generator's constraints, or that would
// depend on the traits and extensions visible in the use's scope, are made
// again each time. Lookup and store use the same key.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/ArgumentBinding.h"

#include "ZADO/frontend/conformance/Conformance.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/comptime/ConstraintEvaluation.h"
#include "ZADO/frontend/emit/UValue.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/frontend/overloads/ParamMatcher.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

namespace {
/// A decision of one binding step: not applicable, or a bool that may or
/// may not be memoised.
struct StepDecision {
  enum { NotApplicable, Memoisable, Transient } kind = NotApplicable;
  bool value = false;
};
} // namespace

static GeneratorType asGenerator(mlir::Type type) {
  return llvm::dyn_cast_or_null<GeneratorType>(strip(type));
}

/// Whether two function-type generators have matching signatures, with the
/// target's parameters inferred from the source's.
static bool matchGeneratorSignatures(GeneratorType source, GeneratorType target,
                                     const ASTNode *node, DeclNode *use,
                                     ParserSession &session) {
  UnboundParamInf state(use, session, {}, PogListAttr(),
                        node ? node->getLoc() : llvm::SMLoc(), /*quiet=*/true);
  // Conventions, results and effects that differ are adapted by a thunk.
  ParamMatcher matcher(node, state, /*allowConversions=*/true);
  return matcher.matchFuncTypeGenerators(source, target);
}

/// The function a function-literal generator stands for, as a function-type
/// generator over the same parameters; null for other generators.
static GeneratorType getLiteralFunction(GeneratorType generator) {
  if (!generator.isFuncLiteralGenerator())
    return {};
  mlir::TypedAttr symbol = generator.getFuncLiteralSymbolConstant();
  return symbol ? asGenerator(symbol.getType()) : GeneratorType();
}

/// The `where` clauses a generator states: its own and, for a function
/// type or literal, those of the function's signature.
static llvm::SmallVector<ConstraintAttr, 2>
getBodyConstraints(GeneratorType generator) {
  llvm::SmallVector<ConstraintAttr, 2> constraints;
  if (GeneratorType function = getLiteralFunction(generator))
    generator = function;
  if (PogListAttr pogs = generator.getPogList())
    llvm::append_range(constraints, pogs.getBodyConstraints());
  if (auto func = llvm::dyn_cast_or_null<FuncType>(
          strip(generator.getResultType())))
    if (PogListAttr args = func.getPogList())
      llvm::append_range(constraints, args.getBodyConstraints());
  return constraints;
}

bool V::ZADO::generatorHasBodyConstraints(mlir::Type type) {
  GeneratorType generator = asGenerator(type);
  return generator && !getBodyConstraints(generator).empty();
}

mlir::Type V::ZADO::dropGeneratorBodyConstraints(mlir::Type type) {
  GeneratorType generator = asGenerator(type);
  if (!generator)
    return type;
  mlir::Type result = generator.getResultType();
  if (auto func = llvm::dyn_cast_or_null<FuncType>(strip(result)))
    if (PogListAttr args = func.getPogList();
        args && !args.getBodyConstraints().empty())
      result = FuncType::get(
          func.getFunctionType(), func.getArgConventions(), func.getFlags(),
          func.getMetadata(),
          PogListAttr::get(args.getContext(), args.getPogs(), {},
                           args.getConvention()));
  return GeneratorType::get(generator.getContext(),
                            generator.getInputParams(), result,
                            generator.withoutBodyConstraints().getPogList());
}

/// Whether every `where` clause of \p generator holds where it is used,
/// decided without a word: a clause nothing proves does not hold.
static bool bodyConstraintsHold(GeneratorType generator, DeclNode *use,
                                llvm::SMLoc loc, ParserSession &session) {
  llvm::SmallVector<ConstraintAttr, 2> constraints =
      getBodyConstraints(generator);
  if (constraints.empty())
    return true;
  if (!use)
    return false;
  std::optional<ParserDiagnostic> scratch;
  return checkConstraints(
             use, constraints, {},
             [&](std::optional<llvm::SMLoc>) -> ParserDiagnostic & {
               scratch.emplace(session.emitError(loc, ""));
               scratch->deactivate();
               return *scratch;
             },
             /*deferred=*/nullptr, /*binder=*/nullptr) ==
         ConstraintCheckResult::Satisfied;
}

bool V::ZADO::checkGeneratorConstraints(mlir::Type sourceType,
                                        mlir::Type targetType, DeclNode *use,
                                        llvm::SMLoc loc,
                                        ParserSession &session) {
  GeneratorType source = asGenerator(sourceType);
  GeneratorType target = asGenerator(targetType);
  if (!source || !target || !getBodyConstraints(target).empty())
    return false;
  // A function's signature is matched against the target's by the parameter
  // matcher, which adapts what differs; other generators must be the target
  // once their clauses are dropped.
  if (!FuncTypeGeneratorType::classof(source) &&
      !typesAreEquivalent(source.withoutBodyConstraints(), target))
    return false;
  return bodyConstraintsHold(source, use, loc, session);
}

/// A generator value with no input parameters binds through its result
/// type, when the clauses it states hold where it is used.
static StepDecision bindGeneratorResult(const UValue &argument,
                                        const ASTNode *node, mlir::Type param,
                                        DeclNode *use,
                                        ParserSession &session) {
  if (argument.getKind() != UValue::Param || !argument.getAttr())
    return {};
  GeneratorType generator = asGenerator(argument.getAttr().getType());
  if (!generator || !generator.getInputParams().empty() ||
      !typesAreEquivalent(generator.getResultType(), param))
    return {};
  if (getBodyConstraints(generator).empty())
    return {StepDecision::Memoisable, true};
  // What holds depends on the scope of the use: decided afresh each time.
  return {StepDecision::Transient,
          bodyConstraintsHold(generator, use,
                              node ? node->getLoc() : llvm::SMLoc(), session)};
}

bool V::ZADO::canConvertGenerator(const UValue &argument, const ASTNode *node,
                                  mlir::Type sourceType, mlir::Type targetType,
                                  DeclNode *use, ParserSession &session) {
  GeneratorType source = asGenerator(sourceType);
  GeneratorType target = asGenerator(targetType);
  if (!source || !target)
    return false;
  // A function literal converts as the function it stands for.
  if (source.isFuncLiteralGenerator()) {
    mlir::TypedAttr symbol = source.getFuncLiteralSymbolConstant();
    return symbol && FuncTypeGeneratorType::classof(target) &&
           canConvertGenerator(UValue::param(symbol), node, symbol.getType(),
                               target, use, session);
  }
  llvm::SMLoc loc = node ? node->getLoc() : llvm::SMLoc();
  if (getBodyConstraints(source).empty()) {
    if (!getBodyConstraints(target).empty())
      return false;
  } else if (!checkGeneratorConstraints(source, target, use, loc, session)) {
    return false;
  }
  if (FuncTypeGeneratorType::classof(source) &&
      FuncTypeGeneratorType::classof(target))
    return matchGeneratorSignatures(source, target, node, use, session);
  // Other generators take the same parameters, and what the value generates
  // binds to what the target generates.
  if (source.getInputParams() != target.getInputParams())
    return false;
  mlir::TypedAttr attr =
      argument.getKind() == UValue::Param ? argument.getAttr() : nullptr;
  auto generator = attr ? llvm::dyn_cast<GeneratorAttr>(stripAllSugar(attr))
                        : GeneratorAttr();
  if (!generator)
    return false;
  // Both refer to the parameters by position in their own scope; named
  // alike, the two are compared where no such scope is open.
  mlir::MLIRContext *context = source.getContext();
  llvm::SmallVector<mlir::StringAttr> names;
  for (size_t i = 0, e = source.getInputParams().size(); i != e; ++i)
    names.push_back(mlir::StringAttr::get(context, "Ctx#" + llvm::Twine(i)));
  PositionalParamNamer namer(names);
  mlir::TypedAttr body = namer.nameTypedAttr(generator.getBody());
  mlir::Type result = namer.nameType(target.getResultType(), 0);
  return body && result &&
         ArgumentBinder::bindArgument(UValue::param(body), node, result, use,
                                      session);
}

static StepDecision bindGeneratorArgument(const UValue &argument,
                                          const ASTNode *node,
                                          GeneratorType target,
                                          mlir::Type argType, DeclNode *use,
                                          ParserSession &session) {
  GeneratorType source = asGenerator(argType);
  if (!source)
    return {};
  bool converts =
      canConvertGenerator(argument, node, source, target, use, session);
  // Clauses are proven from the scope of the use: not memoised.
  return {getBodyConstraints(source).empty() ? StepDecision::Memoisable
                                             : StepDecision::Transient,
          converts};
}

bool ArgumentBinder::bindArgument(const UValue &argument, const ASTNode *node,
                                  mlir::Type param, DeclNode *use,
                                  ParserSession &session) {
  mlir::Type source = argument.getTypeInfo();
  if (!source || !param)
    return false;
  // The implicit conversion rules begin with equivalence.
  if (canImplicitlyConvertParam(source, param, session))
    return true;
  if (llvm::isa<LIT::OriginType>(strip(source)) &&
      llvm::isa<LIT::OriginSetType>(strip(param)))
    return true;

  const void *key[2] = {source.getAsOpaquePointer(),
                        param.getAsOpaquePointer()};
  if (std::optional<uint8_t> known = session.getPairFlag(key[0], key[1]))
    return *known != 0;
  auto answer = [&](StepDecision decision) {
    if (decision.kind == StepDecision::Memoisable &&
        !session.getPairFlag(key[0], key[1]))
      session.setPairFlag(key[0], key[1], decision.value);
    return decision.value;
  };

  StepDecision decision =
      bindGeneratorResult(argument, node, param, use, session);
  if (decision.kind != StepDecision::NotApplicable)
    return answer(decision);

  llvm::SMLoc loc = node ? node->getLoc() : llvm::SMLoc();
  mlir::Type boundSource = source, boundParam = param;
  BoundDecision bound = typeSatisfiesBound(session, loc, source, param, use);
  // A type parameter has the traits the `where` facts in scope give it as
  // well as those of its bound; facts belong to the use, not memoised.
  if (bound != BoundDecision::True && argument.is(UValue::Param) &&
      factsGiveTraits(argument.getAttr(), param, use, session))
    return true;
  if (bound == BoundDecision::NotApplicable) {
    auto sourceList = llvm::dyn_cast<ParamListType>(strip(source));
    auto paramList = llvm::dyn_cast<ParamListType>(strip(param));
    if (sourceList && paramList) {
      boundSource = sourceList.getElementType();
      boundParam = paramList.getElementType();
      bound = typeSatisfiesBound(session, loc, boundSource, boundParam, use);
    }
  }
  // Identity and the type of all types depend on the two types alone; a
  // trait bound is decided by conformance under the scope's facts, so its
  // answer is not memoised.
  if (bound != BoundDecision::NotApplicable)
    return answer({isSameTypeIgnoringSugar(boundSource, boundParam) ||
                           llvm::isa<TypeType>(strip(boundParam))
                       ? StepDecision::Memoisable
                       : StepDecision::Transient,
                   bound == BoundDecision::True});

  if (GeneratorType target = asGenerator(param)) {
    decision =
        bindGeneratorArgument(argument, node, target, source, use, session);
    if (decision.kind != StepDecision::NotApplicable)
      return answer(decision);
  }
  // A function value may become the last parameter of a closure struct;
  // which function the struct type names is no part of the memo's key.
  if (getClosureStructForValue(argument, param, session))
    return answer({StepDecision::Transient, true});
  // An implicit constructor of the parameter type depends on the
  // declarations visible in the use's scope: its answer is never memoised.
  return canConstructImplicitly(argument, node, param, use, session);
}

bool V::ZADO::generatorResultBinds(const UValue &argument, const ASTNode *node,
                                   mlir::Type param, DeclNode *use,
                                   ParserSession &session) {
  StepDecision decision =
      bindGeneratorResult(argument, node, param, use, session);
  return decision.kind != StepDecision::NotApplicable && decision.value;
}

bool V::ZADO::canConstructImplicitly(const UValue &argument,
                                     const ASTNode *node, mlir::Type param,
                                     DeclNode *use, ParserSession &session) {
  if (!use || !node)
    return false;
  CallOperands operands(CallKind::ImplicitConvert, node, LValue(),
                        {{argument, node}});
  ConstructorProbe probe = canConstructFrom(param, operands, use);
  return probe.callee && probe.flag;
}

bool V::ZADO::bindCompileTimeArgument(mlir::TypedAttr value,
                                      const ASTNode *node, mlir::Type param,
                                      DeclNode *use, ParserSession &session) {
  return ArgumentBinder::bindArgument(UValue::param(value), node, param, use,
                                      session);
}
