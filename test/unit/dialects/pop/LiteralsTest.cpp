//===- LiteralsTest.cpp - Exact literal arithmetic ------------------------===//
//
// Integer literals of any width with floor division and Python-like
// remainders; float literals with their special values; and the one
// rounding step that gives a float literal its machine value, checked
// against exact expectations at the edges (ties, subnormals, overflow).
//
//===----------------------------------------------------------------------===//

#include "POPTestSupport.h"

#include "ZADO/dialects/pop/POPLiterals.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/support/ir/WideInt.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FormatVariadic.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;
using llvm::APFloat;
using llvm::APInt;

namespace {

APInt wide(int64_t value) { return APInt(64, uint64_t(value), true); }

class POPLiteralsTest : public V::testing::POPTest {};

TEST_F(POPLiteralsTest, IntegerArithmetic) {
  struct Case {
    IntLiteralBinKind op;
    int64_t lhs, rhs, result;
  } cases[] = {
      {IntLiteralBinKind::floordiv, -7, 2, -4},
      {IntLiteralBinKind::floordiv, 7, -2, -4},
      {IntLiteralBinKind::floordiv, -8, 2, -4},
      {IntLiteralBinKind::mod, -7, 5, 3},
      {IntLiteralBinKind::mod, 7, -5, -3},
      // By zero: 0, not a trap.
      {IntLiteralBinKind::floordiv, 7, 0, 0},
      {IntLiteralBinKind::mod, 7, 0, 0},
      {IntLiteralBinKind::lshift, -3, 2, -12},
      {IntLiteralBinKind::lshift, 3, -1, 0},
      {IntLiteralBinKind::rshift, -7, 1, -4},
      {IntLiteralBinKind::rshift, -7, 1000, -1},
      {IntLiteralBinKind::rshift, 7, 1000, 0},
      {IntLiteralBinKind::pow, -2, 3, -8},
      {IntLiteralBinKind::pow, 0, -1, 0},
      {IntLiteralBinKind::pow, 1, 1000000000, 1},
      {IntLiteralBinKind::pow, -1, 1000000001, -1},
      {IntLiteralBinKind::and_, -1, 12, 12},
      {IntLiteralBinKind::xor_, -1, 12, -13},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(llvm::formatv("{0} {1} {2}", stringifyIntLiteralBinKind(c.op),
                               c.lhs, c.rhs).str());
    std::optional<APInt> result = evaluateIntLiteralBin(c.op, wide(c.lhs), wide(c.rhs));
    ASSERT_TRUE(result);
    EXPECT_EQ(llvm::toString(*result, 10, true), std::to_string(c.result));
  }
  // Results are exact beyond 64 bits...
  std::optional<APInt> big =
      evaluateIntLiteralBin(IntLiteralBinKind::mul, APInt::getSignedMaxValue(64),
                            APInt::getSignedMaxValue(64));
  ASSERT_TRUE(big);
  EXPECT_EQ(llvm::toString(*big, 10, true), "85070591730234615847396907784232501249");
  // ...up to the literal width limit.
  EXPECT_TRUE(evaluateIntLiteralBin(IntLiteralBinKind::lshift, wide(1),
                                    wide(kMaxIntLiteralBits - 2)));
  EXPECT_FALSE(evaluateIntLiteralBin(IntLiteralBinKind::lshift, wide(1),
                                     wide(kMaxIntLiteralBits)));
  EXPECT_FALSE(evaluateIntLiteralBin(IntLiteralBinKind::pow, wide(3), wide(1) << 40));
  EXPECT_TRUE(evaluateIntLiteralCmp(IntLiteralCmpPred::lt, wide(-1), *big));
  EXPECT_FALSE(evaluateIntLiteralCmp(IntLiteralCmpPred::ge, wide(-1), *big));
}

// Walks for parameters take an integer literal as it is, without looking
// into it: sound only while it holds nothing to look into. An expression
// over literals may hold a reference and is walked.
TEST_F(POPLiteralsTest, IntegerLiteralIsParameterFreeLeaf) {
  auto literal = IntLiteralAttr::getMinimal(&context, wide(1000));
  unsigned subElements = 0;
  literal.walkImmediateSubElements([&](Attribute) { ++subElements; },
                                   [&](Type) { ++subElements; });
  EXPECT_EQ(subElements, 0u);
  EXPECT_TRUE(isParamFreeAttrKind(literal));
  EXPECT_FALSE(isParamFreeAttrKind(
      attr("#pop.int_literal_bin<add #pop.int_literal<1>, "
           "#zado.param.index.ref<0, 0> : !pop.int_literal>")));
}

TEST_F(POPLiteralsTest, FloatSpecialValues) {
  using K = FloatLiteralSpecialValues;
  auto special = [](K kind) { return FloatLiteralValue{kind, V::Rational()}; };
  auto value = [](int64_t n, int64_t d = 1) {
    return FloatLiteralValue{K::normal, V::Rational(wide(n), wide(d))};
  };
  auto text = [&](const FloatLiteralValue &v) { return str(v.toAttr(&context)); };
  struct Case {
    FloatLiteralBinKind op;
    FloatLiteralValue lhs, rhs;
    const char *result;
  } cases[] = {
      {FloatLiteralBinKind::add, value(1, 3), value(1, 6), "1|2"},
      {FloatLiteralBinKind::add, special(K::inf), special(K::neg_inf), "nan"},
      {FloatLiteralBinKind::add, special(K::neg_zero), special(K::neg_zero), "0|1"},
      {FloatLiteralBinKind::sub, special(K::neg_zero), value(0), "neg_zero"},
      {FloatLiteralBinKind::sub, value(1), special(K::neg_inf), "inf"},
      {FloatLiteralBinKind::mul, value(-1), value(0), "neg_zero"},
      {FloatLiteralBinKind::mul, special(K::inf), special(K::neg_zero), "nan"},
      {FloatLiteralBinKind::mul, special(K::neg_inf), value(-2), "inf"},
      // A division by a zero of either sign has no value, whatever the
      // dividend; so has an infinity divided by an infinity.
      {FloatLiteralBinKind::truediv, value(1), value(0), "nan"},
      {FloatLiteralBinKind::truediv, value(-1), value(0), "nan"},
      {FloatLiteralBinKind::truediv, value(1), special(K::neg_zero), "nan"},
      {FloatLiteralBinKind::truediv, value(0), value(0), "nan"},
      {FloatLiteralBinKind::truediv, value(0), special(K::neg_zero), "nan"},
      {FloatLiteralBinKind::truediv, special(K::neg_zero), value(0), "nan"},
      {FloatLiteralBinKind::truediv, special(K::inf), value(0), "nan"},
      {FloatLiteralBinKind::truediv, special(K::neg_inf), value(0), "nan"},
      {FloatLiteralBinKind::truediv, special(K::inf), special(K::neg_zero), "nan"},
      {FloatLiteralBinKind::truediv, special(K::inf), special(K::inf), "nan"},
      {FloatLiteralBinKind::floordiv, value(1), value(0), "nan"},
      {FloatLiteralBinKind::truediv, special(K::neg_inf), value(-2), "inf"},
      {FloatLiteralBinKind::truediv, value(0), value(-2), "neg_zero"},
      {FloatLiteralBinKind::truediv, value(1), special(K::inf), "0|1"},
      {FloatLiteralBinKind::truediv, value(-1), special(K::inf), "neg_zero"},
      {FloatLiteralBinKind::floordiv, value(-7), value(2), "-4|1"},
      {FloatLiteralBinKind::floordiv, value(7), value(2), "3|1"},
      {FloatLiteralBinKind::floordiv, value(-6), value(2), "-3|1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(llvm::formatv("{0} {1} {2}", stringifyFloatLiteralBinKind(c.op),
                               text(c.lhs), text(c.rhs)).str());
    EXPECT_EQ(text(evaluateFloatLiteralBin(c.op, c.lhs, c.rhs)),
              std::string("#pop.float_literal<") + c.result + "> : !pop.float_literal");
  }
  // NaN compares unequal to itself; negative zero equals zero.
  EXPECT_FALSE(evaluateFloatLiteralCmp(FloatLiteralCmpPred::eq, special(K::nan), special(K::nan)));
  EXPECT_TRUE(evaluateFloatLiteralCmp(FloatLiteralCmpPred::ne, special(K::nan), special(K::nan)));
  EXPECT_FALSE(evaluateFloatLiteralCmp(FloatLiteralCmpPred::ge, special(K::nan), value(1)));
  EXPECT_TRUE(evaluateFloatLiteralCmp(FloatLiteralCmpPred::eq, special(K::neg_zero), value(0)));
  EXPECT_TRUE(evaluateFloatLiteralCmp(FloatLiteralCmpPred::lt, special(K::neg_inf), value(-1000)));
  EXPECT_TRUE(evaluateFloatLiteralCmp(FloatLiteralCmpPred::gt, value(1, 2), value(1, 3)));
}

