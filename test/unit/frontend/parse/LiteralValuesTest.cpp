//===- LiteralValuesTest.cpp - Values of integer, float and string tokens -===//

#include "ZADO/frontend/parse/LiteralValues.h"

#include "llvm/ADT/SmallString.h"

#include <cstring>
#include <tuple>

#include "gtest/gtest.h"

using namespace V;
using namespace V::ZADO;

namespace {

// Pairs a spelling with the exact bit width and value that integerLiteralValue must give it. The
// value is read back as 64 bits, so wider literals need tests of their own below.
struct IntegerCase {
  const char *text;
  unsigned width;
  uint64_t value;
};

class IntegerLiteralTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerLiteralTest, ValueAndWidth) {
  llvm::APInt value = integerLiteralValue(GetParam().text);
  EXPECT_EQ(value.getBitWidth(), GetParam().width) << GetParam().text;
  EXPECT_EQ(value.getZExtValue(), GetParam().value) << GetParam().text;
}

// Leading zeros and underscores do not count toward the width; each remaining digit adds 1, 3 or 4
// bits for radix 2, 8 or 16, and 4 for decimal. So 0o17 has 2 * 3 = 6 bits and 255 has 3 * 4 = 12,
// although 8 would hold it. Zero gets 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerLiteralTest,
    ::testing::Values(IntegerCase{"0", 64, 0}, IntegerCase{"00", 64, 0},
                      IntegerCase{"0_0", 64, 0}, IntegerCase{"0b1", 1, 1},
                      IntegerCase{"0b101", 3, 5}, IntegerCase{"0o17", 6, 15},
                      IntegerCase{"0x_FF_FF", 16, 65535},
                      IntegerCase{"0xff", 8, 255},
                      IntegerCase{"1_000", 16, 1000},
                      IntegerCase{"255", 12, 255}));

TEST(IntegerLiteralTest, WiderThanSixtyFourBits) {
  llvm::APInt value = integerLiteralValue("0x1_0000_0000_0000_0000");
  EXPECT_EQ(value.getActiveBits(), 65u);
  EXPECT_TRUE(value.isPowerOf2());
}

// Long literals of every radix have the value and the width that
// StringRef::getAsInteger gives them, which is too slow to be used on such
// literals: their digits cross word boundaries and chunks of digits at every
// offset, and leading zeros do not count.
TEST(IntegerLiteralTest, LongLiteralsAsGetAsIntegerReadsThem) {
  std::string pattern = "9081726354";
  for (auto [prefix, radix, alphabet] :
       {std::tuple<const char *, unsigned, const char *>{"", 10, "0123456789"},
        {"0x", 16, "0123456789abcdefABCDEF"},
        {"0o", 8, "01234567"},
        {"0b", 2, "01"}}) {
    for (size_t length : {1u, 18u, 19u, 20u, 38u, 63u, 64u, 65u, 1500u}) {
      // The digit after these zeros has index 9 modulo the alphabet's length, which is nonzero for
      // the four alphabets, so the width counts exactly `length` digits.
      std::string digits = "00";
      for (size_t i = 0; i < length; ++i)
        digits += alphabet[(i * 7 + (pattern[i % 10] - '0')) % strlen(alphabet)];
      // getAsInteger widens the result it is handed but does not narrow it, so it starts at one
      // bit.
      llvm::APInt expected(1, 0);
      ASSERT_FALSE(llvm::StringRef(digits).getAsInteger(radix, expected));
      llvm::APInt value = integerLiteralValue(prefix + digits);
      // APInt equality requires equal widths, so a mismatch must end the test before the values
      // are compared.
      ASSERT_EQ(value.getBitWidth(), expected.getBitWidth())
          << prefix << digits;
      EXPECT_EQ(value, expected) << prefix << digits;
    }
  }
}

// Forty thousand decimal digits: 10^39999 + 7, without the time
// getAsInteger would take.
TEST(IntegerLiteralTest, FortyThousandDigits) {
  std::string digits = "1" + std::string(39998, '0') + "7";
  llvm::APInt value = integerLiteralValue(digits);
  EXPECT_EQ(value.getBitWidth(), 4u * 40000);
  llvm::APInt power(value.getBitWidth(), 1);
  llvm::APInt ten(value.getBitWidth(), 10);
  // Square and multiply: 39999 has 16 bits, so 16 rounds suffice. The squaring after the last
  // round exceeds the width and wraps, but base is not read again.
  for (llvm::APInt base = ten, exponent(32, 39999); !exponent.isZero();
       exponent.lshrInPlace(1), base *= base)
    if (exponent[0])
      power *= base;
  EXPECT_EQ(value, power + 7);
}

struct FloatCase {
  const char *text;
  int64_t numerator;
  int64_t denominator;
};

class FloatLiteralTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatLiteralTest, ExactFraction) {
  Rational value = floatLiteralValue(GetParam().text);
  EXPECT_EQ(value, Rational(makeWideInt(GetParam().numerator),
                            makeWideInt(GetParam().denominator)))
      << GetParam().text;
  // isNegative reads the top bit, so a denominator stored without room for a sign bit would fail
  // here.
  EXPECT_FALSE(value.getDenominator().isNegative());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloatLiteralTest,
    ::testing::Values(FloatCase{"3.14", 157, 50}, FloatCase{"1_0.0_1", 1001, 100},
                      FloatCase{"1e-2", 1, 100}, FloatCase{"5E+2", 500, 1},
                      FloatCase{"0e10", 0, 1}, FloatCase{"2.50", 5, 2},
                      FloatCase{".1", 1, 10}, FloatCase{"1e3", 1000, 1},
                      FloatCase{"1.5e-3", 3, 2000}, FloatCase{"0.0", 0, 1},
                      // A mantissa whose top bit is set stays positive.
                      FloatCase{"255.", 255, 1}, FloatCase{"1.", 1, 1}));

TEST(FloatLiteralTest, LargestExponentStaysExact) {
  Rational value = floatLiteralValue("1e10000");
  EXPECT_TRUE(wideIntsEqual(value.getDenominator(), makeWideInt(1)));
  EXPECT_GT(value.getNumerator().getBitWidth(), 33000u);
}

struct StringCase {
  const char *text;
  std::string value;
};

class StringLiteralTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringLiteralTest, DecodedBytes) {
  EXPECT_EQ(stringLiteralValue(GetParam().text), GetParam().value)
      << GetParam().text;
}

// Numeric escapes name code points, which come out as UTF-8: \xff and \377 both give U+00FF, the
// two bytes C3 BF, not one byte FF. A backslash before a line break removes both, with CRLF
// counting as one break.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringLiteralTest,
    ::testing::Values(
        StringCase{"''", ""}, StringCase{"\"\"\"\"\"\"", ""},
        StringCase{"r'\\n'", "\\n"}, StringCase{"'a\\\nb'", "ab"},
        StringCase{"'a\\\r\nb'", "ab"}, StringCase{"'\\x41'", "A"},
        StringCase{"'\\u00e9'", "\xC3\xA9"},
        StringCase{"'\\U0001F600'", "\xF0\x9F\x98\x80"},
        StringCase{"'\\xff'", "\xC3\xBF"}, StringCase{"'\\377'", "\xC3\xBF"},
        StringCase{"'\\101'", "A"},
        StringCase{"'\\a\\b\\f\\n\\r\\t\\v'", "\a\b\f\n\r\t\v"},
        StringCase{"'\\'\\\"\\\\'", "'\"\\"},
        StringCase{"'''a'b'''", "a'b"}, StringCase{"R\"x\"", "x"}));

TEST(StringLiteralTest, TStringPiecesKeepUncheckedEscapesAsWritten) {
  // Pieces of t-strings are decoded without the lexer's escape checks.
  EXPECT_EQ(decodeStringBody("\\xg\\q\\u12", false), "xgqu12");
  EXPECT_EQ(decodeStringBody("\\n", true), "\\n");
  EXPECT_EQ(decodeStringBody("a\\tb", false), "a\tb");
}

TEST(StringLiteralTest, TStringPiecesKeepFormatBraces) {
  // The format text's doubled braces are literal braces: those of the source
  // stay as written, and a brace that an escape spells is doubled.
  EXPECT_EQ(decodeTStringPiece("{{a}}", false), "{{a}}");
  EXPECT_EQ(decodeTStringPiece("a}b", false), "a}b");
  // Each brace spelled by its code is doubled, so three escapes give six characters.
  EXPECT_EQ(decodeTStringPiece("\\x7b\\x7d\\u007b", false), "{{}}{{");
  // An escape without a meaning drops its backslash, and the brace left over counts as spelled by
  // an escape.
  EXPECT_EQ(decodeTStringPiece("\\}", false), "}}");
  EXPECT_EQ(decodeTStringPiece("\\x7b\\n", true), "\\x7b\\n");
  EXPECT_EQ(decodeTStringPiece("\\x41\\t", false), "A\t");
}

TEST(StringLiteralTest, BodyStart) {
  llvm::StringRef raw = "r'''abc'''";
  EXPECT_EQ(getStringBodyStart(raw), raw.data() + 4);
  llvm::StringRef plain = "'abc'";
  EXPECT_EQ(getStringBodyStart(plain), plain.data() + 1);
  // Two quotes are an empty string and not the start of a triple quote, so the body starts at the
  // closing quote.
  llvm::StringRef empty = "''";
  EXPECT_EQ(getStringBodyStart(empty), empty.data() + 1);
}

} // namespace
