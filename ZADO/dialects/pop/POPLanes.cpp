//===- POPLanes.cpp - Lane rules of the pop folders ------------------------===//
//
// Every folder walks the lanes of SIMD constants of one type and applies its
// rule to each; a lane that cannot be computed declines the whole fold, so
// no partial constant is ever built. Integer lanes wrap at their width,
// float lanes compute in their own format rounding to nearest (ties to even)
// with status flags ignored, bool lanes are 8-bit 0 or 1, and index-like
// lanes are 64-bit values whose result must not depend on the target's index
// width (see POPFolds.h).
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPFolds.h"

#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOSugar.h"

#include "llvm/ADT/APFloat.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

using llvm::APFloat;
using llvm::APInt;
using llvm::APSInt;

std::optional<unsigned> V::ZADO::POP::getIndexBitWidth(::V::TargetInfoAttr target) {
  if (!target)
    return std::nullopt;
  int64_t width = target.getEffectiveIndexBitWidth();
  if (width <= 0)
    return std::nullopt;
  return unsigned(width);
}

SIMDAttr V::ZADO::POP::splatLane(const SIMDElementValue &lane, SIMDType type) {
  std::optional<int64_t> size = type ? type.getConstantSize() : std::nullopt;
  std::optional<uint8_t> code = type ? type.getConstantDType() : std::nullopt;
  // Past the fold limit the lanes would only exhaust memory; a lane of
  // another kind would build a constant its type does not describe.
  if (!size || *size < 0 || *size > kMaxFoldedSIMDLanes || code != lane.kind)
    return {};
  SmallVector<SIMDElementValue> lanes(size_t(*size), lane);
  return SIMDAttr::get(type.getContext(), lanes, type);
}

SIMDAttr V::ZADO::POP::asSIMDConstant(Attribute constant) {
  return dyn_cast_or_null<SIMDAttr>(constant);
}

namespace {
/// How a folder computes the lanes of one DType.
enum class LaneClass { Integer, Float, Bool, Index, None };

using Lanes = ArrayRef<const SIMDElementValue *>;
using LaneFn = llvm::function_ref<std::optional<SIMDElementValue>(Lanes)>;
/// A rule on integers of one width, each flagged with its signedness.
using IntRule = llvm::function_ref<std::optional<APInt>(ArrayRef<APSInt>)>;
} // namespace

/// The class of a DType for a folder with (or without) a rule for bool.
/// Complex DTypes have no lane rule.
static LaneClass classify(uint8_t code, bool hasFloatRule = true) {
  DType dtype(code);
  if (dtype.isComplex() || code == DTypeCodes::Invalid)
    return LaneClass::None;
  if (isIntegerDType(dtype))
    return LaneClass::Integer;
  if (code >= 64)
    return hasFloatRule && getDTypeFloatSemantics(dtype) ? LaneClass::Float
                                                         : LaneClass::None;
  if (code == DTypeCodes::Bool)
    return LaneClass::Bool;
  return LaneClass::Index;
}

static uint8_t dtypeOf(SIMDAttr constant) {
  return constant.getType().getConstantDType().value_or(DTypeCodes::Invalid);
}

/// Applies `fn` lane by lane; the result has the operands' lane count and
/// `resultKind`. Nothing when the operands differ in lane count or a lane
/// declines.
static SIMDAttr mapLanes(ArrayRef<SIMDAttr> operands, uint8_t resultKind,
                         LaneFn fn) {
  size_t count = operands.front().getElements().size();
  for (SIMDAttr operand : operands)
    if (operand.getElements().size() != count)
      return {};
  SmallVector<SIMDElementValue, 2> results;
  results.reserve(count);
  SmallVector<const SIMDElementValue *, 3> lane(operands.size());
  for (size_t i = 0; i != count; ++i) {
    for (size_t j = 0; j != operands.size(); ++j)
      lane[j] = &operands[j].getElements()[i];
    std::optional<SIMDElementValue> result = fn(lane);
    if (!result)
      return {};
    results.push_back(std::move(*result));
  }
  MLIRContext *context = operands.front().getContext();
  return SIMDAttr::get(context, results,
                       SIMDType::getForDType(context, int64_t(count), resultKind));
}