TEST_F(POPLiteralsTest, RoundingIntoFloatFormats) {
  constexpr uint8_t f16 = 0x4F, bf16 = 0x50, f32 = 0x51, f64 = 0x52,
                    f8e4m3fn = 0x4B, f8e8m0fnu = 0x49;
  auto round = [](int64_t n, int64_t d, uint8_t code) -> std::string {
    std::optional<APFloat> result =
        roundRationalToFloat(V::Rational(wide(n), wide(d)), code);
    if (!result)
      return "none";
    return llvm::toString(result->bitcastToAPInt(), 16, false);
  };
  // A tenth, in units of each format's last place.
  EXPECT_EQ(round(1, 10, f16), "2E66");  // 819 * 2^-13
  EXPECT_EQ(round(1, 10, bf16), "3DCD"); // 205 * 2^-11
  EXPECT_EQ(round(1, 10, f32), "3DCCCCCD");
  EXPECT_EQ(round(1, 10, f64), "3FB999999999999A");
  EXPECT_EQ(round(-1, 3, f32), "BEAAAAAB");
  // Ties go to the even neighbour: 2049 lies halfway between 2048 and 2050
  // in f16, 2051 between 2050 and 2052.
  EXPECT_EQ(round(2049, 1, f16), "6800");
  EXPECT_EQ(round(2051, 1, f16), "6802");
  // The largest finite f16 is 65504; half an ulp above it overflows.
  EXPECT_EQ(round(65519, 1, f16), "7BFF");
  EXPECT_EQ(round(65520, 1, f16), "7C00");
  EXPECT_EQ(round(-65520, 1, f16), "FC00");
  // Subnormals: the smallest f16 is 2^-24; exactly half of it ties to zero,
  // a little more rounds up to it, and three halves tie up to 2 * 2^-24.
  EXPECT_EQ(round(1, int64_t(1) << 25, f16), "0");
  EXPECT_EQ(round(-1, int64_t(1) << 25, f16), "8000");
  EXPECT_EQ(round(3, int64_t(1) << 26, f16), "1");
  EXPECT_EQ(round(3, int64_t(1) << 25, f16), "2");
  EXPECT_EQ(round(1023, int64_t(1) << 24, f16), "3FF");
  // A format without infinity saturates to NaN; one without negative
  // values or zero cannot hold them.
  EXPECT_EQ(round(1000, 1, f8e4m3fn), "7F");
  EXPECT_EQ(round(-1, 1, f8e8m0fnu), "none");
  EXPECT_EQ(round(0, 1, f8e8m0fnu), "none");
  EXPECT_EQ(round(4, 1, f8e8m0fnu), "81");
}

