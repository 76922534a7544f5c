//===- ZADOSimplifyArith.cpp - Sums, products and logic -------------------===//
//
// Lane arithmetic over SIMD constants, and the canonical form of sums,
// products and bitwise operators: operands flattened, sorted, their
// constants folded and neutral elements dropped.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSimplifyInternal.h"

#include "llvm/ADT/MapVector.h"

#include <algorithm>

using namespace mlir;
using namespace V::ZADO;

namespace V::ZADO::simplify {

//===----------------------------------------------------------------------===//
// Lane arithmetic
//===----------------------------------------------------------------------===//

namespace {
enum class LaneOp { Add, Mul };
} // namespace

// The first match wins, so a dtype is classed as Float only after the integer, Bool and index
// ranges are ruled out.
LaneClass classify(DType dtype) {
  if (isIntegerDType(dtype))
    return LaneClass::Integer;
  if (dtype.code == DTypeCodes::Bool)
    return LaneClass::Bool;
  if (dtype.code >= DTypeCodes::Address && dtype.code <= DTypeCodes::UIndex)
    return LaneClass::IndexLike;
  if (dtypes::getDTypeFloatSemantics(dtype))
    return LaneClass::Float;
  return LaneClass::Other;
}

// Repeats one lane value across the type. A parametric size or dtype, or a negative size, gives
// null; size zero gives a constant with no lanes.
SIMDAttr getSplatOf(SIMDType type, const llvm::APInt &lane) {
  std::optional<int64_t> size = type.getConstantSize();
  std::optional<uint8_t> code = type.getConstantDType();
  if (!size || !code || *size < 0)
    return {};
  SmallVector<SIMDElementValue> lanes(*size, SIMDElementValue(lane, *code));
  return SIMDAttr::get(type.getContext(), lanes, type);
}

SIMDAttr asConstant(TypedAttr value) {
  return dyn_cast_or_null<SIMDAttr>(stripSugar(value));
}

/// Combines one pair of lanes; nothing when the result is not the same at
/// 32 and at 64 bits for the target-dependent kinds, whose width is unknown
/// here.
static std::optional<llvm::APInt> combineLanes(LaneOp op, DType dtype,
                                               const llvm::APInt &a,
                                               const llvm::APInt &b) {
  switch (classify(dtype)) {
  case LaneClass::Integer: {
    // The left lane fixes the width and the result wraps at it: with 8-bit lanes, 200 + 100 gives
    // 44.
    llvm::APInt rhs = b.zextOrTrunc(a.getBitWidth());
    return op == LaneOp::Add ? a + rhs : a * rhs;
  }
  // Bool sums are exclusive or and products are conjunction, so true + true folds to false.
  case LaneClass::Bool: {
    bool x = !a.isZero(), y = !b.isZero();
    return llvm::APInt(a.getBitWidth(), op == LaneOp::Add ? (x != y) : (x && y));
  }
  case LaneClass::Float: {
    const llvm::fltSemantics &semantics = *dtypes::getDTypeFloatSemantics(dtype);
    // APFloat requires a bit pattern of exactly the width of its semantics, so a mismatch stays
    // unfolded instead of reaching the constructors below.
    if (a.getBitWidth() != llvm::APFloat::getSizeInBits(semantics) ||
        b.getBitWidth() != a.getBitWidth())
      return std::nullopt;
    llvm::APFloat x(semantics, a), y(semantics, b);
    if (op == LaneOp::Add)
      x.add(y, llvm::APFloat::rmNearestTiesToEven);
    else
      x.multiply(y, llvm::APFloat::rmNearestTiesToEven);
    return x.bitcastToAPInt();
  }
  case LaneClass::IndexLike: {
    bool isSigned = dtype.code == DTypeCodes::Index;
    auto extend = [&](const llvm::APInt &v, unsigned width) {
      return isSigned ? v.sextOrTrunc(width) : v.zextOrTrunc(width);
    };
    llvm::APInt x = extend(a, 64), y = extend(b, 64);
    llvm::APInt wide = op == LaneOp::Add ? x + y : x * y;
    llvm::APInt x32 = x.trunc(32), y32 = y.trunc(32);
    llvm::APInt narrow = op == LaneOp::Add ? x32 + y32 : x32 * y32;
    // Folds if the 32-bit result, extended, equals the 64-bit one. Index 2147483647 + 1 is
    // 2147483648 in 64 bits but -2147483648 in 32, so that pair stays unfolded, while 2 + 3 folds
    // to 5.
    if (extend(narrow, 64) != wide)
      return std::nullopt;
    return wide.zextOrTrunc(a.getBitWidth());
  }
  case LaneClass::Other:
    return std::nullopt;
  }
  return std::nullopt;
}

// Applies the callback to matching lanes and builds the result from the left operand's dtype and
// lane count. One lane without a result discards the whole fold.
SIMDAttr zipConstantLanes(SIMDAttr left, SIMDAttr right, LaneZipFn lane) {
  SIMDType type = left.getType();
  std::optional<uint8_t> code = type.getConstantDType();
  // llvm::zip stops at the shorter range, so without this check the extra lanes of the longer
  // constant would vanish.
  if (!code || left.getElements().size() != right.getElements().size())
    return {};
  DType dtype(*code);
  SmallVector<SIMDElementValue> lanes;
  for (auto [l, r] : llvm::zip(left.getElements(), right.getElements())) {
    std::optional<llvm::APInt> folded = lane(dtype, l, r);
    if (!folded)
      return {};
    lanes.emplace_back(*folded, *code);
  }
  auto resultType = SIMDType::getForDType(type.getContext(),
                                          left.getElements().size(), *code);
  return SIMDAttr::get(type.getContext(), lanes, resultType);
}

static SIMDAttr combineConstants(LaneOp op, SIMDAttr left, SIMDAttr right) {
  return zipConstantLanes(
      left, right,
      [&](DType dtype, const SIMDElementValue &l, const SIMDElementValue &r) {
        return combineLanes(op, dtype, l.payload, r.payload);
      });
}

// Float lanes hold bit patterns and are decoded first, so -0.0 counts as zero although its sign
// bit is set.
bool isZeroLane(DType dtype, const llvm::APInt &lane) {
  if (classify(dtype) == LaneClass::Float) {
    llvm::APFloat value(*dtypes::getDTypeFloatSemantics(dtype), lane);
    return value.isZero();
  }
  return lane.isZero();
}

bool isOneLane(DType dtype, const llvm::APInt &lane) {
  switch (classify(dtype)) {
  case LaneClass::Float: {
    llvm::APFloat value(*dtypes::getDTypeFloatSemantics(dtype), lane);
    return value.isExactlyValue(1.0);
  }
  case LaneClass::Bool:
    return !lane.isZero();
  default:
    return lane.isOne();
  }
}


//===----------------------------------------------------------------------===//
// Sums and products
//===----------------------------------------------------------------------===//

void flatten(OperandList &operands, POC opcode) {
  // Splices nested uses of the same opcode into the list. From (a + b), c the first slot receives
  // c, the list shrinks to c, then a and b are appended, giving c, a, b. Order is lost, so callers
  // sort afterwards.
  size_t original = operands.size();
  for (size_t i = 0; i < original;) {
    auto nested = dyn_cast<ParamOperatorAttr>(stripSugar(operands[i]));
    if (!nested || nested.getOpcode() != opcode) {
      ++i;
      continue;
    }
    // The last unexamined operand takes the slot; the nested operands go to
    // the end and are not examined again (they are already canonical).
    operands[i] = operands[original - 1];
    operands.erase(operands.begin() + original - 1);
    // The index is not advanced, because the operand just moved into this slot has yet to be
    // examined.
    --original;
    llvm::append_range(operands, nested.getOperands());
  }
}

// Gives a + b and b + a the same operand list. Later steps look for constants at the back, which
// relies on paramValueLess ordering them last.
void sortOperands(OperandList &operands) {
  std::stable_sort(operands.begin(), operands.end(),
                   [](TypedAttr a, TypedAttr b) { return paramValueLess(a, b); });
}

// Replaces the last two constants by their combination, so x, 2, 3 becomes x, 5 for a sum. A pair
// that cannot fold stops the loop with both kept, so several constants may remain.
static void foldTrailingConstants(OperandList &operands, LaneOp op) {
  while (operands.size() >= 2) {
    SIMDAttr right = asConstant(operands.back());
    SIMDAttr left = asConstant(operands[operands.size() - 2]);
    if (!left || !right)
      return;
    SIMDAttr folded = combineConstants(op, left, right);
    if (!folded)
      return;
    operands.pop_back();
    operands.back() = folded;
  }
}

static TypedAttr buildSum(MLIRContext *context, ArrayRef<TypedAttr> operands,
                          Type type) {
  return simplifyParamOperator(context, POC::add, operands, type);
}

/// Merges like terms: x + x becomes x * 2, x * 3 + x * 4 becomes x * 7.
static TypedAttr mergeLikeTerms(MLIRContext *context, OperandList &operands,
                                SIMDType workType) {
  // One operand of the sum, split into base and coefficient. The whole operand is kept too, so a
  // term with no partner goes back unchanged.
  struct Term {
    POC opcode = POC::mul;
    SIMDAttr coefficient; // null: an implicit one
    TypedAttr operand;
  };
  // MapVector iterates in first-seen order, so the rebuilt sum does not depend on hashing.
  llvm::MapVector<Attribute, SmallVector<Term, 2>> groups;
  for (TypedAttr operand : operands) {
    Term term;
    term.operand = operand;
    TypedAttr base = operand;
    auto product = dyn_cast<ParamOperatorAttr>(stripSugar(operand));
    if (product &&
        (product.getOpcode() == POC::mul ||
         product.getOpcode() == POC::mul_no_wrap) &&
        product.getOperands().size() >= 2) {
      // A canonical product has its constant last, so checking the final factor is enough. Without
      // a constant there, the operand is its own base with coefficient one.
      if (SIMDAttr coefficient = asConstant(product.getOperands().back())) {
        term.opcode = product.getOpcode();
        term.coefficient = coefficient;
        ArrayRef<TypedAttr> factors = product.getOperands().drop_back();
        // Several remaining factors are simplified into a product again, so a * b * 2 gets the key
        // a * b and can meet a plain a * b in one group.
        base = factors.size() == 1
                   ? factors.front()
                   : simplifyParamOperator(context, product.getOpcode(),
                                           factors, product.getType());
      }
    }
    groups[base].push_back(term);
  }
  // Null reports that no two terms share a base, so a sum is rebuilt only when something merges.
  if (llvm::none_of(groups, [](auto &group) { return group.second.size() > 1; }))
    return {};
  std::optional<uint8_t> code = workType.getConstantDType();
  std::optional<int64_t> size = workType.getConstantSize();
  // workType must have a constant dtype and lane count by now, as both are dereferenced.
  DType dtype(*code);
  unsigned width = dtype.code == DTypeCodes::Index ||
                           dtype.code == DTypeCodes::UIndex
                       ? 64
                       : unsigned(getDTypeLaneBitWidth(dtype));
  SmallVector<TypedAttr> contributions;
  for (auto &[base, terms] : groups) {
    if (terms.size() == 1) {
      contributions.push_back(terms.front().operand);
      continue;
    }
    // Adds coefficients lane by lane, counting an implicit one as 1: x + x * 3 gives 1 + 3 = 4.
    SmallVector<llvm::APInt> sum(*size, llvm::APInt(width, 0));
    std::optional<POC> opcode;
    for (const Term &term : terms) {
      for (int64_t lane = 0; lane < *size; ++lane) {
        llvm::APInt add =
            term.coefficient
                ? term.coefficient.getElements()[lane].payload.zextOrTrunc(width)
                : llvm::APInt(width, 1);
        sum[lane] += add;
      }
      if (term.coefficient && !opcode)
        opcode = term.opcode;
    }
    SmallVector<SIMDElementValue> lanes;
    for (llvm::APInt &lane : sum)
      lanes.emplace_back(lane, *code);
    auto coefficient = SIMDAttr::get(context, lanes, workType);
    // A zero total needs no case here: x * 3 + x * -3 gives coefficient 0, and simplifyMul reduces
    // a product with an all-zero constant to that constant.
    contributions.push_back(simplifyParamOperator(
        context, opcode.value_or(POC::mul),
        {cast<TypedAttr>(base), coefficient}, workType));
  }
  return buildSum(context, contributions, workType);
}

// Rewrites the operands in place. A returned value replaces the sum; null leaves the sum standing
// over the operands as rewritten. The list must not be empty, and workType needs a constant dtype.
TypedAttr simplifyAdd(MLIRContext *context, OperandList &operands,
                      SIMDType workType) {
  if (operands.size() == 1)
    return operands.front();
  flatten(operands, POC::add);
  sortOperands(operands);
  foldTrailingConstants(operands, LaneOp::Add);
  // A zero constant is dropped only beside another operand, so 0 + 0 still yields the constant 0.
  if (operands.size() > 1)
    if (SIMDAttr last = asConstant(operands.back()))
      if (allLanes(last, isZeroLane))
        operands.pop_back();
  if (operands.size() == 1)
    return operands.front();
  LaneClass laneClass = classify(DType(*workType.getConstantDType()));
  // Like terms merge for integers and for index kinds other than Address. Float sums are not
  // regrouped: x * a + x * b rounds three times and x * (a + b) twice, so the results can differ.
  bool mergeable =
      laneClass == LaneClass::Integer ||
      (laneClass == LaneClass::IndexLike &&
       workType.getConstantDType() != DTypeCodes::Address);
  if (!mergeable)
    return {};
  return mergeLikeTerms(context, operands, workType);
}

// Nested products are flattened for the identical opcode alone, so a mul inside a mul_no_wrap
// stays one factor. As in simplifyAdd, null leaves the operator standing over the rewritten
// operands.
TypedAttr simplifyMul(MLIRContext *context, OperandList &operands,
                      POC opcode, SIMDType workType) {
  if (operands.size() == 1)
    return operands.front();
  flatten(operands, opcode);
  sortOperands(operands);
  foldTrailingConstants(operands, LaneOp::Mul);
  if (SIMDAttr last = asConstant(operands.back())) {
    // Both tests need the lanes to agree: a constant with lanes 0 and 1 is neither zero nor one
    // and stays a factor.
    if (allLanes(last, isZeroLane))
      return last;
    if (operands.size() > 1 && allLanes(last, isOneLane))
      operands.pop_back();
  }
  if (operands.size() == 1)
    return operands.front();
  // Distributes over the first sum found: (a + 2) * 3 becomes a * 3 + 2 * 3, where the constant
  // product folds to 6. Further sums stay among the other factors and are left to the
  // simplification of each product.
  for (size_t i = 0; i < operands.size(); ++i) {
    auto sum = dyn_cast<ParamOperatorAttr>(stripSugar(operands[i]));
    if (!sum || sum.getOpcode() != POC::add)
      continue;
    OperandList rest(operands);
    rest.erase(rest.begin() + i);
    SmallVector<TypedAttr> products;
    for (TypedAttr term : sum.getOperands()) {
      SmallVector<TypedAttr> factors(rest.begin(), rest.end());
      factors.push_back(term);
      products.push_back(
          simplifyParamOperator(context, opcode, factors, workType));
    }
    return buildSum(context, products, workType);
  }
  return {};
}

//===----------------------------------------------------------------------===//
// and, or, xor, raz
//===----------------------------------------------------------------------===//

/// Keeps the first occurrence of every attribute.
void removeDuplicateOperands(OperandList &operands) {
  dedupOperands(operands);
}

// The default case stands for xor, so raz has to be handled before calling this. Both values must
// have the same width.
static llvm::APInt applyBitwise(POC opcode, const llvm::APInt &a,
                                const llvm::APInt &b) {
  switch (opcode) {
  case POC::and_: return a & b;
  case POC::or_: return a | b;
  default: return a ^ b;
  }
}

/// One lane of and/or/xor/raz; nothing when the pair must stay unfolded.
static std::optional<llvm::APInt> combineLogicLanes(POC opcode, DType dtype,
                                                    const SIMDElementValue &l,
                                                    const SIMDElementValue &r) {
  LaneClass laneClass = classify(dtype);
  if (laneClass == LaneClass::Integer) {
    llvm::APInt a = l.payload;
    llvm::APInt b = r.payload.zextOrTrunc(a.getBitWidth());
    if (opcode != POC::raz)
      return applyBitwise(opcode, a, b);
    // raz picks the larger lane, judged by the signedness of the kind. The 8-bit patterns 200 and
    // 100 give 200 when unsigned but 100 when signed, where 200 reads as -56.
    bool leftGreater = isUnsignedDType(DType(l.kind)) ? a.ugt(b) : a.sgt(b);
    return leftGreater ? l.payload : r.payload;
  }
  if (laneClass == LaneClass::Bool && opcode != POC::raz) {
    bool a = l.payload == 1, b = r.payload == 1;
    bool result = opcode == POC::and_  ? (a && b)
                  : opcode == POC::or_ ? (a || b)
                                       : (a != b);
    return llvm::APInt(l.payload.getBitWidth(), result);
  }
  // Float lanes are left alone: their bit patterns neither order nor combine
  // like the values they encode.
  if (laneClass == LaneClass::Float || laneClass == LaneClass::Other)
    return std::nullopt;
  bool isSigned = l.kind == DTypeCodes::Index;
  auto extend = [&](const llvm::APInt &v, unsigned width) {
    return isSigned ? v.sextOrTrunc(width) : v.zextOrTrunc(width);
  };
  auto combine = [&](const llvm::APInt &a, const llvm::APInt &b) {
    if (opcode != POC::raz)
      return applyBitwise(opcode, a, b);
    bool leftGreater = isSigned ? a.sgt(b) : a.ugt(b);
    return leftGreater ? a : b;
  };
  llvm::APInt a64 = extend(l.payload, 64), b64 = extend(r.payload, 64);
  llvm::APInt r64 = combine(a64, b64);
  llvm::APInt r32 = combine(a64.trunc(32), b64.trunc(32));
  // Truncation commutes with and, or and xor, so this check can reject raz alone. For Index
  // 4294967296 and 1, the 64-bit maximum has a low half of 0, while the 32-bit maximum of 0 and 1
  // is 1, so the pair stays unfolded.
  if (r64.trunc(32) != r32)
    return std::nullopt;
  return r64;
}

static SIMDAttr combineLogicConstants(POC opcode, SIMDAttr left,
                                      SIMDAttr right) {
  SIMDType type = left.getType();
  std::optional<uint8_t> code = type.getConstantDType();
  if (!code || left.getElements().size() != right.getElements().size())
    return {};
  SmallVector<SIMDElementValue> lanes;
  for (auto [l, r] : llvm::zip(left.getElements(), right.getElements())) {
    std::optional<llvm::APInt> lane =
        combineLogicLanes(opcode, DType(*code), l, r);
    if (!lane)
      return {};
    lanes.emplace_back(*lane, *code);
  }
  auto resultType = SIMDType::getForDType(type.getContext(),
                                          left.getElements().size(), *code);
  return SIMDAttr::get(type.getContext(), lanes, resultType);
}

/// Whether a lane is the largest (or smallest) value of its width under the
/// signedness of its kind.
bool isExtremeLane(const SIMDElementValue &lane, bool largest) {
  return largest ? isRazElement(lane) : isMinElement(lane);
}

// An absorbing constant decides the result by itself; a neutral one can be dropped. With unsigned
// 8-bit lanes, 0 absorbs and 255 is neutral for and, while 255 absorbs and 0 is neutral for raz.
static bool allLanesAre(SIMDAttr constant, POC opcode, bool absorbing) {
  std::optional<uint8_t> code = constant.getType().getConstantDType();
  if (!code)
    return false;
  bool isBool = *code == DTypeCodes::Bool;
  return llvm::all_of(constant.getElements(), [&](const SIMDElementValue &e) {
    switch (opcode) {
    case POC::and_:
      if (absorbing)
        return isBool ? e.payload != 1 : e.payload.isZero();
      return isBool ? e.payload == 1 : e.payload.isAllOnes();
    case POC::or_:
      if (absorbing)
        return isBool ? e.payload == 1 : e.payload.isAllOnes();
      return isBool ? e.payload != 1 : e.payload.isZero();
    case POC::xor_:
      // No constant makes an exclusive or independent of its other operand, so xor has no
      // absorbing value.
      if (absorbing)
        return false;
      return isBool ? e.payload != 1 : e.payload.isZero();
    default: // raz
      return isExtremeLane(e, /*largest=*/absorbing);
    }
  });
}

/// Whether every lane of a factor is non-negative, so that taking the
/// maximum commutes with multiplying by it.
static bool hasNoNegativeLane(SIMDAttr constant) {
  // A negative factor reverses order: raz(2 * -1, 3 * -1) is -2, while raz(2, 3) * -1 is -3.
  return llvm::all_of(constant.getElements(), [](const SIMDElementValue &e) {
    DType kind(e.kind);
    // Tested before the sign bit, since a set top bit in these kinds means a large value.
    if (isUnsignedDType(kind) || kind.code == DTypeCodes::Address)
      return true;
    if (classify(kind) == LaneClass::Float)
      return false;
    return !e.payload.isNegative();
  });
}

// The order of steps matters: flattening exposes nested operands, sorting brings constants to the
// back, and then they can be folded and tested. Null leaves the operator standing over the
// rewritten operands.
TypedAttr simplifyLogic(MLIRContext *context, OperandList &operands,
                        POC opcode, SIMDType workType) {
  if (operands.size() == 1)
    return operands.front();
  flatten(operands, opcode);
  // Repeating an operand changes nothing for and, or and raz, but x ^ x is zero, so dropping one x
  // there would change the value.
  if (opcode != POC::xor_)
    removeDuplicateOperands(operands);
  sortOperands(operands);
  SIMDAttr constant = asConstant(operands.back());
  if (constant) {
    while (operands.size() >= 2) {
      SIMDAttr left = asConstant(operands[operands.size() - 2]);
      SIMDAttr right = asConstant(operands.back());
      if (!left || !right)
        break;
      SIMDAttr folded = combineLogicConstants(opcode, left, right);
      if (!folded)
        break;
      operands.pop_back();
      operands.back() = folded;
    }
    // Read again because folding may have replaced the last operand, and the tests below must see
    // the combined constant.
    constant = asConstant(operands.back());
    if (allLanesAre(constant, opcode, /*absorbing=*/true))
      return constant;
  }
  if (operands.size() == 1)
    return operands.front();
  // At least two operands remain here, so removing the neutral constant cannot empty the list.
  if (constant && allLanesAre(constant, opcode, /*absorbing=*/false))
    operands.pop_back();
  if (operands.size() == 1)
    return operands.front();
  if (opcode != POC::raz)
    return {};
  // raz(a * K, b * K) = raz(a, b) * K, for factors K with no negative lane.
  SIMDAttr factor;
  SmallVector<TypedAttr> quotients;
  for (TypedAttr operand : operands) {
    auto product = dyn_cast<ParamOperatorAttr>(stripSugar(operand));
    // Wrapping products do not keep order under a common factor. In signed 8-bit lanes 100 * 2
    // wraps to -56 and 1 * 2 is 2, so their maximum is 2, while raz(100, 1) * 2 wraps to -56.
    if (!product || product.getOpcode() != POC::mul_no_wrap ||
        product.getOperands().size() < 2)
      return {};
    SIMDAttr k = asConstant(product.getOperands().back());
    // An operand with no constant factor, or with a different one, ends the attempt for the whole
    // list.
    if (!k || (factor && k != factor))
      return {};
    factor = k;
    ArrayRef<TypedAttr> rest = product.getOperands().drop_back();
    quotients.push_back(rest.size() == 1
                            ? rest.front()
                            : simplifyParamOperator(context, POC::mul_no_wrap,
                                                    rest, workType));
  }
  if (!factor || !hasNoNegativeLane(factor))
    return {};
  TypedAttr quotient =
      simplifyParamOperator(context, POC::raz, quotients, workType);
  return simplifyParamOperator(context, POC::mul_no_wrap, {quotient, factor},
                               workType);
}


} // namespace V::ZADO::simplify
