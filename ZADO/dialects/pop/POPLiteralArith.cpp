//===- POPLiteralArith.cpp - Exact literal arithmetic and conversion ------===//
//
// Integer literals compute on signed integers of unlimited width, kept at
// their minimal width; float literals on rationals in lowest terms, with
// negative zero, the two infinities and NaN as separate kinds. A literal gets
// a machine value only when it is converted to a SIMD type of a concrete
// DType: integers by wrapping, floats by correct rounding of the exact value.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPLiterals.h"

#include "ZADO/dialects/zado/ZADOSugar.h"

#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

using llvm::APFloat;
using llvm::APInt;
using ::V::Rational;
using ::V::WideIntOp;
using ::V::WideIntPredicate;

//===----------------------------------------------------------------------===//
// Integer literals
//===----------------------------------------------------------------------===//

static APInt zero() { return APInt(1, 0); }

/// ⌊a / b⌋ for b ≠ 0: the truncated quotient, one less when the signs differ
/// and the division is inexact.
static APInt floorDivide(const APInt &a, const APInt &b) {
  // -7 by 2 truncates to -3 with remainder -1, and since the signs differ the result is -4. -6 by
  // 2 leaves no remainder, so -3 stands.
  APInt quotient = ::V::wideIntDiv(a, b);
  if (!::V::wideIntRem(a, b).isZero() && a.isNegative() != b.isNegative())
    quotient = ::V::wideIntSub(quotient, ::V::makeWideInt(1));
  return quotient;
}

/// Whether x is 0, 1 or -1 (any power of them stays small).
static bool isUnitOrZero(const APInt &x) {
  // At width 1 the set bit reads as -1 in signed terms, and isAllOnes covers -1 at every width.
  // The pow case uses this to skip its size bound, which would otherwise reject 1 or -1 raised to
  // a huge exponent.
  return x.isZero() || x.isOne() || x.isAllOnes();
}

