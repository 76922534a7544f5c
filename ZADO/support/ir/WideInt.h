//===- WideInt.h - Wide-integer and rational arithmetic -------------------===//
//
// Zelk's integer literals have no fixed width and its float literals stay
// exact until converted to a machine type. Wide integers are APInts read as
// signed two's-complement values and kept at their minimal width; every
// operation widens its operands far enough that it cannot overflow and brings
// the result back to minimal width. Rational builds exact fractions on them.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_WIDEINT_H
#define ZADO_SUPPORT_WIDEINT_H

#include "llvm/ADT/APInt.h"
#include "llvm/ADT/Hashing.h"

#include <cstdint>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V {

enum class WideIntOp : unsigned {
  Add = 0,
  Sub = 1,
  Mul = 2,
  Div = 3,
  Rem = 4,
  Shl = 5,
  AShr = 6,
  And = 7,
  Or = 8,
  Xor = 9,
};

enum class WideIntPredicate : unsigned {
  GreaterThan = 0,
  GreaterEqual = 1,
  LessThan = 2,
  LessEqual = 3,
};

/// \p value truncated to the fewest bits (at least 1) that hold it as a
/// signed number.
llvm::APInt toMinimalWidth(const llvm::APInt &value);
/// A signed 64-bit number at minimal width.
llvm::APInt makeWideInt(int64_t value);

llvm::APInt applyWideIntOp(const llvm::APInt &a, const llvm::APInt &b,
                           WideIntOp kind);
inline llvm::APInt wideIntAdd(const llvm::APInt &a, const llvm::APInt &b) {
  return applyWideIntOp(a, b, WideIntOp::Add);
}
inline llvm::APInt wideIntSub(const llvm::APInt &a, const llvm::APInt &b) {
  return applyWideIntOp(a, b, WideIntOp::Sub);
}
inline llvm::APInt wideIntMul(const llvm::APInt &a, const llvm::APInt &b) {
  return applyWideIntOp(a, b, WideIntOp::Mul);
}
inline llvm::APInt wideIntDiv(const llvm::APInt &a, const llvm::APInt &b) {
  return applyWideIntOp(a, b, WideIntOp::Div);
}
inline llvm::APInt wideIntRem(const llvm::APInt &a, const llvm::APInt &b) {
  return applyWideIntOp(a, b, WideIntOp::Rem);
}
inline llvm::APInt wideIntShl(const llvm::APInt &a, const llvm::APInt &b) {
  return applyWideIntOp(a, b, WideIntOp::Shl);
}
inline llvm::APInt wideIntAShr(const llvm::APInt &a, const llvm::APInt &b) {
  return applyWideIntOp(a, b, WideIntOp::AShr);
}
inline llvm::APInt wideIntAnd(const llvm::APInt &a, const llvm::APInt &b) {
  return applyWideIntOp(a, b, WideIntOp::And);
}
inline llvm::APInt wideIntOr(const llvm::APInt &a, const llvm::APInt &b) {
  return applyWideIntOp(a, b, WideIntOp::Or);
}
inline llvm::APInt wideIntXor(const llvm::APInt &a, const llvm::APInt &b) {
  return applyWideIntOp(a, b, WideIntOp::Xor);
}

bool compareWideInts(const llvm::APInt &a, const llvm::APInt &b,
                     WideIntPredicate predicate);
/// Equality of minimal-width values: same width and bits.
inline bool wideIntsEqual(const llvm::APInt &a, const llvm::APInt &b) {
  return a.getBitWidth() == b.getBitWidth() && a == b;
}
llvm::APInt wideIntAbs(const llvm::APInt &x);
/// Euclid's algorithm with the signed remainder; the sign may be negative.
llvm::APInt wideIntGcd(llvm::APInt a, llvm::APInt b);
llvm::APInt wideIntPow(const llvm::APInt &x, const llvm::APInt &n);

/// An exact rational in lowest terms with a positive denominator.
class Rational {
public:
  Rational();
  /// Normalises; \p denominator must not be zero.
  Rational(const llvm::APInt &numerator, const llvm::APInt &denominator);
  explicit Rational(const llvm::APInt &value);
  explicit Rational(int64_t value);

  const llvm::APInt &getNumerator() const { return numerator; }
  const llvm::APInt &getDenominator() const { return denominator; }

  friend bool operator==(const Rational &a, const Rational &b) {
    return wideIntsEqual(a.numerator, b.numerator) &&
           wideIntsEqual(a.denominator, b.denominator);
  }
  friend bool operator!=(const Rational &a, const Rational &b) {
    return !(a == b);
  }
  Rational operator+(const Rational &other) const;
  Rational operator-(const Rational &other) const;
  Rational operator*(const Rational &other) const;
  /// \p other must not be zero.
  Rational operator/(const Rational &other) const;
  bool compare(const Rational &other, WideIntPredicate predicate) const;
  bool operator<(const Rational &other) const {
    return compare(other, WideIntPredicate::LessThan);
  }
  bool operator<=(const Rational &other) const {
    return compare(other, WideIntPredicate::LessEqual);
  }
  bool operator>(const Rational &other) const {
    return compare(other, WideIntPredicate::GreaterThan);
  }
  bool operator>=(const Rational &other) const {
    return compare(other, WideIntPredicate::GreaterEqual);
  }

  void print(llvm::raw_ostream &os) const;

private:
  void normalize();

  llvm::APInt numerator;
  llvm::APInt denominator;
};

llvm::hash_code hash_value(const Rational &value);
llvm::raw_ostream &operator<<(llvm::raw_ostream &os, const Rational &value);

} // namespace V

#endif // ZADO_SUPPORT_WIDEINT_H
