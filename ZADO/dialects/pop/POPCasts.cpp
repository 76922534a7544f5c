//===- POPCasts.cpp - Converting and reinterpreting SIMD constants ---------===//
//
// The arithmetic of `pop.cast` and `pop.bitcast` on constants. A conversion
// changes each lane's DType by value (rounding to nearest into floats,
// toward zero into integers); a bitcast keeps the bits and may regroup lanes.
// Index-like lanes convert at the target's index width, or, without a
// target, only when 32- and 64-bit indices give the same lane.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPFolds.h"

#include "ZADO/dialects/target/DataLayout.h"
#include "ZADO/dialects/zado/ZADOSugar.h"

#include "llvm/ADT/APFloat.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

using llvm::APFloat;
using llvm::APInt;
using llvm::APSInt;

namespace {
enum class CastClass { Bool, Integer, IndexLike, Float, None };
} // namespace

static CastClass classifyCast(uint8_t code) {
  DType dtype(code);
  if (dtype.isComplex() || code == DTypeCodes::Invalid)
    return CastClass::None;
  if (code == DTypeCodes::Bool)
    return CastClass::Bool;
  if (isIntegerDType(dtype))
    return CastClass::Integer;
  if (code == DTypeCodes::Address || code == DTypeCodes::Index ||
      code == DTypeCodes::UIndex)
    return CastClass::IndexLike;
  if (getDTypeFloatSemantics(dtype))
    return CastClass::Float;
  return CastClass::None;
}

static const llvm::fltSemantics &semanticsOf(uint8_t code) {
  return *getDTypeFloatSemantics(DType(code));
}

/// `value` brought to `width` bits: extended by its own signedness, or
/// truncated.
static APInt resize(const APSInt &value, unsigned width) {
  return value.isUnsigned() ? value.zextOrTrunc(width) : value.sextOrTrunc(width);
}

/// An integer (flagged with its signedness) converted to float format
/// `code`, rounding to nearest.
static APFloat integerToFloat(const APSInt &value, uint8_t code) {
  APFloat result(semanticsOf(code));
  (void)result.convertFromAPInt(value, !value.isUnsigned(),
                                llvm::RoundingMode::NearestTiesToEven);
  return result;
}

/// A float rounded toward zero to a `width`-bit integer; nothing for NaN,
/// infinities and values outside the integer's range.
static std::optional<APInt> floatToInteger(const APFloat &value, unsigned width,
                                           bool isSigned) {
  APSInt result(width, !isSigned);
  bool isExact = false;
  if (value.convertToInteger(result, llvm::RoundingMode::TowardZero, &isExact) &
      APFloat::opInvalidOp)
    return std::nullopt;
  return APInt(result);
}

namespace {
/// One lane of a conversion, with the source class and the destination.
struct LaneConverter {
  uint8_t sourceKind;
  uint8_t destKind;
  CastClass source;
  CastClass dest;
  std::optional<unsigned> indexWidth;

  std::optional<SIMDElementValue> convert(const SIMDElementValue &lane) const;

private:
  std::optional<SIMDElementValue> fromIndexLike(const SIMDElementValue &lane) const;
};
} // namespace

/// The lane as an integer of its width, flagged with the signedness that
/// extensions use.
static APSInt sourceInteger(const SIMDElementValue &lane) { return lane.copy(); }

