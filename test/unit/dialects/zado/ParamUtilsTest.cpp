//===- ParamUtilsTest.cpp - Element predicates and operator-tree rewrites -===//

#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOParamUtils.h"
#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// The codes come to 0x87 and 0x86. They differ only in bit 0, which is set for the signed type, so
// the same 8 payload bits can be tested under both readings.
constexpr uint8_t SI8 = 0x80 | (3 << 1) | 1, UI8 = 0x80 | (3 << 1);
constexpr uint8_t BF16 = 80;

// The value is a raw bit pattern, not a signed number: si8 -1 is written 0xff and si8 -128 is
// written 0x80. The caller has to pass the width that belongs to the dtype, since nothing here
// derives one from the other.
SIMDElementValue lane(uint8_t dtype, unsigned width, uint64_t value) {
  return SIMDElementValue(llvm::APInt(width, value), dtype);
}

// Rounding loss is ignored, so a test value should be exact in the target format. 1.0078125 is 1 +
// 2^-7, one step above 1.0 with the 7 fraction bits of bf16, and therefore survives the conversion
// as a value distinct from 1.0.
SIMDElementValue floatLane(uint8_t dtype, const llvm::fltSemantics &semantics,
                           double value) {
  llvm::APFloat f(value);
  bool lostInfo;
  // The conversion changes f in place and has to come before the bitcast, which would otherwise
  // yield the 64 bits of a double instead of a payload as wide as the target format.
  f.convert(semantics, llvm::APFloat::rmNearestTiesToEven, &lostInfo);
  return SIMDElementValue(f.bitcastToAPInt(), dtype);
}

