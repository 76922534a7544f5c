//===- ValueConversion.cpp - Turning a value into the type a use expects --===//
//
// The emitting counterpart of argument binding: the same families of rules
// in the same order, but each converts the value (a compile-time value
// converted or retyped, an origin turned into an origin set and back, a
// pack retyped element by element) or, when nothing else applies, calls an
// implicit constructor of the expected type, whose failures are the
// constructor call's to report.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/SemanticServices.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/closures/FunctionThunks.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/overloads/TraitBinding.h"

using namespace V;
using namespace V::ZADO;

// Converts a value to the type a destination expects by trying a fixed sequence of rules, where
// the first that applies decides. emitValueConversion is the entry; it ends in an implicit
// constructor call when no earlier rule claims the value. Converted values go back through
// materializeValueCopy into emitIntoDest, which compares types again, so a rule has to yield a
// type equivalent to the target or the two would call each other without end. Branches of the
// conversion that fail here finalize the destination before they return the empty value.
static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

/// \p value retyped along a conversion canImplicitlyConvertParam accepted.
static UValue applyImplicitParamConversion(ExprEmitter &emitter,
                                           const UValue &value,
                                           const ASTNode *node,
                                           mlir::Type target) {
  if (value.is(UValue::Param))
    return UValue::param(convertParamValue(value.getAttr(), target));
  // A memory value holds a reference, so the new type goes inside it: a reference to S becomes a
  // reference to T. Rebinding to bare T would lose the address.
  if (value.isMemory())
    if (auto ref = llvm::dyn_cast_or_null<LIT::RefType>(value.getMLIRType()))
      target = ref.withElementType(target);
  return emitter.rebindUValue(value, node, target);
}

/// "can not convert S to T" for a pack; the destination gets nothing.
static UValue reportCannotConvert(ExprEmitter &emitter, const ASTNode *node,
                                  mlir::Type source, mlir::Type target,
                                  LValue &dest) {
  ParserDiagnostic diagnostic =
      emitter.getSession().emitError(node->getLoc(), "can not convert ");
  diagnostic.appendType(source);
  diagnostic << " to ";
  diagnostic.appendType(target);
  diagnostic << node->getSourceRange();
  dest.finalize(emitter);
  return {};
}

/// A variadic pack of one element type as a pack of another.
static UValue convertPack(ExprEmitter &emitter, const UValue &value,
                          const ASTNode *node, ParamListType source,
                          ParamListType target, LValue &dest) {
  mlir::TypedAttr attr = value.is(UValue::Param) ? value.getAttr() : nullptr;
  // Only a pack spelled out as a literal can be converted element by element. A run-time pack has
  // no attribute and leaves this null; a symbolic compile-time pack is tried as a whole further
  // down.
  auto literal = attr ? llvm::dyn_cast<ParamListAttr>(stripAllSugar(attr))
                      : ParamListAttr();
  if (literal) {
    llvm::SmallVector<mlir::TypedAttr, 3> elements;
    for (mlir::TypedAttr element : literal.getElements()) {
      mlir::Type denoted =
          TypeParamAttr::getIfTypeParam(element) ? attrToType(element)
                                                 : mlir::Type();
      // An element that is not a type has no meta type, so a pack of plain values ends in the
      // error.
      mlir::Type meta = denoted ? getMetaTypeOfType(denoted) : mlir::Type();
      if (!meta)
        return reportCannotConvert(emitter, node, source, target, dest);
      if (meta == target.getElementType()) {
        elements.push_back(TypeParamAttr::get(denoted, meta));
        continue;
      }
      auto [bound, handled] = convertToTraitValue(
          emitter, UValue::param(element), node, meta, target.getElementType());
      // An element no rule binds would otherwise vanish without a word.
      if (!handled)
        return reportCannotConvert(emitter, node, source, target, dest);
      // Handled but without a value means a rule claimed the element and failed. This ends
      // quietly, while the unhandled case above is reported here.
      if (!bound) {
        dest.finalize(emitter);
        return {};
      }
      elements.push_back(bound);
    }
    // Element order is kept, and an empty literal becomes an empty pack of the target type.
    return emitter.materializeValueCopy(
        UValue::param(ParamListAttr::get(emitter.getContext(), elements,
                                         target)),
        node, dest);
  }
  ParserSession &session = emitter.getSession();
  // The elements are unknown here, so the bound is asked once for the element type and the whole
  // pack is wrapped in an upcast. An answer other than True goes to the error, as a run-time pack
  // does.
  if (attr && typeSatisfiesBound(session, node->getLoc(),
                                 source.getElementType(),
                                 target.getElementType(),
                                 emitter.getOwner()) == BoundDecision::True)
    return emitter.materializeValueCopy(
        UValue::param(UpcastAttr::getFolded(target, attr)), node, dest);
  return reportCannotConvert(emitter, node, source, target, dest);
}