std::optional<SIMDElementValue>
LaneConverter::convert(const SIMDElementValue &lane) const {
  if (source == CastClass::IndexLike)
    return fromIndexLike(lane);
  switch (dest) {
  case CastClass::Float:
    switch (source) {
    case CastClass::Integer:
      return SIMDElementValue::fromAPFloat(
          integerToFloat(sourceInteger(lane), destKind), destKind);
    case CastClass::Float: {
      APFloat value = lane.copyFloat();
      bool losesInfo = false;
      (void)value.convert(semanticsOf(destKind),
                          llvm::RoundingMode::NearestTiesToEven, &losesInfo);
      return SIMDElementValue::fromAPFloat(value, destKind);
    }
    case CastClass::Bool:
      return SIMDElementValue::fromAPFloat(
          integerToFloat(APSInt(APInt(8, lane.isOne()), true), destKind),
          destKind);
    default:
      return std::nullopt;
    }
  case CastClass::Integer: {
    unsigned width = unsigned(getDTypeBitWidth(DType(destKind)));
    switch (source) {
    case CastClass::Integer:
      return SIMDElementValue(resize(sourceInteger(lane), width), destKind);
    case CastClass::Float: {
      std::optional<APInt> value = floatToInteger(
          lane.copyFloat(), width, isSignedIntegerDType(DType(destKind)));
      if (!value)
        return std::nullopt;
      return SIMDElementValue(*value, destKind);
    }
    case CastClass::Bool:
      return SIMDElementValue(APInt(width, lane.isOne()), destKind);
    default:
      return std::nullopt;
    }
  }
  case CastClass::IndexLike:
    switch (source) {
    case CastClass::Integer:
      return SIMDElementValue(resize(sourceInteger(lane), 64), destKind);
    case CastClass::Float: {
      std::optional<APInt> value = floatToInteger(lane.copyFloat(), 64, true);
      if (!value)
        return std::nullopt;
      return SIMDElementValue(*value, destKind);
    }
    case CastClass::Bool:
      return SIMDElementValue(APInt(64, lane.isOne()), destKind);
    default:
      return std::nullopt;
    }
  case CastClass::Bool:
    switch (source) {
    case CastClass::Integer:
      return SIMDElementValue::fromInt8(!lane.payload.isZero(), destKind);
    case CastClass::Float:
      return SIMDElementValue::fromInt8(!lane.copyFloat().isZero(), destKind);
    default:
      return std::nullopt;
    }
  case CastClass::None:
    break;
  }
  return std::nullopt;
}

std::optional<SIMDElementValue>
LaneConverter::fromIndexLike(const SIMDElementValue &lane) const {
  bool isUnsigned = sourceKind != DTypeCodes::Index;
  APSInt value(APInt(64, uint64_t(lane.getInt64())), isUnsigned);
  if (dest == CastClass::IndexLike)
    return SIMDElementValue(APInt(value), destKind);
  if (dest == CastClass::Bool) {
    // Nonzero at 64 bits but zero at 32: the answer would depend on the
    // target, whatever index width the caller knows.
    bool nonZero = !value.isZero();
    if (nonZero && value.trunc(32).isZero())
      return std::nullopt;
    return SIMDElementValue::fromInt8(nonZero, destKind);
  }
  // The rule of an integer or float destination, applied to an index of
  // one width.
  auto apply = [&](const APSInt &index) -> std::optional<SIMDElementValue> {
    if (dest == CastClass::Float)
      return SIMDElementValue::fromAPFloat(integerToFloat(index, destKind),
                                           destKind);
    if (dest == CastClass::Integer)
      return SIMDElementValue(
          resize(index, unsigned(getDTypeBitWidth(DType(destKind)))), destKind);
    return std::nullopt;
  };
  if (indexWidth)
    return apply(APSInt(resize(value, *indexWidth), isUnsigned));
  std::optional<SIMDElementValue> wide = apply(value);
  std::optional<SIMDElementValue> narrow =
      apply(APSInt(value.trunc(32), isUnsigned));
  if (!wide || !narrow)
    return std::nullopt;
  // A check stricter than the low 32 bits: the whole converted values
  // must agree.
  if (dest == CastClass::Float) {
    if (wide->copyFloat().compare(narrow->copyFloat()) != APFloat::cmpEqual)
      return std::nullopt;
  } else if (wide->payload != narrow->payload) {
    return std::nullopt;
  }
  return wide;
}

