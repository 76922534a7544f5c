//===- WideInt.cpp - Wide-integer and rational arithmetic -----------------===//

#include "ZADO/support/ir/WideInt.h"

#include "llvm/Support/raw_ostream.h"

#include <algorithm>

using namespace V;
using llvm::APInt;

// Computes on signed APInts of any width and builds reduced fractions from them. applyWideIntOp is
// the core: it picks a width for the result, brings both operands to it, computes, and shrinks the
// result through toMinimalWidth. Absolute value, gcd, power and Rational reach it through the
// inline wrappers. Minimal width is a shared rule, since wideIntsEqual, and so Rational equality,
// treats one number at two widths as different.
APInt V::toMinimalWidth(const APInt &value) {
  unsigned signBits = value.getNumSignBits();
  return value.trunc(value.getBitWidth() - signBits + 1);
}

// 5 comes out as the four bits 0101, while 0 and -1 take a single bit each.
APInt V::makeWideInt(int64_t value) {
  return toMinimalWidth(APInt(64, static_cast<uint64_t>(value), true));
}

namespace {
/// The low 32 bits of |b|, the shift amount of the shift kinds.
uint32_t shiftAmount(const APInt &b) {
  // The extra bit leaves room for the negation: -4 is 100 in 3 bits and would negate to itself,
  // but in 4 bits it gives 0100.
  APInt magnitude = b.isNegative() ? -b.sext(b.getBitWidth() + 1) : b;
  return static_cast<uint32_t>(magnitude.getLoBits(32).getZExtValue() &
                               0xFFFFFFFFu);
}
} // namespace

APInt V::applyWideIntOp(const APInt &a, const APInt &b, WideIntOp kind) {
  unsigned widthA = a.getBitWidth(), widthB = b.getBitWidth();
  unsigned width;
  switch (kind) {
  case WideIntOp::Add:
  case WideIntOp::Sub:
  case WideIntOp::Mul:
  case WideIntOp::Div:
    // The summed widths hold the result of all four kinds: -4 / -1 gets 3 + 1 = 4 bits, enough for
    // 0100. The saturating calls below therefore never clamp.
    width = widthA + widthB;
    break;
  case WideIntOp::Rem:
  case WideIntOp::And:
  case WideIntOp::Or:
  case WideIntOp::Xor:
    width = std::max(widthA, widthB);
    break;
  case WideIntOp::Shl:
  case WideIntOp::AShr:
    width = widthA + shiftAmount(b);
    break;
  default:
    return APInt(1, 0);
  }
  APInt x = a.sextOrTrunc(width), y = b.sextOrTrunc(width);
  APInt result;
  switch (kind) {
  case WideIntOp::Add:
    result = x.sadd_sat(y);
    break;
  case WideIntOp::Sub:
    result = x.ssub_sat(y);
    break;
  case WideIntOp::Mul:
    result = x.smul_sat(y);
    break;
  case WideIntOp::Div:
    // Truncates toward zero, and the remainder below takes the sign of a; both need a nonzero b.
    result = x.sdiv(y);
    break;
  case WideIntOp::Rem:
    result = x.srem(y);
    break;
  case WideIntOp::Shl:
    result = x.shl(shiftAmount(b));
    break;
  case WideIntOp::AShr:
    result = x.ashr(std::min<uint64_t>(shiftAmount(b), width));
    break;
  case WideIntOp::And:
    result = x & y;
    break;
  case WideIntOp::Or:
    result = x | y;
    break;
  case WideIntOp::Xor:
    result = x ^ y;
    break;
  }
  return toMinimalWidth(result);
}

bool V::compareWideInts(const APInt &a, const APInt &b,
                        WideIntPredicate predicate) {
  // APInt comparisons require equal widths, and sign extension keeps both values.
  unsigned width = std::max(a.getBitWidth(), b.getBitWidth());
  APInt x = a.sext(width), y = b.sext(width);
  switch (predicate) {
  case WideIntPredicate::GreaterThan:
    return x.sgt(y);
  case WideIntPredicate::GreaterEqual:
    return x.sge(y);
  case WideIntPredicate::LessThan:
    return x.slt(y);
  case WideIntPredicate::LessEqual:
    return x.sle(y);
  }
  return false;
}

// The subtraction widens first, so the 3-bit -4 becomes the 4-bit 4.
APInt V::wideIntAbs(const APInt &x) {
  if (x.isNegative())
    return wideIntSub(APInt(1, 0), x);
  return x;
}

