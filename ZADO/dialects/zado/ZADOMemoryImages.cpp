//===- ZADOMemoryImages.cpp - zado values in interpreter memory -----------===//
//
// How compile-time values of zado types are laid out in the interpreter's
// memory. Images are little-endian; pointer-shaped values (pointers, string
// and list headers, function handles) are as wide as the target's
// address-space-0 pointer. Aggregates place their parts with the data
// layout's own rules, so that an image and a layout never disagree on where
// a field or a discriminant lives.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOMemoryImages.h"

#include "ZADO/dialects/zado/ZADODataLayout.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interfaces/MemoryableTypeInterface.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;
namespace Memory = V::InterpreterMemory;

//===----------------------------------------------------------------------===//
// Type value handles
//===----------------------------------------------------------------------===//

uint64_t ZADODialect::getTypeValueHandle(TypedAttr value) {
  // TypeValueImage::read takes a zero word as "no type value", so a handle given out here must not
  // be zero. The number has meaning only together with this dialect instance's table, which
  // lookupTypeValueHandle consults.
  return typeValueHandles.getHandle(value);
}

TypedAttr ZADODialect::lookupTypeValueHandle(uint64_t handle) const {
  // A handle that the table does not know must come back as a null attribute; TypeValueImage::read
  // turns that null into its "unknown type value handle" error.
  return typeValueHandles.lookup(handle);
}

//===----------------------------------------------------------------------===//
// Shared steps
//===----------------------------------------------------------------------===//

