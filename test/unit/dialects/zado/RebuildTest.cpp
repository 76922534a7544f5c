//===- RebuildTest.cpp - Values fold when their parts are substituted -----===//
//
// Substituting a parameter rebuilds every value around it through the
// class's folding builder, so expressions over bound parameters fold.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

class ZADORebuildTest : public ::testing::Test {
protected:
  ZADORebuildTest() { context.loadDialect<ZADODialect>(); }

  Type index() { return IndexType::get(&context); }
  IntegerAttr integer(int64_t value) { return IntegerAttr::get(index(), value); }
  TypedAttr named(StringRef name, Type type = {}) {
    return ParamDeclRefAttr::get(&context, StringAttr::get(&context, name),
                                 type ? type : index());
  }
  ParamDeclAttr decl(StringRef name, Type type = {}) {
    return ParamDeclAttr::get(&context, StringAttr::get(&context, name),
                              type ? type : index());
  }
  TypedAttr boolean(bool value) {
    return SIMDAttr::get(&context, {SIMDElementValue(llvm::APInt(1, value), 1)},
                         SIMDType::getScalarBool(&context));
  }
  Attribute bind(Attribute value, StringRef name, TypedAttr bound) {
    ParamBinder binder = ParamBinder::init({decl(name, bound.getType())}, {bound});
    return binder.substituteAttr(value, 0);
  }

  MLIRContext context;
};

TEST_F(ZADORebuildTest, BoundOperatorExpressionsFold) {
  TypedAttr n = named("N");
  // eq(N, 1) is kept symbolic as eq(cast_from_builtin<N>, 1) until N is bound.
  TypedAttr isOne = ParamOperatorAttr::getBinary(POC::eq, n, integer(1));
  ASSERT_TRUE(isa<ParamOperatorAttr>(isOne));
  EXPECT_EQ(bind(isOne, "N", integer(1)), boolean(true));
  EXPECT_EQ(bind(isOne, "N", integer(2)), boolean(false));

  // The road of N + 1 (index): bound to 4 it is the index constant 5.
  TypedAttr next = ParamOperatorAttr::getBinary(POC::add, n, integer(1));
  EXPECT_EQ(next.getType(), index());
  EXPECT_EQ(bind(next, "N", integer(4)), integer(5));

  // A partly bound expression is rebuilt in canonical form, equal to the one
  // built directly.
  TypedAttr sum = ParamOperatorAttr::get(POC::add, {n, named("M"), integer(3)});
  EXPECT_EQ(bind(sum, "N", integer(4)),
            ParamOperatorAttr::get(POC::add, {named("M"), integer(7)}));
}

TEST_F(ZADORebuildTest, CastsAndSplatsOfBoundConstantsFold) {
  TypedAttr n = named("N");
  auto scalar = SIMDType::getForDType(&context, 1, DTypeCodes::Index);
  auto cast = CastFromBuiltinAttr::get(&context, n, scalar);
  Attribute folded = bind(cast, "N", integer(6));
  auto simd = dyn_cast_or_null<SIMDAttr>(folded);
  ASSERT_TRUE(simd);
  EXPECT_EQ(simd.getElements().front().payload.getZExtValue(), 6u);
  // Back to the builtin type: the constant itself.
  auto back = CastToBuiltinAttr::get(&context, cast, index());
  EXPECT_EQ(bind(back, "N", integer(6)), integer(6));

  // A splat of a bound constant to four lanes is the four-lane constant.
  auto four = SIMDType::getForDType(&context, 4, DTypeCodes::Index);
  auto splat = SIMDSplatAttr::get(&context, cast, four);
  auto lanes = dyn_cast_or_null<SIMDAttr>(bind(splat, "N", integer(6)));
  ASSERT_TRUE(lanes);
  EXPECT_EQ(lanes.getElements().size(), 4u);
  EXPECT_EQ(lanes.getType(), four);
}

