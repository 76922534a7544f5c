//===- WalksTest.cpp - Depth shifting and sugar stripping -----------------===//
//
// The memoised rewrites that move parameter references between scopes and
// strip sugar: which references move, which stay, and that unchanged
// elements come back as the same object.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOWalks.h"

#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

class ZADOWalksTest : public ::testing::Test {
protected:
  ZADOWalksTest() { context.loadDialect<ZADODialect>(); }

  Type index() { return IndexType::get(&context); }
  ParamIndexRefAttr ref(size_t depth, size_t idx, Type type = {}) {
    return ParamIndexRefAttr::get(&context, depth, idx, type ? type : index());
  }
  /// A SIMD of f32 lanes whose size is `size`.
  SIMDType simdOf(TypedAttr size) {
    return SIMDType::get(&context, size,
                         DTypeConstantAttr::get(&context, DType(81)));
  }
  GeneratorType generatorOf(Type result) {
    return GeneratorType::get(&context, {index()}, result, {});
  }

  MLIRContext context;
};

TEST_F(ZADOWalksTest, ReferencesBelowTheThresholdStayInsideAScope) {
  ParamDepthShifter shifter(2);
  // Depth 0 inside a generator type names the generator's own parameter.
  Type own = generatorOf(simdOf(ref(0, 0)));
  EXPECT_EQ(shifter.shiftType(own, 0), own);
  // Depth 1 there reaches the scope around it and moves.
  Type outer = generatorOf(simdOf(ref(1, 0)));
  EXPECT_EQ(shifter.shiftType(outer, 0), generatorOf(simdOf(ref(3, 0))));
  // Outside any scope, depth 0 is at the threshold and moves.
  EXPECT_EQ(shifter.shiftType(simdOf(ref(0, 0)), 0), simdOf(ref(2, 0)));
  EXPECT_EQ(shifter.shiftType(simdOf(ref(0, 0)), 1), simdOf(ref(0, 0)));
}

TEST_F(ZADOWalksTest, AReferenceTypeIsShiftedAtTheReferenceThreshold) {
  // Two scopes deep: (2, 3) of a SIMD type over (2, 1), brought out by two.
  ParamDepthShifter shifter(-2);
  Attribute shifted = shifter.shiftAttr(ref(2, 3, simdOf(ref(2, 1))), 0);
  EXPECT_EQ(shifted, ref(0, 3, simdOf(ref(0, 1))));
  // The generator literal opens a scope for its body.
  auto literal = GeneratorAttr::get(&context, ref(2, 0), {index()}, {});
  auto expected = GeneratorAttr::get(&context, ref(0, 0), {index()}, {});
  EXPECT_EQ(shifter.shiftAttr(literal, 0), expected);
}

TEST_F(ZADOWalksTest, NullDeltaZeroAndLeavesAreIdentities) {
  ParamDepthShifter shifter(-1);
  EXPECT_FALSE(shifter.shiftType(Type(), 0));
  EXPECT_FALSE(shifter.shiftAttr(Attribute(), 0));
  auto integer = IntegerAttr::get(index(), 3);
  EXPECT_EQ(shifter.shiftAttr(integer, 0), integer);
  ParamDepthShifter none(0);
  Type type = generatorOf(simdOf(ref(4, 1)));
  EXPECT_EQ(none.shiftType(type, 0), type);
}

TEST_F(ZADOWalksTest, AnUnboundMarkerLandsWhereItIsInserted) {
  // bindGeneratorParams makes references of depth -1; shifting by d + 1
  // places them at depth d.
  ParamDepthShifter shifter(3);
  EXPECT_EQ(shifter.shiftAttr(ref(size_t(-1), 0), 0), ref(2, 0));
}

TEST_F(ZADOWalksTest, SugarIsStrippedOnceAndUnsugaredValuesAreKept) {
  auto four = IntegerAttr::get(index(), 4);
  auto sugar = SugarAttr::get(&context, SugarKind(0), StringAttr(), ref(0, 0),
                              ref(0, 0), four);
  auto sum = ParamOperatorAttr::get(&context, POC::add, {sugar, sugar}, index());
  // The rebuilt sum goes through the simplifier, which folds it.
  EXPECT_EQ(desugarAttrWalk(sum), IntegerAttr::get(index(), 8));
  auto plain =
      ParamOperatorAttr::get(&context, POC::add, {ref(0, 0), four}, index());
  EXPECT_EQ(desugarAttrWalk(plain), plain);
  // Without a desugared value the wrapper's parts are walked instead.
  auto open = SugarAttr::get(&context, SugarKind(0), StringAttr(), sugar,
                             ref(0, 1), TypedAttr());
  EXPECT_EQ(desugarAttrWalk(open),
            SugarAttr::get(SugarKind(0), StringAttr(), four, ref(0, 1)));
  EXPECT_TRUE(isSameTypeIgnoringSugar(simdOf(sugar), simdOf(four)));
  EXPECT_FALSE(isSameTypeIgnoringSugar(simdOf(ref(0, 0)), simdOf(four)));
}

} // namespace
