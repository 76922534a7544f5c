//===- ZADOCompareFold.cpp - Folding comparisons of SIMD values -----------===//
//
// One fold serves the comparison operation's folder, the interpreter and the
// operator-expression simplifier. Index-like lanes (index, uindex, address)
// have the target's width: with a target they are compared at its index
// width, without one only an answer that holds for 32- and 64-bit indices
// alike is a fold.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOCompareFold.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/interpreter/memory/InterpreterBase.h"

#include "mlir/IR/Operation.h"

using namespace mlir;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Lanes
//===----------------------------------------------------------------------===//

bool V::ZADO::compareAPSIntByPredicate(CmpPredicate predicate,
                                       const llvm::APSInt &lhs,
                                       const llvm::APSInt &rhs) {
  // Bring both to one width, each by its own signedness, so that values of
  // different stored widths compare by value.
  unsigned width = std::max(lhs.getBitWidth(), rhs.getBitWidth());
  // APSInt::extend sign-extends a signed value and zero-extends an unsigned one, so a signed 8-bit
  // -1 still equals a signed 32-bit -1. The APInt comparisons below need equal widths.
  llvm::APSInt a = lhs.extend(width), b = rhs.extend(width);
  // The left operand's signedness picks the ordering for both sides, so callers pass two values of
  // the same signedness.
  bool isUnsigned = lhs.isUnsigned();
  switch (predicate) {
  case CmpPredicate::eq: return a.eq(b);
  case CmpPredicate::ne: return a.ne(b);
  case CmpPredicate::lt: return isUnsigned ? a.ult(b) : a.slt(b);
  case CmpPredicate::gt: return isUnsigned ? a.ugt(b) : a.sgt(b);
  case CmpPredicate::le: return isUnsigned ? a.ule(b) : a.sle(b);
  case CmpPredicate::ge: return isUnsigned ? a.uge(b) : a.sge(b);
  }
  return false;
}

// Compares the other lanes with the first one, which is enough because equality is transitive.
// Callers that go on to read front() must test for an empty list themselves, since an empty list
// counts as uniform.
bool V::ZADO::isUniformElementList(ArrayRef<SIMDElementValue> elements) {
  if (elements.size() < 2)
    return true;
  const SIMDElementValue &first = elements.front();
  return llvm::all_of(elements.drop_front(), [&](const SIMDElementValue &e) {
    if (e.kind != first.kind)
      return false;
    unsigned width =
        std::max(e.payload.getBitWidth(), first.payload.getBitWidth());
    // APInt equality requires equal widths, hence the extension. An 8-bit 5 and a 32-bit 5 of the
    // same kind are the same value here.
    return e.payload.zext(width) == first.payload.zext(width);
  });
}

static bool isFloatDType(DType dtype) {
  return dtypes::getDTypeFloatSemantics(dtype) != nullptr;
}

static bool isUnsignedLane(const SIMDElementValue &lane) {
  return isUnsignedDType(DType(lane.kind));
}

// Tests for the value 1 rather than for any nonzero payload, which matches the one-bit lanes that
// boolSplat and compareConstants build.
static bool isTrueLane(const SIMDElementValue &lane) {
  return lane.payload.getZExtValue() == 1;
}

static bool isZeroLane(const SIMDElementValue &lane) {
  return lane.payload.isZero();
}

/// A lane as a 64-bit value: sign-extended for index, zero-extended else.
static llvm::APInt as64(const SIMDElementValue &lane) {
  // The kind decides how a narrow payload widens: 32 bits of ones become -1 for index, but
  // 4294967295 for uindex or address.
  return lane.kind == DTypeCodes::Index ? lane.payload.sextOrTrunc(64)
                                        : lane.payload.zextOrTrunc(64);
}

// Builds `width` identical one-bit lanes. The width becomes a vector size, so it must not be
// negative; foldCompareSIMD drops a negative width before it gets here.
static SIMDAttr boolSplat(MLIRContext *context, int64_t width, bool value) {
  auto type = SIMDType::getForDType(context, width, DTypeCodes::Bool);
  SmallVector<SIMDElementValue> lanes(
      width, SIMDElementValue(llvm::APInt(1, value), DTypeCodes::Bool));
  return SIMDAttr::get(context, lanes, type);
}