Attribute V::ZADO::POP::castSIMDConstant(TypedAttr value, Type resultType,
                                         Type inputType,
                                         std::optional<unsigned> indexWidth) {
  if (!value)
    return {};
  auto constant = dyn_cast_or_null<SIMDAttr>(stripSugarAttr(value, false));
  auto resultSIMD = dyn_cast<SIMDType>(resultType);
  std::optional<uint8_t> destKind =
      resultSIMD ? resultSIMD.getConstantDType() : std::nullopt;
  if (!constant || !destKind)
    return inputType == resultType ? Attribute(value) : Attribute();
  uint8_t sourceKind = constant.getType().getConstantDType().value_or(0);
  if (*destKind == sourceKind)
    return constant;
  LaneConverter converter{sourceKind, *destKind, classifyCast(sourceKind),
                          classifyCast(*destKind), indexWidth};
  if (converter.source == CastClass::None || converter.dest == CastClass::None)
    return {};
  SmallVector<SIMDElementValue, 2> lanes;
  lanes.reserve(constant.getElements().size());
  for (const SIMDElementValue &lane : constant.getElements()) {
    std::optional<SIMDElementValue> converted = converter.convert(lane);
    if (!converted)
      return {};
    lanes.push_back(std::move(*converted));
  }
  MLIRContext *context = constant.getContext();
  return SIMDAttr::get(context, lanes,
                       SIMDType::getForDType(context, int64_t(lanes.size()),
                                             *destKind));
}

//===----------------------------------------------------------------------===//
// Bitcasts
//===----------------------------------------------------------------------===//

/// The width of a lane as a bitcast sees it: 1 for bool, none for the
/// index-like DTypes (their width is the target's) and complex DTypes.
static std::optional<unsigned> bitcastLaneWidth(uint8_t code) {
  if (code == DTypeCodes::Bool)
    return 1;
  if (DType(code).isComplex())
    return std::nullopt;
  int64_t width = getDTypeBitWidth(DType(code));
  if (width <= 0)
    return std::nullopt;
  return unsigned(width);
}

/// The bits of a lane at `width`: the lowest bit of a bool lane, the stored
/// pattern of any other.
static APInt lanePattern(const SIMDElementValue &lane, unsigned width) {
  if (lane.kind == DTypeCodes::Bool)
    return APInt(width, lane.payload.isZero() ? 0 : lane.payload[0]);
  return lane.payload.zextOrTrunc(width);
}

static SIMDElementValue laneFromPattern(const APInt &pattern, uint8_t kind) {
  if (kind == DTypeCodes::Bool)
    return SIMDElementValue::fromInt8(!pattern.isZero(), kind);
  return SIMDElementValue(pattern, kind);
}

/// Lanes regrouped into lanes of another width, in the target's byte order.
static std::optional<SmallVector<SIMDElementValue>>
regroupLanes(ArrayRef<SIMDElementValue> input, uint8_t inKind, int64_t inCount,
             uint8_t outKind, int64_t outCount, bool littleEndian) {
  std::optional<unsigned> inWidth = bitcastLaneWidth(inKind);
  std::optional<unsigned> outWidth = bitcastLaneWidth(outKind);
  if (!inWidth || !outWidth || int64_t(input.size()) != inCount ||
      uint64_t(*inWidth) * uint64_t(inCount) !=
          uint64_t(*outWidth) * uint64_t(outCount))
    return std::nullopt;
  SmallVector<SIMDElementValue> output;
  if (*inWidth < *outWidth) {
    if (*outWidth % *inWidth)
      return std::nullopt;
    unsigned pieces = *outWidth / *inWidth;
    for (int64_t i = 0; i < outCount; ++i) {
      APInt pattern(*outWidth, 0);
      for (unsigned j = 0; j < pieces; ++j) {
        unsigned shift = *inWidth * (littleEndian ? j : pieces - 1 - j);
        pattern |= lanePattern(input[i * pieces + j], *inWidth)
                       .zext(*outWidth)
                       .shl(shift);
      }
      output.push_back(laneFromPattern(pattern, outKind));
    }
    return output;
  }
  if (*inWidth % *outWidth)
    return std::nullopt;
  unsigned pieces = *inWidth / *outWidth;
  for (const SIMDElementValue &lane : input) {
    APInt pattern = lanePattern(lane, *inWidth);
    for (unsigned j = 0; j < pieces; ++j) {
      unsigned start = *outWidth * (littleEndian ? j : pieces - 1 - j);
      output.push_back(laneFromPattern(pattern.extractBits(*outWidth, start),
                                       outKind));
    }
  }
  return output;
}

