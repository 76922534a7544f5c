//===- ZADOSIMDCasts.cpp - SIMD constants across the builtin border -------===//
//
// Lanes keep their bit patterns across the border: integers by value at the
// builtin width, floats by their bits in the DType's format, index-like lanes
// as 64-bit values, booleans as one bit.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/support/ir/CheckedBuild.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "ZADO/dialects/target/VDialect.h"

using namespace mlir;

namespace V::ZADO {

// Folds casts between SIMD constants and MLIR builtin constants, and splats of constants, by
// carrying lane bits over without numeric conversion. The two cast folds mirror each other: both
// strip sugar, cancel an inverse cast of the same type, then translate lanes one at a time. A fold
// that cannot finish gives an empty optional, and the builders further down then create an
// unfolded cast or splat attribute instead. Which type pairs may be cast is decided by a separate
// check that reports diagnostics; the folds do not call it.
static bool isIndexLike(uint8_t d) {
  return d == DTypeCodes::Index || d == DTypeCodes::UIndex;
}

/// Whether lanes of DType `d` can be builtin values of type `type`.
static bool isDTypeCompatible(uint8_t d, Type type) {
  if (isIndexLike(d))
    return isa<IndexType>(type);
  if (d == DTypeCodes::Bool)
    return type.isSignlessInteger(1);
  DType dtype(d);
  if (isIntegerDType(dtype)) {
    auto integer = dyn_cast<IntegerType>(type);
    if (!integer || int64_t(integer.getWidth()) != getDTypeBitWidth(dtype))
      return false;
    // Signless integers carry no sign, so i8 pairs with both the signed and the unsigned 8-bit
    // DType, while si8 pairs with the signed one alone.
    return integer.isSignless() ||
           integer.isSigned() == isSignedIntegerDType(dtype);
  }
  // Floats need the very type of the DType, not just its width: f16 and bf16 are both 16 bits wide
  // but do not mix.
  if (dtypes::getDTypeFloatSemantics(dtype))
    return getBuiltinScalarType(dtype, type.getContext()) == type;
  return false;
}

/// Types in messages are written as they print, without the quotes a
/// diagnostic would add.
static std::string typeText(Type type) {
  std::string text;
  // The stream is a temporary that ends with this statement, so the text is complete before it is
  // returned.
  llvm::raw_string_ostream(text) << type;
  return text;
}

// A size or DType of `simd` that is not a constant is skipped rather than rejected, so success
// means that nothing known conflicts. An unknown size still takes the vector path below and
// therefore needs a vector type.
LogicalResult
checkSIMDBuiltinCompatibility(function_ref<InFlightDiagnostic()> emitError,
                              SIMDType simd, Type builtin, bool simdIsSource) {
  StringRef d1 = simdIsSource ? "from" : "to";
  StringRef d2 = simdIsSource ? " to " : " from ";
  std::optional<int64_t> size = simd.getConstantSize();
  std::optional<uint8_t> dtype = simd.getConstantDType();
  // One lane pairs with the bare scalar type. Once the DType is known, vector<1xf32> fails here,
  // because the vector type itself is compared with the DType.
  if (size && *size == 1) {
    if (!dtype || isDTypeCompatible(*dtype, builtin))
      return success();
    return emitError() << "cannot convert " << d1 << " scalar dtype "
                       << stringifyDTypeKeyword(DType(*dtype)) << d2
                       << typeText(builtin);
  }
  auto vector = dyn_cast<VectorType>(builtin);
  if (!vector || vector.getRank() != 1 || vector.isScalable())
    return emitError() << "expected a rank 1 non-scalable vector";
  if (size && *size != vector.getDimSize(0))
    return emitError() << "expected vector<" << *size << "xT>";
  if (!dtype || isDTypeCompatible(*dtype, vector.getElementType()))
    return success();
  return emitError() << "cannot convert " << d1 << " SIMD dtype "
                     << stringifyDTypeKeyword(DType(*dtype))
                     << (simdIsSource ? " to" : " from") << " vector element "
                     << typeText(vector.getElementType());
}

/// The lanes of a SIMD constant, one per element of its type.
static std::optional<SmallVector<SIMDElementValue>> getLanes(SIMDAttr simd) {
  std::optional<int64_t> size = simd.getType().getConstantSize();
  ArrayRef<SIMDElementValue> elements = simd.getElements();
  // A size of zero can still pass this test when an element is stored, and the result is then an
  // empty list, which the caller has to check for.
  if (!size || *size < 0 || elements.empty())
    return std::nullopt;
  if (elements.size() == size_t(*size))
    return SmallVector<SIMDElementValue>(elements);
  // A single stored element stands for every lane: one element at size 4 becomes four copies,
  // while two elements at size 4 match neither case and give nothing.
  if (elements.size() == 1)
    return SmallVector<SIMDElementValue>(size_t(*size), elements.front());
  return std::nullopt;
}

/// One lane as the value of a builtin element type; null when it cannot be.
static Attribute laneToBuiltin(const SIMDElementValue &lane, uint8_t d,
                               Type element) {
  const APInt &bits = lane.payload;
  // The two index kinds differ in how a narrower payload grows: 8 bits of 0xFF become -1 for Index
  // and 255 for UIndex.
  if (isIndexLike(d))
    return IntegerAttr::get(element, d == DTypeCodes::Index ? bits.sextOrTrunc(64)
                                                            : bits.zextOrTrunc(64));
  // Boolean payloads occur both 1 and 8 bits wide, so the value is rebuilt as the single bit an i1
  // attribute requires.
  if (d == DTypeCodes::Bool)
    return IntegerAttr::get(element, APInt(1, bits == 1 ? 1 : 0));
  if (auto integer = dyn_cast<IntegerType>(element))
    return IntegerAttr::get(element, bits.zextOrTrunc(integer.getWidth()));
  // The payload is reinterpreted in the float format, not converted from an integer. APFloat
  // demands exactly the format's width, hence the resize.
  if (auto floatType = dyn_cast<FloatType>(element))
    return FloatAttr::get(
        element, APFloat(floatType.getFloatSemantics(),
                         bits.zextOrTrunc(floatType.getWidth())));
  return {};
}

std::optional<TypedAttr> foldCastToBuiltin(TypedAttr arg, Type builtin) {
  arg = stripSugarAttr(arg);
  if (!arg || !builtin)
    return std::nullopt;
  // Casting to SIMD and back yields the original value, provided the builtin type is the same at
  // both ends. With a different type the argument is still a cast and not a SIMDAttr, so the next
  // test leaves it unfolded.
  if (auto inverse = dyn_cast<CastFromBuiltinAttr>(arg))
    if (inverse.getArg().getType() == builtin)
      return inverse.getArg();
  auto simd = dyn_cast<SIMDAttr>(arg);
  if (!simd)
    return std::nullopt;
  std::optional<uint8_t> d = simd.getType().getConstantDType();
  std::optional<SmallVector<SIMDElementValue>> lanes = getLanes(simd);
  if (!d || !lanes || lanes->empty())
    return std::nullopt;
  auto vector = dyn_cast<VectorType>(builtin);
  if (!vector)
    return dyn_cast_or_null<TypedAttr>(
        laneToBuiltin(lanes->front(), *d, builtin));
  // The static shape test must come first, since getNumElements may not be asked of a shape with
  // dynamic dimensions.
  if (!vector.hasStaticShape() ||
      vector.getNumElements() != int64_t(lanes->size()))
    return std::nullopt;
  Type element = vector.getElementType();
  if (auto floatType = dyn_cast<FloatType>(element)) {
    SmallVector<APFloat> values;
    for (const SIMDElementValue &lane : *lanes)
      values.emplace_back(floatType.getFloatSemantics(),
                          lane.payload.zextOrTrunc(floatType.getWidth()));
    return TypedAttr(ArrayElementsAttr::get(vector, values));
  }
  SmallVector<APInt> values;
  for (const SIMDElementValue &lane : *lanes) {
    // Going through laneToBuiltin gives vector elements the same sign and boolean rules as a
    // scalar result.
    auto value = dyn_cast_or_null<IntegerAttr>(laneToBuiltin(lane, *d, element));
    if (!value)
      return std::nullopt;
    values.push_back(value.getValue());
  }
  return TypedAttr(ArrayElementsAttr::get(vector, values));
}

/// One builtin value as a lane of DType `d`.
static std::optional<SIMDElementValue> builtinToLane(Attribute value,
                                                     uint8_t d) {
  if (auto integer = dyn_cast<IntegerAttr>(value)) {
    const APInt &bits = integer.getValue();
    if (isIndexLike(d))
      return SIMDElementValue(bits.sextOrTrunc(64), d);
    // Any nonzero integer becomes true, so the lane holds exactly one bit, 0 or 1.
    if (d == DTypeCodes::Bool)
      return SIMDElementValue(APInt(1, !bits.isZero()), d);
    if (isIntegerDType(DType(d)))
      return SIMDElementValue(bits, d);
    // An integer is not converted for a float DType: 3 : i32 cast to a float lane stays unfolded.
    return std::nullopt;
  }
  if (auto floating = dyn_cast<FloatAttr>(value)) {
    if (!dtypes::getDTypeFloatSemantics(DType(d)))
      return std::nullopt;
    // The bits are taken as they stand, so 1.0 : f32 becomes the payload 0x3F800000.
    return SIMDElementValue(floating.getValue().bitcastToAPInt(), d);
  }
  return std::nullopt;
}

/// The constant of `lanes` when it is one: a type whose element kind is not
/// a constant, or lanes of another kind, leave the fold undone.
static std::optional<TypedAttr>
buildSIMDConstant(ArrayRef<SIMDElementValue> lanes, SIMDType type) {
  if (auto simd = getCheckedQuietly<SIMDAttr>(type.getContext(), lanes, type))
    return TypedAttr(simd);
  return std::nullopt;
}

// Mirror of foldCastToBuiltin. It needs a constant DType and size, because lanes are written out
// one by one before the attribute is built.
std::optional<TypedAttr> foldCastFromBuiltin(TypedAttr arg, SIMDType type) {
  arg = stripSugarAttr(arg);
  if (!arg || !type)
    return std::nullopt;
  if (auto inverse = dyn_cast<CastToBuiltinAttr>(arg))
    if (inverse.getArg().getType() == type)
      return inverse.getArg();
  std::optional<uint8_t> d = type.getConstantDType();
  std::optional<int64_t> size = type.getConstantSize();
  // The limit is tested before any lane is allocated. 65536 lanes still fold, 65537 do not.
  if (!d || !size || *size < 0 || *size > kMaxFoldedSIMDLanes)
    return std::nullopt;
  SmallVector<SIMDElementValue> lanes;
  if (auto elements = dyn_cast<ArrayElementsAttr>(arg)) {
    for (uint64_t i = 0, e = elements.getNumElements(); i != e; ++i) {
      std::optional<SIMDElementValue> lane =
          builtinToLane(elements.getElementAttr(i), *d);
      if (!lane)
        return std::nullopt;
      lanes.push_back(*lane);
    }
    // An elements attribute must supply exactly one value per lane; unlike the scalar case below,
    // it is not repeated.
    if (int64_t(lanes.size()) != *size)
      return std::nullopt;
  } else if (isa<IntegerAttr, FloatAttr>(arg)) {
    std::optional<SIMDElementValue> lane = builtinToLane(arg, *d);
    if (!lane)
      return std::nullopt;
    // A scalar fills every lane: 7 : i32 at size 4 gives four lanes of 7. Size 0 gives none and is
    // turned away below.
    lanes.assign(size_t(*size), *lane);
  } else {
    return std::nullopt;
  }
  if (lanes.empty())
    return std::nullopt;
  return buildSIMDConstant(lanes, type);
}

std::optional<TypedAttr> foldSIMDSplat(TypedAttr operand, TypedAttr constant,
                                       SIMDType type) {
  std::optional<int64_t> size = type.getConstantSize();
  // A splat over one lane is the value itself, so this case succeeds even when no constant is
  // known and hands back `operand`.
  if (size && *size == 1)
    return constant ? constant : operand;
  auto simd = dyn_cast_or_null<SIMDAttr>(stripSugarAttr(constant));
  if (!simd || !size || *size <= 0 || *size > kMaxFoldedSIMDLanes ||
      simd.getElements().empty())
    return std::nullopt;
  SmallVector<SIMDElementValue> lanes(size_t(*size), simd.getElements().front());
  return buildSIMDConstant(lanes, type);
}

SIMDType getSIMDTypeForBuiltinType(Type builtin) {
  return dyn_cast_or_null<SIMDType>(getSIMDEquivalentType(builtin));
}

/// The splat of `value` over `type`, folded when it can be.
static TypedAttr buildSplat(TypedAttr value, SIMDType type) {
  // `value` counts as its own constant when a SIMDAttr lies under its sugar. The sugared form is
  // passed on, so a one-lane splat keeps the sugar. `value` must not be null.
  TypedAttr constant = isa<SIMDAttr>(stripSugarAttr(value)) ? value : TypedAttr();
  if (std::optional<TypedAttr> folded = foldSIMDSplat(value, constant, type))
    return *folded;
  return SIMDSplatAttr::get(type.getContext(), value, type);
}

// Works in two steps: cast to the SIMD type matching the builtin type, then splat that over
// `size`. `size` may be a non-constant attribute, in which case the splat can stay unfolded. The
// result is null when the builtin type has no SIMD counterpart, so callers must check it.
TypedAttr castBuiltinValueToSIMD(TypedAttr value, TypedAttr size) {
  SIMDType scalar = getSIMDTypeForBuiltinType(value.getType());
  if (!scalar)
    return {};
  TypedAttr cast;
  if (std::optional<TypedAttr> folded = foldCastFromBuiltin(value, scalar))
    cast = *folded;
  else
    cast = CastFromBuiltinAttr::get(value.getContext(), value, scalar);
  return buildSplat(cast, SIMDType::get(value.getContext(), size,
                                        scalar.getDType()));
}

TypedAttr makeSIMDSplatFromInteger(uint64_t value, SIMDType type) {
  std::optional<uint8_t> d = type.getConstantDType();
  if (!d)
    return {};
  int64_t bitWidth = getDTypeBitWidth(DType(*d));
  // DTypes without a positive fixed width use 64-bit lanes.
  unsigned width = bitWidth > 0 ? unsigned(bitWidth) : 64;
  bool isSigned = isSignedIntegerDType(DType(*d)) || *d == DTypeCodes::Index;
  APInt bits(64, value);
  // High bits are dropped for narrow lanes: 300 at 8 bits becomes 44. Beyond 64 bits the sign
  // matters: all 64 bits set widens to -1 for a signed DType and to 2^64-1 for an unsigned one.
  // For a float DType these are raw bits, so 1 sets the lowest bit and does not mean 1.0.
  bits = width <= 64 ? bits.trunc(width)
                     : (isSigned ? bits.sext(width) : bits.zext(width));
  MLIRContext *context = type.getContext();
  auto scalarType = SIMDType::getForDType(context, 1, *d);
  auto scalar = SIMDAttr::get(context, {SIMDElementValue(bits, *d)}, scalarType);
  return buildSplat(scalar, type);
}

std::optional<TypedAttr> castToBuiltinInferred(TypedAttr value) {
  if (!value)
    return std::nullopt;
  // Sugar inside the type is removed first so that the builtin counterpart is looked up for the
  // plain SIMD type. The fold then succeeds for constants and for matching inverse casts.
  Type builtin = getBuiltinTypeForSIMD(desugarTypeWalk(value.getType()));
  if (!builtin)
    return std::nullopt;
  return foldCastToBuiltin(value, builtin);
}

} // namespace V::ZADO