// Gives nullopt instead of a value when the result could outgrow kMaxIntLiteralBits; mul, lshift
// and pow are the cases that test for it, before they compute. Division by zero and negative shift
// counts are not failures here: they yield 0.
std::optional<APInt> V::ZADO::POP::evaluateIntLiteralBin(IntLiteralBinKind oper,
                                                         const APInt &lhs,
                                                         const APInt &rhs) {
  // The size tests below read getBitWidth as the size of the number, so an operand still padded
  // with sign bits would be refused too early.
  APInt a = ::V::toMinimalWidth(lhs), b = ::V::toMinimalWidth(rhs);
  switch (oper) {
  case IntLiteralBinKind::add:
    return ::V::wideIntAdd(a, b);
  case IntLiteralBinKind::sub:
    return ::V::wideIntSub(a, b);
  case IntLiteralBinKind::mul:
    // A signed product fits in the sum of the operand widths, so the bound is known without
    // multiplying. 5 and 7 take 4 bits each, and 35 fits in the 8 allowed for. The test may refuse
    // a product that would just have fitted.
    if (a.getBitWidth() + b.getBitWidth() > kMaxIntLiteralBits)
      return std::nullopt;
    return ::V::wideIntMul(a, b);
  case IntLiteralBinKind::floordiv:
    if (b.isZero())
      return zero();
    return floorDivide(a, b);
  case IntLiteralBinKind::mod:
    if (b.isZero())
      return zero();
    // With the floored quotient the result takes the sign of the divisor: -7 mod 3 is -7 - 3 * -3
    // = 2, and 7 mod -3 is 7 - (-3 * -3) = -2. Changing the rounding in floorDivide would change
    // mod as well.
    return ::V::wideIntSub(a, ::V::wideIntMul(b, floorDivide(a, b)));
  case IntLiteralBinKind::lshift: {
    // Zero is settled before the size test, so 0 shifted by an enormous count is 0 and not
    // nullopt.
    if (b.isNegative() || a.isZero())
      return zero();
    // The test on active bits must come first: getZExtValue asserts on a value that does not fit
    // in 64 bits. It also keeps the 64-bit sum from wrapping.
    if (b.getActiveBits() > 32 ||
        uint64_t(a.getBitWidth()) + b.getZExtValue() > kMaxIntLiteralBits)
      return std::nullopt;
    return ::V::wideIntShl(a, b);
  }
  case IntLiteralBinKind::rshift: {
    if (b.isNegative())
      return zero();
    // Past the width every bit is a copy of the sign.
    if (b.getActiveBits() > 32 || b.getZExtValue() >= a.getBitWidth())
      return a.isNegative() ? APInt::getAllOnes(1) : zero();
    // Here the count is known to be non-negative and below the width of a. The shift copies the
    // sign in, so it rounds down: -5 >> 1 is -3.
    return ::V::wideIntAShr(a, b);
  }
  case IntLiteralBinKind::and_:
    return ::V::wideIntAnd(a, b);
  case IntLiteralBinKind::or_:
    return ::V::wideIntOr(a, b);
  case IntLiteralBinKind::xor_:
    return ::V::wideIntXor(a, b);
  case IntLiteralBinKind::pow: {
    // Only bases of magnitude 2 or more grow with the exponent, so only they are bounded. For (-3)
    // ** 5, |a| has 2 active bits and the bound is 2 * 5 = 10 bits, while 243 needs 8.
    if (!b.isNegative() && !isUnitOrZero(a)) {
      // |a| >= 2, so the result needs at least b and at most
      // b * bitwidth(|a|) bits.
      uint64_t baseBits = ::V::wideIntAbs(a).getActiveBits();
      // Past the first test b is below 2^32, and so is baseBits, so their product cannot wrap in
      // 64 bits.
      if (b.getActiveBits() > 32 ||
          baseBits * b.getZExtValue() > kMaxIntLiteralBits)
        return std::nullopt;
    }
    // 0 to a negative power would be a division by zero; it yields 0, as the other integer
    // divisions by zero do. Other negative exponents go on to wideIntPow.
    if (b.isNegative() && a.isZero())
      return zero();
    return ::V::wideIntPow(a, b);
  }
  }
  return std::nullopt;
}

bool V::ZADO::POP::evaluateIntLiteralCmp(IntLiteralCmpPred pred, const APInt &lhs,
                                         const APInt &rhs) {
  // Integers are totally ordered, so these two tests settle all six predicates, equality being
  // neither less nor greater. The float comparison cannot work this way because of NaN.
  bool less = ::V::compareWideInts(lhs, rhs, WideIntPredicate::LessThan);
  bool greater = ::V::compareWideInts(lhs, rhs, WideIntPredicate::GreaterThan);
  switch (pred) {
  case IntLiteralCmpPred::eq: return !less && !greater;
  case IntLiteralCmpPred::ne: return less || greater;
  case IntLiteralCmpPred::lt: return less;
  case IntLiteralCmpPred::le: return !greater;
  case IntLiteralCmpPred::gt: return greater;
  case IntLiteralCmpPred::ge: return !less;
  }
  return false;
}

//===----------------------------------------------------------------------===//
// Float literals
//===----------------------------------------------------------------------===//

