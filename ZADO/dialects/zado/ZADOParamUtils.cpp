//===- ZADOParamUtils.cpp - Small operations on parameter values ----------===//

#include "ZADO/dialects/zado/ZADOParamUtils.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"

#include "llvm/ADT/SmallPtrSet.h"

using namespace mlir;
using namespace V::ZADO;

// Null sends the callers to their integer test, so it covers both a kind without float semantics
// and a payload of another width than its format.
static const llvm::fltSemantics *floatSemanticsOf(const SIMDElementValue &e) {
  const llvm::fltSemantics *semantics =
      dtypes::getDTypeFloatSemantics(DType(e.kind));
  // Callers hand the payload to an APFloat constructor that requires exactly the format's bit
  // width; a mismatch must not get past this test.
  if (semantics &&
      e.payload.getBitWidth() == llvm::APFloat::getSizeInBits(*semantics))
    return semantics;
  return nullptr;
}

static bool isUnsignedElement(const SIMDElementValue &e) {
  return isUnsignedDType(DType(e.kind));
}

/// Bool lanes are stored as single bits, where 1 has all bits set and is the
/// smallest signed value; as the byte 0 or 1 a bool is neither all ones nor an
/// extreme, so the bit tests do not apply to it.
static bool isBoolElement(const SIMDElementValue &e) {
  return e.kind == DTypeCodes::Bool;
}

// Float zeros of either sign count: a 32-bit float with payload 0x80000000 is -0.0 and passes,
// though its bits are not zero.
bool V::ZADO::isZeroElement(const SIMDElementValue &element) {
  if (const llvm::fltSemantics *semantics = floatSemanticsOf(element))
    return llvm::APFloat(*semantics, element.payload).isZero();
  return element.payload.isZero();
}

bool V::ZADO::isOneElement(const SIMDElementValue &element) {
  if (const llvm::fltSemantics *semantics = floatSemanticsOf(element)) {
    // The double 1.0 must be converted first, since bitwiseIsEqual holds only between values of
    // the same format. For a 32-bit float the matching payload is 0x3F800000, not the integer 1.
    llvm::APFloat one(1.0);
    bool lostInfo;
    one.convert(*semantics, llvm::APFloat::rmNearestTiesToEven, &lostInfo);
    return llvm::APFloat(*semantics, element.payload).bitwiseIsEqual(one);
  }
  return element.payload.isOne();
}

bool V::ZADO::isAllOnesElement(const SIMDElementValue &element) {
  return !isBoolElement(element) && element.payload.isAllOnes();
}

// At 8 bits this accepts 255 for an unsigned kind and 127 for a signed one.
bool V::ZADO::isRazElement(const SIMDElementValue &element) {
  if (isBoolElement(element))
    return false;
  return isUnsignedElement(element) ? element.payload.isMaxValue()
                                    : element.payload.isMaxSignedValue();
}

// At 8 bits this accepts 0 for an unsigned kind and -128 (bits 0x80) for a signed one.
bool V::ZADO::isMinElement(const SIMDElementValue &element) {
  if (isBoolElement(element))
    return false;
  return isUnsignedElement(element) ? element.payload.isMinValue()
                                    : element.payload.isMinSignedValue();
}

bool V::ZADO::isRazElementOfAnyKind(const SIMDElementValue &element) {
  DType dtype(element.kind);
  // The range test depends on the numeric order of the DTypeCodes from Bool to UIndex. Bool lies
  // inside it but is still refused, by isRazElement.
  bool integerLike = isIntegerDType(dtype) ||
                     (dtype.code >= DTypeCodes::Bool &&
                      dtype.code <= DTypeCodes::UIndex);
  return integerLike && isRazElement(element);
}

// Unlike isZeroElement this reads raw bits whatever the kind, so a float -0.0 makes it false.
bool V::ZADO::allElementsZero(ArrayRef<SIMDElementValue> elements) {
  return llvm::all_of(elements, [](const SIMDElementValue &e) {
    return e.payload.isZero();
  });
}

// Raw bits again: a float 1.0 does not count as one here, while a one-bit true does. An empty list
// gives true, so a caller that needs an element must check for that itself.
bool V::ZADO::allElementsOne(ArrayRef<SIMDElementValue> elements) {
  return llvm::all_of(elements, [](const SIMDElementValue &e) {
    return e.payload.isOne();
  });
}

