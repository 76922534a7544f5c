//===- WalksTest.cpp - Depth shifting and sugar stripping -----------------===//
//
// The memoised rewrites that move parameter references between scopes and
// strip sugar: which references move, which stay, and that unchanged
// elements come back as the same object.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSugar.h"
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

TEST_F(ZADOWalksTest, OnlyAFullWalkAtTheTopMarksAnElementUnshiftable) {
  // The context remembers which elements no shift changes; each case below
  // would take a wrong answer from that record if it were made there.
  Type inner = generatorOf(simdOf(ref(1, 0)));
  // Above threshold 0 the reference stays, which says nothing of a shift at
  // threshold 0.
  EXPECT_EQ(ParamDepthShifter(2).shiftType(inner, 1), inner);
  EXPECT_EQ(ParamDepthShifter(2).shiftType(inner, 0),
            generatorOf(simdOf(ref(3, 0))));
  // A shifter that met the reference before finds it in its memo without
  // renumbering it again.
  ParamDepthShifter reused(2);
  EXPECT_EQ(reused.shiftAttr(ref(0, 0), 0), ref(2, 0));
  EXPECT_EQ(reused.shiftType(simdOf(ref(0, 0)), 0), simdOf(ref(2, 0)));
  EXPECT_EQ(ParamDepthShifter(1).shiftType(simdOf(ref(0, 0)), 0),
            simdOf(ref(1, 0)));
  // An element whose references all point inside it stays, for every delta,
  // threshold and shifter, once a fresh shift has found so.
  Type closed = generatorOf(simdOf(ref(0, 0)));
  EXPECT_EQ(ParamDepthShifter(-1).shiftType(closed, 0), closed);
  EXPECT_EQ(ParamDepthShifter(5).shiftType(closed, 0), closed);
  EXPECT_EQ(reused.shiftType(closed, 3), closed);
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

TEST_F(ZADOWalksTest, SugarInsideARecordedMeaningAndIdentityRebindsGo) {
  auto four = IntegerAttr::get(index(), 4);
  auto inner = SugarAttr::get(&context, SugarKind(0), StringAttr(), ref(0, 0),
                              ref(0, 0), four);
  // A sugar whose recorded meaning is itself sugared (a folded call over an
  // alias) stands for the innermost meaning, whichever entry point asks.
  auto outer = SugarAttr::get(&context, SugarKind(0), StringAttr(), ref(0, 1),
                              ref(0, 1), inner);
  EXPECT_EQ(desugarAttrWalk(outer), four);
  EXPECT_EQ(getDesugaredAttr(outer), four);
  EXPECT_EQ(getDesugaredType(simdOf(outer)), simdOf(four));
  EXPECT_TRUE(isSameTypeIgnoringSugar(simdOf(outer), simdOf(inner)));
  // A rebind whose target type is its operand's once sugar is gone names
  // the operand, so two spellings of one value compare equal.
  auto value = ref(0, 2, simdOf(four));
  auto rebind =
      ParamOperatorAttr::get(&context, POC::rebind, {value}, simdOf(outer));
  EXPECT_EQ(desugarAttrWalk(rebind), value);
  EXPECT_TRUE(isSameAttrIgnoringSugar(rebind, value));
  // A rebind to another type stays.
  auto other = ParamOperatorAttr::get(&context, POC::rebind, {value},
                                      simdOf(ref(0, 3)));
  EXPECT_EQ(desugarAttrWalk(other), other);
}

} // namespace

//===----------------------------------------------------------------------===//
// Rewrites of parameter references
//===----------------------------------------------------------------------===//