namespace {
using Kind = FloatLiteralSpecialValues;

// Plain zero counts as normal, with value 0. Only negative zero has a kind of its own, so code
// that cares about zeros has to test both forms.
bool isNormal(const FloatLiteralValue &v) { return v.kind == Kind::normal; }
bool isInf(const FloatLiteralValue &v) {
  return v.kind == Kind::inf || v.kind == Kind::neg_inf;
}
/// -1, 0 or 1.
int signOf(const Rational &value) {
  // The numerator alone carries the sign, which relies on the denominator being positive. The
  // rounding code and floordiv rely on the same.
  const APInt &numerator = value.getNumerator();
  return numerator.isZero() ? 0 : numerator.isNegative() ? -1 : 1;
}
/// The sign of an infinity or of a normal value (0 for zero).
int signOf(const FloatLiteralValue &v) {
  if (v.kind == Kind::inf)
    return 1;
  if (v.kind == Kind::neg_inf)
    return -1;
  return signOf(v.value);
}

// The value of a special kind is a mere default. Code must look at the kind before it reads the
// value.
FloatLiteralValue special(Kind kind) { return {kind, Rational()}; }
FloatLiteralValue normal(Rational value) { return {Kind::normal, std::move(value)}; }
FloatLiteralValue infinityOfSign(int sign) {
  return special(sign < 0 ? Kind::neg_inf : Kind::inf);
}
} // namespace

FloatLiteralValue FloatLiteralValue::of(FloatLiteralAttr attr) {
  FloatLiteralValue result;
  result.kind = attr.getKindValue();
  // A normal attribute without a value keeps the default Rational; convertFloatLiteral treats that
  // case the same way.
  if (result.kind == Kind::normal && attr.getValue())
    result.value = *attr.getValue();
  return result;
}

FloatLiteralAttr FloatLiteralValue::toAttr(MLIRContext *context) const {
  if (kind == Kind::normal)
    return FloatLiteralAttr::get(context, value);
  return FloatLiteralAttr::get(context, kind);
}

static FloatLiteralValue addFloatLiterals(const FloatLiteralValue &a,
                                          const FloatLiteralValue &b) {
  // NaN is tested before the infinities, since NaN plus an infinity must stay NaN. The order of
  // the tests matters throughout: each one may assume that the kinds above it are gone.
  if (a.kind == Kind::nan || b.kind == Kind::nan)
    return special(Kind::nan);
  if (isInf(a) && isInf(b))
    return a.kind == b.kind ? a : special(Kind::nan);
  if (isInf(a))
    return a;
  if (isInf(b))
    return b;
  if (a.kind == Kind::neg_zero && b.kind == Kind::neg_zero)
    return normal(Rational());
  if (a.kind == Kind::neg_zero)
    return b;
  if (b.kind == Kind::neg_zero)
    return a;
  // Both are rationals here, so nothing is rounded: 1/10 + 2/10 is exactly 3/10 and compares equal
  // to the literal 0.3, unlike in binary floating point.
  return normal(a.value + b.value);
}

static FloatLiteralValue subFloatLiterals(const FloatLiteralValue &a,
                                          const FloatLiteralValue &b) {
  if (a.kind == Kind::nan || b.kind == Kind::nan)
    return special(Kind::nan);
  if (isInf(a) && isInf(b))
    return a.kind == b.kind ? special(Kind::nan) : a;
  if (isInf(a))
    return a;
  if (isInf(b))
    return infinityOfSign(-signOf(b));
  // Negative zero minus itself is plain zero, minus plain zero it stays negative zero, and minus 3
  // it is -3. Plain zero needs its own branch because a Rational result would lose the sign.
  if (a.kind == Kind::neg_zero) {
    if (b.kind == Kind::neg_zero)
      return normal(Rational());
    if (signOf(b.value) == 0)
      return special(Kind::neg_zero);
    return normal(Rational() - b.value);
  }
  if (b.kind == Kind::neg_zero)
    return a;
  return normal(a.value - b.value);
}

