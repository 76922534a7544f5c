//===- ZADOSimplify.cpp - Canonical form of operator expressions ----------===//
//
// `simplifyParamOperator` is the only way an operator expression is built.
// Arithmetic is simplified over SIMD values: operands are converted to their
// SIMD form, sums and products are flattened, sorted into canonical order,
// their constants folded and neutral elements dropped, and the result is
// converted back to the requested type.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOCompareFold.h"
#include "ZADO/dialects/zado/ZADOParamUtils.h"

#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/interfaces/DataLayoutInterface.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Diagnostics.h"

#include <thread>
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <algorithm>

using namespace mlir;
using namespace V::ZADO;

using OperandList = SmallVector<TypedAttr, 4>;

//===----------------------------------------------------------------------===//
// Lane arithmetic
//===----------------------------------------------------------------------===//

namespace {
enum class LaneClass { Integer, Float, Bool, IndexLike, Other };
enum class LaneOp { Add, Mul };
} // namespace

static LaneClass classify(DType dtype) {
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

static SIMDAttr getSplatOf(SIMDType type, const llvm::APInt &lane) {
  std::optional<int64_t> size = type.getConstantSize();
  std::optional<uint8_t> code = type.getConstantDType();
  if (!size || !code || *size < 0)
    return {};
  SmallVector<SIMDElementValue> lanes(*size, SIMDElementValue(lane, *code));
  return SIMDAttr::get(type.getContext(), lanes, type);
}

static SIMDAttr asConstant(TypedAttr value) {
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
    llvm::APInt rhs = b.zextOrTrunc(a.getBitWidth());
    return op == LaneOp::Add ? a + rhs : a * rhs;
  }
  case LaneClass::Bool: {
    bool x = !a.isZero(), y = !b.isZero();
    return llvm::APInt(a.getBitWidth(), op == LaneOp::Add ? (x != y) : (x && y));
  }
  case LaneClass::Float: {
    const llvm::fltSemantics &semantics = *dtypes::getDTypeFloatSemantics(dtype);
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
    if (extend(narrow, 64) != wide)
      return std::nullopt;
    return wide.zextOrTrunc(a.getBitWidth());
  }
  case LaneClass::Other:
    return std::nullopt;
  }
  return std::nullopt;
}

static SIMDAttr combineConstants(LaneOp op, SIMDAttr left, SIMDAttr right) {
  SIMDType type = left.getType();
  std::optional<uint8_t> code = type.getConstantDType();
  if (!code || left.getElements().size() != right.getElements().size())
    return {};
  DType dtype(*code);
  SmallVector<SIMDElementValue> lanes;
  for (auto [l, r] : llvm::zip(left.getElements(), right.getElements())) {
    std::optional<llvm::APInt> lane = combineLanes(op, dtype, l.payload, r.payload);
    if (!lane)
      return {};
    lanes.emplace_back(*lane, l.kind);
  }
  auto resultType = SIMDType::getForDType(type.getContext(),
                                          left.getElements().size(), *code);
  return SIMDAttr::get(type.getContext(), lanes, resultType);
}

static bool isZeroLane(DType dtype, const llvm::APInt &lane) {
  if (classify(dtype) == LaneClass::Float) {
    llvm::APFloat value(*dtypes::getDTypeFloatSemantics(dtype), lane);
    return value.isZero();
  }
  return lane.isZero();
}

static bool isOneLane(DType dtype, const llvm::APInt &lane) {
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

template <typename Pred>
static bool allLanes(SIMDAttr constant, Pred pred) {
  std::optional<uint8_t> code = constant.getType().getConstantDType();
  if (!code)
    return false;
  return llvm::all_of(constant.getElements(), [&](const SIMDElementValue &e) {
    return pred(DType(*code), e.payload);
  });
}

//===----------------------------------------------------------------------===//
// Sums and products
//===----------------------------------------------------------------------===//

static void flatten(OperandList &operands, POC opcode) {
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
    --original;
    llvm::append_range(operands, nested.getOperands());
  }
}

static void sortOperands(OperandList &operands) {
  std::stable_sort(operands.begin(), operands.end(),
                   [](TypedAttr a, TypedAttr b) { return paramValueLess(a, b); });
}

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
  struct Term {
    POC opcode = POC::mul;
    SIMDAttr coefficient; // null: an implicit one
    TypedAttr operand;
  };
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
      if (SIMDAttr coefficient = asConstant(product.getOperands().back())) {
        term.opcode = product.getOpcode();
        term.coefficient = coefficient;
        ArrayRef<TypedAttr> factors = product.getOperands().drop_back();
        base = factors.size() == 1
                   ? factors.front()
                   : simplifyParamOperator(context, product.getOpcode(),
                                           factors, product.getType());
      }
    }
    groups[base].push_back(term);
  }
  if (llvm::none_of(groups, [](auto &group) { return group.second.size() > 1; }))
    return {};
  std::optional<uint8_t> code = workType.getConstantDType();
  std::optional<int64_t> size = workType.getConstantSize();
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
    contributions.push_back(simplifyParamOperator(
        context, opcode.value_or(POC::mul),
        {cast<TypedAttr>(base), coefficient}, workType));
  }
  return buildSum(context, contributions, workType);
}