TEST(ZADOParamUtilsTest, ElementPredicates) {
  // A fatal check, because the next line dereferences the same pointer.
  ASSERT_NE(dtypes::getDTypeFloatSemantics(DType(BF16)), nullptr);
  const llvm::fltSemantics &bf16 = *dtypes::getDTypeFloatSemantics(DType(BF16));
  // The rows show that the dtype decides what a payload means: the bits 0x80 are the minimum for
  // si8 but an ordinary 128 for ui8. The -0.0 row has its sign bit set, so zero is recognised by
  // numeric value for floats rather than by empty bits. Bool lanes count neither as maximum nor as
  // minimum.
  struct Case {
    const char *what;
    bool (*predicate)(const SIMDElementValue &);
    SIMDElementValue element;
    bool expected;
  } cases[] = {
      {"si8 127 is the maximum", isRazElement, lane(SI8, 8, 127), true},
      {"si8 -1 is not", isRazElement, lane(SI8, 8, 0xff), false},
      {"ui8 255 is the maximum", isRazElement, lane(UI8, 8, 255), true},
      {"si8 -128 is the minimum", isMinElement, lane(SI8, 8, 0x80), true},
      {"ui8 0 is the minimum", isMinElement, lane(UI8, 8, 0), true},
      {"ui8 128 is not", isMinElement, lane(UI8, 8, 128), false},
      {"bool true is no extreme", isRazElement,
       lane(DTypeCodes::Bool, 1, 0), false},
      {"bool true is no minimum", isMinElement,
       lane(DTypeCodes::Bool, 1, 1), false},
      {"-0.0 is zero", isZeroElement, floatLane(BF16, bf16, -0.0), true},
      {"bf16 1.0 is one", isOneElement, floatLane(BF16, bf16, 1.0), true},
      {"bf16 1.0078125 is not", isOneElement, floatLane(BF16, bf16, 1.0078125),
       false},
      {"a float is never the maximum", isRazElementOfAnyKind,
       floatLane(BF16, bf16, 3.0), false},
      {"index max is the maximum of any kind", isRazElementOfAnyKind,
       lane(DTypeCodes::Index, 64, INT64_MAX), true},
      {"ui8 255 has all bits set", isAllOnesElement, lane(UI8, 8, 255), true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.predicate(c.element), c.expected) << c.what;
  // An empty list holds no lane that could fail, so the answer is true; a caller that needs at
  // least one lane must check for that itself.
  EXPECT_TRUE(allElementsZero({}));
  EXPECT_FALSE(allElementsZero({lane(UI8, 8, 0), lane(UI8, 8, 2)}));
  // Lanes of different dtypes may be mixed in one call, here ui8 and si8.
  EXPECT_TRUE(allElementsOne({lane(UI8, 8, 1), lane(SI8, 8, 1)}));
}

TEST(ZADOParamUtilsTest, AllZeroConstantsAreIntegerLike) {
  MLIRContext context;
  // MLIR requires a dialect to be loaded in the context before its types and attributes are built,
  // so this precedes the first SIMDType.
  context.loadDialect<ZADODialect>();
  SIMDType ui8x2 = SIMDType::getForDType(&context, 2, UI8);
  SIMDType bf16 = SIMDType::getForDType(&context, 1, BF16);
  EXPECT_TRUE(SIMDAttr::getZero(ui8x2).isAllZero());
  EXPECT_TRUE(SIMDAttr::getScalar(&context, 0).isAllZero());
  EXPECT_FALSE(SIMDAttr::getScalar(&context, 1).isAllZero());
  EXPECT_FALSE(
      SIMDAttr::get(&context, {lane(UI8, 8, 0), lane(UI8, 8, 2)}, ui8x2)
          .isAllZero());
  // +0.0 is stored as zero bits, yet a float constant is never "all zero".
  EXPECT_FALSE(
      SIMDAttr::getSplat(floatLane(BF16, llvm::APFloat::BFloat(), 0.0), bf16)
          .isAllZero());
}

// Shared by the tests on parameter expressions. Attributes and types are uniqued in the context,
// so EXPECT_EQ on them compares identity: two expressions are equal only if they were built into
// the same canonical form. Nothing made from the context may outlive the fixture.
class ZADOParamTreeTest : public ::testing::Test {
protected:
  ZADOParamTreeTest() { context.loadDialect<ZADODialect>(); }
  Type index() { return IndexType::get(&context); }
  // Calling this twice with one name yields the same uniqued attribute, so a reference can serve
  // as a lookup key without being kept around.
  TypedAttr named(StringRef name) {
    return ParamDeclRefAttr::get(&context, StringAttr::get(&context, name),
                                 index());
  }
  TypedAttr integer(int64_t value) { return IntegerAttr::get(index(), value); }
  MLIRContext context;
};

TEST_F(ZADOParamTreeTest, DuplicatesGoAndFirstOccurrencesStay) {
  TypedAttr x = named("x"), y = named("y"), z = named("z");
  // The sugar stands for x but is an attribute of its own, which matters for the comparison below.
  TypedAttr sugaredX = SugarAttr::get(SugarKind::preserved, StringAttr(), x, x);
  SmallVector<TypedAttr> operands{x, y, x, z, y, sugaredX};
  // Works in place and keeps the order of first occurrences. The second x and the second y go,
  // while sugaredX stays because duplicates are found by identity and not by looking through
  // sugar.
  dedupOperands(operands);
  EXPECT_EQ(operands, (SmallVector<TypedAttr>{x, y, z, sugaredX}));
}

TEST_F(ZADOParamTreeTest, SubstitutionInOperatorTrees) {
  TypedAttr x = named("x"), y = named("y");
  // add(x, mul(y, 2)) with x := 1 and y := 3; the first pair of a key wins.
  TypedAttr tree = ParamOperatorAttr::get(
      POC::add, {x, ParamOperatorAttr::get(POC::mul, {y, integer(2)})});
  // The repeated key x tells which pair wins: 1 + 3 * 2 gives 7, whereas taking the last pair
  // would give 106.
  SubstitutionMap map = makeSubstitutionMap(
      {{x, integer(1)}, {y, integer(3)}, {x, integer(100)}});
  EXPECT_EQ(substituteInOperatorTree(tree, map, 5), integer(7));
  // Depth 0 replaces only the value itself.
  EXPECT_EQ(substituteInOperatorTree(x, map, 0), integer(1));
  // The tree itself is no key of the map, and depth 0 forbids descending to x and y, so the very
  // same attribute comes back.
  EXPECT_EQ(substituteInOperatorTree(tree, map, 0), tree);
  // An untouched sugared expression comes back without its sugar.
  TypedAttr inner = cast<CastToBuiltinAttr>(tree).getArg();
  // An index-typed add is wrapped in a cast back to the builtin type, which is why the operator
  // expression had to be taken out with getArg first.
  TypedAttr sugared =
      SugarAttr::get(SugarKind::preserved, StringAttr(), inner, inner);
  // No key occurs in the expression, yet the result differs from the sugared input. Comparing
  // result and input is therefore no test for whether a substitution took place.
  SubstitutionMap other = makeSubstitutionMap({{named("z"), integer(0)}});
  EXPECT_EQ(substituteInOperatorTree(sugared, other, 3), inner);
}

TEST_F(ZADOParamTreeTest, ListAndGeneratorTypesBehindParamSugar) {
  auto list = ParamListType::get(&context, index());
  EXPECT_EQ(getParamListTypeOf(list), list);
  // A type of another kind gives a null result rather than an assertion, so callers can use the
  // query as a test.
  EXPECT_FALSE(getParamListTypeOf(SIMDType::getForDType(&context, 4, SI8)));
  EXPECT_FALSE(getFuncGeneratorTypeOf(list));
}

} // namespace