// IEEE ordering: a NaN on either side is unordered, which makes `ne` true and the other five
// predicates false. Negative and positive zero compare equal.
static bool compareFloats(CmpPredicate predicate, const llvm::APFloat &a,
                          const llvm::APFloat &b) {
  llvm::APFloat::cmpResult order = a.compare(b);
  bool unordered = order == llvm::APFloat::cmpUnordered;
  switch (predicate) {
  case CmpPredicate::eq: return order == llvm::APFloat::cmpEqual;
  case CmpPredicate::ne: return order != llvm::APFloat::cmpEqual;
  case CmpPredicate::lt: return order == llvm::APFloat::cmpLessThan;
  case CmpPredicate::gt: return order == llvm::APFloat::cmpGreaterThan;
  case CmpPredicate::le:
    // "Not greater" alone would also accept an unordered result, so NaN has to be excluded
    // explicitly here and in `ge`.
    return !unordered && order != llvm::APFloat::cmpGreaterThan;
  case CmpPredicate::ge:
    return !unordered && order != llvm::APFloat::cmpLessThan;
  }
  return false;
}

// Orders false before true. `le` therefore fails for the one pair (true, false), and `ge` for the
// one pair (false, true).
static bool compareBools(CmpPredicate predicate, bool a, bool b) {
  switch (predicate) {
  case CmpPredicate::eq: return a == b;
  case CmpPredicate::ne: return a != b;
  case CmpPredicate::lt: return !a && b;
  case CmpPredicate::gt: return a && !b;
  case CmpPredicate::le: return !a || b;
  case CmpPredicate::ge: return a || !b;
  }
  return false;
}

/// One lane pair of an index-like dtype; nothing when the answer depends on
/// an index width that no target fixes.
static std::optional<bool> compareIndexLanes(CmpPredicate predicate,
                                             DType dtype,
                                             const SIMDElementValue &l,
                                             const SIMDElementValue &r,
                                             ::V::TargetInfoAttr target) {
  llvm::APInt a = as64(l), b = as64(r);
  if (target) {
    bool isIndex = dtype.code == DTypeCodes::Index;
    // The clamp keeps the width within 1 to 64, so the resize below never asks for zero bits or
    // for more than the 64 that as64 produced.
    unsigned width = unsigned(std::clamp<int64_t>(
        getEffectiveIndexBitWidth(target), 1, 64));
    // Resizing to the target width can change the answer: on a 32-bit target a uindex of
    // 4294967296 becomes 0 and so equals 0.
    a = isIndex ? a.sextOrTrunc(width) : a.zextOrTrunc(width);
    b = isIndex ? b.sextOrTrunc(width) : b.zextOrTrunc(width);
    // The second argument of the APSInt constructor is "is unsigned", hence the negation: index
    // compares signed, address and uindex unsigned.
    return compareAPSIntByPredicate(predicate, llvm::APSInt(a, !isIndex),
                                    llvm::APSInt(b, !isIndex));
  }
  bool isUnsigned = l.kind != DTypeCodes::Index;
  bool wide = compareAPSIntByPredicate(predicate, llvm::APSInt(a, isUnsigned),
                                       llvm::APSInt(b, isUnsigned));
  // The same pair again, seen through a 32-bit index. For uindex 4294967296 == 0 the wide answer
  // is false and the narrow one true, so nothing is folded; 5 < 7 is true at both widths and
  // folds.
  bool narrow = compareAPSIntByPredicate(
      predicate, llvm::APSInt(a.trunc(32), isUnsigned),
      llvm::APSInt(b.trunc(32), isUnsigned));
  if (wide != narrow)
    return std::nullopt;
  return wide;
}