TEST_F(ZADORebuildTest, ListQueriesFoldOnceTheListIsLiteral) {
  auto listType = ParamListType::get(&context, index());
  TypedAttr list = named("L", listType);
  TypedAttr literal =
      ParamListAttr::get(&context, {integer(7), integer(8)}, listType);
  auto size = ParamListSizeAttr::get(&context, list);
  EXPECT_EQ(bind(size, "L", literal), integer(2));
  auto element = ParamListGetAttr::get(&context, index(), list, integer(1));
  EXPECT_EQ(bind(element, "L", literal), integer(8));
  auto upcast = UpcastAttr::get(&context, listType, named("X", listType));
  EXPECT_EQ(bind(upcast, "X", literal), literal);
}

TEST_F(ZADORebuildTest, NamedOperatorBuilders) {
  TypedAttr n = named("N");
  EXPECT_EQ(ParamOperatorAttr::getSub(n, n), integer(0));
  EXPECT_EQ(ParamOperatorAttr::getNeg(integer(3)), integer(-3));
  EXPECT_EQ(ParamOperatorAttr::getSub(integer(3), integer(5)), integer(-2));
  EXPECT_FALSE(ParamOperatorAttr::getNeg(StringAttr::get(&context, "s")));
  EXPECT_EQ(ParamOperatorAttr::getNot(boolean(true)), boolean(false));
  auto fourBools = SIMDType::getForDType(&context, 4, DTypeCodes::Bool);
  TypedAttr mask = named("B", fourBools);
  EXPECT_EQ(ParamOperatorAttr::getNot(ParamOperatorAttr::getNot(mask)), mask);
  auto i1 = IntegerType::get(&context, 1);
  EXPECT_EQ(ParamOperatorAttr::getNot(IntegerAttr::get(i1, 1)),
            IntegerAttr::get(i1, 0));

  TypedAttr sum = ParamOperatorAttr::getBinary(POC::add, n, integer(1));
  // The expression sits inside the cast back to index.
  EXPECT_FALSE(ParamOperatorAttr::getOperatorOfKind(POC::add, sum));
  TypedAttr inner = cast<CastToBuiltinAttr>(sum).getArg();
  EXPECT_EQ(ParamOperatorAttr::getOperatorOfKind(POC::add, inner), inner);
  EXPECT_FALSE(ParamOperatorAttr::getOperatorOfKind(POC::mul, inner));
  TypedAttr sugared = SugarAttr::get(SugarKind::preserved, StringAttr(), inner, inner);
  EXPECT_EQ(ParamOperatorAttr::getOperatorOfKind(POC::add, sugared), inner);

  auto stringType = StringType::get(&context);
  TypedAttr rebound = ParamOperatorAttr::getWithType(POC::rebind, {n}, stringType);
  EXPECT_EQ(stripRebindOperator(rebound), n);
  EXPECT_EQ(stripRebindOperator(n), n);
}

TEST_F(ZADORebuildTest, TypeValuesStandingForAnExpressionAreTheExpression) {
  auto typeType = TypeType::get(&context);
  auto i32 = IntegerType::get(&context, 32);
  TypedAttr plain = TypeParamAttr::get(i32, typeType);
  ASSERT_TRUE(isa<TypeParamAttr>(plain));
  EXPECT_EQ(cast<TypeParamAttr>(plain).getSugaredValue(), i32);

  // !zado.param<T> as a type value of T's own type is T itself.
  TypedAttr t = named("T", typeType);
  Type ofT = ParamType::get(&context, t);
  EXPECT_EQ(TypeParamAttr::get(ofT, typeType), t);
  // Of another type it stays a type value.
  auto nonStruct = NonStructTypeType::get(&context);
  EXPECT_TRUE(isa<TypeParamAttr>(TypeParamAttr::get(ofT, nonStruct)));

  // Type values do not nest.
  Type nested = TypeValueType::getUniqued(&context, plain);
  auto flat = dyn_cast<TypeParamAttr>(TypeParamAttr::getWithSugared(
      nested, i32, typeType));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat.getValue(), i32);

  // Binding T rebuilds the type value: the bound type, as a value of the
  // requested type.
  TypedAttr ofTValue = TypeParamAttr::getWithSugared(ofT, ofT, nonStruct);
  Attribute bound = bind(ofTValue, "T", plain);
  EXPECT_EQ(bound, TypeParamAttr::get(i32, nonStruct));
}

} // namespace