/// The constants as plain SIMD constants of one DType; empty when one is
/// not (different DTypes are allowed with `sameDType` clear).
static SmallVector<SIMDAttr, 3> constantsOf(ArrayRef<Attribute> attrs,
                                            bool sameDType = true) {
  SmallVector<SIMDAttr, 3> constants;
  for (Attribute attr : attrs) {
    SIMDAttr constant = asSIMDConstant(attr);
    if (!constant)
      return {};
    if (sameDType && !constants.empty() &&
        dtypeOf(constant) != dtypeOf(constants.front()))
      return {};
    constants.push_back(constant);
  }
  return constants;
}

/// The lane as an integer flagged with its signedness: unsigned for the
/// unsigned integer DTypes and uindex.
static APSInt integerOf(const SIMDElementValue &lane) { return lane.copy(); }

static bool isTrue(const SIMDElementValue &lane) { return lane.isOne(); }

static SIMDElementValue boolLane(bool value) {
  return SIMDElementValue::fromInt8(value ? 1 : 0, DTypeCodes::Bool);
}

/// One index-like lane: with a known index width the rule runs at that
/// width; without one it runs at 64 and at 32 bits, and the lane is only
/// folded when the low 32 bits of both answers agree.
static std::optional<SIMDElementValue>
foldIndexLane(Lanes lanes, uint8_t kind, std::optional<unsigned> width,
              IntRule rule) {
  bool isUnsigned = kind != DTypeCodes::Index;
  SmallVector<APSInt, 3> wide;
  for (const SIMDElementValue *lane : lanes)
    wide.push_back(APSInt(APInt(64, uint64_t(lane->getInt64())), isUnsigned));
  if (width) {
    for (APSInt &value : wide)
      value = APSInt(isUnsigned ? value.zextOrTrunc(*width)
                                : value.sextOrTrunc(*width),
                     isUnsigned);
    std::optional<APInt> result = rule(wide);
    if (!result)
      return std::nullopt;
    // Lanes hold index-like values at 64 bits whatever the target's width.
    return SIMDElementValue(isUnsigned ? result->zextOrTrunc(64)
                                       : result->sextOrTrunc(64),
                            kind);
  }
  std::optional<APInt> result64 = rule(wide);
  if (!result64)
    return std::nullopt;
  SmallVector<APSInt, 3> narrow;
  for (const APSInt &value : wide)
    narrow.push_back(APSInt(value.trunc(32), isUnsigned));
  std::optional<APInt> result32 = rule(narrow);
  if (!result32 || result64->trunc(32) != *result32)
    return std::nullopt;
  return SIMDElementValue(*result64, kind);
}

//===----------------------------------------------------------------------===//
// Unary rules
//===----------------------------------------------------------------------===//

SIMDAttr V::ZADO::POP::foldNeg(Attribute operand) {
  SIMDAttr constant = asSIMDConstant(operand);
  if (!constant)
    return {};
  uint8_t kind = dtypeOf(constant);
  LaneClass laneClass = classify(kind);
  if (laneClass == LaneClass::None)
    return {};
  return mapLanes(constant, kind,
                  [&](Lanes lanes) -> std::optional<SIMDElementValue> {
    const SIMDElementValue &lane = *lanes[0];
    switch (laneClass) {
    case LaneClass::Integer: {
      APInt value = lane.payload;
      value.negate();
      return SIMDElementValue(value, kind);
    }
    case LaneClass::Float: {
      APFloat value = lane.copyFloat();
      value.changeSign();
      return SIMDElementValue::fromAPFloat(value, kind);
    }
    case LaneClass::Bool:
      return boolLane(!isTrue(lane));
    case LaneClass::Index:
      return foldIndexLane(lanes, kind, std::nullopt,
                           [](ArrayRef<APSInt> v) -> std::optional<APInt> {
                             return -v[0];
                           });
    case LaneClass::None:
      break;
    }
    return std::nullopt;
  });
}

