//===- ZADOSimplifyDivision.cpp - min, shifts and division ----------------===//
//
// The canonical form of min, shifts, division and remainder, with the
// cancelling of factors common to a dividend and its divisor.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSimplifyInternal.h"

#include "llvm/ADT/MapVector.h"

#include <algorithm>

using namespace mlir;
using namespace V::ZADO;

namespace V::ZADO::simplify {

//===----------------------------------------------------------------------===//
// min, shifts, division, remainder
//===----------------------------------------------------------------------===//

using LaneFn = llvm::function_ref<std::optional<llvm::APInt>(
    const llvm::APInt &, const llvm::APInt &, bool isSigned)>;

/// Folds one lane of a target-dependent kind at 64 and at 32 bits; only a
/// result that agrees in its low 32 bits is kept, so it holds for either
/// index width.
static std::optional<llvm::APInt> foldTwoWidths(const SIMDElementValue &l,
                                                const SIMDElementValue &r,
                                                LaneFn fn) {
  // Index is the one kind read as signed here; the others that arrive, bool among them, are
  // zero-extended to 64 bits.
  bool isSigned = l.kind == DTypeCodes::Index;
  auto extend = [&](const llvm::APInt &v) {
    return isSigned ? v.sextOrTrunc(64) : v.zextOrTrunc(64);
  };
  llvm::APInt a = extend(l.payload), b = extend(r.payload);
  std::optional<llvm::APInt> r64 = fn(a, b, isSigned);
  // The operands are cut to 32 bits before the operation, not after, to get what a 32-bit index
  // would compute. For 2^32 / 2 the wide run gives 2^31 while the narrow one sees 0 / 2 = 0; the
  // low halves differ, so the lane stays unfolded.
  std::optional<llvm::APInt> r32 = fn(a.trunc(32), b.trunc(32), isSigned);
  if (!r64 || !r32 || r64->trunc(32) != *r32)
    return std::nullopt;
  return r64;
}

/// Lane-wise fold of two constants; `integer` handles sized-integer lanes,
/// `floating` float lanes (null: not folded), every other kind goes through
/// the two-width rule with `integer`'s arithmetic.
static SIMDAttr foldLanes(SIMDAttr left, SIMDAttr right, LaneFn integer,
                          llvm::function_ref<std::optional<llvm::APFloat>(
                              llvm::APFloat, const llvm::APFloat &)>
                              floating = nullptr) {
  return zipConstantLanes(
      left, right,
      [&](DType dtype, const SIMDElementValue &l,
          const SIMDElementValue &r) -> std::optional<llvm::APInt> {
        switch (classify(dtype)) {
        case LaneClass::Integer:
          // APInt arithmetic needs operands of equal width, so the right lane is brought to the
          // left one's. Signedness comes from the left lane's kind alone.
          return integer(l.payload,
                         r.payload.zextOrTrunc(l.payload.getBitWidth()),
                         !isUnsignedDType(DType(l.kind)));
        case LaneClass::Float: {
          if (!floating)
            return std::nullopt;
          const llvm::fltSemantics &semantics =
              *dtypes::getDTypeFloatSemantics(dtype);
          // The APFloat constructor requires a payload of exactly the format's size, so a lane of
          // another width is refused before one is built.
          if (l.payload.getBitWidth() != llvm::APFloat::getSizeInBits(semantics) ||
              r.payload.getBitWidth() != l.payload.getBitWidth())
            return std::nullopt;
          std::optional<llvm::APFloat> value =
              floating(llvm::APFloat(semantics, l.payload),
                       llvm::APFloat(semantics, r.payload));
          if (!value)
            return std::nullopt;
          return value->bitcastToAPInt();
        }
        case LaneClass::Other:
          return std::nullopt;
        // Bool and index-like lanes both end up here.
        default:
          return foldTwoWidths(l, r, integer);
        }
      });
}

// Bool counts as integral, so a caller that cannot work with bool lanes has to exclude them
// itself, as simplifyShl does. An unknown element type gives false.
bool isIntegral(std::optional<uint8_t> code) {
  if (!code)
    return false;
  LaneClass laneClass = classify(DType(*code));
  return laneClass == LaneClass::Integer || laneClass == LaneClass::Bool ||
         laneClass == LaneClass::IndexLike;
}

// Compares raw bits as an unsigned number, so an 8-bit -1 matches 255 and not UINT64_MAX. A
// constant with no lanes matches any value.
bool allLanesValue(SIMDAttr constant, uint64_t value) {
  return llvm::all_of(constant.getElements(), [&](const SIMDElementValue &e) {
    // getZExtValue may not be called on a value that needs more than 64 bits, hence the test of
    // active bits first.
    return e.payload.getActiveBits() <= 64 && e.payload.getZExtValue() == value;
  });
}

// Null when the element type is not known, which the simplify functions can pass straight on as
// "no change".
static TypedAttr zeroLike(SIMDType type) {
  std::optional<uint8_t> code = type.getConstantDType();
  if (!code)
    return {};
  DType dtype(*code);
  unsigned width = dtype.code == DTypeCodes::Bool ? 1 : unsigned(getDTypeLaneBitWidth(dtype));
  return getSplatOf(type, llvm::APInt(width, 0));
}

// Edits `operands` in place even when it returns null, so the shortened list is what remains of
// the operator. As an example, min(x, 5, x, 3) loses the second x, folds 5 and 3 to 3 and leaves x
// and 3.
TypedAttr simplifyMin(MLIRContext *context, OperandList &operands) {
  if (operands.size() == 1)
    return operands.front();
  flatten(operands, POC::min);
  removeDuplicateOperands(operands);
  sortOperands(operands);
  // Looks at the last two operands alone, and so relies on sortOperands having put the constants
  // at the end. Each round merges two constants into one. It stops at the first pair that does not
  // fold, such as float constants, for which no float function is given.
  while (operands.size() >= 2) {
    auto left = dyn_cast<SIMDAttr>(operands[operands.size() - 2]);
    auto right = dyn_cast<SIMDAttr>(operands.back());
    if (!left || !right)
      break;
    SIMDAttr folded = foldLanes(
        left, right,
        [](const llvm::APInt &a, const llvm::APInt &b, bool isSigned)
            -> std::optional<llvm::APInt> {
          return (isSigned ? a.slt(b) : a.ult(b)) ? a : b;
        });
    if (!folded)
      break;
    operands.pop_back();
    operands.back() = folded;
  }
  auto constant = dyn_cast<SIMDAttr>(operands.back());
  if (!constant)
    return operands.size() == 1 ? operands.front() : TypedAttr();
  // The smallest value of the type absorbs all other operands: an unsigned min(x, 0) is 0 whatever
  // x is.
  if (llvm::all_of(constant.getElements(), [](const SIMDElementValue &e) {
        return isExtremeLane(e, /*largest=*/false);
      }))
    return constant;
  // Has to come before the test for the largest value: a lone constant 255 of an unsigned 8-bit
  // type would otherwise be popped and leave an empty list.
  if (operands.size() == 1)
    return operands.front();
  // The largest value never wins against another operand, so it can be dropped: an unsigned 8-bit
  // min(x, 255) is x.
  if (llvm::all_of(constant.getElements(), [](const SIMDElementValue &e) {
        return isExtremeLane(e, /*largest=*/true);
      }))
    operands.pop_back();
  return operands.size() == 1 ? operands.front() : TypedAttr();
}

// Turns a shift by constant amounts into a product with powers of two, so that x << 3 becomes x *
// 8 and the rules for products apply to it. A shift by an amount that is not constant is left
// alone.
TypedAttr simplifyShl(MLIRContext *context, OperandList &operands,
                      SIMDType workType) {
  SIMDAttr amounts = asConstant(operands[1]);
  if (!amounts)
    return {};
  std::optional<uint8_t> code = amounts.getType().getConstantDType();
  if (!code || !isIntegral(code) || *code == DTypeCodes::Bool)
    return {};
  DType dtype(*code);
  // Index lanes are built at 64 bits. This suits a 32-bit index too: an amount of 40 gives 2^40,
  // whose low 32 bits are 0, as if everything had been shifted out.
  unsigned width = classify(dtype) == LaneClass::IndexLike
                       ? 64
                       : unsigned(getDTypeLaneBitWidth(dtype));
  SmallVector<SIMDElementValue> lanes;
  bool anyInRange = false;
  for (const SIMDElementValue &e : amounts.getElements()) {
    // An amount too big for 64 bits is clamped, so that it still fails the range test below.
    uint64_t amount = e.payload.getActiveBits() > 64 ? UINT64_MAX
                                                     : e.payload.getZExtValue();
    // A lane whose amount is out of range keeps the multiplier 0. With 32-bit lanes, the amounts
    // {1, 40} give the multipliers {2, 0}.
    llvm::APInt lane(width, 0);
    if (amount < width) {
      lane.setBit(amount);
      anyInRange = true;
    }
    lanes.emplace_back(lane, e.kind);
  }
  // With every lane shifted out, the result is zero and no product is needed.
  if (!anyInRange)
    return zeroLike(amounts.getType());
  auto multiplier = SIMDAttr::get(context, lanes, amounts.getType());
  // Plain mul and not mul_no_wrap, because a shift may push out high bits. The difference matters
  // to factorise, which takes apart mul_no_wrap alone: for an unsigned 8-bit x = 200, (x << 1) / 2
  // is 144 / 2 = 72, so the 2 must not cancel.
  return simplifyParamOperator(context, POC::mul, {operands[0], multiplier},
                               workType);
}

TypedAttr simplifyShr(OperandList &operands) {
  SIMDAttr amounts = asConstant(operands[1]);
  // A shift by zero needs no constant on the left, so this is tested before the value is looked
  // at.
  if (amounts && isIntegral(amounts.getType().getConstantDType()) &&
      allLanesValue(amounts, 0))
    return operands[0];
  SIMDAttr value = asConstant(operands[0]);
  if (!value || !amounts)
    return {};
  return foldLanes(value, amounts,
                   [](const llvm::APInt &a, const llvm::APInt &b,
                      bool isSigned) -> std::optional<llvm::APInt> {
                     // An amount as large as the lane width is not folded, where simplifyShl would
                     // give 0. For index lanes the width is 32 in the narrow run, so an amount of
                     // 40 blocks the fold.
                     if (b.getActiveBits() > 64 ||
                         b.getZExtValue() >= a.getBitWidth())
                       return std::nullopt;
                     unsigned amount = b.getZExtValue();
                     // Signed lanes keep their sign: -8 >> 1 is -4.
                     return isSigned ? a.ashr(amount) : a.lshr(amount);
                   });
}

static std::optional<llvm::APInt> divideLane(DivKind kind, const llvm::APInt &a,
                                             const llvm::APInt &b,
                                             bool isSigned) {
  // APInt division by zero is not allowed. Refusing one lane leaves the whole constant unfolded,
  // so {6, 4} / {2, 0} stays a division.
  if (b.isZero())
    return std::nullopt;
  // The kinds differ when the division is inexact: 7 / 2 gives 3, 4 and 3 for Trunc, Ceil and
  // Floor, and -7 / 2 gives -3, -3 and -4.
  switch (kind) {
  case DivKind::Trunc:
    return isSigned ? a.sdiv(b) : a.udiv(b);
  case DivKind::Ceil:
    return isSigned ? llvm::APIntOps::RoundingSDiv(a, b, llvm::APInt::Rounding::UP)
                    : llvm::APIntOps::RoundingUDiv(a, b, llvm::APInt::Rounding::UP);
  case DivKind::Floor:
    return isSigned
               ? llvm::APIntOps::RoundingSDiv(a, b, llvm::APInt::Rounding::DOWN)
               : llvm::APIntOps::RoundingUDiv(a, b, llvm::APInt::Rounding::DOWN);
  }
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// Division by common factors
//===----------------------------------------------------------------------===//

namespace {
/// One division operand as coefficient × factor₁^n₁ × factor₂^n₂ × ….
struct FactorProduct {
  // Maps each factor to its exponent. MapVector iterates in insertion order, which keeps the
  // operand order in rebuild the same from run to run. An exponent may drop to 0 in cancelWith;
  // the entry then stays but adds nothing to the product.
  llvm::MapVector<Attribute, uint64_t> factors;
  // The constant part, one value per lane. factorise sets it to 1 before anything is multiplied
  // in.
  SIMDAttr coefficient;
  // Once this is set, the coefficient and factors do not stand for the operand and must not be
  // used; cancelCommonFactors tests it before cancelling.
  bool notFactorisable = false;

  void multiplyCoefficient(SIMDAttr k) {
    // Zero absorbs whatever came before, including an earlier overflow, so the flag is cleared
    // again.
    if (allLanesValue(k, 0)) {
      coefficient = cast<SIMDAttr>(zeroLike(k.getType()));
      notFactorisable = false;
      return;
    }
    // zip stops at the shorter list, so unequal lane counts must be refused here or lanes would be
    // lost.
    if (k.getElements().size() != coefficient.getElements().size()) {
      notFactorisable = true;
      return;
    }
    SmallVector<SIMDElementValue> lanes;
    for (auto [c, e] : llvm::zip(coefficient.getElements(), k.getElements())) {
      DType kind(c.kind);
      bool isSigned = isSignedIntegerDType(kind) || kind.code == DTypeCodes::Index;
      llvm::APInt rhs = e.payload.zextOrTrunc(c.payload.getBitWidth());
      bool overflow = false;
      llvm::APInt product = isSigned ? c.payload.smul_ov(rhs, overflow)
                                     : c.payload.umul_ov(rhs, overflow);
      // A wrapped product is no longer the true coefficient, so it cannot be cancelled. Index-like
      // products must also survive a round trip through a signed 32-bit value: 65536 * 65536 =
      // 2^32 comes back as 0 and is refused, and so is 2^31.
      if (overflow)
        notFactorisable = true;
      else if (classify(kind) == LaneClass::IndexLike &&
               product.sextOrTrunc(64) != product.sextOrTrunc(64)
                                              .trunc(32)
                                              .sext(64))
        notFactorisable = true;
      lanes.emplace_back(product, c.kind);
    }
    coefficient = SIMDAttr::get(coefficient.getContext(), lanes,
                                coefficient.getType());
  }

  // Splits `x` from a fresh state, so an object can be reused. The no-wrap product x * x * 6
  // becomes coefficient 6 and x with exponent 2. The element type of `type` must be known, since
  // laneWidth reads it unchecked.
  void factorise(TypedAttr x, SIMDType type) {
    factors.clear();
    notFactorisable = false;
    coefficient = getSplatOf(type, llvm::APInt(laneWidth(type), 1));
    TypedAttr stripped = stripSugar(x);
    if (auto constant = dyn_cast<SIMDAttr>(stripped)) {
      multiplyCoefficient(constant);
      return;
    }
    if (auto product = dyn_cast<ParamOperatorAttr>(stripped)) {
      if (product.getOpcode() == POC::mul_no_wrap) {
        // A non-constant operand counts as one opaque factor, whatever its form: (a + b) * 4 gives
        // the factor a + b and the coefficient 4. A sum standing alone is not accepted.
        for (TypedAttr operand : product.getOperands()) {
          if (SIMDAttr constant = asConstant(operand))
            multiplyCoefficient(constant);
          else
            ++factors[operand];
        }
        return;
      }
    }
    if (isa<ParamDeclRefAttr>(stripped)) {
      ++factors[stripped];
      return;
    }
    if (auto cast = dyn_cast<CastFromBuiltinAttr>(stripped))
      if (isa<ParamDeclRefAttr>(stripSugar(cast.getArg()))) {
        // The key is the cast itself, not the parameter inside it, so a cast parameter does not
        // cancel against the bare one.
        ++factors[stripped];
        return;
      }
    notFactorisable = true;
  }

  static unsigned laneWidth(SIMDType type) {
    DType dtype(*type.getConstantDType());
    return classify(dtype) == LaneClass::IndexLike
               ? 64
               : unsigned(getDTypeLaneBitWidth(dtype));
  }

  // Changes both sides: whatever is removed here is removed from `other` as well, so an object
  // that has been through this must be factorised again before its next use.
  void cancelWith(FactorProduct &other) {
    for (auto &[factor, count] : factors) {
      auto it = other.factors.find(factor);
      if (it == other.factors.end())
        continue;
      // The smaller exponent goes from both sides: x^3 over x leaves x^2 over x^0.
      uint64_t m = std::min(count, it->second);
      count -= m;
      it->second -= m;
    }
    // A zero coefficient makes the whole product zero, so its symbolic factors are dropped and
    // rebuild gives the plain constant. The gcd step is skipped.
    bool zeroHere = allLanesValue(coefficient, 0);
    bool zeroThere = allLanesValue(other.coefficient, 0);
    if (zeroHere)
      factors.clear();
    if (zeroThere)
      other.factors.clear();
    if (zeroHere || zeroThere)
      return;
    SmallVector<SIMDElementValue> mine, theirs;
    for (auto [a, b] :
         llvm::zip(coefficient.getElements(), other.coefficient.getElements())) {
      DType kind(a.kind);
      bool isSigned = isSignedIntegerDType(kind) || kind.code == DTypeCodes::Index;
      unsigned width = a.payload.getBitWidth();
      llvm::APInt x = a.payload, y = b.payload.zextOrTrunc(width);
      // Magnitudes one bit wider, so that the most negative value has one.
      llvm::APInt ax = isSigned ? x.sext(width + 1).abs() : x.zext(width + 1);
      llvm::APInt ay = isSigned ? y.sext(width + 1).abs() : y.zext(width + 1);
      llvm::APInt g = llvm::APIntOps::GreatestCommonDivisor(ax, ay);
      // gcd(0, 0) is undefined: such a lane is left as it is.
      if (g.isZero())
        g = llvm::APInt(width + 1, 1);
      // A negative divisor of both removes the two signs together: -12 and -8 have g = 4, turned
      // to -4, and become 3 and 2. With one negative side g stays positive, so -12 and 8 become -3
      // and 2.
      if (isSigned && x.isNegative() && y.isNegative())
        g = -g;
      llvm::APInt qx = isSigned ? x.sext(width + 1).sdiv(g) : x.zext(width + 1).udiv(g);
      llvm::APInt qy = isSigned ? y.sext(width + 1).sdiv(g) : y.zext(width + 1).udiv(g);
      mine.emplace_back(qx.trunc(width), a.kind);
      theirs.emplace_back(qy.trunc(width), b.kind);
    }
    coefficient = SIMDAttr::get(coefficient.getContext(), mine,
                                coefficient.getType());
    other.coefficient = SIMDAttr::get(other.coefficient.getContext(), theirs,
                                      other.coefficient.getType());
  }

  // Writes each factor out as often as its exponent says. When all factors have cancelled, the
  // bare coefficient is returned, which lets asConstant recognise the result.
  TypedAttr rebuild(MLIRContext *context, SIMDType type) const {
    SmallVector<TypedAttr> operands{coefficient};
    for (const auto &[factor, count] : factors)
      for (uint64_t i = 0; i < count; ++i)
        operands.push_back(cast<TypedAttr>(factor));
    if (operands.size() == 1)
      return coefficient;
    return simplifyParamOperator(context, POC::mul_no_wrap, operands, type);
  }
};
} // namespace

static void cancelCommonFactors(MLIRContext *context, OperandList &operands,
                                SIMDType type) {
  // Float and bool operands are left as they are. The test also guarantees the known element type
  // that factorise needs.
  std::optional<uint8_t> code = type.getConstantDType();
  if (!code || !(isIntegerDType(DType(*code)) || *code == DTypeCodes::Index ||
                 *code == DTypeCodes::UIndex))
    return;
  if (auto sum = dyn_cast<ParamOperatorAttr>(stripSugar(operands[0]));
      sum && sum.getOpcode() == POC::add) {
    SmallVector<TypedAttr> quotients;
    bool divides = true;
    for (TypedAttr term : sum.getOperands()) {
      FactorProduct t, d;
      // The divisor is split anew for each term because cancelWith uses it up.
      t.factorise(term, type);
      d.factorise(operands[1], type);
      if (t.notFactorisable || d.notFactorisable) {
        divides = false;
        break;
      }
      t.cancelWith(d);
      SIMDAttr rest = asConstant(d.rebuild(context, type));
      // A term passes when nothing but 1 is left of the divisor. Over 2, the no-wrap term 6x gives
      // 3x; a term 3 leaves the 2 in place and ends the attempt for the whole sum.
      if (!rest || !allLanesValue(rest, 1)) {
        divides = false;
        break;
      }
      quotients.push_back(t.rebuild(context, type));
    }
    if (divides) {
      operands[0] = simplifyParamOperator(context, POC::add, quotients, type);
      // The divisor 1 makes simplifyDivision return the new sum directly.
      operands[1] = getSplatOf(type, llvm::APInt(FactorProduct::laneWidth(type), 1));
      return;
    }
  }
  // A sum whose terms did not all pass also gets here; factorise refuses it, and both operands
  // stay untouched.
  FactorProduct a, b;
  a.factorise(operands[0], type);
  b.factorise(operands[1], type);
  if (a.notFactorisable || b.notFactorisable)
    return;
  a.cancelWith(b);
  operands[0] = a.rebuild(context, type);
  operands[1] = b.rebuild(context, type);
}

TypedAttr simplifyDivision(MLIRContext *context, OperandList &operands,
                           DivKind kind, SIMDType workType) {
  // Comes first so that the tests below see the reduced operands: 6x / 6 has the divisor 1 by
  // then. The operands stay reduced even if null is returned.
  cancelCommonFactors(context, operands, workType);
  SIMDAttr divisor = asConstant(operands[1]);
  if (divisor && isIntegral(divisor.getType().getConstantDType())) {
    if (allLanesValue(divisor, 1))
      return operands[0];
    // Division by zero is kept as an expression instead of being given a value.
    if (allLanesValue(divisor, 0))
      return {};
  }
  SIMDAttr dividend = asConstant(operands[0]);
  if (!dividend || !divisor)
    return {};
  std::optional<uint8_t> code = dividend.getType().getConstantDType();
  if (kind == DivKind::Trunc && code == DTypeCodes::Bool) {
    // A bool quotient is defined only for a true divisor.
    if (!allLanesValue(divisor, 1))
      return {};
    return dividend;
  }
  return foldLanes(
      dividend, divisor,
      [&](const llvm::APInt &a, const llvm::APInt &b, bool isSigned) {
        return divideLane(kind, a, b, isSigned);
      },
      [&](llvm::APFloat a, const llvm::APFloat &b) -> std::optional<llvm::APFloat> {
        // Ceil and Floor round the quotient to a whole number, 3.5 to 4.0 or 3.0, while Trunc
        // leaves a float quotient at 3.5.
        a.divide(b, llvm::APFloat::rmNearestTiesToEven);
        if (kind == DivKind::Ceil)
          a.roundToIntegral(llvm::APFloat::rmTowardPositive);
        else if (kind == DivKind::Floor)
          a.roundToIntegral(llvm::APFloat::rmTowardNegative);
        return a;
      });
}

// Does not cancel common factors as division does, since that changes a remainder: 12 rem 8 is 4,
// but 3 rem 2 is 1.
TypedAttr simplifyRem(OperandList &operands) {
  auto yType = dyn_cast<SIMDType>(operands[1].getType());
  bool integral = yType && isIntegral(yType.getConstantDType());
  if (integral) {
    if (operands[0] == operands[1])
      return zeroLike(yType);
    if (auto product = dyn_cast<ParamOperatorAttr>(stripSugar(operands[0])))
      if ((product.getOpcode() == POC::mul ||
           product.getOpcode() == POC::mul_no_wrap) &&
          llvm::is_contained(product.getOperands(), operands[1]))
        return zeroLike(yType);
  }
  SIMDAttr divisor = asConstant(operands[1]);
  if (divisor && isIntegral(divisor.getType().getConstantDType())) {
    // Any integer leaves 0 when divided by 1, so the dividend need not be constant.
    if (allLanesValue(divisor, 1))
      return zeroLike(divisor.getType());
    if (allLanesValue(divisor, 0))
      return {};
  }
  SIMDAttr dividend = asConstant(operands[0]);
  if (!dividend || !divisor)
    return {};
  return foldLanes(dividend, divisor,
                   [](const llvm::APInt &a, const llvm::APInt &b,
                      bool isSigned) -> std::optional<llvm::APInt> {
                     if (b.isZero())
                       return std::nullopt;
                     // The signed remainder takes the dividend's sign: -7 rem 2 is -1. For index
                     // lanes, 2^32 rem 3 is 1 at 64 bits but 0 at 32, so it is not folded.
                     return isSigned ? a.srem(b) : a.urem(b);
                   });
}


} // namespace V::ZADO::simplify