// Taken by value because the operands may be swapped below; multiplication commutes, so that
// halves the cases.
static FloatLiteralValue mulFloatLiterals(FloatLiteralValue a,
                                          FloatLiteralValue b) {
  if (isNormal(a) && isNormal(b)) {
    Rational product = a.value * b.value;
    // A Rational has no signed zero, so the sign is recovered from the factors. A zero product has
    // a zero factor, hence at most one factor is negative: 0 * -3 gives negative zero, 0 * 3 plain
    // zero.
    if (signOf(product) == 0 && (signOf(a.value) < 0 || signOf(b.value) < 0))
      return special(Kind::neg_zero);
    return normal(product);
  }
  // A normal operand goes to the right.
  if (isNormal(a))
    std::swap(a, b);
  // From here on a is never normal, as two normal operands have returned and a single one was
  // moved to b.
  if (a.kind == Kind::nan || b.kind == Kind::nan)
    return special(Kind::nan);
  if (isInf(a)) {
    if (b.kind == Kind::neg_zero || (isNormal(b) && signOf(b.value) == 0))
      return special(Kind::nan);
    return infinityOfSign(signOf(a) * signOf(b));
  }
  // a is negative zero.
  if (isInf(b))
    return special(Kind::nan);
  if (b.kind == Kind::neg_zero)
    return normal(Rational());
  // b is normal here. A plain zero counts as positive, so negative zero times 0 stays negative
  // zero.
  return signOf(b.value) < 0 ? normal(Rational()) : special(Kind::neg_zero);
}

static FloatLiteralValue divFloatLiterals(const FloatLiteralValue &a,
                                          const FloatLiteralValue &b) {
  if (a.kind == Kind::nan || b.kind == Kind::nan)
    return special(Kind::nan);
  if (isNormal(a)) {
    int sign = signOf(a.value);
    if (isNormal(b)) {
      // A literal divided by zero has no exact value: NaN, whatever the
      // dividend (an infinity would claim a sign the zero does not carry).
      if (signOf(b.value) == 0)
        return special(Kind::nan);
      // The zero quotient takes its sign from the divisor, with the plain zero dividend counted as
      // positive: 0 / -3 is negative zero.
      if (sign == 0)
        return signOf(b.value) < 0 ? special(Kind::neg_zero) : normal(Rational());
      return normal(a.value / b.value);
    }
    // A finite value over an infinity is a zero whose sign combines both: -2 / inf is negative
    // zero, -2 / -inf plain zero.
    if (b.kind == Kind::inf)
      return sign < 0 ? special(Kind::neg_zero) : normal(Rational());
    if (b.kind == Kind::neg_inf)
      return sign < 0 ? normal(Rational()) : special(Kind::neg_zero);
    // Divided by negative zero.
    return special(Kind::nan);
  }
  // Negative zero acts as a negative dividend, so a negative divisor turns it into plain zero:
  // over 2 it stays negative zero, over -2 it becomes 0.
  if (a.kind == Kind::neg_zero) {
    if (isNormal(b)) {
      int sign = signOf(b.value);
      if (sign == 0)
        return special(Kind::nan);
      return sign < 0 ? normal(Rational()) : special(Kind::neg_zero);
    }
    if (b.kind == Kind::inf)
      return special(Kind::neg_zero);
    if (b.kind == Kind::neg_inf)
      return normal(Rational());
    return special(Kind::nan);
  }
  // a is an infinity: divided by a zero of either sign, an infinity or NaN
  // it has no value.
  if (isNormal(b) && signOf(b.value) != 0)
    return infinityOfSign(signOf(b.value) < 0 ? -signOf(a) : signOf(a));
  return special(Kind::nan);
}