namespace {

TEST_F(ZADOParamTreeTest, BuiltinAndInterpreterValuesAreParameterValues) {
  auto i8 = IntegerType::get(&context, 8);
  auto f32 = Float32Type::get(&context);
  auto str = [&](StringRef text) { return StringAttr::get(&context, text); };
  auto less = [](Attribute a, Attribute b) { return paramValueLess(a, b); };

  EXPECT_TRUE(isConcreteParameterValue(integer(3)));
  EXPECT_TRUE(isConcreteParameterValue(FloatAttr::get(f32, 1.5)));
  EXPECT_TRUE(isConcreteParameterValue(str("s")));
  // Even an empty array, which refers to no parameter, is not accepted as a parameter value.
  EXPECT_FALSE(isConcreteParameterValue(ArrayAttr::get(&context, {})));
  // A type that refers to a parameter is not concrete yet.
  Type open = ParamType::get(&context, ParamDeclRefAttr::get(
                                           &context, str("T"),
                                           TypeType::get(&context)));
  EXPECT_FALSE(isConcreteParameterValue(TypeAttr::get(open)));
  EXPECT_TRUE(isConcreteParameterValue(TypeAttr::get(i8)));
  EXPECT_TRUE(isConcreteParameterValue(::V::UninitMemAttr::get(i8)));

  // Constants order by value; a prefix first; NaN in neither direction.
  EXPECT_TRUE(less(IntegerAttr::get(i8, -1), IntegerAttr::get(i8, 1)));
  // The i8 values are signless but compare as signed: read as unsigned, -1 would be 255 and this
  // order would be reversed.
  EXPECT_FALSE(less(IntegerAttr::get(i8, 1), IntegerAttr::get(i8, -1)));
  EXPECT_TRUE(less(str("ab"), str("abc")));
  EXPECT_FALSE(less(str("abc"), str("ab")));
  auto one = FloatAttr::get(f32, 1.0);
  auto nan = FloatAttr::get(f32, llvm::APFloat::getNaN(llvm::APFloat::IEEEsingle()));
  // Neither direction holds for NaN, so two false answers must not be taken to mean that the
  // values are equal.
  EXPECT_FALSE(less(one, nan));
  EXPECT_FALSE(less(nan, one));

  // Stores are as concrete and ordered as the values they hold.
  auto ptr = PointerType::get(&context, i8, integer(0), false);
  // All stores share one pointer, leaving the held value as the sole difference between them.
  auto store = [&](TypedAttr value) {
    return ::V::StoreToMemAttr::get(value, ptr);
  };
  EXPECT_TRUE(isConcreteParameterValue(store(integer(2))));
  // The reference to x inside the store is enough to keep the whole store from being concrete.
  EXPECT_FALSE(isConcreteParameterValue(store(named("x"))));
  EXPECT_TRUE(less(store(integer(2)), store(integer(5))));
  EXPECT_TRUE(isConcreteParameterValue(::V::PointerAttr::get(16, ptr)));
}

} // namespace

namespace {

TEST_F(ZADOParamTreeTest, LookingThroughSugar) {
  TypedAttr x = named("x");
  TypedAttr preserved = SugarAttr::get(SugarKind::preserved, StringAttr(), x, x);
  TypedAttr alias = SugarAttr::get(SugarKind::alias, StringAttr(), named("A"),
                                   preserved);
  // With aliasesOnly the walk stops at the first sugar of another kind: the alias is removed and
  // the preserved layer stays. Without it both layers go and x is left.
  EXPECT_EQ(stripSugarAttr(alias, /*aliasesOnly=*/true), preserved);
  EXPECT_EQ(stripSugarAttr(alias, /*aliasesOnly=*/false), x);

  auto typeType = TypeType::get(&context);
  auto instance = TypeInstanceRefAttr::get(
      &context, FlatSymbolRefAttr::get(&context, "S"), typeType);
  TypedAttr sugaredRef =
      SugarAttr::get(SugarKind::alias, StringAttr(), named("B"), instance);
  EXPECT_EQ(getTypeGeneratorRefOrInstance(sugaredRef), instance);
  // Buries the reference one level deeper, as a type inside a type value. The lookup must then
  // pass through the type value, the wrapped type and the alias sugar to reach the instance.
  Type carrying = TypeValueType::get(&context, sugaredRef);
  auto typeValue = TypeParamAttr::get(&context, carrying, carrying, typeType);
  EXPECT_EQ(getTypeGeneratorRefOrInstance(typeValue), instance);
  EXPECT_EQ(TypeParamAttr::getIfTypeParam(typeValue), typeValue);
  EXPECT_TRUE(typeValue.isWrittenAsValue());
  auto i32 = IntegerType::get(&context, 32);
  // An ordinary type such as i32 has no generator behind it, so the result is null, as it is for
  // an attribute that is no type at all.
  EXPECT_FALSE(getTypeGeneratorRefOrInstance(
      TypeParamAttr::get(&context, i32, i32, typeType)));
  EXPECT_FALSE(getTypeGeneratorRefOrInstance(integer(1)));
  EXPECT_FALSE(TypeParamAttr::getIfTypeParam(integer(1)));
}

} // namespace