static TypedAttr simplifyAdd(MLIRContext *context, OperandList &operands,
                             SIMDType workType) {
  if (operands.size() == 1)
    return operands.front();
  flatten(operands, POC::add);
  sortOperands(operands);
  foldTrailingConstants(operands, LaneOp::Add);
  if (operands.size() > 1)
    if (SIMDAttr last = asConstant(operands.back()))
      if (allLanes(last, isZeroLane))
        operands.pop_back();
  if (operands.size() == 1)
    return operands.front();
  LaneClass laneClass = classify(DType(*workType.getConstantDType()));
  bool mergeable =
      laneClass == LaneClass::Integer ||
      (laneClass == LaneClass::IndexLike &&
       workType.getConstantDType() != DTypeCodes::Address);
  if (!mergeable)
    return {};
  return mergeLikeTerms(context, operands, workType);
}

static TypedAttr simplifyMul(MLIRContext *context, OperandList &operands,
                             POC opcode, SIMDType workType) {
  if (operands.size() == 1)
    return operands.front();
  flatten(operands, opcode);
  sortOperands(operands);
  foldTrailingConstants(operands, LaneOp::Mul);
  if (SIMDAttr last = asConstant(operands.back())) {
    if (allLanes(last, isZeroLane))
      return last;
    if (operands.size() > 1 && allLanes(last, isOneLane))
      operands.pop_back();
  }
  if (operands.size() == 1)
    return operands.front();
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
static void removeDuplicateOperands(OperandList &operands) {
  dedupOperands(operands);
}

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
static bool isExtremeLane(const SIMDElementValue &lane, bool largest) {
  return largest ? isRazElement(lane) : isMinElement(lane);
}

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
  return llvm::all_of(constant.getElements(), [](const SIMDElementValue &e) {
    DType kind(e.kind);
    if (isUnsignedDType(kind) || kind.code == DTypeCodes::Address)
      return true;
    if (classify(kind) == LaneClass::Float)
      return false;
    return !e.payload.isNegative();
  });
}

static TypedAttr simplifyLogic(MLIRContext *context, OperandList &operands,
                               POC opcode, SIMDType workType) {
  if (operands.size() == 1)
    return operands.front();
  flatten(operands, opcode);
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
    constant = asConstant(operands.back());
    if (allLanesAre(constant, opcode, /*absorbing=*/true))
      return constant;
  }
  if (operands.size() == 1)
    return operands.front();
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
    if (!product || product.getOpcode() != POC::mul_no_wrap ||
        product.getOperands().size() < 2)
      return {};
    SIMDAttr k = asConstant(product.getOperands().back());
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

//===----------------------------------------------------------------------===//
// Comparisons of SIMD constants
//===----------------------------------------------------------------------===//

static SIMDAttr boolSplat(MLIRContext *context, int64_t width, bool value) {
  auto type = SIMDType::getForDType(context, width, DTypeCodes::Bool);
  SmallVector<SIMDElementValue> lanes(
      width, SIMDElementValue(llvm::APInt(1, value), DTypeCodes::Bool));
  return SIMDAttr::get(context, lanes, type);
}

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
  bool isSigned = l.kind == DTypeCodes::Index;
  auto extend = [&](const llvm::APInt &v) {
    return isSigned ? v.sextOrTrunc(64) : v.zextOrTrunc(64);
  };
  llvm::APInt a = extend(l.payload), b = extend(r.payload);
  std::optional<llvm::APInt> r64 = fn(a, b, isSigned);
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
  SIMDType type = left.getType();
  std::optional<uint8_t> code = type.getConstantDType();
  if (!code || left.getElements().size() != right.getElements().size())
    return {};
  DType dtype(*code);
  SmallVector<SIMDElementValue> lanes;
  for (auto [l, r] : llvm::zip(left.getElements(), right.getElements())) {
    std::optional<llvm::APInt> lane;
    switch (classify(dtype)) {
    case LaneClass::Integer:
      lane = integer(l.payload, r.payload.zextOrTrunc(l.payload.getBitWidth()),
                     !isUnsignedDType(DType(l.kind)));
      break;
    case LaneClass::Float: {
      if (!floating)
        return {};
      const llvm::fltSemantics &semantics = *dtypes::getDTypeFloatSemantics(dtype);
      if (l.payload.getBitWidth() != llvm::APFloat::getSizeInBits(semantics) ||
          r.payload.getBitWidth() != l.payload.getBitWidth())
        return {};
      std::optional<llvm::APFloat> value = floating(
          llvm::APFloat(semantics, l.payload), llvm::APFloat(semantics, r.payload));
      if (value)
        lane = value->bitcastToAPInt();
      break;
    }
    case LaneClass::Other:
      return {};
    default:
      lane = foldTwoWidths(l, r, integer);
      break;
    }
    if (!lane)
      return {};
    lanes.emplace_back(*lane, *code);
  }
  auto resultType = SIMDType::getForDType(type.getContext(),
                                          left.getElements().size(), *code);
  return SIMDAttr::get(type.getContext(), lanes, resultType);
}

static bool isIntegral(std::optional<uint8_t> code) {
  if (!code)
    return false;
  LaneClass laneClass = classify(DType(*code));
  return laneClass == LaneClass::Integer || laneClass == LaneClass::Bool ||
         laneClass == LaneClass::IndexLike;
}