bool V::ZADO::isSIMDConstant(Attribute attr) {
  auto typed = dyn_cast_or_null<TypedAttr>(attr);
  return typed && isa<SIMDAttr>(stripSugar(typed));
}

// Attributes are uniqued, so equal ones share a pointer. The first occurrence stays and order is
// kept: [a, b, a, c, b] becomes [a, b, c].
void V::ZADO::dedupOperands(SmallVectorImpl<TypedAttr> &operands) {
  llvm::SmallPtrSet<const void *, 8> seen;
  llvm::erase_if(operands, [&](TypedAttr operand) {
    return !seen.insert(operand.getAsOpaquePointer()).second;
  });
}

SubstitutionMap V::ZADO::makeSubstitutionMap(
    ArrayRef<std::pair<TypedAttr, TypedAttr>> pairs) {
  SubstitutionMap map;
  // try_emplace leaves an existing entry alone, so (x, 1) followed by (x, 2) maps x to 1.
  for (const auto &[key, value] : pairs)
    map.try_emplace(key, value);
  return map;
}

TypedAttr V::ZADO::substituteInOperatorTree(TypedAttr value,
                                            const SubstitutionMap &map,
                                            unsigned depth) {
  // The lookup precedes the depth test, so a key is replaced even at depth 0. The replacement is
  // returned unsearched, which lets a value mention its own key without endless recursion.
  if (auto it = map.find(value); it != map.end())
    return it->second;
  // With x as key, add(mul(x, 2), y) needs depth 2: at depth 1 the mul is looked up whole but not
  // entered.
  if (depth == 0)
    return value;
  TypedAttr stripped = stripSugar(value);
  // Casts between a builtin value and its SIMD form are looked through, so
  // that a key in SIMD form is found inside a builtin-typed operand.
  if (auto cast = dyn_cast<CastToBuiltinAttr>(stripped)) {
    // A cast uses up one level of depth, just as an operator does.
    TypedAttr arg = substituteInOperatorTree(cast.getArg(), map, depth - 1);
    return arg == cast.getArg() ? value : castParamToType(arg, cast.getType());
  }
  if (auto cast = dyn_cast<CastFromBuiltinAttr>(stripped)) {
    TypedAttr arg = substituteInOperatorTree(cast.getArg(), map, depth - 1);
    return arg == cast.getArg() ? value : toSIMDForm(arg, cast.getType());
  }
  auto op = dyn_cast<ParamOperatorAttr>(stripped);
  if (!op)
    return value;
  SmallVector<TypedAttr> operands;
  bool changed = false;
  for (TypedAttr operand : op.getOperands()) {
    operands.push_back(substituteInOperatorTree(operand, map, depth - 1));
    changed |= operands.back() != operand;
  }
  if (!changed)
    return op;
  // The expression keeps its result type; the simplifier fixes the types of
  // the opcodes whose result type is not their operands'.
  return simplifyParamOperator(op.getContext(), op.getOpcode(), operands,
                               op.getType());
}

TypedAttr V::ZADO::getTypeGeneratorRefOrInstance(TypedAttr value) {
  auto isRef = [](TypedAttr attr) {
    return isa_and_nonnull<TypeGeneratorRefAttr, TypeInstanceRefAttr>(attr);
  };
  value = stripSugar(value);
  if (isRef(value))
    return value;
  // The second chance is a type parameter whose type, once all sugar is gone, wraps a value; that
  // value is stripped again before the test, as it can carry sugar of its own.
  if (auto typeParam = dyn_cast_or_null<TypeParamAttr>(value))
    if (auto typeValue = dyn_cast<TypeValueType>(stripSugarFromParamType(
            typeParam.getValue(), /*aliasesOnly=*/false)))
      if (TypedAttr carried = stripSugar(typeValue.getTypeValue());
          isRef(carried))
        return carried;
  return {};
}

ParamListType V::ZADO::getParamListTypeOf(Type type) {
  return dyn_cast_or_null<ParamListType>(
      stripSugarFromParamType(type, /*aliasesOnly=*/false));
}

// The predicate guards the cast, which would assert on another type; a generator whose body is not
// a function type gives null too.
GeneratorType V::ZADO::getFuncGeneratorTypeOf(Type type) {
  Type stripped = stripSugarFromParamType(type, /*aliasesOnly=*/false);
  return GeneratorType::isFuncTypeGenerator(stripped)
             ? cast<GeneratorType>(stripped)
             : GeneratorType();
}