FloatLiteralValue V::ZADO::POP::evaluateFloatLiteralBin(FloatLiteralBinKind oper,
                                                        const FloatLiteralValue &lhs,
                                                        const FloatLiteralValue &rhs) {
  switch (oper) {
  case FloatLiteralBinKind::add:
    return addFloatLiterals(lhs, rhs);
  case FloatLiteralBinKind::sub:
    return subFloatLiterals(lhs, rhs);
  case FloatLiteralBinKind::mul:
    return mulFloatLiterals(lhs, rhs);
  case FloatLiteralBinKind::truediv:
    return divFloatLiterals(lhs, rhs);
  case FloatLiteralBinKind::floordiv: {
    FloatLiteralValue quotient = divFloatLiterals(lhs, rhs);
    // Negative zero, infinities and NaN pass through unchanged, having no fraction to drop. This
    // also shields the integer division below from a value that means nothing.
    if (!isNormal(quotient))
      return quotient;
    // The integer part truncated toward zero, one less for a negative value
    // that is not already integral.
    const Rational &q = quotient.value;
    // For -7 / 2 this truncates to -3, which differs from the quotient, so the result is -4. For 7
    // / 2 the truncated 3 is already the floor, and for -6 / 2 the whole part equals the quotient
    // and stays -3.
    APInt truncated = ::V::wideIntDiv(q.getNumerator(), q.getDenominator());
    Rational whole(truncated);
    if (signOf(q) >= 0 || whole == q)
      return normal(whole);
    return normal(Rational(::V::wideIntSub(truncated, ::V::makeWideInt(1))));
  }
  }
  return special(Kind::nan);
}

static bool floatLiteralsEqual(const FloatLiteralValue &a,
                               const FloatLiteralValue &b) {
  if (a.kind == Kind::nan || b.kind == Kind::nan)
    return false;
  // Two infinities of one sign, or two negative zeros, are equal by kind alone; only normal values
  // are compared as rationals.
  if (a.kind == b.kind)
    return !isNormal(a) || a.value == b.value;
  // Negative zero equals plain zero although the kinds differ. floatLiteralLess must agree and
  // call neither of them less, or le and ge would contradict eq.
  if (a.kind == Kind::neg_zero && isNormal(b))
    return signOf(b.value) == 0;
  if (b.kind == Kind::neg_zero && isNormal(a))
    return signOf(a.value) == 0;
  return false;
}

static bool floatLiteralLess(const FloatLiteralValue &a,
                             const FloatLiteralValue &b) {
  // Negative infinity is below everything except itself and NaN.
  if (a.kind == Kind::neg_inf)
    return b.kind != Kind::neg_inf && b.kind != Kind::nan;
  if (isNormal(a)) {
    if (b.kind == Kind::inf)
      return true;
    if (b.kind == Kind::neg_zero)
      return signOf(a.value) < 0;
    if (isNormal(b))
      return a.value < b.value;
    return false;
  }
  if (a.kind == Kind::neg_zero) {
    if (b.kind == Kind::inf)
      return true;
    if (isNormal(b))
      return signOf(b.value) > 0;
  }
  // Reached with positive infinity or NaN on the left, and with negative zero against NaN,
  // negative infinity or itself. None of these is less.
  return false;
}

bool V::ZADO::POP::evaluateFloatLiteralCmp(FloatLiteralCmpPred pred,
                                           const FloatLiteralValue &lhs,
                                           const FloatLiteralValue &rhs) {
  bool eq = floatLiteralsEqual(lhs, rhs);
  bool lt = floatLiteralLess(lhs, rhs);
  // gt is derived by negating "less or equal", which would be true for NaN. This flag keeps every
  // ordered comparison with NaN false, while ne is true.
  bool unordered = lhs.kind == Kind::nan || rhs.kind == Kind::nan;
  switch (pred) {
  case FloatLiteralCmpPred::eq: return eq;
  case FloatLiteralCmpPred::ne: return !eq;
  case FloatLiteralCmpPred::lt: return lt;
  case FloatLiteralCmpPred::le: return lt || eq;
  case FloatLiteralCmpPred::gt: return !unordered && !(lt || eq);
  case FloatLiteralCmpPred::ge: return (!unordered && !(lt || eq)) || eq;
  }
  return false;
}

//===----------------------------------------------------------------------===//
// Rounding into float formats
//===----------------------------------------------------------------------===//

/// a * 2^shift for a non-negative shift, or a itself.
static APInt shiftLeft(const APInt &a, int64_t shift) {
  // Widened before the shift so that no set bit falls off the top.
  APInt wide = a.zext(a.getBitWidth() + unsigned(shift));
  return wide.shl(unsigned(shift));
}