static bool allLanesValue(SIMDAttr constant, uint64_t value) {
  return llvm::all_of(constant.getElements(), [&](const SIMDElementValue &e) {
    return e.payload.getActiveBits() <= 64 && e.payload.getZExtValue() == value;
  });
}

static TypedAttr zeroLike(SIMDType type) {
  std::optional<uint8_t> code = type.getConstantDType();
  if (!code)
    return {};
  DType dtype(*code);
  unsigned width = dtype.code == DTypeCodes::Bool ? 1 : unsigned(getDTypeLaneBitWidth(dtype));
  return getSplatOf(type, llvm::APInt(width, 0));
}

static TypedAttr simplifyMin(MLIRContext *context, OperandList &operands) {
  if (operands.size() == 1)
    return operands.front();
  flatten(operands, POC::min);
  removeDuplicateOperands(operands);
  sortOperands(operands);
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
  if (llvm::all_of(constant.getElements(), [](const SIMDElementValue &e) {
        return isExtremeLane(e, /*largest=*/false);
      }))
    return constant;
  if (operands.size() == 1)
    return operands.front();
  if (llvm::all_of(constant.getElements(), [](const SIMDElementValue &e) {
        return isExtremeLane(e, /*largest=*/true);
      }))
    operands.pop_back();
  return operands.size() == 1 ? operands.front() : TypedAttr();
}

static TypedAttr simplifyShl(MLIRContext *context, OperandList &operands,
                             SIMDType workType) {
  SIMDAttr amounts = asConstant(operands[1]);
  if (!amounts)
    return {};
  std::optional<uint8_t> code = amounts.getType().getConstantDType();
  if (!code || !isIntegral(code) || *code == DTypeCodes::Bool)
    return {};
  DType dtype(*code);
  unsigned width = classify(dtype) == LaneClass::IndexLike
                       ? 64
                       : unsigned(getDTypeLaneBitWidth(dtype));
  SmallVector<SIMDElementValue> lanes;
  bool anyInRange = false;
  for (const SIMDElementValue &e : amounts.getElements()) {
    uint64_t amount = e.payload.getActiveBits() > 64 ? UINT64_MAX
                                                     : e.payload.getZExtValue();
    llvm::APInt lane(width, 0);
    if (amount < width) {
      lane.setBit(amount);
      anyInRange = true;
    }
    lanes.emplace_back(lane, e.kind);
  }
  if (!anyInRange)
    return zeroLike(amounts.getType());
  auto multiplier = SIMDAttr::get(context, lanes, amounts.getType());
  return simplifyParamOperator(context, POC::mul, {operands[0], multiplier},
                               workType);
}

static TypedAttr simplifyShr(OperandList &operands) {
  SIMDAttr amounts = asConstant(operands[1]);
  if (amounts && isIntegral(amounts.getType().getConstantDType()) &&
      allLanesValue(amounts, 0))
    return operands[0];
  SIMDAttr value = asConstant(operands[0]);
  if (!value || !amounts)
    return {};
  return foldLanes(value, amounts,
                   [](const llvm::APInt &a, const llvm::APInt &b,
                      bool isSigned) -> std::optional<llvm::APInt> {
                     if (b.getActiveBits() > 64 ||
                         b.getZExtValue() >= a.getBitWidth())
                       return std::nullopt;
                     unsigned amount = b.getZExtValue();
                     return isSigned ? a.ashr(amount) : a.lshr(amount);
                   });
}

namespace {
enum class DivKind { Trunc, Ceil, Floor };
} // namespace

static std::optional<llvm::APInt> divideLane(DivKind kind, const llvm::APInt &a,
                                             const llvm::APInt &b,
                                             bool isSigned) {
  if (b.isZero())
    return std::nullopt;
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
  llvm::MapVector<Attribute, uint64_t> factors;
  SIMDAttr coefficient;
  bool notFactorisable = false;

  void multiplyCoefficient(SIMDAttr k) {
    if (allLanesValue(k, 0)) {
      coefficient = cast<SIMDAttr>(zeroLike(k.getType()));
      notFactorisable = false;
      return;
    }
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

  void cancelWith(FactorProduct &other) {
    for (auto &[factor, count] : factors) {
      auto it = other.factors.find(factor);
      if (it == other.factors.end())
        continue;
      uint64_t m = std::min(count, it->second);
      count -= m;
      it->second -= m;
    }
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
      t.factorise(term, type);
      d.factorise(operands[1], type);
      if (t.notFactorisable || d.notFactorisable) {
        divides = false;
        break;
      }
      t.cancelWith(d);
      SIMDAttr rest = asConstant(d.rebuild(context, type));
      if (!rest || !allLanesValue(rest, 1)) {
        divides = false;
        break;
      }
      quotients.push_back(t.rebuild(context, type));
    }
    if (divides) {
      operands[0] = simplifyParamOperator(context, POC::add, quotients, type);
      operands[1] = getSplatOf(type, llvm::APInt(FactorProduct::laneWidth(type), 1));
      return;
    }
  }
  FactorProduct a, b;
  a.factorise(operands[0], type);
  b.factorise(operands[1], type);
  if (a.notFactorisable || b.notFactorisable)
    return;
  a.cancelWith(b);
  operands[0] = a.rebuild(context, type);
  operands[1] = b.rebuild(context, type);
}