TEST_F(POPLiteralsTest, Conversions) {
  auto convert = [&](StringRef literal, StringRef type) {
    TypedAttr input = typed(literal);
    Type to = this->type(type);
    V::ErrorOr<TypedAttr> result = isa<IntLiteralAttr>(input)
                                       ? convertIntLiteral(input, to)
                                       : convertFloatLiteral(input, to);
    return result.isError() ? result.getMessage().str() : str(*result);
  };
  EXPECT_EQ(convert("#pop.int_literal<-1>", "!zado.simd<2, ui8>"),
            "#zado<simd 255> : !zado.simd<2, ui8>");
  EXPECT_EQ(convert("#pop.int_literal<-1>", "!zado.scalar<index>"),
            "#zado<simd -1> : !zado.scalar<index>");
  EXPECT_EQ(convert("#pop.int_literal<16777217>", "!zado.scalar<f32>"),
            "#zado<simd \"16777216\"> : !zado.scalar<f32>");
  EXPECT_EQ(convert("#pop.int_literal<1>", "!zado.simd<2, T>"),
            "Must have resolved valid DType");
  EXPECT_EQ(convert("#pop.float_literal<neg_zero>", "!zado.scalar<f32>"),
            "#zado<simd \"-0\"> : !zado.scalar<f32>");
  // A format without infinities takes NaN for them.
  EXPECT_EQ(convert("#pop.float_literal<neg_inf>", "!zado.scalar<f8e4m3fn>"),
            "#zado<simd \"NaN\"> : !zado.scalar<f8e4m3fn>");
  EXPECT_EQ(convert("#pop.float_literal<1|2>", "!zado.scalar<si32>"),
            "float literal conversion: unsupported output type: !zado.scalar<si32>");
}

} // namespace
