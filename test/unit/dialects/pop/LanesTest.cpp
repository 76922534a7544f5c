//===- LanesTest.cpp - Lane rules of the pop folders ----------------------===//
//
// The lane arithmetic that folders, interpreters and expression attributes
// share: wrapping integers, float rounding, the declines (zero divisors,
// over-wide shifts, target-dependent index lanes), conversions and
// bitcasts with their byte order.
//
//===----------------------------------------------------------------------===//

#include "POPTestSupport.h"

#include "test/unit/interpreter/TestInterpreter.h"

#include "ZADO/dialects/pop/POPFolds.h"

#include "llvm/Support/FormatVariadic.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

namespace {

class POPLanesTest : public V::testing::POPTest {
public:
  /// A SIMD constant of \p lanes (the text inside `#zado.simd<...>`).
  Attribute simd(StringRef lanes, StringRef type) {
    return attr(llvm::formatv("#zado.simd<{0}> : !zado.{1}", lanes, type).str());
  }
  /// The expected printed result, or "null" for a declined fold.
  std::string expect(StringRef lanes, StringRef type) {
    return str(simd(lanes, type));
  }
};

TEST_F(POPLanesTest, BinaryLanes) {
  struct Case {
    BinaryLaneOp op;
    const char *lhs, *rhs, *type, *result;
  } cases[] = {
      // Integers wrap at their width.
      {BinaryLaneOp::Add, "127, -128", "1, -1", "simd<2, si8>", "-128, 127"},
      {BinaryLaneOp::Mul, "16, 255", "16, 2", "simd<2, ui8>", "0, 254"},
      {BinaryLaneOp::Max, "-1, 200", "1, 100", "simd<2, si16>", "1, 200"},
      {BinaryLaneOp::Min, "255, 0", "1, 7", "simd<2, ui8>", "1, 0"},
      {BinaryLaneOp::Xor, "12, 10", "10, 12", "simd<2, ui8>", "6, 6"},
      // Floats round in their own format.
      {BinaryLaneOp::Add, "\"1\", \"0.1\"", "\"0.0001\", \"0.2\"", "simd<2, f16>",
       "\"1\", \"0.2998\""},
      // Maximum and minimum propagate NaN and order the zeros.
      {BinaryLaneOp::Max, "\"nan\", \"-0\"", "\"1\", \"0\"", "simd<2, f32>",
       "\"nan\", \"0\""},
      {BinaryLaneOp::Min, "\"1\", \"-0\"", "\"nan\", \"0\"", "simd<2, f32>",
       "\"nan\", \"-0\""},
      // Bool lanes: and/or/xor, max as or.
      {BinaryLaneOp::And, "true, false", "true, true", "simd<2, bool>", "true, false"},
      {BinaryLaneOp::Max, "true, false", "false, false", "simd<2, bool>", "true, false"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(llvm::formatv("{0} op {1}", c.lhs, c.rhs).str());
    EXPECT_EQ(str(foldBinary(c.op, simd(c.lhs, c.type), simd(c.rhs, c.type))),
              expect(c.result, c.type));
  }
  // Operands of different types, or no constant, decline.
  EXPECT_FALSE(foldBinary(BinaryLaneOp::Add, simd("1", "scalar<si8>"),
                          simd("1", "scalar<si16>")));
  EXPECT_FALSE(foldBinary(BinaryLaneOp::Add, simd("1", "scalar<si8>"),
                          attr("#zado.param.decl.ref<\"x\"> : !zado.scalar<si8>")));
  // Bool subtraction only when the caller asks for it as xor.
  Attribute t = simd("true", "scalar<bool>");
  EXPECT_FALSE(foldBinary(BinaryLaneOp::Sub, t, t));
  EXPECT_EQ(str(foldBinary(BinaryLaneOp::Sub, t, t, /*boolAsXor=*/true)),
            expect("false", "scalar<bool>"));
}

TEST_F(POPLanesTest, IndexLanesDependOnTheTarget) {
  Attribute big = simd("4294967295", "scalar<index>");
  // Without a target a lane folds only when its low 32 bits are the same
  // for either index width: wrapping sums always are, a maximum may not be.
  EXPECT_EQ(str(foldBinary(BinaryLaneOp::Add, big, simd("1", "scalar<index>"))),
            expect("4294967296", "scalar<index>"));
  EXPECT_FALSE(foldBinary(BinaryLaneOp::Max, simd("4294967296", "scalar<index>"),
                          simd("5", "scalar<index>")));
  // With a target the width is known: at 32 bits 2^32-1 is -1, and the lane
  // is stored sign-extended.
  V::TargetInfoAttr narrow = V::testing::makeTarget(context, 32);
  V::TargetInfoAttr wide = V::testing::makeTarget(context, 64);
  EXPECT_EQ(str(foldDivision(DivisionLaneOp::Div, big, simd("-1", "scalar<index>"), narrow)),
            expect("1", "scalar<index>"));
  EXPECT_EQ(str(foldDivision(DivisionLaneOp::Div, big, simd("-1", "scalar<index>"), wide)),
            expect("-4294967295", "scalar<index>"));
  EXPECT_EQ(str(foldAbs(simd("-5", "scalar<index>"), narrow)), expect("5", "scalar<index>"));
  EXPECT_EQ(str(foldAbs(big, narrow)), expect("1", "scalar<index>"));
  EXPECT_FALSE(foldAbs(simd("-5", "scalar<address>"), narrow));
}

TEST_F(POPLanesTest, DivisionAndShifts) {
  struct Case {
    DivisionLaneOp op;
    const char *lhs, *rhs, *type, *result;
  } cases[] = {
      {DivisionLaneOp::Div, "-7, 7", "2, -2", "simd<2, si8>", "-3, -3"},
      {DivisionLaneOp::FloorDiv, "-7, 7", "2, -2", "simd<2, si8>", "-4, -4"},
      {DivisionLaneOp::FloorDiv, "-8, 6", "2, 3", "simd<2, si8>", "-4, 2"},
      {DivisionLaneOp::Rem, "-7, 7", "2, -2", "simd<2, si8>", "-1, 1"},
      {DivisionLaneOp::Div, "250, 7", "3, 2", "simd<2, ui8>", "83, 3"},
      // The most negative value divided by -1 wraps.
      {DivisionLaneOp::Div, "-128", "-1", "scalar<si8>", "-128"},
      {DivisionLaneOp::Shl, "1, -1", "7, 1", "simd<2, si8>", "-128, -2"},
      {DivisionLaneOp::Shr, "-128, 64", "7, 6", "simd<2, si8>", "-1, 1"},
      {DivisionLaneOp::Shr, "128", "7", "scalar<ui8>", "1"},
      {DivisionLaneOp::FloorDiv, "\"-7\", \"7\"", "\"2\", \"2\"", "simd<2, f32>",
       "\"-4\", \"3\""},
      {DivisionLaneOp::Div, "\"1\"", "\"0\"", "scalar<f32>", "\"+Inf\""},
      {DivisionLaneOp::Div, "true", "true", "scalar<bool>", "true"},
      // Declines: a zero divisor in any lane, a shift by the width or more,
      // a float remainder by zero, a bool division by false.
      {DivisionLaneOp::Div, "1, 1", "1, 0", "simd<2, si8>", nullptr},
      {DivisionLaneOp::Rem, "1", "0", "scalar<ui8>", nullptr},
      {DivisionLaneOp::Shl, "1", "8", "scalar<si8>", nullptr},
      {DivisionLaneOp::Shr, "1", "-1", "scalar<si8>", nullptr},
      {DivisionLaneOp::Rem, "\"1\"", "\"0\"", "scalar<f32>", nullptr},
      {DivisionLaneOp::Div, "true", "false", "scalar<bool>", nullptr},
      {DivisionLaneOp::Shl, "\"1\"", "\"1\"", "scalar<f32>", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(llvm::formatv("{0} op {1} : {2}", c.lhs, c.rhs, c.type).str());
    std::string want = c.result ? expect(c.result, c.type) : "null";
    EXPECT_EQ(str(foldDivision(c.op, simd(c.lhs, c.type), simd(c.rhs, c.type), {})),
              want);
  }
  // A shift amount may have a DType of its own.
  EXPECT_EQ(str(foldDivision(DivisionLaneOp::Shl, simd("3", "scalar<si32>"),
                             simd("4", "scalar<ui8>"), {})),
            expect("48", "scalar<si32>"));
}

TEST_F(POPLanesTest, UnaryLanes) {
  EXPECT_EQ(str(foldNeg(simd("-128, 5", "simd<2, si8>"))), expect("-128, -5", "simd<2, si8>"));
  EXPECT_EQ(str(foldNeg(simd("\"0\"", "scalar<f32>"))), expect("\"-0\"", "scalar<f32>"));
  EXPECT_EQ(str(foldNeg(simd("true", "scalar<bool>"))), expect("false", "scalar<bool>"));
  Attribute halves = simd("\"2.5\", \"-2.5\", \"0.5\", \"-0.5\"", "simd<4, f32>");
  EXPECT_EQ(str(foldToIntegral(halves, llvm::RoundingMode::TowardPositive)),
            expect("\"3\", \"-2\", \"1\", \"-0\"", "simd<4, f32>"));
  EXPECT_EQ(str(foldToIntegral(halves, llvm::RoundingMode::TowardZero)),
            expect("\"2\", \"-2\", \"0\", \"-0\"", "simd<4, f32>"));
  EXPECT_EQ(str(foldRound(halves)), expect("\"2\", \"-2\", \"0\", \"-0\"", "simd<4, f32>"));
  // Integral rounding leaves integers alone.
  Attribute ints = simd("3", "scalar<si8>");
  EXPECT_EQ(foldRound(ints), ints);
  EXPECT_EQ(str(foldAbs(simd("-128, -3", "simd<2, si8>"), {})), expect("-128, 3", "simd<2, si8>"));
  EXPECT_EQ(str(foldAbs(simd("\"-0\"", "scalar<f16>"), {})), expect("\"0\"", "scalar<f16>"));
  EXPECT_EQ(str(foldFMA(simd("\"0.1\"", "scalar<f32>"), simd("\"10\"", "scalar<f32>"),
                        simd("\"-1\"", "scalar<f32>"))),
            expect("\"1.49011612E-8\"", "scalar<f32>"));
}

TEST_F(POPLanesTest, Reductions) {
  Type type4 = type("!zado.simd<4, ui8>");
  EXPECT_EQ(str(foldReduce(true, simd("1, 2, 4, 8", "simd<4, ui8>"), type4)),
            expect("15", "scalar<ui8>"));
  EXPECT_EQ(str(foldReduce(false, simd("3, 7, 11, 15", "simd<4, ui8>"), type4)),
            expect("3", "scalar<ui8>"));
  EXPECT_EQ(str(foldReduce(false, simd("true, false", "simd<2, bool>"),
                           type("!zado.simd<2, bool>"))),
            expect("false", "scalar<bool>"));
  EXPECT_FALSE(foldReduce(true, simd("\"1\", \"2\"", "simd<2, f32>"),
                          type("!zado.simd<2, f32>")));
}

TEST_F(POPLanesTest, Conversions) {
  struct Case {
    const char *lanes, *from, *to, *result;
  } cases[] = {
      // Integers are extended by their own signedness and truncated.
      {"-1, 200", "simd<2, si16>", "simd<2, ui8>", "255, 200"},
      {"255", "scalar<ui8>", "scalar<si32>", "255"},
      {"-1", "scalar<si8>", "scalar<ui32>", "4294967295"},
      // Floats convert toward zero into integers; out of range declines.
      {"\"-2.9\", \"2.9\"", "simd<2, f32>", "simd<2, si8>", "-2, 2"},
      {"\"300\"", "scalar<f32>", "scalar<si8>", nullptr},
      {"\"nan\"", "scalar<f32>", "scalar<si32>", nullptr},
      {"\"-1\"", "scalar<f32>", "scalar<ui8>", nullptr},
      // Into floats with rounding to nearest even.
      {"16777217", "scalar<si32>", "scalar<f32>", "\"16777216\""},
      {"\"0.1\"", "scalar<f64>", "scalar<f16>", "\"0.099976\""},
      {"\"70000\"", "scalar<f32>", "scalar<f16>", "\"+Inf\""},
      // Bool: nonzero is true, true is one.
      {"0, 7", "simd<2, si8>", "simd<2, bool>", "false, true"},
      {"\"-0\", \"0.5\"", "simd<2, f32>", "simd<2, bool>", "false, true"},
      {"true", "scalar<bool>", "scalar<f32>", "\"1\""},
      // Index-like lanes without a target convert only when both widths
      // give the same lane.
      {"-1", "scalar<index>", "scalar<si64>", "-1"},
      {"4294967296", "scalar<index>", "scalar<si64>", nullptr},
      {"4294967296", "scalar<index>", "scalar<bool>", nullptr},
      {"5", "scalar<si8>", "scalar<index>", "5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(llvm::formatv("{0} : {1} to {2}", c.lanes, c.from, c.to).str());
    Type to = type(std::string("!zado.") + c.to);
    Type from = type(std::string("!zado.") + c.from);
    std::string want = c.result ? expect(c.result, c.to) : "null";
    EXPECT_EQ(str(castSIMDConstant(cast<TypedAttr>(simd(c.lanes, c.from)), to, from,
                                   std::nullopt)),
              want);
  }
  // With a known index width the lane converts at that width.
  EXPECT_EQ(str(castSIMDConstant(cast<TypedAttr>(simd("4294967296", "scalar<index>")),
                                 type("!zado.scalar<si64>"), type("!zado.scalar<index>"),
                                 64u)),
            expect("4294967296", "scalar<si64>"));
  // A symbolic value passes when the types already agree.
  TypedAttr symbol = typed("#zado.param.decl.ref<\"x\"> : !zado.scalar<si8>");
  EXPECT_EQ(castSIMDConstant(symbol, symbol.getType(), symbol.getType(), std::nullopt),
            symbol);
}

TEST_F(POPLanesTest, Bitcasts) {
  Type twoBytes = type("!zado.simd<2, ui8>");
  Type oneShort = type("!zado.scalar<ui16>");
  Attribute bytes = simd("1, 2", "simd<2, ui8>");
  // Lanes regroup in the target's byte order, little-endian by default.
  EXPECT_EQ(str(bitcastSIMDConstant(oneShort, twoBytes, {}, bytes)),
            expect("513", "scalar<ui16>"));
  auto layout = V::DataLayout::parse("E-p:64:64");
  ASSERT_TRUE(layout.hasValue());
  V::TargetInfoAttr bigEndian = V::TargetInfoAttr::get(
      &context, llvm::Triple("powerpc64-unknown-linux-gnu"), "", "",
      std::move(*layout), llvm::Reloc::Static, 0, std::nullopt, "", "");
  EXPECT_EQ(str(bitcastSIMDConstant(oneShort, twoBytes, bigEndian, bytes)),
            expect("258", "scalar<ui16>"));
  // Same lane count: the bits of each lane.
  EXPECT_EQ(str(bitcastSIMDConstant(type("!zado.scalar<ui32>"), type("!zado.scalar<f32>"),
                                    {}, simd("\"1\"", "scalar<f32>"))),
            expect("1065353216", "scalar<ui32>"));
  EXPECT_EQ(str(bitcastSIMDConstant(type("!zado.scalar<si8>"), type("!zado.scalar<ui8>"),
                                    {}, simd("255", "scalar<ui8>"))),
            expect("-1", "scalar<si8>"));
  // Bool lanes are single bits.
  EXPECT_EQ(str(bitcastSIMDConstant(type("!zado.scalar<ui8>"), type("!zado.simd<8, bool>"),
                                    {}, simd("true, false, true, false, false, false, false, false",
                                             "simd<8, bool>"))),
            expect("5", "scalar<ui8>"));
  // Widths that do not match, and index lanes without a target, decline.
  EXPECT_FALSE(bitcastSIMDConstant(type("!zado.scalar<ui32>"), twoBytes, {}, bytes));
  EXPECT_FALSE(bitcastSIMDConstant(type("!zado.scalar<si64>"), type("!zado.scalar<index>"),
                                   {}, simd("1", "scalar<index>")));
}

} // namespace