static TypedAttr simplifyDivision(MLIRContext *context, OperandList &operands,
                                  DivKind kind, SIMDType workType) {
  cancelCommonFactors(context, operands, workType);
  SIMDAttr divisor = asConstant(operands[1]);
  if (divisor && isIntegral(divisor.getType().getConstantDType())) {
    if (allLanesValue(divisor, 1))
      return operands[0];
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
        a.divide(b, llvm::APFloat::rmNearestTiesToEven);
        if (kind == DivKind::Ceil)
          a.roundToIntegral(llvm::APFloat::rmTowardPositive);
        else if (kind == DivKind::Floor)
          a.roundToIntegral(llvm::APFloat::rmTowardNegative);
        return a;
      });
}

static TypedAttr simplifyRem(OperandList &operands) {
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
                     return isSigned ? a.srem(b) : a.urem(b);
                   });
}

//===----------------------------------------------------------------------===//
// eq, lt, le, in
//===----------------------------------------------------------------------===//

static TypedAttr scalarBool(MLIRContext *context, bool value) {
  return boolSplat(context, 1, value);
}

/// Looks through sugar and upcasts to the value being cast.
static TypedAttr stripUpcasts(TypedAttr value) {
  while (auto upcast = dyn_cast<UpcastAttr>(stripSugar(value)))
    value = upcast.getInputTypeValue();
  return value;
}

static Type getTypeValueOf(TypedAttr value) {
  TypedAttr stripped = stripSugar(value);
  if (auto typeParam = dyn_cast<TypeParamAttr>(stripped))
    return typeParam.getValue();
  if (isa<ParamDeclRefAttr>(stripped))
    return ParamType::getFromParam(stripped);
  return {};
}

static SymbolRefAttr getStructSymbolOfType(Type type) {
  auto typeValue = dyn_cast<TypeValueType>(type);
  if (!typeValue)
    return {};
  TypedAttr ref = stripSugar(typeValue.getTypeValue());
  if (auto generatorRef = dyn_cast<TypeGeneratorRefAttr>(ref))
    return generatorRef.getSymbol();
  if (auto instanceRef = dyn_cast<TypeInstanceRefAttr>(ref))
    return instanceRef.getSymbol();
  return {};
}

/// Whether two parameter values are equal, when that is decided: a bool
/// constant of the operands' SIMD size (scalar for other types), or null.
static TypedAttr evaluateParamEquality(TypedAttr lhs, TypedAttr rhs) {
  MLIRContext *context = lhs.getContext();
  TypedAttr a = stripSugar(lhs), b = stripSugar(rhs);
  auto answer = [&](bool value) -> TypedAttr {
    auto simd = dyn_cast<SIMDType>(a.getType());
    if (simd && simd.getConstantSize())
      return boolSplat(context, *simd.getConstantSize(), value);
    return boolSplat(context, 1, value);
  };
  if (isa<SIMDAttr>(a) && isa<SIMDAttr>(b))
    return foldCompareSIMD(CmpPredicate::eq, a, b);
  if (a == b) {
    // A float value may be NaN, which is not equal to itself.
    auto simd = dyn_cast<SIMDType>(a.getType());
    if (simd && simd.getConstantDType() &&
        classify(DType(*simd.getConstantDType())) == LaneClass::Float)
      return {};
    return answer(true);
  }
  Type typeA = getTypeValueOf(stripUpcasts(a));
  Type typeB = getTypeValueOf(stripUpcasts(b));
  if (typeA && typeB && typeA == typeB)
    return boolSplat(context, 1, true);
  if (isConcreteParameterValue(a) && isConcreteParameterValue(b))
    return answer(false);
  auto paramA = dyn_cast<TypeParamAttr>(a), paramB = dyn_cast<TypeParamAttr>(b);
  if (paramA && paramB) {
    SymbolRefAttr v = getStructSymbolOfType(paramA.getValue());
    SymbolRefAttr w = getStructSymbolOfType(paramB.getValue());
    if ((v && w && v != w) || (v && !w && isConcreteParameterValue(b)) ||
        (!v && w && isConcreteParameterValue(a)))
      return boolSplat(context, 1, false);
  }
  return {};
}

static TypedAttr simplifyEq(OperandList &operands) {
  sortOperands(operands);
  if (TypedAttr folded = foldCompareSIMD(CmpPredicate::eq, operands[0],
                                         operands[1]))
    return folded;
  return evaluateParamEquality(operands[0], operands[1]);
}