SIMDAttr V::ZADO::POP::foldToIntegral(Attribute operand, llvm::RoundingMode mode) {
  SIMDAttr constant = asSIMDConstant(operand);
  if (!constant)
    return {};
  uint8_t kind = dtypeOf(constant);
  LaneClass laneClass = classify(kind);
  if (laneClass == LaneClass::None)
    return {};
  if (laneClass != LaneClass::Float)
    return constant;
  return mapLanes(constant, kind,
                  [&](Lanes lanes) -> std::optional<SIMDElementValue> {
    APFloat value = lanes[0]->copyFloat();
    (void)value.roundToIntegral(mode);
    return SIMDElementValue::fromAPFloat(value, kind);
  });
}

Attribute V::ZADO::POP::foldRound(Attribute operand) {
  if (!operand)
    return {};
  SIMDAttr constant =
      asSIMDConstant(stripSugarIfParameterAttr(operand, /*aliasesOnly=*/false));
  if (!constant)
    return {};
  uint8_t kind = dtypeOf(constant);
  if (kind == DTypeCodes::Invalid)
    return {};
  // Every DType below the float codes (as a signed byte, integers included)
  // is already integral: the operand is the answer, exactly as passed in.
  if (int8_t(kind) < 64)
    return operand;
  return foldToIntegral(constant, llvm::RoundingMode::NearestTiesToEven);
}

Attribute V::ZADO::POP::foldAbs(Attribute operand, ::V::TargetInfoAttr target) {
  SIMDAttr constant = asSIMDConstant(operand);
  if (!constant)
    return {};
  uint8_t kind = dtypeOf(constant);
  DType dtype(kind);
  if (kind == DTypeCodes::Invalid || dtype.isComplex())
    return {};
  if (kind == DTypeCodes::Bool || isUnsignedDType(dtype))
    return operand;
  if (kind == DTypeCodes::Address)
    return {};
  std::optional<unsigned> width = getIndexBitWidth(target);
  return mapLanes(constant, kind,
                  [&](Lanes lanes) -> std::optional<SIMDElementValue> {
    const SIMDElementValue &lane = *lanes[0];
    if (isIntegerDType(dtype))
      return SIMDElementValue(lane.payload.abs(), kind);
    if (kind == DTypeCodes::Index)
      return foldIndexLane(lanes, kind, width,
                           [](ArrayRef<APSInt> v) -> std::optional<APInt> {
                             return v[0].abs();
                           });
    if (!getDTypeFloatSemantics(dtype))
      return std::nullopt;
    APFloat value = lane.copyFloat();
    value.clearSign();
    return SIMDElementValue::fromAPFloat(value, kind);
  });
}

//===----------------------------------------------------------------------===//
// Binary and ternary rules
//===----------------------------------------------------------------------===//

static APInt applyIntegerBinary(BinaryLaneOp op, const APSInt &a, const APSInt &b) {
  switch (op) {
  case BinaryLaneOp::Add: return a + b;
  case BinaryLaneOp::Sub: return a - b;
  case BinaryLaneOp::Mul: return a * b;
  case BinaryLaneOp::Max: return a <= b ? b : a;
  case BinaryLaneOp::Min: return a < b ? a : b;
  case BinaryLaneOp::And: return a & b;
  case BinaryLaneOp::Or: return a | b;
  case BinaryLaneOp::Xor: return a ^ b;
  }
  llvm_unreachable("unknown lane operation");
}