namespace {

/// "<kind> not a writeable type, got <value> instead".
ErrorOrSuccess notWriteable(StringRef kind, TypedAttr value) {
  // The message is built through a stream because the attribute is printed with its MLIR syntax,
  // which a plain string concatenation or a Twine could not do.
  std::string text;
  llvm::raw_string_ostream os(text);
  os << kind << " not a writeable type, got " << value << " instead";
  return ErrorOrSuccess(text);
}

/// A word of memory as a 64-bit unsigned number; a wider word whose value
/// does not fit reads as all ones.
uint64_t wordValue(const llvm::APInt &word) {
  // The test counts significant bits, not the word's width: a 128-bit word holding 5 has three
  // active bits and returns 5. It has to come first because getZExtValue may only be called on a
  // value that fits in 64 bits.
  if (word.getActiveBits() > 64)
    return ~uint64_t(0);
  return word.getZExtValue();
}

/// Reads word \p index at \p address.
ErrorOr<uint64_t> readWord(InterpreterBase &interpreter, int64_t address,
                           unsigned index) {
  // Index 0 is the address half of a header and index 1 the count half. With 8-byte pointers,
  // index 1 reads the eight bytes at address + 8, and with 4-byte pointers the four bytes at
  // address + 4.
  unsigned bytes = interpreter.getPointerByteSize();
  ErrorOr<const uint8_t *> word = Memory::getReadableAddress(
      interpreter, address + int64_t(index) * bytes, bytes);
  if (word.isError())
    return word.takeError();
  return wordValue(Memory::loadLittleEndian(*word, bytes));
}

/// Writes two words at \p address as plain data: an address and a count.
ErrorOrSuccess writeHeader(InterpreterBase &interpreter, int64_t address,
                           uint64_t first, uint64_t second) {
  unsigned bytes = interpreter.getPointerByteSize();
  // Both words are requested as one range, so a destination with room for only the first fails
  // before either is stored. The header is therefore written whole or left alone.
  ErrorOr<uint8_t *> header = Memory::getWritableAddress(
      interpreter, address, 2 * uint64_t(bytes), Memory::WriteKind::Data);
  if (header.isError())
    return header.takeError();
  Memory::storeLittleEndian(llvm::APInt(64, first), *header, bytes);
  Memory::storeLittleEndian(llvm::APInt(64, second), *header + bytes, bytes);
  return ErrorOrSuccess::success();
}

/// Adds a byte offset to an interpreter address.
int64_t offsetBy(int64_t address, uint64_t offset) {
  // The sum is formed in unsigned arithmetic, where wrapping is defined; adding a large offset to
  // a signed address directly could be undefined behaviour.
  return int64_t(uint64_t(address) + offset);
}

//===----------------------------------------------------------------------===//
// Scalars: pointers, dtype, none, type values, function handles
//===----------------------------------------------------------------------===//

/// A pointer is its address in one word, marked as a stored pointer.
/// Values that stand for memory still to be allocated (store-to-memory) are
/// resolved by the interpreter before they reach memory.
struct PointerImage {
  static ErrorOrSuccess write(Type, TypedAttr value, int64_t address,
                              InterpreterBase &interpreter) {
    unsigned bytes = interpreter.getPointerByteSize();
    // The kind passed here is what distinguishes this word from the address half of a string or
    // list header, which writeHeader stores as Data. The range is requested before the value is
    // inspected, so a bad address is reported even when the value is also of the wrong kind.
    ErrorOr<uint8_t *> word = Memory::getWritableAddress(interpreter, address, bytes,
                                                         Memory::WriteKind::Pointer);
    if (word.isError())
      return word.takeError();
    auto pointer = dyn_cast<PointerAttr>(value);
    if (!pointer)
      return notWriteable("pointer", value);
    Memory::storeLittleEndian(llvm::APInt(64, uint64_t(pointer.getAddr())), *word, bytes);
    return ErrorOrSuccess::success();
  }
  static ErrorOr<TypedAttr> read(Type type, int64_t address,
                                 InterpreterBase &interpreter) {
    ErrorOr<uint64_t> word = readWord(interpreter, address, 0);
    if (word.isError())
      return word.takeError();
    // The address is carried as an unsigned word and cast back to signed, undoing the cast in
    // write. The requested type itself becomes the type of the attribute, so the pointee type
    // comes from the caller and not from memory.
    return TypedAttr(PointerAttr::get(type.getContext(), int64_t(*word), type));
  }
};

// A dtype takes a single byte, its code, whatever the pointer width of the target. Reading wraps
// that byte in a ZADODType again.
struct DTypeImage {
  static ErrorOrSuccess write(Type, TypedAttr value, int64_t address,
                              InterpreterBase &interpreter) {
    // The destination is checked before the value.
    ErrorOr<uint8_t *> byte = Memory::getWritableAddress(interpreter, address, 1,
                                                         Memory::WriteKind::Data);
    if (byte.isError())
      return byte.takeError();
    auto dtype = dyn_cast<DTypeConstantAttr>(value);
    if (!dtype)
      return notWriteable("dtype", value);
    **byte = dtype.getDType().code;
    return ErrorOrSuccess::success();
  }
  static ErrorOr<TypedAttr> read(Type type, int64_t address,
                                 InterpreterBase &interpreter) {
    ErrorOr<const uint8_t *> byte = Memory::getReadableAddress(interpreter, address, 1);
    if (byte.isError())
      return byte.takeError();
    return TypedAttr(DTypeConstantAttr::get(type.getContext(), ZADODType(**byte)));
  }
};

// None occupies no memory: neither direction looks at the address, so both succeed for whatever
// address is passed. Reading makes the value from the type's context alone.
struct NoneImage {
  static ErrorOrSuccess write(Type, TypedAttr, int64_t, InterpreterBase &) {
    return ErrorOrSuccess::success();
  }
  static ErrorOr<TypedAttr> read(Type type, int64_t, InterpreterBase &) {
    return TypedAttr(NoneAttr::get(type.getContext()));
  }
};

/// A type value is stored as the dialect's handle for it in the first 8
/// bytes of its 16-byte slot.
struct TypeValueImage {
  static ErrorOrSuccess write(Type type, TypedAttr value, int64_t address,
                              InterpreterBase &interpreter) {
    // All 16 bytes must be writable although only the first 8 are stored; the remaining 8 keep
    // their former contents. The reader asks for just the 8 bytes it uses, so it does not depend
    // on the rest.
    ErrorOr<uint8_t *> slot = Memory::getWritableAddress(interpreter, address, 16,
                                                         Memory::WriteKind::Data);
    if (slot.isError())
      return slot.takeError();
    auto *dialect = type.getContext()->getLoadedDialect<ZADODialect>();
    // The value itself stays in the dialect's table and only its number reaches memory. The handle
    // is 8 bytes on every target, independent of the pointer size.
    uint64_t handle = dialect->getTypeValueHandle(value);
    Memory::storeLittleEndian(llvm::APInt(64, handle), *slot, 8);
    return ErrorOrSuccess::success();
  }
  static ErrorOr<TypedAttr> read(Type type, int64_t address,
                                 InterpreterBase &interpreter) {
    ErrorOr<const uint8_t *> slot = Memory::getReadableAddress(interpreter, address, 8);
    if (slot.isError())
      return slot.takeError();
    uint64_t handle = Memory::loadLittleEndian(*slot, 8).getZExtValue();
    // Zero is answered before the table is consulted and gives a null attribute as a successful
    // result, not an error. Callers that use the attribute have to allow for null here.
    if (handle == 0)
      return TypedAttr();
    auto *dialect = type.getContext()->getLoadedDialect<ZADODialect>();
    if (TypedAttr value = dialect->lookupTypeValueHandle(handle))
      return value;
    return ErrorOrSuccess(llvm::Twine("unknown type value handle: ") +
                          llvm::Twine(handle));
  }
};

/// A function value is stored as the index of its symbolic slot.
struct FunctionImage {
  static ErrorOrSuccess write(Type, TypedAttr value, int64_t address,
                              InterpreterBase &interpreter) {
    // The symbolic slots belong to the interpreter, so the stored number can be turned back into a
    // function value only by an interpreter that holds the same slots. The Symbol kind below marks
    // the word as such an index, not as an address or plain number.
    uint64_t slot = Memory::getOrAddSymbolicSlot(interpreter, value);
    unsigned bytes = interpreter.getPointerByteSize();
    ErrorOr<uint8_t *> word = Memory::getWritableAddress(interpreter, address, bytes,
                                                         Memory::WriteKind::Symbol);
    if (word.isError())
      return word.takeError();
    Memory::storeLittleEndian(llvm::APInt(64, slot), *word, bytes);
    return ErrorOrSuccess::success();
  }
  static ErrorOr<TypedAttr> read(Type, int64_t address,
                                 InterpreterBase &interpreter) {
    ErrorOr<uint64_t> slot = readWord(interpreter, address, 0);
    if (slot.isError())
      return slot.takeError();
    // The value comes entirely from the slot: the requested type is ignored, and an error from
    // getSymbolicSlot is passed on unchanged. This is what lets GeneratorImage reuse the method
    // with a type that is not a FuncType.
    return Memory::getSymbolicSlot(interpreter, *slot);
  }
};

struct GeneratorImage {
  static ErrorOrSuccess write(Type type, TypedAttr value, int64_t address,
                              InterpreterBase &interpreter) {
    // Only a generator whose generated type is a function has an image, and it is the same
    // one-word image a function has. Read repeats this test, so both directions accept exactly the
    // same types.
    if (!isa<FuncType>(cast<GeneratorType>(type).getGeneratedType()))
      return notWriteable("generator", value);
    return FunctionImage::write(type, value, address, interpreter);
  }
  static ErrorOr<TypedAttr> read(Type type, int64_t address,
                                 InterpreterBase &interpreter) {
    if (!isa<FuncType>(cast<GeneratorType>(type).getGeneratedType()))
      return ErrorOrSuccess::staticError("Generator not a readable type");
    return FunctionImage::read(type, address, interpreter);
  }
};

//===----------------------------------------------------------------------===//
// Strings and parameter lists: a header of address and count
//===----------------------------------------------------------------------===//

struct StringImage {
  static ErrorOrSuccess write(Type, TypedAttr value, int64_t address,
                              InterpreterBase &interpreter) {
    auto string = dyn_cast<StringAttr>(value);
    if (!string)
      return notWriteable("string", value);
    // The characters and a terminating zero live in a constant block, shared
    // by equal strings; the empty string gets an empty block.
    StringRef text = string.getValue();
    // The terminator is added to the block but not counted in the header. For "abc" the block
    // holds four bytes, 'a' 'b' 'c' 0, and the count is 3; for the empty string both the contents
    // and the count are empty or zero.
    std::string contents = text.str();
    if (!text.empty())
      contents.push_back('\0');
    MemoryHandleAttr handle = MemoryHandleAttr::get(value.getContext(), contents);
    ErrorOr<int64_t> characters = Memory::getConstantAddress(interpreter, handle);
    if (characters.isError())
      return characters.takeError();
    // The count comes from text and not from contents, which may be one byte longer. The header is
    // written last, so a failure to place the characters leaves the destination unchanged.
    return writeHeader(interpreter, address, uint64_t(*characters), text.size());
  }
  static ErrorOr<TypedAttr> read(Type type, int64_t address,
                                 InterpreterBase &interpreter) {
    ErrorOr<uint64_t> characters = readWord(interpreter, address, 0);
    if (characters.isError())
      return characters.takeError();
    ErrorOr<uint64_t> length = readWord(interpreter, address, 1);
    if (length.isError())
      return length.takeError();
    // The length from the header bounds the access, so the terminating zero is neither required
    // nor read. Zero bytes inside the string survive, since nothing here searches for the end.
    ErrorOr<const uint8_t *> bytes =
        Memory::getReadableAddress(interpreter, int64_t(*characters), *length);
    if (bytes.isError())
      return bytes.takeError();
    // This StringRef only borrows interpreter memory; StringAttr::get copies the characters into
    // the MLIR context, so the attribute stays valid after that memory changes.
    StringRef text(reinterpret_cast<const char *>(*bytes), *length);
    return TypedAttr(StringAttr::get(text, type));
  }
};

/// The element stride and alignment of a list.
struct ElementLayout {
  uint64_t stride, alignment;
};
ErrorOr<ElementLayout> getElementLayout(ParamListType type,
                                        InterpreterBase &interpreter) {
  // Both numbers come from the list's declared element type, not from the elements. Write and read
  // share this function and so step through the block at the same distance.
  std::optional<uint64_t> alignment =
      getTypeAlignment(interpreter.getTarget(), type.getElementType());
  std::optional<uint64_t> stride =
      getTypeAllocSize(interpreter.getTarget(), type.getElementType());
  if (!alignment || !stride)
    return ErrorOrSuccess::staticError("could not query element type size or alignment");
  return ElementLayout{*stride, *alignment};
}

struct ParamListImage {
  static ErrorOrSuccess write(Type type, TypedAttr value, int64_t address,
                              InterpreterBase &interpreter) {
    auto list = dyn_cast<ParamListAttr>(value);
    if (!list)
      return notWriteable("variadic", value);
    ErrorOr<ElementLayout> layout =
        getElementLayout(cast<ParamListType>(type), interpreter);
    if (layout.isError())
      return layout.takeError();
    ArrayRef<TypedAttr> elements = list.getElements();
    bool overflowed = false;
    // Saturation keeps an oversized product at the largest uint64_t. A product that wrapped could
    // ask for a small block, and the loop below would then write beyond it. For an ordinary case,
    // 3 elements with stride 8 ask for 24 bytes.
    uint64_t size =
        llvm::SaturatingMultiply(uint64_t(elements.size()), layout->stride, &overflowed);
    // The elements live in a block of their own; an empty list still gets
    // one, so that its header never holds the null address.
    ErrorOr<int64_t> block =
        Memory::allocate(interpreter, size, layout->alignment, MemoryKind::heap);
    if (block.isError())
      return block.takeError();
    for (auto [index, element] : llvm::enumerate(elements)) {
      // Each element goes through the general entry point, so lists can nest and hold any type
      // that has an image. With stride 16, element 2 lands at block + 32.
      ErrorOrSuccess written = Memory::writeAttribute(
          interpreter, offsetBy(*block, index * layout->stride), element);
      if (written.isError())
        return written;
    }
    // The header follows the elements, so a failing element returns before the destination is
    // touched. It never points at a list that was filled only in part. The count is in elements,
    // not bytes.
    return writeHeader(interpreter, address, uint64_t(*block), elements.size());
  }
  static ErrorOr<TypedAttr> read(Type type, int64_t address,
                                 InterpreterBase &interpreter) {
    auto listType = cast<ParamListType>(type);
    ErrorOr<uint64_t> block = readWord(interpreter, address, 0);
    if (block.isError())
      return block.takeError();
    ErrorOr<uint64_t> count = readWord(interpreter, address, 1);
    if (count.isError())
      return count.takeError();
    ErrorOr<ElementLayout> layout = getElementLayout(listType, interpreter);
    if (layout.isError())
      return layout.takeError();
    SmallVector<TypedAttr> elements;
    // The count comes from memory while the stride comes from the type, so the element type passed
    // to read must match the one used for writing. A count of zero yields an empty list without
    // reading the block.
    for (uint64_t index = 0; index < *count; ++index) {
      ErrorOr<TypedAttr> element = Memory::readAttribute(
          interpreter, offsetBy(int64_t(*block), index * layout->stride),
          listType.getElementType());
      if (element.isError())
        return element.takeError();
      elements.push_back(*element);
    }
    return TypedAttr(ParamListAttr::get(type.getContext(), elements, listType));
  }
};

//===----------------------------------------------------------------------===//
// Structs and variants
//===----------------------------------------------------------------------===//

constexpr const char *kNoFieldLayout =
    "failed to get size/alignment for struct element type";

struct StructImage {
  static ErrorOrSuccess write(Type, TypedAttr value, int64_t address,
                              InterpreterBase &interpreter) {
    auto structValue = dyn_cast<StructAttr>(value);
    if (!structValue)
      return notWriteable("struct", value);
    SmallVector<Type> fieldTypes;
    // The offsets are computed from the types of the elements, and the type argument is unused.
    // Read computes them from the struct type, so the image reads back correctly only if each
    // element has the type of its field.
    for (TypedAttr element : structValue.getElements())
      fieldTypes.push_back(element.getType());
    std::optional<StructLayout> layout =
        getFieldsLayout(fieldTypes, interpreter.getTarget());
    if (!layout)
      return ErrorOrSuccess::staticError(kNoFieldLayout);
    // zip_equal expects one offset per element. Only the fields' own ranges are written, so
    // padding between them keeps its old bytes. A failure stops the loop, and fields before it
    // have already been stored.
    for (auto [element, offset] :
         llvm::zip_equal(structValue.getElements(), layout->fieldOffsets)) {
      ErrorOrSuccess written =
          Memory::writeAttribute(interpreter, offsetBy(address, offset), element);
      if (written.isError())
        return written;
    }
    return ErrorOrSuccess::success();
  }
  static ErrorOr<TypedAttr> read(Type type, int64_t address,
                                 InterpreterBase &interpreter) {
    auto structType = cast<StructType>(type);
    // A parametric struct has no concrete list of field types yet, so neither offsets nor the
    // types to read can be determined. Write does not need this check because its types come from
    // an existing value.
    std::optional<SmallVector<Type>> fieldTypes = structType.getElementTypes();
    if (!fieldTypes)
      return ErrorOrSuccess::staticError("cannot read from parametric struct type");
    std::optional<StructLayout> layout =
        getFieldsLayout(*fieldTypes, interpreter.getTarget());
    if (!layout)
      return ErrorOrSuccess::staticError(kNoFieldLayout);
    SmallVector<TypedAttr> elements;
    for (auto [fieldType, offset] : llvm::zip_equal(*fieldTypes, layout->fieldOffsets)) {
      ErrorOr<TypedAttr> element =
          Memory::readAttribute(interpreter, offsetBy(address, offset), fieldType);
      if (element.isError())
        return element.takeError();
      elements.push_back(*element);
    }
    return TypedAttr(StructAttr::get(type.getContext(), elements, structType));
  }
};

constexpr const char *kNoVariantLayout =
    "failed to get size/alignment for variant alternative type";

struct VariantImage {
  static ErrorOrSuccess write(Type type, TypedAttr value, int64_t address,
                              InterpreterBase &interpreter) {
    auto variant = dyn_cast<VariantAttr>(value);
    if (!variant)
      return notWriteable("variant", value);
    std::optional<VariantLayout> layout =
        getVariantLayout(cast<VariantType>(type), interpreter.getTarget());
    if (!layout)
      return ErrorOrSuccess::staticError(kNoVariantLayout);
    // The payload starts at the variant's own address, offset 0, whichever alternative is held.
    // Bytes that a smaller alternative does not cover are left as they were. If the payload fails,
    // the discriminant has not been touched.
    ErrorOrSuccess payload = Memory::writeAttribute(interpreter, address, variant.getValue());
    if (payload.isError())
      return payload;
    // The layout gives the discriminant width in bits, while memory calls take bytes. A 16-bit
    // discriminant takes 2 bytes, so index 3 is stored as 03 00 at discriminantOffset.
    unsigned bytes = layout->discriminantBits / 8;
    ErrorOr<uint8_t *> discriminant = Memory::getWritableAddress(
        interpreter, offsetBy(address, layout->discriminantOffset), bytes,
        Memory::WriteKind::Data);
    if (discriminant.isError())
      return discriminant.takeError();
    Memory::storeLittleEndian(llvm::APInt(32, variant.getIndex()), *discriminant, bytes);
    return ErrorOrSuccess::success();
  }
  static ErrorOr<TypedAttr> read(Type type, int64_t address,
                                 InterpreterBase &interpreter) {
    auto variantType = cast<VariantType>(type);
    std::optional<VariantLayout> layout =
        getVariantLayout(variantType, interpreter.getTarget());
    if (!layout)
      return ErrorOrSuccess::staticError(kNoVariantLayout);
    unsigned bytes = layout->discriminantBits / 8;
    // Reading goes in the opposite order from writing: the discriminant has to be known first
    // because it selects the type with which the payload bytes are interpreted.
    ErrorOr<const uint8_t *> discriminant = Memory::getReadableAddress(
        interpreter, offsetBy(address, layout->discriminantOffset), bytes);
    if (discriminant.isError())
      return discriminant.takeError();
    uint64_t index = Memory::loadLittleEndian(*discriminant, bytes).getZExtValue();
    ArrayRef<TypedAttr> alternatives =
        cast<ParamListAttr>(variantType.getVariadic()).getElements();
    // Memory may hold any bytes; a discriminant that names no alternative
    // has no payload type to read.
    if (index >= alternatives.size())
      return ErrorOrSuccess(llvm::Twine("variant discriminant ") + llvm::Twine(index) +
                            " is out of range for " + llvm::Twine(alternatives.size()) +
                            " alternatives");
    // An alternative is kept as a parameter value, and getFromParam turns it into the type to
    // read. With two alternatives only indices 0 and 1 arrive here; the range check also makes the
    // later cast to unsigned lossless.
    ErrorOr<TypedAttr> payload = Memory::readAttribute(
        interpreter, address, ParamType::getFromParam(alternatives[index]));
    if (payload.isError())
      return payload.takeError();
    return TypedAttr(
        VariantAttr::get(type.getContext(), *payload, unsigned(index), variantType));
  }
};

//===----------------------------------------------------------------------===//
// SIMD values
//===----------------------------------------------------------------------===//

/// What the image of one SIMD type needs: S bytes for n lanes of DType d.
struct SIMDShape {
  uint64_t byteSize;
  uint64_t count;
  DType dtype;
  /// Lanes narrower than a byte are packed, the first lane of each byte in
  /// its lowest bits. Their byte size counts packed bits, so they could not
  /// get a slot of whole bytes each.
  unsigned packedBits;
};

std::optional<SIMDShape> getSIMDShape(SIMDType type, InterpreterBase &interpreter) {
  // This is the gate for types that are not concrete yet. The dereferences below rely on a byte
  // size being available only when the lane count and the dtype are both constants.
  std::optional<uint64_t> byteSize = getSIMDByteSize(type, interpreter.getTarget());
  if (!byteSize)
    return std::nullopt;
  SIMDShape shape{*byteSize, uint64_t(*type.getConstantSize()),
                  DType(*type.getConstantDType()), 0};
  int64_t width = getDTypeBitWidth(shape.dtype);
  // Zero in packedBits selects the slot path in write and read. Widths from 1 to 7 select packing,
  // so a 4-bit lane is packed and an 8-bit lane gets a slot of its own.
  if (width > 0 && width < 8)
    shape.packedBits = unsigned(width);
  return shape;
}

bool isIndexLike(DType dtype) {
  return dtype == DType::Address || dtype == DType::Index || dtype == DType::UIndex;
}

struct SIMDImage {
  static ErrorOrSuccess write(Type type, TypedAttr value, int64_t address,
                              InterpreterBase &interpreter) {
    std::optional<SIMDShape> shape = getSIMDShape(cast<SIMDType>(type), interpreter);
    if (!shape)
      return notWriteable("SIMD", value);
    ErrorOr<uint8_t *> bytes = Memory::getWritableAddress(
        interpreter, address, shape->byteSize, Memory::WriteKind::Data);
    if (bytes.isError())
      return bytes.takeError();
    auto simd = dyn_cast<SIMDAttr>(value);
    // The type must match exactly because the shape, and with it the range just obtained, came
    // from the type argument. A value with other lanes would not fit that range.
    if (!simd || simd.getType() != type)
      return notWriteable("SIMD", value);
    ArrayRef<SIMDElementValue> elements = simd.getElements();
    // A value without elements leaves memory unchanged. Returning here also keeps the slot
    // computation below from dividing by zero.
    if (elements.empty())
      return ErrorOrSuccess::success();
    if (unsigned width = shape->packedBits) {
      // The lanes are merged with OR, so bits left from an earlier value would show through
      // without this clearing. It also makes unused bits of the last byte zero.
      std::fill_n(*bytes, shape->byteSize, 0);
      for (auto [index, element] : llvm::enumerate(elements)) {
        uint64_t bit = index * width;
        // Cutting the payload to the lane width keeps higher bits from spilling into the
        // neighbouring lanes. With 4-bit lanes, index 3 starts at bit 12, so its value is shifted
        // left by 4 and merged into byte 1. Lanes of 1, 2 or 4 bits do not cross a byte boundary.
        uint8_t lane = uint8_t(element.payload.zextOrTrunc(width).getZExtValue());
        (*bytes)[bit / 8] |= uint8_t(lane << (bit % 8));
      }
      return ErrorOrSuccess::success();
    }
    // The slot is in bytes and may be wider than the lane. For 4 elements in 16 bytes it is 4, and
    // element 3 starts at byte 12. Read divides by the lane count of the type, so the two agree
    // when the value holds one element per lane.
    uint64_t slot = shape->byteSize / elements.size();
    for (auto [index, element] : llvm::enumerate(elements))
      Memory::storeLittleEndian(element.payload, *bytes + index * slot, slot);
    return ErrorOrSuccess::success();
  }