static TypedAttr simplifyLtLe(MLIRContext *context, OperandList &operands,
                              POC opcode) {
  TypedAttr x = operands[0], y = operands[1];
  auto xType = cast<SIMDType>(x.getType());
  std::optional<uint8_t> code = xType.getConstantDType();
  std::optional<int64_t> size = xType.getConstantSize();
  SIMDAttr xc = asConstant(x), yc = asConstant(y);
  auto boolType = SIMDType::get(
      context, xType.getSize(),
      DTypeConstantAttr::get(context, DType(DTypeCodes::Bool)));
  if (code == DTypeCodes::Bool && size) {
    // x <= true always holds and x < false never does.
    if (yc && !xc && opcode == POC::le && allLanesValue(yc, 1))
      return boolSplat(context, *size, true);
    if (yc && !xc && opcode == POC::lt && allLanesValue(yc, 0))
      return boolSplat(context, *size, false);
  } else if (isIntegral(code) && size) {
    if (yc && !xc) {
      bool allMax = llvm::all_of(yc.getElements(), [](const SIMDElementValue &e) {
        return isExtremeLane(e, /*largest=*/true);
      });
      bool noneMax = llvm::none_of(yc.getElements(), [](const SIMDElementValue &e) {
        return isExtremeLane(e, /*largest=*/true);
      });
      if (opcode == POC::le) {
        if (allMax)
          return boolSplat(context, *size, true);
        if (noneMax) {
          SmallVector<SIMDElementValue> lanes;
          for (const SIMDElementValue &e : yc.getElements())
            lanes.emplace_back(e.payload + 1, e.kind);
          auto next = SIMDAttr::get(context, lanes, yc.getType());
          return simplifyParamOperator(context, POC::lt, {x, next}, boolType);
        }
      } else if (allMax) {
        return buildLogicalNot(
            simplifyParamOperator(context, POC::eq, {x, y}, boolType));
      }
    } else if (xc && !yc) {
      POC swapped = opcode == POC::lt ? POC::le : POC::lt;
      return buildLogicalNot(
          simplifyParamOperator(context, swapped, {y, x}, boolType));
    }
  }
  return foldCompareSIMD(opcode == POC::lt ? CmpPredicate::lt : CmpPredicate::le,
                         x, y);
}

static TypedAttr simplifyIn(MLIRContext *context, OperandList &operands,
                            Type resultType) {
  TypedAttr x = operands[0];
  if (operands.size() == 2)
    return simplifyParamOperator(context, POC::eq, {x, operands[1]},
                                 resultType);
  if (operands.size() == 1)
    return scalarBool(context, false);
  bool allUnequal = true;
  for (TypedAttr candidate : ArrayRef<TypedAttr>(operands).drop_front()) {
    SIMDAttr equal = dyn_cast_or_null<SIMDAttr>(
        evaluateParamEquality(x, candidate));
    if (!equal) {
      if (candidate == x)
        return scalarBool(context, true);
      allUnequal = false;
      continue;
    }
    if (allLanesValue(equal, 1))
      return scalarBool(context, true);
  }
  if (allUnequal)
    return scalarBool(context, false);
  OperandList candidates(operands.begin() + 1, operands.end());
  sortOperands(candidates);
  OperandList rebuilt{x};
  llvm::append_range(rebuilt, candidates);
  removeDuplicateOperands(rebuilt);
  if (ArrayRef<TypedAttr>(rebuilt) == ArrayRef<TypedAttr>(operands))
    return {};
  return simplifyParamOperator(context, POC::in, rebuilt, resultType);
}

//===----------------------------------------------------------------------===//
// Application of operation values
//===----------------------------------------------------------------------===//

ThreadDiagnosticSuppressor::ThreadDiagnosticSuppressor(MLIRContext *context)
    : context(context) {
  std::thread::id owner = std::this_thread::get_id();
  handlerID = context->getDiagEngine().registerHandler(
      [owner](Diagnostic &) -> LogicalResult {
        return success(std::this_thread::get_id() == owner);
      });
}

ThreadDiagnosticSuppressor::~ThreadDiagnosticSuppressor() {
  context->getDiagEngine().eraseHandler(handlerID);
}

/// Folds `callee(args...)` where the callee is an operation value: the
/// operation is created in a scratch block over block arguments and its
/// folder runs with the arguments' constant values.
static TypedAttr foldOperationApplication(MLIRContext *context,
                                          MLIROpAttr callee,
                                          ArrayRef<TypedAttr> args) {
  FuncType funcType = callee.getType().getFuncType();
  ArrayRef<Type> inputs = funcType.getInputs();
  if (inputs.size() != args.size() ||
      !RegisteredOperationName::lookup(callee.getName(), context))
    return {};
  ThreadDiagnosticSuppressor suppressor(context);
  auto block = std::make_unique<Block>();
  Location loc = UnknownLoc::get(context);
  for (Type input : inputs)
    block->addArgument(input, loc);
  OperationState state(loc, callee.getName().getValue());
  state.addOperands(block->getArguments());
  state.addAttributes(callee.getAttrs().getValue());
  state.addTypes(funcType.getResults());
  Operation *op = Operation::create(state);
  block->push_back(op);
  SmallVector<Attribute> constants(args.begin(), args.end());
  SmallVector<OpFoldResult> results;
  TypedAttr answer;
  if (succeeded(op->fold(constants, results)) && !results.empty()) {
    if (auto attr = dyn_cast<Attribute>(results.front())) {
      answer = dyn_cast<TypedAttr>(attr);
    } else if (auto value = dyn_cast<Value>(results.front())) {
      if (auto arg = dyn_cast<BlockArgument>(value))
        answer = args[arg.getArgNumber()];
    }
  }
  op->erase();
  return answer;
}

static TypedAttr simplifyApply(MLIRContext *context, OperandList &operands,
                               Type &type) {
  if (operands.empty())
    return {};
  auto generator = dyn_cast<FuncTypeGeneratorType>(operands[0].getType());
  if (!generator)
    return {};
  FuncType funcType = generator.getFuncType();
  if (!funcType.getResults().empty())
    type = ParamDepthShifter(-1).shiftType(funcType.getResults().front(), 0);
  if (auto callee = dyn_cast<MLIROpAttr>(stripSugar(operands[0])))
    return foldOperationApplication(context, callee,
                                    ArrayRef<TypedAttr>(operands).drop_front());
  return {};
}

