//===- WideIntTest.cpp - Minimal-width integers and rationals -------------===//

#include "ZADO/support/ir/WideInt.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

using namespace V;
using llvm::APInt;

namespace {
APInt w(int64_t value) { return makeWideInt(value); }
// The width is part of the text, so a right value held in too many bits fails as well.
std::string text(const APInt &value) {
  return llvm::toString(value, 10, /*Signed=*/true) + "@" +
         std::to_string(value.getBitWidth());
}
std::string text(const Rational &value) {
  std::string s;
  llvm::raw_string_ostream(s) << value;
  return s;
}
} // namespace

// Widths are for signed two's complement: 5 is 0101 and needs four bits with its sign bit, -8 is
// 1000 and just fits four, and -1 is the single bit 1.
TEST(WideInt, MinimalWidths) {
  EXPECT_EQ(text(w(0)), "0@1");
  EXPECT_EQ(text(w(-1)), "-1@1");
  EXPECT_EQ(text(w(1)), "1@2");
  EXPECT_EQ(text(w(5)), "5@4");
  EXPECT_EQ(text(w(-8)), "-8@4");
}

// Operands may differ in width, and results are cut or grown to their own minimum. Division
// truncates toward zero and the remainder takes the dividend's sign: -7 by 2 gives -3 and -1. -8
// by -1 gives 8, which no longer fits the four bits of -8. A shift by more than the width leaves
// the sign.
TEST(WideInt, Operations) {
  struct Case {
    int64_t a, b;
    WideIntOp op;
    const char *result;
  } cases[] = {
      {1, -1, WideIntOp::Add, "0@1"},
      {-7, 2, WideIntOp::Div, "-3@3"},
      {-7, 2, WideIntOp::Rem, "-1@1"},
      {7, -2, WideIntOp::Rem, "1@2"},
      {-8, -1, WideIntOp::Div, "8@5"},
      {-1, 100, WideIntOp::AShr, "-1@1"},
      {-1, 1000, WideIntOp::AShr, "-1@1"},
      {12, 10, WideIntOp::And, "8@5"},
      {12, 3, WideIntOp::Or, "15@5"},
      {-1, 5, WideIntOp::Xor, "-6@4"},
      {3, 5, WideIntOp::Sub, "-2@2"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(text(applyWideIntOp(w(c.a), w(c.b), c.op)), c.result)
        << c.a << " op" << unsigned(c.op) << " " << c.b;

  APInt max = w(INT64_MAX);
  APInt square = wideIntMul(max, max);
  // The square lies just below 2^126, so it takes 126 bits plus the sign.
  EXPECT_EQ(square.getBitWidth(), 127u);
  EXPECT_EQ(square, APInt(127, INT64_MAX).zext(127) * APInt(127, INT64_MAX));
  APInt big = wideIntShl(w(1), w(100));
  // Bit 100 is set, which makes 101 bits, and the sign bit is one more.
  EXPECT_EQ(big.getBitWidth(), 102u);
  EXPECT_TRUE(big.isPowerOf2());
  EXPECT_EQ(big.logBase2(), 100u);
}

TEST(WideInt, ComparisonsAndPowers) {
  // The operands are 9 bits and 1 bit wide, so the order must come from signed values, not raw
  // bits.
  EXPECT_TRUE(compareWideInts(w(255), w(-1), WideIntPredicate::GreaterThan));
  EXPECT_FALSE(compareWideInts(w(255), w(-1), WideIntPredicate::LessEqual));
  EXPECT_TRUE(compareWideInts(w(-3), w(-3), WideIntPredicate::GreaterEqual));
  // The gcd can be negative, so its sign must not be relied on as positive.
  EXPECT_EQ(text(wideIntGcd(w(4), w(-6))), "-2@2");
  EXPECT_EQ(text(wideIntAbs(w(-1))), "1@2");
  EXPECT_EQ(text(wideIntPow(w(2), w(10))), "1024@12");
  EXPECT_EQ(text(wideIntPow(w(-1), w(-3))), "-1@1");
  // With a negative exponent, 1 and -1 still give whole results, by the exponent's parity for -1;
  // 2 to the -1 is one half and truncates to 0.
  EXPECT_EQ(text(wideIntPow(w(-1), w(-4))), "1@2");
  EXPECT_EQ(text(wideIntPow(w(1), w(-4))), "1@2");
  EXPECT_EQ(text(wideIntPow(w(2), w(-1))), "0@1");
  EXPECT_EQ(text(wideIntPow(w(0), w(0))), "1@2");
  EXPECT_EQ(text(wideIntPow(w(-3), w(3))), "-27@6");
}

TEST(Rational, NormalisedArithmetic) {
  // Lowest terms with the sign on the numerator: 4 over -6 is divided by 2 and both signs flip.
  // Zero takes the denominator 1.
  EXPECT_EQ(text(Rational(w(4), w(-6))), "-2|3");
  EXPECT_EQ(text(Rational(w(0), w(-5))), "0|1");
  EXPECT_EQ(text(Rational(w(6), w(3))), "2|1");
  EXPECT_EQ(text(Rational()), "0|1");
  Rational half(w(1), w(2)), third(w(1), w(3));
  EXPECT_EQ(text(half + third), "5|6");
  EXPECT_EQ(half - half, Rational(int64_t(0)));
  EXPECT_EQ(text(Rational(w(2), w(3)) * Rational(w(3), w(2))), "1|1");
  EXPECT_EQ(text(half / Rational(w(-1), w(4))), "-2|1");
  // Equal values have identical fields, so equality and hashing agree.
  EXPECT_EQ(Rational(w(2), w(4)), half);
  EXPECT_EQ(hash_value(Rational(w(2), w(4))), hash_value(half));
  EXPECT_EQ(Rational(int64_t(3)).getDenominator().getBitWidth(), 2u);

  EXPECT_TRUE(third < half);
  EXPECT_TRUE(third >= third);
  EXPECT_FALSE(third < third);
  EXPECT_TRUE(third <= third);
  EXPECT_TRUE(Rational(w(-1), w(2)) < third);
  // Read again after the comparisons, to show that they leave their operands unchanged.
  EXPECT_EQ(text(third), "1|3");
}