// Binds a generator with no input values; null when the attribute is null or not of generator
// type. Whether inputs remain is not looked at, so callers settle that first, as
// emitValueConversion does through generatorResultBinds.
mlir::TypedAttr V::ZADO::instantiateGeneratorValue(mlir::TypedAttr generator,
                                                   ExprEmitter &emitter) {
  auto type = llvm::dyn_cast_or_null<GeneratorType>(
      generator ? strip(generator.getType()) : mlir::Type());
  if (!type)
    return {};
  PogListAttr pogs = type.getPogList();
  size_t count = pogs ? pogs.getBodyConstraints().size() : 0;
  // Marks the body constraints as discharged without testing them: three constraints give a mask
  // of three set bits, a missing list an empty mask.
  llvm::BitVector discharged(count, true);
  return BindParamsAttr::get(
      generator, {}, buildDischargedMask(emitter.getContext(), discharged),
      emitter.getSession().getParamEvaluator());
}

UValue V::ZADO::emitValueConversion(ExprEmitter &emitter, const UValue &value,
                                    const ASTNode *node, mlir::Type target,
                                    LValue &dest) {
  ParserSession &session = emitter.getSession();
  mlir::Type source = value.getTypeInfo();
  // The poison type converts silently: its error is reported.
  if (isTypeCheckErrorType(source) || isTypeCheckErrorType(target)) {
    dest.finalize(emitter);
    return {};
  }
  // Equivalent types need no conversion; if they are spelled differently, emitIntoDest does the
  // retyping. A null source type skips this rule and the next.
  if (source && typesAreEquivalent(target, source))
    return emitter.materializeValueCopy(value, node, dest);
  if (source && canImplicitlyConvertParam(source, target, session)) {
    UValue converted =
        applyImplicitParamConversion(emitter, value, node, target);
    if (!converted) {
      dest.finalize(emitter);
      return {};
    }
    return emitter.materializeValueCopy(converted, node, dest);
  }
  if (generatorResultBinds(value, node, target, emitter.getOwner(),
                           session)) {
    // A generator without inputs stands for what it generates.
    mlir::TypedAttr instance =
        instantiateGeneratorValue(value.getAttr(), emitter);
    if (!instance) {
      dest.finalize(emitter);
      return {};
    }
    return emitter.materializeValueCopy(UValue::param(instance), node, dest);
  }

  mlir::Type strippedSource = strip(source), strippedTarget = strip(target);
  mlir::TypedAttr attr = value.is(UValue::Param) ? value.getAttr() : nullptr;
  // An origin a becomes the one-element set {a}. Matching runs on the stripped types, so that
  // sugar does not hide the origin.
  if (attr && llvm::isa_and_nonnull<LIT::OriginType>(strippedSource))
    if (auto setType = llvm::dyn_cast<LIT::OriginSetType>(strippedTarget))
      return emitter.materializeValueCopy(
          UValue::param(LIT::OriginSetAttr::getNormalized({attr}, setType)),
          node, dest);
  // The reverse direction folds the set into one origin, the union of its members: {a, b} becomes
  // the union of a and b.
  if (attr && llvm::isa_and_nonnull<LIT::OriginSetType>(strippedSource))
    if (auto originType = llvm::dyn_cast<LIT::OriginType>(strippedTarget))
      return emitter.materializeValueCopy(
          UValue::param(
              LIT::OriginSetUnionAttr::getNormalized(attr, originType)),
          node, dest);

  auto [traitValue, handled] =
      convertToTraitValue(emitter, value, node, source, target);
  // Handled settles the matter even without a value; falling through would try a constructor after
  // a trait rule had already failed.
  if (handled) {
    if (!traitValue) {
      dest.finalize(emitter);
      return {};
    }
    return emitter.materializeValueCopy(UValue::param(traitValue), node, dest);
  }

  // A closure struct whose last parameter is the function value is built
  // from its type alone.
  if (mlir::Type closure = getClosureStructForValue(value, target, session)) {
    // The destination moves into the operands, so the call is responsible for it and this function
    // must not use it again.
    CallOperands operands(CallKind::TypeCall, node, std::move(dest), {});
    return emitConstructorCall(emitter, closure, operands);
  }

  auto sourcePack = llvm::dyn_cast_or_null<ParamListType>(strippedSource);
  auto targetPack = llvm::dyn_cast_or_null<ParamListType>(strippedTarget);
  // Two packs are settled by convertPack alone; when it fails, no constructor is tried.
  if (sourcePack && targetPack)
    return convertPack(emitter, value, node, sourcePack, targetPack, dest);

  auto sourceGenerator = llvm::dyn_cast_or_null<GeneratorType>(strippedSource);
  auto targetGenerator = llvm::dyn_cast_or_null<GeneratorType>(strippedTarget);
  // Unlike packs, generators that cannot be converted fall through to the constructor call.
  if (sourceGenerator && targetGenerator &&
      canConvertGenerator(value, node, source, target, emitter.getOwner(),
                          session))
    return emitGeneratorConversion(value, node, target, emitter, dest);

  CallOperands operands(CallKind::ImplicitConvert, node, std::move(dest),
                        {{value, node}});
  return emitConstructorCall(emitter, target, operands);
}