  static ErrorOr<TypedAttr> read(Type type, int64_t address,
                                 InterpreterBase &interpreter) {
    auto simdType = cast<SIMDType>(type);
    std::optional<SIMDShape> shape = getSIMDShape(simdType, interpreter);
    if (!shape)
      return ErrorOrSuccess::staticError("cannot read from parametric SIMD type");
    ErrorOr<const uint8_t *> bytes =
        Memory::getReadableAddress(interpreter, address, shape->byteSize);
    if (bytes.isError())
      return bytes.takeError();
    SmallVector<SIMDElementValue> elements;
    uint8_t code = shape->dtype.code;
    if (unsigned width = shape->packedBits) {
      for (uint64_t index = 0; index < shape->count; ++index) {
        uint64_t bit = index * width;
        // This reverses the packing in write: shift the lane down to bit 0, then mask off the
        // lanes above it. For 4-bit lanes, index 3 takes byte 1, shifts right by 4 and masks with
        // 15; a byte of 0xA5 there gives 0xA.
        uint8_t lane = uint8_t(((*bytes)[bit / 8] >> (bit % 8)) & ((1u << width) - 1));
        elements.emplace_back(llvm::APInt(width, lane), code);
      }
      return TypedAttr(SIMDAttr::get(type.getContext(), elements, simdType));
    }
    // A type with zero lanes skips the division and yields an attribute with no elements.
    if (shape->count > 0) {
      uint64_t slot = shape->byteSize / shape->count;
      // The width of index-like lanes depends on the target, so it is taken from the interpreter
      // and not from the dtype.
      int64_t laneBits = isIndexLike(shape->dtype)
                             ? int64_t(interpreter.getIndexBitWidth())
                             : getDTypeBitWidth(shape->dtype);
      for (uint64_t index = 0; index < shape->count; ++index) {
        llvm::APInt lane = Memory::loadLittleEndian(*bytes + index * slot, slot);
        // A lane narrower than its slot sits in the slot's low-order bits.
        if (laneBits > 0 && uint64_t(laneBits) < lane.getBitWidth())
          lane = lane.trunc(unsigned(laneBits));
        // Index-like elements are held with 64 bits whatever the target uses. The cut to the
        // target width must come first, so that the sign is taken from the lane's own top bit: a
        // 32-bit index of 0xFFFFFFFF becomes 64 bits of ones, which is -1.
        if (isIndexLike(shape->dtype))
          lane = lane.sextOrTrunc(64);
        elements.emplace_back(std::move(lane), code);
      }
    }
    return TypedAttr(SIMDAttr::get(type.getContext(), elements, simdType));
  }
};

//===----------------------------------------------------------------------===//
// Models
//===----------------------------------------------------------------------===//

template <typename TypeT, typename Image>
struct MemoryImageModel
    : public MemoryableTypeInterface::ExternalModel<MemoryImageModel<TypeT, Image>,
                                                    TypeT> {
  ErrorOrSuccess writeToMemory(Type type, TypedAttr value, int64_t address,
                               InterpreterBase &interpreter) const {
    // The target is checked here once for all images, because their layout and size queries depend
    // on it. Image code may therefore assume a target, provided it is reached through this model
    // and not called directly.
    if (!interpreter.getTarget())
      return ErrorOrSuccess::staticError("attribute write requires a target model");
    // The call is resolved at compile time: an Image is a plain struct with static write and read
    // of these signatures and needs no base class or state.
    return Image::write(type, value, address, interpreter);
  }
  ErrorOr<TypedAttr> readFromMemory(Type type, int64_t address,
                                    InterpreterBase &interpreter) const {
    if (!interpreter.getTarget())
      return ErrorOrSuccess::staticError("attribute read requires a target model");
    return Image::read(type, address, interpreter);
  }
};

// The interface is added from outside the type's own definition and holds only for the given
// context. MLIR requires the type to be registered in that context before a model can be attached
// to it.
template <typename TypeT, typename Image> void attach(MLIRContext &context) {
  TypeT::template attachInterface<MemoryImageModel<TypeT, Image>>(context);
}

} // namespace

// Must run once the ZADO types are registered in the context, and before values of these types are
// written or read through the interface. Aggregates reach their parts through
// Memory::writeAttribute and Memory::readAttribute, so a new element type needs a model of its own
// here or elsewhere.
void V::ZADO::registerZADOMemoryImageModels(MLIRContext *context) {
  attach<TypeType, TypeValueImage>(*context);
  attach<DTypeType, DTypeImage>(*context);
  attach<StringType, StringImage>(*context);
  attach<GeneratorType, GeneratorImage>(*context);
  attach<FuncType, FunctionImage>(*context);
  attach<PointerType, PointerImage>(*context);
  attach<ParamListType, ParamListImage>(*context);
  attach<NoneType, NoneImage>(*context);
  attach<StructType, StructImage>(*context);
  attach<VariantType, VariantImage>(*context);
  attach<SIMDType, SIMDImage>(*context);
}