static std::optional<APFloat> applyFloatBinary(BinaryLaneOp op, APFloat a,
                                               const APFloat &b) {
  constexpr auto mode = llvm::RoundingMode::NearestTiesToEven;
  switch (op) {
  case BinaryLaneOp::Add: (void)a.add(b, mode); return a;
  case BinaryLaneOp::Sub: (void)a.subtract(b, mode); return a;
  case BinaryLaneOp::Mul: (void)a.multiply(b, mode); return a;
  case BinaryLaneOp::Max: return llvm::maximum(a, b);
  case BinaryLaneOp::Min: return llvm::minimum(a, b);
  case BinaryLaneOp::And:
  case BinaryLaneOp::Or:
  case BinaryLaneOp::Xor:
    // Bitwise operations on float constants are not folded.
    return std::nullopt;
  }
  llvm_unreachable("unknown lane operation");
}

static std::optional<bool> applyBoolBinary(BinaryLaneOp op, bool a, bool b,
                                           bool boolAsXor) {
  switch (op) {
  case BinaryLaneOp::Max:
  case BinaryLaneOp::Or: return a || b;
  case BinaryLaneOp::Min:
  case BinaryLaneOp::And: return a && b;
  case BinaryLaneOp::Xor: return a != b;
  case BinaryLaneOp::Sub:
    if (boolAsXor)
      return a != b;
    return std::nullopt;
  case BinaryLaneOp::Add:
  case BinaryLaneOp::Mul:
    return std::nullopt;
  }
  llvm_unreachable("unknown lane operation");
}

SIMDAttr V::ZADO::POP::foldBinary(BinaryLaneOp op, Attribute lhs, Attribute rhs,
                                  bool boolAsXor) {
  SmallVector<SIMDAttr, 3> constants = constantsOf({lhs, rhs});
  if (constants.empty())
    return {};
  uint8_t kind = dtypeOf(constants[0]);
  LaneClass laneClass = classify(kind);
  if (laneClass == LaneClass::None)
    return {};
  return mapLanes(constants, kind,
                  [&](Lanes lanes) -> std::optional<SIMDElementValue> {
    switch (laneClass) {
    case LaneClass::Integer:
      return SIMDElementValue(
          applyIntegerBinary(op, integerOf(*lanes[0]), integerOf(*lanes[1])),
          kind);
    case LaneClass::Float: {
      std::optional<APFloat> value =
          applyFloatBinary(op, lanes[0]->copyFloat(), lanes[1]->copyFloat());
      if (!value)
        return std::nullopt;
      return SIMDElementValue::fromAPFloat(*value, kind);
    }
    case LaneClass::Bool: {
      std::optional<bool> value =
          applyBoolBinary(op, isTrue(*lanes[0]), isTrue(*lanes[1]), boolAsXor);
      if (!value)
        return std::nullopt;
      return boolLane(*value);
    }
    case LaneClass::Index:
      return foldIndexLane(lanes, kind, std::nullopt,
                           [&](ArrayRef<APSInt> v) -> std::optional<APInt> {
                             return applyIntegerBinary(op, v[0], v[1]);
                           });
    case LaneClass::None:
      break;
    }
    return std::nullopt;
  });
}

SIMDAttr V::ZADO::POP::foldFMA(Attribute a, Attribute b, Attribute c) {
  SmallVector<SIMDAttr, 3> constants = constantsOf({a, b, c});
  if (constants.empty())
    return {};
  uint8_t kind = dtypeOf(constants[0]);
  LaneClass laneClass = classify(kind);
  auto integerRule = [](ArrayRef<APSInt> v) -> std::optional<APInt> {
    return v[0] * v[1] + v[2];
  };
  switch (laneClass) {
  case LaneClass::Integer:
  case LaneClass::Index:
  case LaneClass::Float:
    break;
  case LaneClass::Bool:
  case LaneClass::None:
    return {};
  }
  return mapLanes(constants, kind,
                  [&](Lanes lanes) -> std::optional<SIMDElementValue> {
    if (laneClass == LaneClass::Index)
      return foldIndexLane(lanes, kind, std::nullopt, integerRule);
    if (laneClass == LaneClass::Integer) {
      APSInt values[] = {integerOf(*lanes[0]), integerOf(*lanes[1]),
                         integerOf(*lanes[2])};
      return SIMDElementValue(*integerRule(values), kind);
    }
    APFloat value = lanes[0]->copyFloat();
    (void)value.fusedMultiplyAdd(lanes[1]->copyFloat(), lanes[2]->copyFloat(),
                                 llvm::RoundingMode::NearestTiesToEven);
    return SIMDElementValue::fromAPFloat(value, kind);
  });
}