//===----------------------------------------------------------------------===//
// Target queries
//===----------------------------------------------------------------------===//

bool V::ZADO::targetFeaturesContain(StringRef features, StringRef name) {
  SmallVector<StringRef> items;
  features.split(items, ',');
  return llvm::any_of(items, [&](StringRef item) {
    return item.size() == name.size() + 1 && item.front() == '+' &&
           item.drop_front() == name;
  });
}

int64_t V::ZADO::getEffectiveIndexBitWidth(::V::TargetInfoAttr target) {
  return target.getEffectiveIndexBitWidth();
}

/// A field of a concrete target description; null for an unknown field.
static TypedAttr getTargetField(::V::TargetInfoAttr target, StringRef field,
                                Type type) {
  const llvm::Triple &triple = target.getTriple();
  if (field == "triple")
    return StringAttr::get(triple.str(), type);
  if (field == "os")
    return StringAttr::get(triple.getOSName(), type);
  if (field == "arch")
    return StringAttr::get(target.getArch(), type);
  if (field == "endianness")
    return StringAttr::get(triple.isLittleEndian() ? "little" : "big", type);
  if (field == "simd_bit_width")
    return IntegerAttr::get(type, target.getSimdBitWidth());
  if (field == "index_bit_width")
    return IntegerAttr::get(type, getEffectiveIndexBitWidth(target));
  return {};
}

//===----------------------------------------------------------------------===//
// Dispatch
//===----------------------------------------------------------------------===//

static bool isSimplifiable(POC opcode) {
  static constexpr POC table[] = {
      POC::add,    POC::mul,        POC::mul_no_wrap, POC::and_,
      POC::or_,    POC::xor_,       POC::raz,         POC::min,
      POC::shl,    POC::shr,        POC::div,         POC::div_s,
      POC::div_u,  POC::ceil_div_s, POC::ceil_div_u,  POC::floor_div_s,
      POC::rem_s,  POC::rem_u,      POC::mod,         POC::eq,
      POC::lt,     POC::le,         POC::in};
  return llvm::is_contained(table, opcode);
}

static TypedAttr simplifyArithmetic(MLIRContext *context, POC opcode,
                                    ArrayRef<TypedAttr> givenOperands,
                                    Type resultType) {
  Type s0 = givenOperands.empty()
                ? Type()
                : getSIMDEquivalentType(givenOperands[0].getType());
  if (opcode == POC::eq || opcode == POC::lt || opcode == POC::le ||
      opcode == POC::in) {
    auto simd = dyn_cast<SIMDType>(resultType);
    if (simd && opcode != POC::in)
      resultType = SIMDType::get(
          context, simd.getSize(),
          DTypeConstantAttr::get(context, DType(DTypeCodes::Bool)));
    else
      resultType = SIMDType::getScalarBool(context);
  }
  OperandList operands(givenOperands.begin(), givenOperands.end());
  if (s0)
    for (TypedAttr &operand : operands)
      if (Type simd = getSIMDEquivalentType(operand.getType()))
        operand = toSIMDForm(operand, cast<SIMDType>(simd));
  Type workType = getSIMDEquivalentType(resultType);
  if (!workType)
    workType = resultType;
  TypedAttr result;
  auto simdWork = dyn_cast<SIMDType>(workType);
  if (simdWork && simdWork.getConstantDType() && simdWork.getConstantSize()) {
    switch (opcode) {
    case POC::add:
      result = simplifyAdd(context, operands, simdWork);
      break;
    case POC::mul:
    case POC::mul_no_wrap:
      result = simplifyMul(context, operands, opcode, simdWork);
      break;
    case POC::and_:
    case POC::or_:
    case POC::xor_:
    case POC::raz:
      result = simplifyLogic(context, operands, opcode, simdWork);
      break;
    case POC::min:
      result = simplifyMin(context, operands);
      break;
    case POC::shl:
      if (operands.size() == 2)
        result = simplifyShl(context, operands, simdWork);
      break;
    case POC::shr:
      if (operands.size() == 2)
        result = simplifyShr(operands);
      break;
    case POC::div:
    case POC::div_s:
    case POC::div_u:
      if (operands.size() == 2)
        result = simplifyDivision(context, operands, DivKind::Trunc, simdWork);
      break;
    case POC::ceil_div_s:
    case POC::ceil_div_u:
      if (operands.size() == 2)
        result = simplifyDivision(context, operands, DivKind::Ceil, simdWork);
      break;
    case POC::floor_div_s:
      if (operands.size() == 2)
        result = simplifyDivision(context, operands, DivKind::Floor, simdWork);
      break;
    case POC::mod:
    case POC::rem_s:
    case POC::rem_u:
      if (operands.size() == 2)
        result = simplifyRem(operands);
      break;
    case POC::eq:
      if (operands.size() == 2)
        result = simplifyEq(operands);
      break;
    case POC::lt:
    case POC::le:
      if (operands.size() == 2 && isa<SIMDType>(operands[0].getType()))
        result = simplifyLtLe(context, operands, opcode);
      break;
    case POC::in:
      if (!operands.empty())
        result = simplifyIn(context, operands, resultType);
      break;
    default:
      break;
    }
  }
  if (!result)
    result = ParamOperatorAttr::getUniqued(context, opcode, operands, workType);
  if (result.getType() != resultType)
    result = castParamToType(result, resultType);
  return result;
}