/// Compares a with b * 2^e for non-negative integers, e of either sign:
/// -1, 0 or 1.
static int compareScaled(const APInt &a, const APInt &b, int64_t e) {
  // Scales up whichever side avoids a fraction: for e = -2, comparing a with b / 4 becomes
  // comparing 4a with b.
  APInt x = a, y = b;
  if (e >= 0)
    y = shiftLeft(b, e);
  else
    x = shiftLeft(a, -e);
  // APInt comparisons demand equal widths. Zero extension is right because both values are
  // non-negative.
  unsigned width = std::max(x.getBitWidth(), y.getBitWidth());
  x = x.zext(width);
  y = y.zext(width);
  return x.ult(y) ? -1 : x.ugt(y) ? 1 : 0;
}

/// The formats whose negative zero does not exist (NaN takes its encoding).
static bool hasNegativeZero(uint8_t code) {
  // Dereferences the semantics, so the code must name a float format. Both callers have checked
  // that before.
  return code != ::V::DType::F8E4M3FNUZ && code != ::V::DType::F8E5M2FNUZ &&
         APFloat::semanticsHasSignedRepr(*getDTypeFloatSemantics(DType(code)));
}

// Rounds once, straight from the exact value, so there is no error from passing through an
// intermediate format. Gives nullopt if the code has no float semantics, for a negative value in
// an unsigned format, and for zero in a format that lacks it.
std::optional<APFloat> V::ZADO::POP::roundRationalToFloat(const Rational &value,
                                                          uint8_t code) {
  const llvm::fltSemantics *semantics = getDTypeFloatSemantics(DType(code));
  if (!semantics)
    return std::nullopt;
  const APInt &numerator = value.getNumerator();
  bool negative = numerator.isNegative();
  if (negative && !APFloat::semanticsHasSignedRepr(*semantics))
    return std::nullopt;
  if (numerator.isZero()) {
    if (!APFloat::semanticsHasZero(*semantics))
      return std::nullopt;
    return APFloat::getZero(*semantics);
  }
  // Work on |n| / d with both as unsigned integers.
  APInt a = ::V::wideIntAbs(numerator);
  // The bit counts serve as sizes below, and trimming unused high bits keeps the shifted integers
  // small. At least one bit is kept.
  a = a.trunc(std::max(1u, a.getActiveBits()));
  APInt d = value.getDenominator();
  d = d.trunc(std::max(1u, d.getActiveBits()));

  int64_t precision = APFloat::semanticsPrecision(*semantics); // with the leading bit
  int64_t minExponent = APFloat::semanticsMinExponent(*semantics);
  int64_t maxExponent = APFloat::semanticsMaxExponent(*semantics);

  // e = ⌊log2(a / d)⌋.
  int64_t e = int64_t(a.getActiveBits()) - int64_t(d.getActiveBits());
  // The difference of the bit lengths is either right or one too large. For 1/10 the lengths are 1
  // and 4, giving -3; 1/10 is below 2^-3, so e becomes -4.
  if (compareScaled(a, d, e) < 0)
    --e;
  // The largest finite value is used only for a format with neither infinity nor NaN.
  auto overflow = [&]() -> APFloat {
    if (APFloat::semanticsHasInf(*semantics))
      return APFloat::getInf(*semantics, negative);
    if (APFloat::semanticsHasNaN(*semantics))
      return APFloat::getNaN(*semantics, negative);
    return APFloat::getLargest(*semantics, negative);
  };
  // Leaving here also spares the shifts below for values that are far too large.
  if (e > maxExponent)
    return overflow();

  // The value in units of the last place: normal values keep `precision`
  // significant bits, values below the normal range share the subnormal
  // quantum.
  int64_t quantum = std::max(e, minExponent) - (precision - 1);
  APInt scaledNumerator = a, scaledDenominator = d;
  // Puts the power of two on the side where it is a left shift, so the division stays between
  // integers. For 1/10 in single precision it is 2^27 / 10.
  if (quantum >= 0)
    scaledDenominator = shiftLeft(d, quantum);
  else
    scaledNumerator = shiftLeft(a, -quantum);
  // The extra bit leaves room to double the remainder, which is below the denominator, and to
  // increment units without wrapping.
  unsigned width =
      std::max(scaledNumerator.getBitWidth(), scaledDenominator.getBitWidth()) + 1;
  scaledNumerator = scaledNumerator.zext(width);
  scaledDenominator = scaledDenominator.zext(width);
  APInt units, remainder;
  APInt::udivrem(scaledNumerator, scaledDenominator, units, remainder);
  // Round to nearest, ties to even.
  APInt twiceRemainder = remainder.shl(1);
  // For 1/10 in single precision the division gives 13421772 with remainder 8; twice 8 exceeds 10,
  // so units becomes 13421773. On an exact tie only an odd count goes up: 2.5 units round to 2,
  // 3.5 to 4.
  if (twiceRemainder.ugt(scaledDenominator) ||
      (twiceRemainder == scaledDenominator && units[0]))
    ++units;
  // The value was nonzero but too small for the format. Its sign survives where the format has a
  // negative zero.
  if (units.isZero())
    return APFloat::getZero(*semantics, negative && hasNegativeZero(code));
  // Rounding may carry into one more bit; the value is units * 2^quantum.
  if (int64_t(units.getActiveBits()) - 1 + quantum > maxExponent)
    return overflow();
  APFloat result(*semantics);
  (void)result.convertFromAPInt(units, /*IsSigned=*/false,
                                llvm::RoundingMode::NearestTiesToEven);
  result = llvm::scalbn(result, int(quantum), llvm::RoundingMode::NearestTiesToEven);
  // The sign goes on last, as everything above worked on the magnitude. Ties to even is symmetric,
  // so negative values round as their positive counterparts do.
  if (negative)
    result.changeSign();
  return result;
}