// For 4 and -6 the pairs run (-6, 4), (4, -2), (-2, 0), giving -2. A zero b returns a as it came.
APInt V::wideIntGcd(APInt a, APInt b) {
  while (!b.isZero()) {
    APInt remainder = wideIntRem(a, b);
    a = std::move(b);
    b = std::move(remainder);
  }
  return a;
}

APInt V::wideIntPow(const APInt &x, const APInt &n) {
  APInt one = makeWideInt(1);
  // The exact power is cut to an integer: 1 stays 1, -1 follows the parity of n, and a base of
  // larger magnitude gives 0. The test against one needs x at minimal width.
  if (n.isNegative()) {
    if (wideIntsEqual(x, one))
      return one;
    if (x.isAllOnes()) // -1 at minimal width
      return wideIntAbs(n)[0] ? x : one;
    return APInt(1, 0);
  }
  APInt result = one, base = x, e = n;
  APInt two = makeWideInt(2);
  // Takes one bit of n per round: for 3^5 the result is 3 after the first and 3 * 81 = 243 after
  // the third. A zero n skips the loop and gives 1.
  while (!e.isZero()) {
    if (!wideIntRem(e, two).isZero())
      result = wideIntMul(result, base);
    e = wideIntDiv(e, two);
    if (!e.isZero())
      base = wideIntMul(base, base);
  }
  return result;
}

//===----------------------------------------------------------------------===//
// Rational
//===----------------------------------------------------------------------===//

Rational::Rational() : numerator(1, 0), denominator(makeWideInt(1)) {}

Rational::Rational(const APInt &num, const APInt &den)
    : numerator(toMinimalWidth(num)), denominator(toMinimalWidth(den)) {
  assert(!den.isZero() && "rational with a zero denominator");
  normalize();
}

Rational::Rational(const APInt &value)
    : numerator(toMinimalWidth(value)), denominator(makeWideInt(1)) {}

Rational::Rational(int64_t value)
    : numerator(makeWideInt(value)), denominator(makeWideInt(1)) {}

// One form per value lets equality and hashing work part by part. 4/-6 has gcd -2 and becomes -2/3
// by division alone; 1/-2 has gcd 1 and needs the sign flip to become -1/2. A zero numerator makes
// the gcd the denominator itself, giving 0/1.
void Rational::normalize() {
  APInt g = wideIntGcd(numerator, denominator);
  numerator = wideIntDiv(numerator, g);
  denominator = wideIntDiv(denominator, g);
  if (denominator.isNegative()) {
    APInt minusOne = APInt::getAllOnes(1);
    numerator = wideIntMul(numerator, minusOne);
    denominator = wideIntMul(denominator, minusOne);
  }
}

// The constructor reduces the sum: 1/6 + 1/3 is built as 9/18 and becomes 1/2.
Rational Rational::operator+(const Rational &other) const {
  return Rational(wideIntAdd(wideIntMul(numerator, other.denominator),
                             wideIntMul(other.numerator, denominator)),
                  wideIntMul(denominator, other.denominator));
}

Rational Rational::operator-(const Rational &other) const {
  return Rational(wideIntSub(wideIntMul(numerator, other.denominator),
                             wideIntMul(other.numerator, denominator)),
                  wideIntMul(denominator, other.denominator));
}

Rational Rational::operator*(const Rational &other) const {
  return Rational(wideIntMul(numerator, other.numerator),
                  wideIntMul(denominator, other.denominator));
}

Rational Rational::operator/(const Rational &other) const {
  return Rational(wideIntMul(numerator, other.denominator),
                  wideIntMul(denominator, other.numerator));
}

bool Rational::compare(const Rational &other,
                       WideIntPredicate predicate) const {
  // Equal values settle here, true for the two inclusive predicates and false for LessThan;
  // GreaterThan goes on to the strict comparison.
  if (predicate != WideIntPredicate::GreaterThan && *this == other)
    return predicate != WideIntPredicate::LessThan;
  // Cross-multiplying keeps the order because both denominators are positive: 1/2 against 2/3
  // compares 3 with 4.
  return compareWideInts(wideIntMul(numerator, other.denominator),
                         wideIntMul(denominator, other.numerator), predicate);
}

void Rational::print(llvm::raw_ostream &os) const {
  numerator.print(os, /*isSigned=*/true);
  os << "|";
  denominator.print(os, /*isSigned=*/true);
}

llvm::hash_code V::hash_value(const Rational &value) {
  return llvm::hash_combine(llvm::hash_value(value.getNumerator()),
                            llvm::hash_value(value.getDenominator()));
}

llvm::raw_ostream &V::operator<<(llvm::raw_ostream &os, const Rational &value) {
  value.print(os);
  return os;
}