static TypedAttr simplifyCond(MLIRContext *context, OperandList &operands,
                              Type &resultType) {
  if (operands.size() != 3)
    return {};
  TypedAttr &condition = operands[0];
  if (!isa<SIMDType>(condition.getType()))
    if (Type simd = getSIMDEquivalentType(condition.getType()))
      condition = toSIMDForm(condition, cast<SIMDType>(simd));
  if (!isScalarBoolSIMD(condition.getType()))
    return {};
  TypedAttr a = operands[1], b = operands[2];
  if (a == b)
    return a;
  // Operands of the condition are in SIMD form; the branches may not be.
  auto same = [](TypedAttr inCondition, TypedAttr branch) {
    if (inCondition == branch)
      return true;
    auto cast = dyn_cast<CastFromBuiltinAttr>(stripSugar(inCondition));
    return cast && cast.getArg() == branch;
  };
  auto asOperator = [](TypedAttr value, POC opcode) -> ParamOperatorAttr {
    auto op = dyn_cast<ParamOperatorAttr>(stripSugar(value));
    return op && op.getOpcode() == opcode && op.getOperands().size() == 2
               ? op
               : ParamOperatorAttr();
  };
  // cond(not(eq(a, b)), a, b) is a: where they differ a is picked, where
  // they agree either is.
  if (auto negation = asOperator(condition, POC::xor_)) {
    SIMDAttr k = asConstant(negation.getOperands()[1]);
    auto eq = asOperator(negation.getOperands()[0], POC::eq);
    if (k && allLanesValue(k, 1) && eq &&
        ((same(eq.getOperands()[0], a) && same(eq.getOperands()[1], b)) ||
         (same(eq.getOperands()[0], b) && same(eq.getOperands()[1], a))))
      return a;
  }
  if (auto eq = asOperator(condition, POC::eq)) {
    TypedAttr x = eq.getOperands()[0], y = eq.getOperands()[1];
    // cond(eq(b, a), a, b) is b (eq's operands are in canonical order, so
    // either order is recognised).
    if ((same(x, b) && same(y, a)) || (same(x, a) && same(y, b)))
      return b;
    // Within the then-branch x is known to equal the constant y.
    if (asConstant(y) && !asConstant(x)) {
      TypedAttr substituted =
          substituteInOperatorTree(a, makeSubstitutionMap({{x, y}}), 3);
      if (substituted != a)
        return simplifyParamOperator(context, POC::cond,
                                     {condition, substituted, b}, resultType);
    }
  }
  if (SIMDAttr constantA = asConstant(a))
    if (allLanesValue(constantA, 0) && condition == b)
      return a;
  if (SIMDAttr constant = asConstant(condition)) {
    if (allLanes(constant, isOneLane))
      return a;
    if (allLanes(constant, isZeroLane))
      return b;
  }
  return {};
}

static TypedAttr simplifyRebind(MLIRContext *context, OperandList &operands,
                                Type type) {
  if (operands.size() != 1)
    return {};
  TypedAttr x = operands[0];
  if (x.getType() == type)
    return x;
  if (isa<UnboundAttr>(x))
    return UnboundAttr::get(context, type);
  if (isa<UnknownAttr>(x))
    return UnknownAttr::get(context, type);
  TypedAttr stripped = stripSugar(x);
  if (stripped.getType() == type)
    return stripped;
  if (auto typeParam = dyn_cast<TypeParamAttr>(stripped))
    return TypeParamAttr::get(context, typeParam.getValue(),
                              typeParam.getSugaredValue(), type);
  if (auto inner = dyn_cast<ParamOperatorAttr>(stripped))
    if (inner.getOpcode() == POC::rebind && inner.getOperands().size() == 1)
      return simplifyParamOperator(context, POC::rebind,
                                   {inner.getOperands()[0]}, type);
  return {};
}