//===----------------------------------------------------------------------===//
// Division, remainder and shifts
//===----------------------------------------------------------------------===//

/// The integer rule of a division-like operation; the signedness of `a`
/// chooses signed or unsigned arithmetic.
static std::optional<APInt> applyDivision(DivisionLaneOp op, const APSInt &a,
                                          const APSInt &b) {
  unsigned width = a.getBitWidth();
  switch (op) {
  case DivisionLaneOp::Div:
  case DivisionLaneOp::Rem:
  case DivisionLaneOp::FloorDiv: {
    // The divisor of a shift-free rule has the dividend's width.
    APInt divisor = b.zextOrTrunc(width);
    if (divisor.isZero())
      return std::nullopt;
    if (a.isUnsigned())
      return op == DivisionLaneOp::Rem ? a.urem(divisor) : a.udiv(divisor);
    if (op == DivisionLaneOp::Rem)
      return a.srem(divisor);
    APInt quotient = a.sdiv(divisor);
    if (op == DivisionLaneOp::FloorDiv && quotient * divisor != a &&
        (a.isNegative() != divisor.isNegative()))
      --quotient;
    return quotient;
  }
  case DivisionLaneOp::Shl:
  case DivisionLaneOp::Shr: {
    // The amount is read as unsigned at its own width; one too wide for 64
    // bits counts as the largest amount.
    uint64_t amount = b.getActiveBits() > 64 ? UINT64_MAX : b.getZExtValue();
    if (amount >= width)
      return std::nullopt;
    if (op == DivisionLaneOp::Shl)
      return a.shl(unsigned(amount));
    return a.isUnsigned() ? a.lshr(unsigned(amount)) : a.ashr(unsigned(amount));
  }
  }
  llvm_unreachable("unknown division operation");
}

SIMDAttr V::ZADO::POP::foldDivision(DivisionLaneOp op, Attribute lhs,
                                    Attribute rhs, ::V::TargetInfoAttr target) {
  bool isShift = op == DivisionLaneOp::Shl || op == DivisionLaneOp::Shr;
  // A shift amount may have a DType of its own.
  SmallVector<SIMDAttr, 3> constants = constantsOf({lhs, rhs}, !isShift);
  if (constants.empty())
    return {};
  uint8_t kind = dtypeOf(constants[0]);
  // Shifts have no float rule, and only division has a bool rule.
  LaneClass laneClass = classify(kind, /*hasFloatRule=*/!isShift);
  if (laneClass == LaneClass::None ||
      (laneClass == LaneClass::Bool && op != DivisionLaneOp::Div))
    return {};
  std::optional<unsigned> width = getIndexBitWidth(target);
  return mapLanes(constants, kind,
                  [&](Lanes lanes) -> std::optional<SIMDElementValue> {
    switch (laneClass) {
    case LaneClass::Integer: {
      std::optional<APInt> value =
          applyDivision(op, integerOf(*lanes[0]), integerOf(*lanes[1]));
      if (!value)
        return std::nullopt;
      return SIMDElementValue(*value, kind);
    }
    case LaneClass::Index:
      return foldIndexLane(lanes, kind, width,
                           [&](ArrayRef<APSInt> v) {
                             return applyDivision(op, v[0], v[1]);
                           });
    case LaneClass::Bool:
      if (!isTrue(*lanes[1]))
        return std::nullopt;
      return boolLane(isTrue(*lanes[0]));
    case LaneClass::Float: {
      APFloat value = lanes[0]->copyFloat();
      APFloat divisor = lanes[1]->copyFloat();
      constexpr auto mode = llvm::RoundingMode::NearestTiesToEven;
      if (op == DivisionLaneOp::Rem) {
        if (divisor.isZero())
          return std::nullopt;
        (void)value.mod(divisor);
      } else {
        (void)value.divide(divisor, mode);
        if (op == DivisionLaneOp::FloorDiv)
          (void)value.roundToIntegral(llvm::RoundingMode::TowardNegative);
      }
      return SIMDElementValue::fromAPFloat(value, kind);
    }
    case LaneClass::None:
      break;
    }
    return std::nullopt;
  });
}