/// The lane-wise comparison of two constants; null when a lane does not fold.
static SIMDAttr compareConstants(CmpPredicate predicate, SIMDAttr left,
                                 SIMDAttr right, ::V::TargetInfoAttr target) {
  SIMDType type = left.getType();
  std::optional<uint8_t> code = type.getConstantDType();
  std::optional<int64_t> size = type.getConstantSize();
  ArrayRef<SIMDElementValue> l = left.getElements(), r = right.getElements();
  // Lanes are paired by position, so both lists must have the length the left type states. A
  // symbolic dtype or size leaves nothing to compare by.
  if (!code || !size || l.size() != r.size() || int64_t(l.size()) != *size)
    return {};
  // The left operand's dtype selects the comparison for both sides; the right operand's type is
  // not consulted here.
  DType dtype(*code);
  SmallVector<SIMDElementValue> lanes;
  for (size_t i = 0; i != l.size(); ++i) {
    bool result;
    if (isIntegerDType(dtype)) {
      result = compareAPSIntByPredicate(
          predicate, llvm::APSInt(l[i].payload, isUnsignedLane(l[i])),
          llvm::APSInt(r[i].payload, isUnsignedLane(r[i])));
    } else if (const llvm::fltSemantics *semantics =
                   dtypes::getDTypeFloatSemantics(dtype)) {
      // APFloat requires a bit pattern of exactly the size of its semantics, so a payload stored
      // at another width makes the whole fold give up.
      if (l[i].payload.getBitWidth() != llvm::APFloat::getSizeInBits(*semantics) ||
          r[i].payload.getBitWidth() != llvm::APFloat::getSizeInBits(*semantics))
        return {};
      result = compareFloats(predicate, llvm::APFloat(*semantics, l[i].payload),
                             llvm::APFloat(*semantics, r[i].payload));
    } else if (dtype.code == DTypeCodes::Bool) {
      result = compareBools(predicate, isTrueLane(l[i]), isTrueLane(r[i]));
    } else if (dtype.code >= DTypeCodes::Address &&
               dtype.code <= DTypeCodes::UIndex) {
      std::optional<bool> lane =
          compareIndexLanes(predicate, dtype, l[i], r[i], target);
      // One lane that depends on the index width discards the result for all lanes, because a
      // constant cannot be partly known.
      if (!lane)
        return {};
      result = *lane;
    } else {
      return {};
    }
    lanes.emplace_back(llvm::APInt(1, result), DTypeCodes::Bool);
  }
  MLIRContext *context = type.getContext();
  return SIMDAttr::get(
      context, lanes,
      SIMDType::getForDType(context, int64_t(lanes.size()), DTypeCodes::Bool));
}

//===----------------------------------------------------------------------===//
// The fold
//===----------------------------------------------------------------------===//

SIMDAttr V::ZADO::foldCompareUnsignedWithZero(CmpPredicate predicate,
                                              MLIRContext *context,
                                              int64_t width, DType dtype,
                                              SIMDAttr lhs, SIMDAttr rhs) {
  // The reasoning rests on zero being the smallest value, which does not hold for signed dtypes.
  if (!isUnsignedDType(dtype))
    return {};
  // The emptiness test must come before front(), because an empty list also counts as uniform.
  auto isUniformZero = [](SIMDAttr constant) {
    ArrayRef<SIMDElementValue> lanes = constant.getElements();
    return !lanes.empty() && isUniformElementList(lanes) &&
           isZeroLane(lanes.front());
  };
  // Zero on the left: 0 <= x holds for any unsigned x, and 0 > x for none. 0 < x and 0 >= x still
  // depend on x and are left alone.
  if (lhs && !rhs &&
      (predicate == CmpPredicate::le || predicate == CmpPredicate::gt) &&
      isUniformZero(lhs))
    return boolSplat(context, width, predicate == CmpPredicate::le);
  // The mirrored case with zero on the right: x >= 0 gives all true and x < 0 all false.
  if (rhs && !lhs &&
      (predicate == CmpPredicate::ge || predicate == CmpPredicate::lt) &&
      isUniformZero(rhs))
    return boolSplat(context, width, predicate == CmpPredicate::ge);
  return {};
}

