//===- AttrModelsTest.cpp - lit attributes as zado parameter values -------===//

#include "LITTestBase.h"

#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

// Checks how lit attributes behave as zado parameter values: whether they count as concrete, how
// they are ordered, what they turn into when rebuilt from new parts, and how moving them between
// scopes renumbers them. Inputs are parsed from text, and so are many of the expected results.
// Comparing them with plain equality works because attributes are uniqued in the context that the
// fixture shares.
class LITAttrModelsTest : public zelk_test::LITTestBase {
protected:
  // Asks the left attribute itself through the interface. The cast requires it to implement
  // ParameterAttr, so this helper does not suit other attributes.
  bool less(StringRef lhs, StringRef rhs) {
    return cast<ParameterAttr>(attr(lhs)).isLessThan(attr(rhs));
  }
  bool concrete(StringRef text) { return isConcreteParameterValue(attr(text)); }
};

TEST_F(LITAttrModelsTest, Concreteness) {
  // Concreteness follows the parts: a field of a concrete origin is concrete, a cast of a
  // parameter reference is not, and a struct value changes its answer when its one field goes from
  // 1 to n.
  struct Case {
    const char *text;
    bool concrete;
  } cases[] = {
      {"#lit<origin.union <>> : !lit.origin<true>", true},
      {"#lit.implicit.origin.ref<7, 9> : !lit.origin<true>", true},
      {"#lit.static.origin : !lit.origin<false>", true},
      {"#lit.origin.field<#lit.implicit.origin.ref<0, 0> : !lit.origin<true>, "
       "\"f\"> : !lit.origin<true>",
       true},
      {"#lit.origin.mutcast<#zado.param.decl.ref<\"a\"> : !lit.origin<true>> : "
       "!lit.origin<false>",
       false},
      // An extraction is never concrete, even from a constant.
      {"#lit.struct.extract<:!lit.struct<@S> s, \"a\"> : index", false},
      {"#lit.struct<{a = 1}> : !lit.struct<@S>", true},
      {"#lit.struct<{a = n}> : !lit.struct<@S>", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(concrete(c.text), c.concrete) << c.text;
}

TEST_F(LITAttrModelsTest, Orders) {
  auto ref = [](int depth, int index) {
    return "#lit.implicit.origin.ref<" + std::to_string(depth) + ", " +
           std::to_string(index) + "> : !lit.origin<true>";
  };
  // Depth is compared before index, so (0, 5) comes before (1, 0) even though its index is larger.
  EXPECT_TRUE(less(ref(0, 5), ref(1, 0)));
  EXPECT_TRUE(less(ref(1, 2), ref(1, 3)));
  // Nothing is less than itself, which sorting needs from a strict order.
  EXPECT_FALSE(less(ref(1, 3), ref(1, 3)));

  auto field = [&](int base, StringRef name) {
    return "#lit.origin.field<" + ref(0, base) + ", \"" + name.str() +
           "\"> : !lit.origin<true>";
  };
  // Same base: by field name, a prefix first. Different bases: by base.
  EXPECT_TRUE(less(field(0, "a"), field(0, "ab")));
  // The base decides here: "z" on base 0 comes before "a" on base 1.
  EXPECT_TRUE(less(field(0, "z"), field(1, "a")));

  auto extract = [](StringRef value, StringRef name) {
    return "#lit.struct.extract<:!lit.struct<@S> " + value.str() + ", \"" +
           name.str() + "\"> : index";
  };
  // Field names first, the struct values only for the same field.
  EXPECT_TRUE(less(extract("s", "x"), extract("r", "y")));
  // The same field of two different values. The expected answer comes from paramValueLess, so the
  // test does not fix which of s and r is first.
  auto sx = attr<LIT::StructExtractAttr>(extract("s", "x"));
  auto rx = attr<LIT::StructExtractAttr>(extract("r", "x"));
  EXPECT_EQ(sx.isLessThan(rx),
            paramValueLess(sx.getStructValue(), rx.getStructValue()));
  // Exactly one direction may hold; if neither did, two distinct attributes would tie in a sort.
  EXPECT_NE(sx.isLessThan(rx), rx.isLessThan(sx));
}

// Replacing sub-elements must simplify the result as it builds it, so the outcome can be an
// attribute of another kind.
TEST_F(LITAttrModelsTest, RebuildsNormalise) {
  TypedAttr any = attr("#lit.any.origin : !lit.origin<true>");
  TypedAttr a = attr("#lit.implicit.origin.ref<0, 0> : !lit.origin<true>");
  TypedAttr b = attr("#lit.implicit.origin.ref<0, 1> : !lit.origin<true>");
  // The type of the attribute is a sub-element as well, so rebuilding a field or a union has to
  // supply it next to the new attributes.
  Type origin = OriginType::get(&context, true);

  auto field = attr("#lit.origin.field<#lit.implicit.origin.ref<0, 0> : "
                    "!lit.origin<true>, \"f\"> : !lit.origin<true>");
  EXPECT_EQ(field.replaceImmediateSubElements(
                {any, StringAttr::get(&context, "f")}, {origin}),
            any);
  // One side is a parameter reference, which leaves the comparison open. With both sides replaced
  // by implicit origins it can be decided either way.
  auto eq = attr("#lit.origin.eq<#lit.implicit.origin.ref<0, 0> : "
                 "!lit.origin<true>, #zado.param.decl.ref<\"n\"> : "
                 "!lit.origin<true>>");
  EXPECT_EQ(eq.replaceImmediateSubElements({a, a}, {}),
            BoolAttr::get(&context, true));
  EXPECT_EQ(eq.replaceImmediateSubElements({a, b}, {}),
            BoolAttr::get(&context, false));
  auto unionAttr = attr(
      "#lit<origin.union <:!lit.origin<true> *[0,0], :!lit.origin<true> *[0,1]>> : "
      "!lit.origin<true>");
  // Two equal members collapse into that member, and the any origin absorbs whatever it is joined
  // with.
  EXPECT_EQ(unionAttr.replaceImmediateSubElements({a, a}, {origin}), a);
  EXPECT_EQ(unionAttr.replaceImmediateSubElements({a, any}, {origin}), any);
  // A replacement of the wrong kind builds nothing.
  EXPECT_FALSE(unionAttr.replaceImmediateSubElements(
      {a, SymbolRefAttr::get(&context, "x")}, {origin}));

  // The keyword flag is not among the sub-elements passed in, so the rebuild has to carry it over
  // from the original.
  auto unpacked = attr<UnpackedAttr>("#lit.unpacked<1, kw> : i32");
  auto replaced = dyn_cast<UnpackedAttr>(unpacked.replaceImmediateSubElements(
      {attr("2 : index")}, {IntegerType::get(&context, 32)}));
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(replaced.getIsKeyword());

  // With no parts to replace, the rebuild must return the very same attribute.
  Attribute ellipsis = attr("#lit.ellipsis");
  EXPECT_EQ(ellipsis.replaceImmediateSubElements({}, {}), ellipsis);
}

// Moving values between scopes renumbers implicit origin references as it
// renumbers zado's positional ones.
TEST_F(LITAttrModelsTest, DepthShiftingReachesImplicitOrigins) {
  TypedAttr ref = attr("#lit.implicit.origin.ref<1, 3> : !lit.origin<true>");
  ParamDepthShifter shifter(2);
  // The second argument is the depth from which references are shifted. Depth 1 reaches it, so 1 +
  // 2 gives 3, while the index 3 stays.
  EXPECT_EQ(shifter.shiftTypedAttr(ref, 1),
            attr("#lit.implicit.origin.ref<3, 3> : !lit.origin<true>"));
  // Depth 1 is below 2 now, so the reference belongs to a scope inside the value and must not
  // move.
  EXPECT_EQ(shifter.shiftTypedAttr(ref, 2), ref);
}

TEST_F(LITAttrModelsTest, FunctionMetadataCompatibility) {
  auto metadata = attr<FnMetadataAttr>("#lit.fn_metadata<1>");
  EXPECT_TRUE(metadata.isCompatibleWith(attr<FnMetadataAttr>("#lit.fn_metadata<1, {}>")));
  EXPECT_FALSE(metadata.isCompatibleWith(attr<FnMetadataAttr>("#lit.fn_metadata<2>")));
  // A null interface is an accepted argument and answers false.
  EXPECT_FALSE(metadata.isCompatibleWith(FnMetadataAttrInterface()));
}

} // namespace
