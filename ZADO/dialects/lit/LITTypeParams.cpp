//===- LITTypeParams.cpp - Which parameters and expressions hold types ----===//

#include "ZADO/dialects/lit/LITTypeParams.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/zado/ZADOSugar.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

// Classifies types by whether their values are themselves types, using the nesting of `!lit.meta`
// and the kind of a parameter. The small helpers peel one meta level at a time and pass null
// through, so the level tests chain without checks of their own. The public predicates for
// parameters and expressions remove sugar, aliases included, before they test a type.
static Type stripParamSugar(Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

/// The instance type of `type` when it is a `!lit.meta`, else null.
static Type getMetaInstance(Type type) {
  auto meta = dyn_cast_or_null<MetaType>(type);
  return meta ? meta.getType() : Type();
}

/// `!lit.meta<!lit.meta<G>>` with `G` a function-literal generator.
static bool isFuncLiteralMetaMetaType(Type type) {
  return isFuncLiteralMetaType(getMetaInstance(type));
}

/// `!lit.meta<X>` with `X` a struct meta type.
static bool isStructMetaMetaType(Type type) {
  return isStructMetaType(getMetaInstance(type));
}

bool LIT::isStructMetaType(Type type) {
  return isa_and_nonnull<LIT::StructType>(getMetaInstance(type));
}

bool LIT::isFuncLiteralMetaType(Type type) {
  Type instance = getMetaInstance(type);
  return instance && isFuncLiteralGenerator(instance);
}

bool LIT::isTypeKindType(Type type) {
  return isa_and_nonnull<NonStructTypeType>(type) || isStructMetaType(type) ||
         isStructMetaMetaType(type) ||
         isa_and_nonnull<TraitType, AnyTraitType, TypeType>(type) ||
         isFuncLiteralMetaType(type) || isFuncLiteralMetaMetaType(type);
}

bool LIT::isTypeParamType(Type type) {
  // Sugar has to go first, because the tests below match the exact type class.
  type = stripParamSugar(type);
  // Recursion handles nested generators: one that returns a generator of a struct meta type still
  // answers true.
  if (auto generator = dyn_cast_or_null<GeneratorType>(type))
    return isTypeParamType(generator.getResultType());
  if (auto param = dyn_cast_or_null<ParamType>(type)) {
    Type kind = stripParamSugar(param.getParam().getType());
    return isStructMetaType(kind) || isa_and_nonnull<AnyTraitType>(kind);
  }
  // A null type reaches this point and answers false.
  return isTypeKindType(type);
}

bool LIT::isTypeParamAttr(TypedAttr value) {
  return value && isTypeParamType(value.getType());
}

bool LIT::isTypeParamList(Attribute attr) {
  auto list = dyn_cast_or_null<ParamListAttr>(
      stripSugarIfParameterAttr(attr, /*aliasesOnly=*/false));
  return list && llvm::all_of(list.getElements(), isTypeParamAttr);
}

bool LIT::isTypeExpression(TypedAttr expr) {
  if (!expr)
    return false;
  Type type = stripParamSugar(expr.getType());
  if (auto param = dyn_cast<ParamType>(type)) {
    // The parameter's kind must sit one meta level deeper than in isTypeParamType:
    // `!lit.meta<!lit.meta<S>>` with S a struct passes here, while `!lit.meta<S>` does not.
    Type kind = stripParamSugar(param.getParam().getType());
    return isStructMetaMetaType(kind) || isa_and_nonnull<AnyTraitType>(kind) ||
           isFuncLiteralMetaMetaType(kind);
  }
  // Generators are not looked into, so an expression of generator type does not name a type here.
  return isStructMetaType(type) || isa<TraitType, NonStructTypeType>(type) ||
         isFuncLiteralMetaType(type);
}