//===----------------------------------------------------------------------===//
// Reductions
//===----------------------------------------------------------------------===//

/// bool, address, index, uindex and the integer DTypes.
static bool isIntLike(uint8_t code) {
  DType dtype(code);
  if (dtype.isComplex())
    return false;
  return isIntegerDType(dtype) ||
         (code >= DTypeCodes::Bool && code <= DTypeCodes::UIndex);
}

Attribute V::ZADO::POP::foldReduce(bool isOr, Attribute vector, Type vectorType) {
  auto type = dyn_cast<SIMDType>(vectorType);
  if (!type)
    return {};
  if (type.getConstantSize() == 1)
    return vector;
  std::optional<uint8_t> declared = type.getConstantDType();
  SIMDAttr constant = asSIMDConstant(vector);
  if (!declared || !isIntLike(*declared) || !constant ||
      constant.getElements().empty())
    return {};
  uint8_t kind = dtypeOf(constant);
  ArrayRef<SIMDElementValue> lanes = constant.getElements();
  MLIRContext *context = constant.getContext();
  SIMDType resultType = SIMDType::getForDType(context, 1, kind);
  if (kind == DTypeCodes::Bool) {
    bool result = isTrue(lanes.front());
    for (const SIMDElementValue &lane : lanes.drop_front())
      result = isOr ? (result || isTrue(lane)) : (result && isTrue(lane));
    return SIMDAttr::getSplat(boolLane(result), resultType);
  }
  APInt result = lanes.front().payload;
  for (const SIMDElementValue &lane : lanes.drop_front()) {
    APInt value = lane.payload.zextOrTrunc(result.getBitWidth());
    result = isOr ? (result | value) : (result & value);
  }
  return SIMDAttr::getSplat(SIMDElementValue(result, kind), resultType);
}

//===----------------------------------------------------------------------===//
// Concrete result types
//===----------------------------------------------------------------------===//

::V::ErrorOrSuccess V::ZADO::POP::checkConcreteSIMDType(Type type) {
  auto simd = dyn_cast<SIMDType>(type);
  std::optional<int64_t> size = simd ? simd.getConstantSize() : std::nullopt;
  if (!size)
    return ::V::ErrorOrSuccess::staticError("simd size must be known");
  std::optional<uint8_t> dtype = simd.getConstantDType();
  if (!dtype)
    return ::V::ErrorOrSuccess::staticError("simd DType must be known");
  if (*dtype == DTypeCodes::Invalid)
    return ::V::ErrorOrSuccess::staticError("simd type cannot be DType.invalid");
  if (*size <= 0 || !llvm::isPowerOf2_64(uint64_t(*size)))
    return ::V::ErrorOrSuccess::staticError("simd width must be a power of 2");
  if (*size >= (int64_t(1) << 15))
    return ::V::ErrorOrSuccess::staticError("simd size must be less than 2^15");
  return ::V::ErrorOrSuccess::success();
}