/// One lane reinterpreted with the lane count unchanged.
static std::optional<SIMDElementValue>
reinterpretLane(const SIMDElementValue &lane, uint8_t inKind, uint8_t outKind,
                std::optional<unsigned> indexWidth) {
  CastClass in = classifyCast(inKind), out = classifyCast(outKind);
  // The destination's width: its format's or its integer's; index and
  // uindex lanes are stored at 64 bits.
  unsigned outWidth = 0;
  if (out == CastClass::Integer || out == CastClass::Float)
    outWidth = unsigned(getDTypeBitWidth(DType(outKind)));
  else if (out == CastClass::IndexLike && outKind != DTypeCodes::Address)
    outWidth = 64;
  else
    return std::nullopt;

  APInt bits;
  switch (in) {
  case CastClass::Integer:
  case CastClass::Float:
    bits = lane.payload;
    if (out == CastClass::IndexLike)
      bits = bits.zext(64);
    break;
  case CastClass::IndexLike: {
    APInt value(64, uint64_t(lane.getInt64()));
    if (out == CastClass::IndexLike) {
      // Only when the value is the same for a 32-bit index.
      if (value.lshr(32) != 0)
        return std::nullopt;
      bits = value;
      break;
    }
    if (!indexWidth)
      return std::nullopt;
    bits = inKind == DTypeCodes::Index ? value.sextOrTrunc(*indexWidth)
                                       : value.zextOrTrunc(*indexWidth);
    break;
  }
  default:
    return std::nullopt;
  }
  if (bits.getBitWidth() != outWidth)
    return std::nullopt;
  return SIMDElementValue(bits, outKind);
}

SIMDAttr V::ZADO::POP::bitcastSIMDConstant(Type resultType, Type inputType,
                                           ::V::TargetInfoAttr target,
                                           Attribute constant) {
  auto resultSIMD = dyn_cast<SIMDType>(resultType);
  auto inputSIMD = dyn_cast<SIMDType>(inputType);
  if (!resultSIMD || !inputSIMD)
    return {};
  std::optional<int64_t> inCount = inputSIMD.getConstantSize();
  std::optional<int64_t> outCount = resultSIMD.getConstantSize();
  std::optional<uint8_t> inKind = inputSIMD.getConstantDType();
  std::optional<uint8_t> outKind = resultSIMD.getConstantDType();
  SIMDAttr value = asSIMDConstant(constant);
  if (!inCount || !outCount || !inKind || !outKind || !value ||
      value.getElements().size() != uint64_t(*inCount))
    return {};
  MLIRContext *context = value.getContext();
  bool regroup = *inCount != *outCount || *inKind == DTypeCodes::Bool ||
                 *outKind == DTypeCodes::Bool;
  if (regroup) {
    bool littleEndian = !target || target.getDataLayout().littleEndian;
    std::optional<SmallVector<SIMDElementValue>> lanes = regroupLanes(
        value.getElements(), *inKind, *inCount, *outKind, *outCount,
        littleEndian);
    if (!lanes)
      return {};
    return SIMDAttr::get(context, *lanes,
                         SIMDType::getForDType(context, *outCount, *outKind));
  }
  std::optional<unsigned> indexWidth = getIndexBitWidth(target);
  SmallVector<SIMDElementValue, 2> lanes;
  for (const SIMDElementValue &lane : value.getElements()) {
    std::optional<SIMDElementValue> result =
        reinterpretLane(lane, *inKind, *outKind, indexWidth);
    if (!result)
      return {};
    lanes.push_back(std::move(*result));
  }
  return SIMDAttr::get(context, lanes,
                       SIMDType::getForDType(context, *inCount, *outKind));
}