TypedAttr V::ZADO::simplifyParamOperator(MLIRContext *context, POC opcode,
                                         ArrayRef<TypedAttr> givenOperands,
                                         Type type) {
  if (isSimplifiable(opcode))
    return simplifyArithmetic(context, opcode, givenOperands, type);
  OperandList operands(givenOperands.begin(), givenOperands.end());
  TypedAttr result;
  switch (opcode) {
  case POC::cond:
    result = simplifyCond(context, operands, type);
    break;
  case POC::current_target:
    type = TargetType::get(context);
    break;
  case POC::target_has_feature:
    type = IntegerType::get(context, 1);
    if (operands.size() == 2) {
      auto target = dyn_cast<TargetParamAttr>(stripSugar(operands[0]));
      auto name = dyn_cast<StringAttr>(stripSugar(operands[1]));
      if (target && name)
        result = BoolAttr::get(
            context, targetFeaturesContain(
                         target.getTargetInfo().getFeatures(), name.getValue()));
    }
    break;
  case POC::cross_compilation:
    type = IntegerType::get(context, 1);
    break;
  case POC::target_get_field:
    if (auto name = dyn_cast_or_null<StringAttr>(
            operands.size() == 2 ? stripSugar(operands[1]) : TypedAttr())) {
      StringRef field = name.getValue();
      bool isString = field == "triple" || field == "os" || field == "arch" ||
                      field == "endianness";
      type = isString ? Type(StringType::get(context))
                      : Type(IndexType::get(context));
      if (auto target = dyn_cast<TargetParamAttr>(stripSugar(operands[0])))
        result = getTargetField(target.getTargetInfo(), field, type);
    }
    break;
  case POC::accelerator_arch:
    type = StringType::get(context);
    break;
  case POC::get_sizeof:
  case POC::get_alignof:
    if (!type)
      type = IndexType::get(context);
    if (operands.size() == 2) {
      auto typeValue = dyn_cast<TypeParamAttr>(stripSugar(operands[0]));
      auto target = dyn_cast<TargetParamAttr>(stripSugar(operands[1]));
      if (typeValue && target) {
        std::optional<uint64_t> bytes =
            opcode == POC::get_sizeof
                ? ::V::getTypeByteSize(target.getTargetInfo(),
                                       typeValue.getValue())
                : ::V::getTypeAlignment(target.getTargetInfo(),
                                        typeValue.getValue());
        if (bytes)
          result = IntegerAttr::get(IndexType::get(context), *bytes);
      }
    }
    break;
  case POC::rebind:
    result = simplifyRebind(context, operands, type);
    break;
  case POC::apply:
    result = simplifyApply(context, operands, type);
    break;
  case POC::ptr_bitcast:
    if (!operands.empty() && operands[0].getType() == type)
      result = operands[0];
    else if (auto pointer =
                 operands.empty()
                     ? ::V::PointerAttr()
                     : dyn_cast<::V::PointerAttr>(stripSugar(operands[0])))
      result = ::V::PointerAttr::get(pointer.getAddr(), type);
    break;
  case POC::load_from_mem:
    if (!operands.empty()) {
      TypedAttr source = stripSugar(operands[0]);
      // A load through a concrete interpreter pointer reads memory nobody
      // wrote at compile time; a store-to-memory value holds what it stored.
      if (isa<::V::PointerAttr>(source))
        result = ::V::UninitMemAttr::get(type);
      else if (auto stored = dyn_cast<::V::StoreToMemAttr>(source))
        result = stored.getValue();
    }
    break;
  case POC::variadic_ptr_map:
    if (operands.size() == 2)
      if (auto list = dyn_cast<ParamListAttr>(stripSugar(operands[0]))) {
        Type elementType = list.getType().getElementType();
        SmallVector<TypedAttr> elements;
        for (TypedAttr element : list.getElements()) {
          Type value = TypeValueType::getFromParam(element);
          Type written = ParamType::getFromParam(element);
          elements.push_back(TypeParamAttr::get(
              context, PointerType::get(context, value, operands[1], false),
              PointerType::get(context, written, operands[1], false),
              elementType));
        }
        result = ParamListAttr::get(context, elements, list.getType());
      }
    break;
  case POC::variadic_ptrremove_map:
    if (operands.size() == 1)
      if (auto list = dyn_cast<ParamListAttr>(stripSugar(operands[0])))
        if (auto listType = dyn_cast<ParamListType>(type)) {
          SmallVector<TypedAttr> elements;
          for (TypedAttr element : list.getElements()) {
            auto typeParam = dyn_cast<TypeParamAttr>(stripSugar(element));
            auto value = typeParam ? dyn_cast<PointerType>(typeParam.getValue())
                                   : PointerType();
            auto written =
                typeParam ? dyn_cast<PointerType>(typeParam.getSugaredValue())
                          : PointerType();
            if (!value || !written) {
              elements.clear();
              break;
            }
            elements.push_back(TypeParamAttr::get(
                context, value.getElementType(), written.getElementType(),
                listType.getElementType()));
          }
          if (elements.size() == list.getElements().size())
            result = ParamListAttr::get(context, elements, listType);
        }
    break;
  case POC::function_get_arg_types:
    if (operands.size() == 1)
      if (auto listType = dyn_cast<ParamListType>(type)) {
        TypedAttr operand = stripSugar(operands[0]);
        Type held;
        if (auto typeParam = dyn_cast<TypeParamAttr>(operand))
          held = typeParam.getValue();
        else if (isa<ParamIndexRefAttr, SymbolConstantAttr>(operand))
          held = operand.getType();
        if (auto generator = dyn_cast_or_null<FuncTypeGeneratorType>(held)) {
          SmallVector<TypedAttr> elements;
          for (Type input : generator.getFuncType().getInputs())
            elements.push_back(TypeParamAttr::get(context, input, input,
                                                  listType.getElementType()));
          result = ParamListAttr::get(context, elements, listType);
        }
      }
    break;
  case POC::data_to_str:
    type = StringType::get(context);
    if (operands.size() == 2) {
      Type listType = ParamListType::get(context, operands[0].getType());
      if (operands[1].getType() != listType)
        operands[1] = simplifyParamOperator(context, POC::rebind,
                                            {operands[1]}, listType);
    }
    break;
  case POC::str_concat:
    type = StringType::get(context);
    if (operands.size() == 2) {
      auto left = dyn_cast<StringAttr>(stripSugar(operands[0]));
      auto right = dyn_cast<StringAttr>(stripSugar(operands[1]));
      if (left && right)
        result = StringAttr::get(
            (left.getValue() + right.getValue()).str(), operands[0].getType());
    }
    break;
  default:
    break;
  }
  if (result)
    return result;
  return ParamOperatorAttr::getUniqued(context, opcode, operands, type);
}
