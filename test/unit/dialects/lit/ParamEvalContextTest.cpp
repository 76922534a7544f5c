//===- ParamEvalContextTest.cpp - Folds of the lit evaluation context -----===//

#include "LITTestBase.h"

#include "ZADO/dialects/lit/LITParamEvalContext.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

class LITParamEvalContextTest : public zelk_test::LITTestBase {
protected:
  SymbolRefAttr sym(StringRef name) {
    return SymbolRefAttr::get(&context, name);
  }
  /// The type parameter T bounded by traits A and B.
  TypedAttr boundedT() {
    return attr("#zado.param.decl.ref<\"T\"> : !lit.trait<@A, @B>");
  }
};

TEST_F(LITParamEvalContextTest, ConformanceFoldsFromTheBound) {
  auto noDecls = [](SymbolRefAttr) -> Operation * { return nullptr; };
  auto conforms = [&](ArrayRef<SymbolRefAttr> traits) {
    return TypeConformsToTraitAttr::get(&context, boundedT(), traits);
  };
  std::optional<TypedAttr> yes = foldConformanceByBound(conforms({sym("A")}),
                                                        noDecls);
  ASSERT_TRUE(yes);
  EXPECT_EQ(getConstantTruth(*yes), true);
  EXPECT_TRUE(foldConformanceByBound(conforms({}), noDecls));
  // A trait outside the bound is left to the generic evaluation.
  EXPECT_FALSE(foldConformanceByBound(conforms({sym("A"), sym("C")}), noDecls));
}

TEST_F(LITParamEvalContextTest, DowncastsKeepEveryKnownTrait) {
  LITParamEvalContext evaluator;
  auto target = [&](ArrayRef<SymbolRefAttr> traits) {
    return TraitType::get(&context, traits, {});
  };
  // Forgetting B is an upcast.
  auto narrow = DowncastAttr::get(&context, target({sym("A")}), boundedT());
  std::optional<Attribute> folded = evaluator.evaluate(narrow);
  ASSERT_TRUE(folded);
  auto up = dyn_cast<UpcastAttr>(*folded);
  ASSERT_TRUE(up);
  EXPECT_EQ(up.getInputTypeValue(), boundedT());
  // Adding C goes through the sorted union of all three.
  auto wide = DowncastAttr::get(&context, target({sym("C")}), boundedT());
  folded = evaluator.evaluate(wide);
  ASSERT_TRUE(folded);
  up = dyn_cast<UpcastAttr>(*folded);
  ASSERT_TRUE(up);
  auto through = dyn_cast<DowncastAttr>(up.getInputTypeValue());
  ASSERT_TRUE(through);
  EXPECT_EQ(Type(through.getType()), Type(target({sym("A"), sym("B"), sym("C")})));
  // A struct type value downcast to a trait is the struct's type value.
  auto structValue = attr("#zado.type<!lit.struct<@S>> : !zado.type");
  auto ofStruct = DowncastAttr::get(&context, target({sym("A")}), structValue);
  TypedAttr structFold = foldDowncastOfStruct(ofStruct);
  ASSERT_TRUE(structFold);
  EXPECT_EQ(getTypeParamStructType(structFold),
            getTypeParamStructType(structValue));
  EXPECT_EQ(Type(structFold.getType()), Type(target({sym("A")})));
}

} // namespace