namespace {

class ParamRewriteTest : public ZADOWalksTest {
protected:
  StringAttr name(StringRef text) { return StringAttr::get(&context, text); }
  ParamDeclRefAttr named(StringRef text, Type type = {}) {
    return ParamDeclRefAttr::get(&context, name(text), type ? type : index());
  }
  ParamDeclAttr decl(StringRef text) {
    return ParamDeclAttr::get(&context, name(text), index());
  }
  /// A generator literal: its body stands one parameter scope deeper.
  Attribute nested(Attribute body) {
    return GeneratorAttr::get(&context, cast<TypedAttr>(body), {index()}, {});
  }
};

/// Counts the elements offered to the leaf rule, to see the memo at work.
class CountingRewriter : public ParamRefRewriter {
public:
  unsigned offered = 0;

protected:
  Attribute replaceParamRef(Attribute, uint64_t) override {
    ++offered;
    return {};
  }
};

TEST_F(ParamRewriteTest, NamesBecomePositionsCountedFromWhereTheyStand) {
  ParamSubstituter substituter({decl("a"), decl("b"), decl("a")});
  EXPECT_EQ(substituter.substituteAttr(named("a"), 0), ref(0, 0));
  EXPECT_EQ(substituter.substituteAttr(named("b"), 0), ref(0, 1));
  EXPECT_EQ(substituter.substituteAttr(nested(named("a")), 0),
            nested(ref(1, 0)));
  // Unknown names stay named; only their types are rewritten.
  EXPECT_EQ(substituter.substituteAttr(named("x", simdOf(named("b"))), 0),
            named("x", simdOf(ref(0, 1))));
  // An added name takes the next position in the list, which counts the
  // repeated "a"; a known one keeps its own but still takes a place.
  substituter.addParam(decl("c"));
  substituter.addParam(decl("b"));
  substituter.addParam(decl("d"));
  EXPECT_EQ(substituter.lookup(name("c")), std::optional<uint64_t>(3));
  EXPECT_EQ(substituter.lookup(name("b")), std::optional<uint64_t>(1));
  EXPECT_EQ(substituter.lookup(name("d")), std::optional<uint64_t>(5));
  EXPECT_EQ(substituter.substituteAttr(named("c"), 0), ref(0, 3));
  substituter.clear();
  EXPECT_EQ(substituter.lookup(name("a")), std::nullopt);
  substituter.addParam(decl("e"));
  EXPECT_EQ(substituter.lookup(name("e")), std::optional<uint64_t>(0));

  // Null and parameter-free elements pass through.
  EXPECT_EQ(substituter.substituteAttr(Attribute(), 0), Attribute());
  EXPECT_EQ(substituter.substituteType(Type(), 0), Type());
  Attribute four = IntegerAttr::get(index(), 4);
  EXPECT_EQ(substituter.substituteAttr(four, 0), four);
  Type f16 = Float16Type::get(&context);
  EXPECT_EQ(substituter.substituteType(f16, 0), f16);
}

TEST_F(ParamRewriteTest, AnOffsetMovesOnlyReferencesToTheStartingScope) {
  // Without an offset positional references stay, though their types are
  // still rewritten.
  SmallVector<ParamDeclAttr> one = {decl("a")};
  ParamSubstituter plain(one);
  EXPECT_EQ(plain.substituteAttr(ref(0, 1, simdOf(named("a"))), 0),
            ref(0, 1, simdOf(ref(0, 0))));

  ParamSubstituter shifted(one, 2);
  EXPECT_EQ(shifted.substituteAttr(ref(0, 1), 0), ref(0, 3));
  // One scope in, depth 0 names the nested list and stays; depth 1 is the
  // starting list and moves. Named references are not shifted.
  EXPECT_EQ(shifted.substituteAttr(nested(ref(0, 1)), 0), nested(ref(0, 1)));
  EXPECT_EQ(shifted.substituteAttr(nested(ref(1, 1)), 0), nested(ref(1, 3)));
  EXPECT_EQ(shifted.substituteAttr(named("a"), 0), ref(0, 0));
}

TEST_F(ParamRewriteTest, EachElementIsRewrittenOncePerDepth) {
  CountingRewriter rewriter;
  Attribute shared = ref(0, 0, simdOf(ref(0, 1)));
  auto list = ArrayAttr::get(&context, {shared, shared, shared});
  EXPECT_EQ(rewriter.substituteAttr(list, 0), list);
  unsigned once = rewriter.offered;
  // Asked again, nothing is walked; one scope deeper is a new walk.
  EXPECT_EQ(rewriter.substituteAttr(list, 0), list);
  EXPECT_EQ(rewriter.offered, once);
  EXPECT_EQ(rewriter.substituteAttr(list, 1), list);
  EXPECT_EQ(rewriter.offered, 2 * once);
}

TEST_F(ParamRewriteTest, NamingAndValueReplacement) {
  auto params = PogListAttr::get(
      &context,
      {PogMetadataAttr::get(&context, name("T"), PassingKind::pos,
                            VariadicKind::not_vararg, {}, {}),
       PogMetadataAttr::get(&context, name("n"), PassingKind::pos,
                            VariadicKind::not_vararg, {}, {})},
      {}, 0);
  PositionalParamNamer namer(params);
  EXPECT_EQ(namer.nameTypedAttr(ref(0, 1)), named("n"));
  EXPECT_EQ(namer.nameAttr(nested(ref(1, 0)), 0), nested(named("T")));
  EXPECT_EQ(namer.nameAttr(nested(ref(0, 0)), 0), nested(ref(0, 0)));
  // An index without a name stays positional.
  EXPECT_EQ(namer.nameAttr(ref(0, 2), 0), ref(0, 2));
  EXPECT_EQ(namer.nameIndexRef(ref(0, 2), 0), Attribute());
  // The named reference's type is named from the list's own scope, wherever
  // the reference stood: (1, 1) of type SIMD[(0, 0)] met one scope in names
  // both.
  EXPECT_EQ(namer.nameAttr(nested(ref(1, 1, simdOf(ref(0, 0)))), 0),
            nested(named("n", simdOf(named("T")))));
  // Same object at the same depth; null stays null.
  Attribute shared = ArrayAttr::get(&context, {ref(0, 0), ref(0, 1)});
  EXPECT_EQ(namer.nameAttr(shared, 0), namer.nameAttr(shared, 0));
  EXPECT_EQ(namer.nameType(Type(), 0), Type());

  ParamValueReplacer replacer(named("Self"), named("List"));
  EXPECT_EQ(replacer.replaceInAttr(nested(nested(named("Self")))),
            nested(nested(named("List"))));
  Attribute untouched = nested(ref(0, 0));
  EXPECT_EQ(replacer.replaceInAttr(untouched), untouched);
  EXPECT_EQ(replacer.replaceInType(simdOf(named("Self"))),
            simdOf(named("List")));
}

} // namespace