// Tries the folds in a fixed order: identical operands, two constants, a bool against a constant,
// then unsigned against zero. Each step that does not apply falls through to the next, and the
// first success is returned.
FoldResult V::ZADO::foldCompareSIMD(CmpPredicate predicate,
                                    ::V::TargetInfoAttr target,
                                    ArrayRef<Attribute> operandAttrs,
                                    ValueRange operandValues) {
  if (operandAttrs.size() != 2)
    return FoldResult::none();
  bool haveValues = operandValues.size() == 2;
  // Types come from the SSA values when both were passed, because an operand without a constant
  // has a null attribute. Otherwise they come from the attributes themselves.
  auto typeOf = [&](unsigned i) -> Type {
    if (haveValues)
      return operandValues[i] ? operandValues[i].getType() : Type();
    auto typed = dyn_cast_or_null<TypedAttr>(operandAttrs[i]);
    return typed ? typed.getType() : Type();
  };
  auto t0 = dyn_cast_or_null<SIMDType>(typeOf(0));
  auto t1 = dyn_cast_or_null<SIMDType>(typeOf(1));
  if (!t0)
    return FoldResult::none();
  MLIRContext *context = t0.getContext();

  // Shape.
  std::optional<int64_t> width = t0.getConstantSize();
  std::optional<uint8_t> code = t0.getConstantDType();
  // The right operand may supply a dtype that the left type leaves symbolic. The width is still
  // taken from the left alone.
  if (!code && t1)
    code = t1.getConstantDType();
  if (width && *width < 0)
    width.reset();

  // Identical operands: any non-float value compares to itself reflexively.
  bool identical;
  // With both SSA values at hand, identity means the same value. Without them, attribute equality
  // is enough, since MLIR uniques attributes and compares them by pointer.
  if (haveValues && operandValues[0] && operandValues[1])
    identical = operandValues[0] == operandValues[1];
  else
    identical = operandAttrs[0] && operandAttrs[0] == operandAttrs[1];
  // Floats are excluded because a NaN does not equal itself. For the other dtypes x <= x is all
  // true and x < x all false, even when x is not a constant.
  if (identical && width && code && !isFloatDType(DType(*code)))
    return FoldResult::constant(boolSplat(
        context, *width,
        predicate == CmpPredicate::eq || predicate == CmpPredicate::le ||
            predicate == CmpPredicate::ge));

  // Element-wise fold of two constants.
  auto c0 = dyn_cast_or_null<SIMDAttr>(operandAttrs[0]);
  auto c1 = dyn_cast_or_null<SIMDAttr>(operandAttrs[1]);
  // A null result, such as index lanes that differ between 32 and 64 bits, is not final; the
  // partial folds below still get their turn.
  if (c0 && c1)
    if (SIMDAttr folded = compareConstants(predicate, c0, c1, target))
      return FoldResult::constant(folded);

  // Partial folds with one constant operand.
  if (!code)
    return FoldResult::none();
  DType dtype(*code);
  if (dtype.code == DTypeCodes::Bool &&
      (predicate == CmpPredicate::eq || predicate == CmpPredicate::ne) &&
      (c0 || c1)) {
    // x == true and x != false are x.
    unsigned constant = c0 ? 0 : 1, other = 1 - constant;
    SIMDAttr c = c0 ? c0 : c1;
    bool otherExists = (haveValues && operandValues[other]) ||
                       operandAttrs[other];
    ArrayRef<SIMDElementValue> lanes = c.getElements();
    // The constant must be true for `eq` and false for `ne`. The opposite pairs, such as x ==
    // false, mean "not x", which is neither operand, so they do not fold here.
    if (otherExists && !lanes.empty() && isUniformElementList(lanes) &&
        isTrueLane(lanes.front()) == (predicate == CmpPredicate::eq))
      return FoldResult::operand(haveValues ? operandValues[other] : Value(),
                                 operandAttrs[other]);
  }
  // The answer is a splat, so the lane count must be known even though the values of the other
  // operand are not.
  if (width)
    if (SIMDAttr folded = foldCompareUnsignedWithZero(
            predicate, context, *width, dtype, c0, c1))
      return FoldResult::constant(folded);
  return FoldResult::none();
}

SIMDAttr V::ZADO::foldCompareSIMD(CmpPredicate predicate, TypedAttr lhs,
                                  TypedAttr rhs) {
  // With no target, width-dependent index lanes stay unfolded. The empty value range makes the
  // fold read types and identity from the attributes, whose sugar is stripped first so that it
  // does not hide equal constants.
  FoldResult result = foldCompareSIMD(
      predicate, ::V::TargetInfoAttr(),
      {stripSugar(lhs), stripSugar(rhs)}, ValueRange());
  // A fold to one of the operands, such as x == true, is also turned into null, because this
  // overload promises a bool constant.
  if (result.kind != FoldResult::Kind::Constant)
    return {};
  return dyn_cast<SIMDAttr>(result.attr);
}

//===----------------------------------------------------------------------===//
// Interpretation by folding
//===----------------------------------------------------------------------===//

::V::InterpretResult
V::ZADO::interpretWithFoldFunction(Operation *op,
                                   ArrayRef<Attribute> operandAttrs,
                                   ::V::InterpreterBase &interpreter,
                                   InterpreterFoldFn fold) {
  FoldResult result = fold(op, interpreter.getTarget(), operandAttrs);
  // The interpreter works on attributes, so a result that carries an SSA value is refused even
  // when it also has an attribute. An operand fold passes only in its attribute form.
  if (result.kind != FoldResult::Kind::None && result.attr && !result.value) {
    interpreter.setResults({result.attr});
    return ::V::InterpretResult::success();
  }
  return ::V::InterpretResult::failure(
      op->getLoc(), ::V::ErrorOrSuccess(llvm::Twine("failed to interpret ") +
                                        op->getName().getStringRef()));
}
