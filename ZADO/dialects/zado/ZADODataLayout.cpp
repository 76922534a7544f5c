//===- ZADODataLayout.cpp - Sizes and alignments of zado types ------------===//
//
// The data-layout models of the zado types. Pointer-shaped values (pointers,
// string and list headers, function handles) take the target's address-space
// 0 pointer size and alignment whatever address space they name; aggregates
// are laid out from their fields' models.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODataLayout.h"

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/support/ir/DType.h"

#include "llvm/ADT/TypeSwitch.h"
#include "llvm/Support/MathExtras.h"

using namespace mlir;

namespace V::ZADO {

namespace {
/// The target facts every zado layout starts from.
struct PointerFacts {
  // Zero when the target's data layout lists no pointers.
  uint64_t bits;      // P: pointer width of address space 0
  // The width rounded up to whole bytes, so 64 bits give 8.
  uint64_t bytes;     // Pb
  // At least 1, so it can be used as a divisor when rounding up.
  uint64_t alignment; // Ap
  // Kept apart from the pointer width, as a target may use a different one; it sizes the index
  // lanes of SIMD values.
  uint64_t indexBits; // I
};
} // namespace

static PointerFacts getPointerFacts(const TargetInfoAttr &target) {
  const DataLayout &layout = target.getDataLayout();
  // These values stand if the target describes no pointers: width 0 and alignment 1, which keeps
  // later rounding valid.
  PointerFacts facts{0, 0, 1, 0};
  if (!layout.pointerSpecs.empty()) {
    facts.bits = layout.pointerSpecs[0].sizeInBits;
    facts.alignment = std::max<uint64_t>(1, layout.pointerSpecs[0].abiAlignment);
  }
  facts.bytes = llvm::divideCeil(facts.bits, 8);
  facts.indexBits = uint64_t(target.getEffectiveIndexBitWidth());
  return facts;
}

// Rounds up to the next multiple, so 5 at alignment 4 gives 8. Alignment 0 leaves the value alone,
// where llvm::alignTo would not accept it.
static uint64_t alignTo(uint64_t value, uint64_t alignment) {
  return alignment ? llvm::alignTo(value, alignment) : value;
}

unsigned getVariantDiscriminantBitWidth(uint64_t numAlternatives) {
  // Without this case the subtraction below would wrap to the largest 64-bit number and ask for a
  // 64-bit discriminant.
  if (numAlternatives == 0)
    return 8;
  // The width must hold the largest index, not the count: 256 alternatives need 255, which is 8
  // bits, while 257 need 9.
  uint64_t bits = llvm::bit_width(numAlternatives - 1);
  uint64_t bytes = std::max<uint64_t>(1, llvm::divideCeil(bits, 8));
  // Whole bytes are raised to a power of two so that the result is an ordinary integer width. For
  // 65537 alternatives, 17 bits make 3 bytes, then 4, hence 32. A single alternative needs 0 bits
  // but still gets 8.
  return unsigned(8 * llvm::PowerOf2Ceil(bytes));
}

//===----------------------------------------------------------------------===//
// Structs and variants
//===----------------------------------------------------------------------===//

/// The as-written field types of a concrete field list of type parameters.
static std::optional<SmallVector<Type>> getFieldTypes(TypedAttr fields) {
  // No answer means the list is not concrete, or that one element is not a plain type. An empty
  // list is a real answer: it gives an empty vector, and so a struct of size 0.
  auto list = dyn_cast_or_null<ParamListAttr>(fields);
  if (!list)
    return std::nullopt;
  SmallVector<Type> types;
  for (TypedAttr element : list.getElements()) {
    auto typeParam = dyn_cast<TypeParamAttr>(element);
    if (!typeParam)
      return std::nullopt;
    types.push_back(typeParam.getSugaredValue());
  }
  return types;
}

// Places fields in order, padding before each one and at the end. Fields of 1, 8 and 4 bytes, each
// aligned to its size, land at 0, 8 and 16; the end at 20 is rounded to 24, with alignment 8.
std::optional<StructLayout> getFieldsLayout(ArrayRef<Type> fieldTypes,
                                            const TargetInfoAttr &target) {
  StructLayout layout;
  // Starting at 1 gives an empty list size 0 and alignment 1 instead of a zero alignment.
  uint64_t offset = 0, largestAlignment = 1;
  for (Type field : fieldTypes) {
    TypeLayout fieldLayout = getTypeLayout(target, field);
    std::optional<uint64_t> alignment = fieldLayout.alignment;
    std::optional<uint64_t> allocSize = getAllocSize(fieldLayout);
    // One field without a known layout makes the whole unknown, since no later offset could be
    // given.
    if (!alignment || !allocSize)
      return std::nullopt;
    offset = alignTo(offset, *alignment);
    // Recorded after the rounding and before the size is added, so the entry is where the field
    // starts, past its padding.
    layout.fieldOffsets.push_back(offset);
    offset += *allocSize;
    largestAlignment = std::max(largestAlignment, *alignment);
  }
  // Tail padding makes the size a multiple of the alignment, so that values laid end to end stay
  // aligned.
  layout.size = alignTo(offset, largestAlignment);
  layout.alignment = largestAlignment;
  return layout;
}

std::optional<StructLayout> getStructLayout(StructType type,
                                            const TargetInfoAttr &target) {
  std::optional<SmallVector<Type>> fieldTypes = getFieldTypes(type.getFields());
  if (!fieldTypes)
    return std::nullopt;
  std::optional<StructLayout> layout = getFieldsLayout(*fieldTypes, target);
  if (!layout)
    return std::nullopt;
  // getFieldsLayout sets an alignment whenever it answers, so this read is valid. The value is
  // then cleared and comes back only through the explicit alignment below, so a layout may have a
  // size and offsets but no alignment. A struct holding such a field gets no layout in
  // getFieldsLayout.
  uint64_t largestAlignment = *layout->alignment;
  layout->alignment.reset();
  // An explicit alignment that is not a positive power of two has no layout:
  // the contextual check reports it, and every answered alignment must be a
  // power of two (a zero one would divide by zero downstream).
  if (auto explicitAlignment = dyn_cast_or_null<IntegerAttr>(type.getAlignment())) {
    const APInt &value = explicitAlignment.getValue();
    // The sign test matters because a number with only its top bit set also passes isPowerOf2; the
    // bit limit keeps getZExtValue in range. An explicit alignment can only raise the natural one:
    // with fields aligned to 8, an explicit 4 gives 8 and 16 gives 16. Offsets and size are left
    // as they were.
    if (!value.isNegative() && value.isPowerOf2() && value.getActiveBits() <= 63)
      layout->alignment = std::max(largestAlignment, value.getZExtValue());
  }
  return layout;
}

// The alternatives share one payload area at offset 0 and the discriminant follows it. For
// alternatives of 12 bytes aligned to 4 and 8 bytes aligned to 8, the payload is 12 and the
// alignment 8. With a byte-aligned 8-bit discriminant at 12, the end at 13 rounds up to 16.
std::optional<VariantLayout> getVariantLayout(VariantType type,
                                              const TargetInfoAttr &target) {
  auto list = dyn_cast_or_null<ParamListAttr>(type.getVariadic());
  if (!list)
    return std::nullopt;
  VariantLayout layout;
  uint64_t alignment = 1;
  for (TypedAttr element : list.getElements()) {
    Type alternative = ParamType::getFromParam(element);
    TypeLayout alternativeLayout = getTypeLayout(target, alternative);
    std::optional<uint64_t> allocSize = getAllocSize(alternativeLayout);
    std::optional<uint64_t> elementAlignment = alternativeLayout.alignment;
    if (!allocSize || !elementAlignment)
      return std::nullopt;
    // Size and alignment are maximised separately, since the largest alternative need not be the
    // most strictly aligned one.
    layout.payloadSize = std::max(layout.payloadSize, *allocSize);
    alignment = std::max(alignment, *elementAlignment);
  }
  layout.discriminantBits =
      getVariantDiscriminantBitWidth(list.getElements().size());
  // The discriminant is laid out as an ordinary integer type, so its alignment comes from the
  // target and may be unknown, in which case the variant has no layout.
  std::optional<uint64_t> discriminantAlignment = getTypeAlignment(
      target, IntegerType::get(type.getContext(), layout.discriminantBits));
  if (!discriminantAlignment)
    return std::nullopt;
  layout.alignment = std::max(alignment, *discriminantAlignment);
  layout.discriminantOffset = alignTo(layout.payloadSize, *discriminantAlignment);
  layout.size = alignTo(layout.discriminantOffset + layout.discriminantBits / 8,
                        layout.alignment);
  return layout;
}

//===----------------------------------------------------------------------===//
// SIMD values
//===----------------------------------------------------------------------===//

std::optional<uint64_t> getSIMDByteSize(SIMDType type,
                                        const TargetInfoAttr &target) {
  // Both lane count and element type must be constants; a parameter in either place leaves the
  // size unknown, as does a negative count.
  std::optional<int64_t> size = type.getConstantSize();
  std::optional<uint8_t> dtype = type.getConstantDType();
  if (!size || !dtype || *size < 0)
    return std::nullopt;
  uint64_t count = uint64_t(*size);
  PointerFacts facts = getPointerFacts(target);
  // For lanes whose width depends on the target. Bits are summed before rounding to bytes: 3 lanes
  // of 32 bits are 96 bits, or 12 bytes. A product too large for 64 bits is reported as unknown.
  auto bitsToBytes = [&](uint64_t laneBits) -> std::optional<uint64_t> {
    bool overflowed = false;
    uint64_t total = llvm::SaturatingMultiply(count, laneBits, &overflowed);
    if (overflowed)
      return std::nullopt;
    return llvm::divideCeil(total, 8);
  };
  switch (*dtype) {
  case ::V::DType::Address:
    return bitsToBytes(facts.bits);
  case ::V::DType::Index:
  case ::V::DType::UIndex:
    return bitsToBytes(facts.indexBits);
  default: {
    int64_t bytes = ::V::getDTypeByteSize(::V::DType(*dtype), count);
    // A negative answer becomes size 0, for which getLayout gives alignment 1.
    return bytes < 0 ? 0 : uint64_t(bytes);
  }
  }
}

//===----------------------------------------------------------------------===//
// Models
//===----------------------------------------------------------------------===//

static TypeLayout getFuncLayout(FuncType type, const PointerFacts &facts) {
  // A capturing function value carries its context beside the code pointer.
  uint64_t size =
      type.hasFlag(FuncTypeFlags::Capturing) ? 2 * facts.bytes : facts.bytes;
  // With 8-byte pointers a capturing function takes 16 bytes and a plain one 8; the alignment is
  // the pointer's in both cases.
  return {size, facts.alignment};
}

// The single source of all the model's answers. An empty TypeLayout means unknown, which differs
// from the size 0 and alignment 1 given to types that hold no data.
static TypeLayout getLayout(Type type, const TargetInfoAttr &target) {
  PointerFacts facts = getPointerFacts(target);
  // Two pointer-sized words, each padded to the pointer alignment: 16 bytes with 8-byte pointers.
  uint64_t header = 2 * alignTo(facts.bytes, facts.alignment);
  return llvm::TypeSwitch<Type, TypeLayout>(type)
      .Case<TypeType>([&](auto) { return TypeLayout{16, facts.alignment}; })
      .Case<DTypeType>([&](auto) { return TypeLayout{1, 1}; })
      .Case<StringType, ParamListType>(
          [&](auto) { return TypeLayout{header, facts.alignment}; })
      .Case<PointerType>(
          [&](auto) { return TypeLayout{facts.bytes, facts.alignment}; })
      .Case<FuncType>([&](FuncType func) { return getFuncLayout(func, facts); })
      .Case<GeneratorType>([&](GeneratorType generator) {
        // A generator is laid out as the function it yields; with another result type its layout
        // is unknown.
        if (auto func = dyn_cast<FuncType>(generator.getResultType()))
          return getFuncLayout(func, facts);
        return TypeLayout{};
      })
      .Case<NoneType, DeferredType, MLIRDeferredType>(
          [&](auto) { return TypeLayout{0, 1}; })
      .Case<StructType>([&](StructType structType) {
        std::optional<StructLayout> layout = getStructLayout(structType, target);
        if (!layout)
          return TypeLayout{};
        // The alignment is passed on even when empty, so a caller can see a known size with an
        // unknown alignment.
        return TypeLayout{layout->size, layout->alignment};
      })
      .Case<VariantType>([&](VariantType variant) {
        std::optional<VariantLayout> layout = getVariantLayout(variant, target);
        if (!layout)
          return TypeLayout{};
        return TypeLayout{layout->size, layout->alignment};
      })
      .Case<SIMDType>([&](SIMDType simd) {
        std::optional<uint64_t> size = getSIMDByteSize(simd, target);
        if (!size)
          return TypeLayout{};
        // Alignment is the size raised to a power of two: 12 bytes align to 16 and 32 to 32. The
        // lower bound of 1 covers size 0, for which PowerOf2Ceil gives 0.
        return TypeLayout{size, std::max<uint64_t>(1, llvm::PowerOf2Ceil(*size))};
      })
      .Default([](Type) { return TypeLayout{}; });
}

namespace {
// An external model lets the interface be attached to types that do not declare it. It holds no
// state, and its three methods go through getLayout, so their answers agree.
template <typename TypeT>
struct ZADOLayoutModel
    : public DataLayoutInterface::ExternalModel<ZADOLayoutModel<TypeT>, TypeT> {
  std::optional<uint64_t> getByteSize(Type type,
                                      const TargetInfoAttr &target) const {
    return getLayout(type, target).size;
  }
  std::optional<uint64_t> getAlignment(Type type,
                                       const TargetInfoAttr &target) const {
    return getLayout(type, target).alignment;
  }
  // Gives both facts from one walk, which spares nested aggregates a second one.
  TypeLayout getByteSizeAndAlignment(Type type,
                                     const TargetInfoAttr &target) const {
    return getLayout(type, target);
  }
};

template <typename... TypeTs> void attachLayoutModels(MLIRContext &context) {
  (TypeTs::template attachInterface<ZADOLayoutModel<TypeTs>>(context), ...);
}
} // namespace

// Decides from the form of the type, not from its layout: a struct whose only field is a NoneType
// is not counted, though it takes no bytes.
bool isTriviallyEmptyType(Type type) {
  if (isa<NoneType>(type))
    return true;
  auto structType = dyn_cast<StructType>(type);
  if (!structType)
    return false;
  ParamListAttr fields = structType.getFieldList();
  auto memoryOnly = dyn_cast<IntegerAttr>(structType.getMemoryOnly());
  // Each part must be settled. An unresolved field list is null and gives false, and so does a
  // memory-only flag that is not a constant i1 zero.
  return fields && fields.getElements().empty() && memoryOnly &&
         memoryOnly.getType().isInteger(1) && memoryOnly.getValue().isZero();
}

// The list has to match the cases in getLayout: a type listed without a case there would answer
// unknown, and one left out would have no model. MLIR demands that the types be registered in the
// context before interfaces are attached, so the dialect must have added them first.
void registerZADODataLayoutModels(MLIRContext *context) {
  attachLayoutModels<TypeType, DTypeType, StringType, GeneratorType, FuncType,
                     PointerType, ParamListType, NoneType, StructType,
                     VariantType, DeferredType, MLIRDeferredType, SIMDType>(
      *context);
}

} // namespace V::ZADO
