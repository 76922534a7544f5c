//===- ZADOSimplifyCompare.cpp - Comparisons ------------------------------===//
//
// The canonical form of eq, lt, le and in: constants compared lane by
// lane, parameter values by what they denote.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSimplifyInternal.h"

using namespace mlir;
using namespace V::ZADO;

namespace V::ZADO::simplify {

//===----------------------------------------------------------------------===//
// Comparisons of SIMD constants
//===----------------------------------------------------------------------===//

SIMDAttr boolSplat(MLIRContext *context, int64_t width, bool value) {
  auto type = SIMDType::getForDType(context, width, DTypeCodes::Bool);
  SmallVector<SIMDElementValue> lanes(
      width, SIMDElementValue(llvm::APInt(1, value), DTypeCodes::Bool));
  return SIMDAttr::get(context, lanes, type);
}

//===----------------------------------------------------------------------===//
// eq, lt, le, in
//===----------------------------------------------------------------------===//

static TypedAttr scalarBool(MLIRContext *context, bool value) {
  return boolSplat(context, 1, value);
}

/// Looks through sugar and upcasts to the value being cast.
static TypedAttr stripUpcasts(TypedAttr value) {
  // Upcasts can nest with sugar between them, so sugar is stripped on each pass. The returned
  // value may still carry sugar, which getTypeValueOf strips itself.
  while (auto upcast = dyn_cast<UpcastAttr>(stripSugar(value)))
    value = upcast.getInputTypeValue();
  return value;
}

static Type getTypeValueOf(TypedAttr value) {
  TypedAttr stripped = stripSugar(value);
  if (auto typeParam = dyn_cast<TypeParamAttr>(stripped))
    return typeParam.getValue();
  if (isa<ParamDeclRefAttr>(stripped))
    return ParamType::getFromParam(stripped);
  return {};
}

// The symbol leaves out the type's parameters, so different symbols prove two types different
// while equal symbols prove nothing.
static SymbolRefAttr getStructSymbolOfType(Type type) {
  auto typeValue = dyn_cast<TypeValueType>(type);
  if (!typeValue)
    return {};
  TypedAttr ref = stripSugar(typeValue.getTypeValue());
  if (auto generatorRef = dyn_cast<TypeGeneratorRefAttr>(ref))
    return generatorRef.getSymbol();
  if (auto instanceRef = dyn_cast<TypeInstanceRefAttr>(ref))
    return instanceRef.getSymbol();
  return {};
}

/// Whether two parameter values are equal, when that is decided: a bool
/// constant of the operands' SIMD size (scalar for other types), or null.
static TypedAttr evaluateParamEquality(TypedAttr lhs, TypedAttr rhs) {
  MLIRContext *context = lhs.getContext();
  TypedAttr a = stripSugar(lhs), b = stripSugar(rhs);
  auto answer = [&](bool value) -> TypedAttr {
    auto simd = dyn_cast<SIMDType>(a.getType());
    if (simd && simd.getConstantSize())
      return boolSplat(context, *simd.getConstantSize(), value);
    return boolSplat(context, 1, value);
  };
  // Constants are compared by lane before the identity test below, since the answer can differ per
  // lane and two identical NaN constants are not equal.
  if (isa<SIMDAttr>(a) && isa<SIMDAttr>(b))
    return foldCompareSIMD(CmpPredicate::eq, a, b);
  if (a == b) {
    // A float value may be NaN, which is not equal to itself.
    auto simd = dyn_cast<SIMDType>(a.getType());
    if (simd && simd.getConstantDType() &&
        classify(DType(*simd.getConstantDType())) == LaneClass::Float)
      return {};
    return answer(true);
  }
  // Compares the types beneath the upcasts, so two upcasts of one type are equal whatever they
  // were cast to.
  Type typeA = getTypeValueOf(stripUpcasts(a));
  Type typeB = getTypeValueOf(stripUpcasts(b));
  if (typeA && typeB && typeA == typeB)
    return boolSplat(context, 1, true);
  // Concrete values that are not the same attribute count as different, which relies on the
  // identity and type tests above having failed.
  if (isConcreteParameterValue(a) && isConcreteParameterValue(b))
    return answer(false);
  auto paramA = dyn_cast<TypeParamAttr>(a), paramB = dyn_cast<TypeParamAttr>(b);
  if (paramA && paramB) {
    SymbolRefAttr v = getStructSymbolOfType(paramA.getValue());
    SymbolRefAttr w = getStructSymbolOfType(paramB.getValue());
    // Two different symbols differ whatever their parameters. With a symbol on one side alone, the
    // other side must be concrete, since an open parameter could still turn out to be that type.
    if ((v && w && v != w) || (v && !w && isConcreteParameterValue(b)) ||
        (!v && w && isConcreteParameterValue(a)))
      return boolSplat(context, 1, false);
  }
  return {};
}

// Equality is symmetric, so sorting gives eq(a, b) and eq(b, a) one form. Null leaves it
// undecided, with the operands now in sorted order.
TypedAttr simplifyEq(OperandList &operands) {
  sortOperands(operands);
  if (TypedAttr folded = foldCompareSIMD(CmpPredicate::eq, operands[0],
                                         operands[1]))
    return folded;
  return evaluateParamEquality(operands[0], operands[1]);
}

// For integers this aims for the constant on the right and lt in place of le. Operands are not
// sorted, because swapping them changes the meaning.
TypedAttr simplifyLtLe(MLIRContext *context, OperandList &operands,
                       POC opcode) {
  TypedAttr x = operands[0], y = operands[1];
  auto xType = cast<SIMDType>(x.getType());
  std::optional<uint8_t> code = xType.getConstantDType();
  std::optional<int64_t> size = xType.getConstantSize();
  SIMDAttr xc = asConstant(x), yc = asConstant(y);
  auto boolType = SIMDType::get(
      context, xType.getSize(),
      DTypeConstantAttr::get(context, DType(DTypeCodes::Bool)));
  if (code == DTypeCodes::Bool && size) {
    // x <= true always holds and x < false never does.
    if (yc && !xc && opcode == POC::le && allLanesValue(yc, 1))
      return boolSplat(context, *size, true);
    if (yc && !xc && opcode == POC::lt && allLanesValue(yc, 0))
      return boolSplat(context, *size, false);
  } else if (isIntegral(code) && size) {
    if (yc && !xc) {
      bool allMax = llvm::all_of(yc.getElements(), [](const SIMDElementValue &e) {
        return isExtremeLane(e, /*largest=*/true);
      });
      bool noneMax = llvm::none_of(yc.getElements(), [](const SIMDElementValue &e) {
        return isExtremeLane(e, /*largest=*/true);
      });
      if (opcode == POC::le) {
        if (allMax)
          return boolSplat(context, *size, true);
        // x <= 7 becomes x < 8. A lane at the maximum would wrap, as 255 + 1 does to 0 in unsigned
        // 8-bit lanes, so constants mixing maximal and other lanes are not rewritten.
        if (noneMax) {
          SmallVector<SIMDElementValue> lanes;
          for (const SIMDElementValue &e : yc.getElements())
            lanes.emplace_back(e.payload + 1, e.kind);
          auto next = SIMDAttr::get(context, lanes, yc.getType());
          return simplifyParamOperator(context, POC::lt, {x, next}, boolType);
        }
      } else if (allMax) {
        // Being below the maximum is the same as not being equal to it: for unsigned 8-bit lanes,
        // x < 255 is the negation of x == 255.
        return buildLogicalNot(
            simplifyParamOperator(context, POC::eq, {x, y}, boolType));
      }
    } else if (xc && !yc) {
      // Moves the constant to the right by negation: 5 < x is not (x <= 5), and 5 <= x is not (x <
      // 5). This needs a total order, which integers have and floats with NaN do not.
      POC swapped = opcode == POC::lt ? POC::le : POC::lt;
      return buildLogicalNot(
          simplifyParamOperator(context, swapped, {y, x}, boolType));
    }
  }
  return foldCompareSIMD(opcode == POC::lt ? CmpPredicate::lt : CmpPredicate::le,
                         x, y);
}

// The first operand is the value sought and the rest are candidates. Null means undecided, with
// the list already in its final order.
TypedAttr simplifyIn(MLIRContext *context, OperandList &operands,
                     Type resultType) {
  TypedAttr x = operands[0];
  if (operands.size() == 2)
    return simplifyParamOperator(context, POC::eq, {x, operands[1]},
                                 resultType);
  if (operands.size() == 1)
    return scalarBool(context, false);
  // Survives only if each candidate is decided to differ; one undecided comparison rules out
  // answering false.
  bool allUnequal = true;
  for (TypedAttr candidate : ArrayRef<TypedAttr>(operands).drop_front()) {
    SIMDAttr equal = dyn_cast_or_null<SIMDAttr>(
        evaluateParamEquality(x, candidate));
    if (!equal) {
      if (candidate == x)
        return scalarBool(context, true);
      allUnequal = false;
      continue;
    }
    // A match needs equality in each lane, so a partly equal vector counts as different.
    if (allLanesValue(equal, 1))
      return scalarBool(context, true);
  }
  if (allUnequal)
    return scalarBool(context, false);
  // The sought value must stay first, so the candidates are sorted apart from it.
  OperandList candidates(operands.begin() + 1, operands.end());
  sortOperands(candidates);
  OperandList rebuilt{x};
  llvm::append_range(rebuilt, candidates);
  removeDuplicateOperands(rebuilt);
  // An unchanged list ends here with null; a reordered or shorter one is simplified again.
  if (ArrayRef<TypedAttr>(rebuilt) == ArrayRef<TypedAttr>(operands))
    return {};
  return simplifyParamOperator(context, POC::in, rebuilt, resultType);
}


} // namespace V::ZADO::simplify