//===----------------------------------------------------------------------===//
// Literal conversions
//===----------------------------------------------------------------------===//

/// The type as printed, for messages.
static std::string typeText(Type type) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << type;
  return text;
}

::V::ErrorOr<TypedAttr> V::ZADO::POP::convertIntLiteral(TypedAttr input,
                                                        Type type) {
  // A null input is reported as an error, but type must not be null, since the plain dyn_cast
  // asserts on that.
  auto literal = dyn_cast_or_null<IntLiteralAttr>(input);
  if (!literal)
    return ::V::ErrorOrSuccess::staticError("input must be IntLiteralAttr");
  auto simd = dyn_cast<SIMDType>(type);
  std::optional<uint8_t> code = simd ? simd.getConstantDType() : std::nullopt;
  if (!code || *code == DTypeCodes::Invalid || DType(*code).isComplex())
    return ::V::ErrorOrSuccess::staticError("Must have resolved valid DType");
  const APInt &x = literal.getValue();
  DType dtype(*code);
  SIMDElementValue element;
  if (*code == DTypeCodes::Bool) {
    // Bool tests for nonzero rather than wrapping: 2 becomes true, although its lowest bit is 0.
    element = SIMDElementValue::fromInt8(!x.isZero(), *code);
  } else if (isIntegerDType(dtype) || *code <= DTypeCodes::UIndex) {
    int64_t width = getDTypeLaneBitWidth(dtype);
    if (width <= 0)
      return ::V::ErrorOrSuccess::staticError("Must have resolved valid DType");
    // Wraps modulo 2^width: 300 in 8 bits becomes 44, and -1 becomes all ones, which an unsigned
    // type reads as 255.
    element = SIMDElementValue(x.sextOrTrunc(unsigned(width)), *code);
  } else {
    // An integer is a rational with denominator 1, so it shares the rounding of float literals,
    // including their overflow result. A negative literal for an unsigned format ends in the error
    // below.
    std::optional<APFloat> rounded = roundRationalToFloat(Rational(x), *code);
    if (!rounded)
      return ::V::ErrorOrSuccess::staticError("Must have resolved valid DType");
    element = SIMDElementValue::fromAPFloat(*rounded, *code);
  }
  // Builds a single lane and lets getFolded spread it over simd. The number of lanes is not looked
  // at here, whereas convertFloatLiteral insists on a constant one.
  auto scalar = SIMDAttr::getSplat(
      std::move(element), SIMDType::get(1, simd.getDType()));
  return SIMDSplatAttr::getFolded(scalar, simd);
}

::V::ErrorOr<TypedAttr> V::ZADO::POP::convertFloatLiteral(TypedAttr input,
                                                          Type type) {
  // Sugar is stripped first, so a wrapped literal is accepted too; the null check comes before the
  // call.
  auto literal = dyn_cast_or_null<FloatLiteralAttr>(
      input ? stripSugarAttr(input, false) : TypedAttr());
  if (!literal)
    return ::V::ErrorOrSuccess::staticError("input must be FloatLiteralAttr");
  auto unsupported = [&] {
    return ::V::ErrorOrSuccess(
        llvm::Twine("float literal conversion: unsupported output type: ") +
        typeText(type));
  };
  auto simd = dyn_cast<SIMDType>(type);
  std::optional<uint8_t> code = simd ? simd.getConstantDType() : std::nullopt;
  std::optional<int64_t> size = simd ? simd.getConstantSize() : std::nullopt;
  const llvm::fltSemantics *semantics =
      code ? getDTypeFloatSemantics(DType(*code)) : nullptr;
  // Covers types that are not SIMD, unresolved or non-float element types, and unresolved sizes. A
  // negative size must stop here because it is cast to size_t for the lane vector.
  if (!semantics || !size || *size < 0)
    return unsupported();
  std::optional<APFloat> element;
  switch (literal.getKindValue()) {
  case FloatLiteralSpecialValues::normal:
    // A failed rounding leaves element empty, which the check after the switch turns into the
    // error. The other cases signal failure in the same way.
    element = roundRationalToFloat(literal.getValue().value_or(Rational()), *code);
    break;
  case FloatLiteralSpecialValues::neg_zero:
    // A format with zero but no negative zero gets plain zero here, not an error.
    if (APFloat::semanticsHasZero(*semantics))
      element = APFloat::getZero(*semantics, hasNegativeZero(*code));
    break;
  case FloatLiteralSpecialValues::inf:
  case FloatLiteralSpecialValues::neg_inf: {
    bool negative = literal.getKindValue() == FloatLiteralSpecialValues::neg_inf;
    // A format without infinity gets a NaN with the sign of the infinity. With neither, the
    // conversion fails; unlike the overflow of a finite value, it does not fall back to the
    // largest number.
    if (APFloat::semanticsHasInf(*semantics))
      element = APFloat::getInf(*semantics, negative);
    else if (APFloat::semanticsHasNaN(*semantics))
      element = APFloat::getNaN(*semantics, negative);
    break;
  }
  case FloatLiteralSpecialValues::nan:
    if (APFloat::semanticsHasNaN(*semantics)) {
      // Requests a quiet, positive NaN whose payload is all ones; the fill is as wide as the whole
      // format, so it covers the significand.
      APInt fill = APInt::getAllOnes(APFloat::semanticsSizeInBits(*semantics));
      element = APFloat::getQNaN(*semantics, /*Negative=*/false, &fill);
    }
    break;
  }
  if (!element)
    return unsupported();
  // The element is rounded once and repeated in each lane; a size of 0 gives an empty list.
  SmallVector<SIMDElementValue> lanes(
      size_t(*size), SIMDElementValue::fromAPFloat(*element, *code));
  return TypedAttr(SIMDAttr::get(type.getContext(), lanes, simd));
}
