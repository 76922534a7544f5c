//===- InterpreterMemory.cpp - Operations on the interpreter's memory -----===//
//
// Blobs of a space are kept in address order, so translating an address is
// a range test per space and a binary search. Each blob remembers where
// pointers and symbolic slot indices are stored in it, so that a plain write
// cannot tear a live pointer in half and so that memory can be exported with
// its pointers intact.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interfaces/MemoryableTypeInterface.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <cstring>

using namespace mlir;
using namespace V;
using namespace V::InterpreterMemory;

static ErrorOrSuccess outOfBounds(int64_t address) {
  return ErrorOrSuccess(llvm::Twine("address is out-of-bounds: ") + llvm::Twine(address));
}

//===----------------------------------------------------------------------===//
// Little-endian integers
//===----------------------------------------------------------------------===//

void V::InterpreterMemory::storeLittleEndian(const llvm::APInt &value,
                                             uint8_t *bytes, uint64_t numBytes) {
  // Bytes past the value's width become zero, without sign extension, and bits past numBytes are
  // dropped. A 12-bit 0xABC in two bytes gives BC, then the remaining 4 bits as 0A; in four bytes
  // two zero bytes follow.
  for (uint64_t index = 0; index < numBytes; ++index)
    bytes[index] = index * 8 < value.getBitWidth()
                       ? uint8_t(value.extractBitsAsZExtValue(
                             std::min<unsigned>(8, value.getBitWidth() - index * 8),
                             index * 8))
                       : 0;
}

llvm::APInt V::InterpreterMemory::loadLittleEndian(const uint8_t *bytes,
                                                   uint64_t numBytes) {
  // The result is always numBytes * 8 bits wide, so BC 0A comes back as a 16-bit 0x0ABC. Callers
  // cut it to the width of their type.
  llvm::APInt value(unsigned(numBytes * 8), 0);
  for (uint64_t index = 0; index < numBytes; ++index)
    value.insertBits(uint64_t(bytes[index]), unsigned(index * 8), 8);
  return value;
}

int64_t V::InterpreterMemory::loadStoredPointer(const InterpreterBase &interpreter,
                                               const uint8_t *bytes) {
  // The low P bits, without sign: the narrow layout's spaces reach past 2^31,
  // so a 32-bit address of the persistent space may have its top bit set.
  unsigned pointerBits = interpreter.getPointerBitWidth();
  // Without a pointer width there are no bytes to read, and 0 is the null address.
  if (pointerBits == 0)
    return 0;
  llvm::APInt stored = loadLittleEndian(bytes, interpreter.getPointerByteSize());
  // With 32-bit pointers the address 2,200,000,000 must come back as it is; extending the sign
  // would turn it into -2,094,967,296, which lies in no space.
  return int64_t(stored.trunc(pointerBits).zextOrTrunc(64).getZExtValue());
}

//===----------------------------------------------------------------------===//
// Allocation
//===----------------------------------------------------------------------===//

ErrorOr<Blob *> V::InterpreterMemory::placeBlob(InterpreterBase &interpreter,
                                               Space &space, uint64_t size,
                                               uint64_t alignment,
                                               uint32_t addressSpace,
                                               MemoryHandleAttr handle) {
  // An alignment of 0 counts as 1, because alignTo divides by it.
  alignment = std::max<uint64_t>(1, alignment);
  // The new blob goes after the last one, even if that one is released. A freed blob keeps its
  // place in the list, so its addresses are not given out again, and the list stays sorted for the
  // binary search in findBlob.
  int64_t end = space.blobs.empty()
                    ? space.firstAddress
                    : space.blobs.back().start + int64_t(space.blobs.back().size);
  // An allocation may not reach the last address of its space. The spaces lie
  // far below 2^62, so only the alignment and the size can overflow.
  uint64_t limit = uint64_t(space.endAddress);
  // If the last blob ends at 1,000,000,005 and the alignment is 8, the new one starts at
  // 1,000,000,008 and the three bytes between belong to no blob.
  uint64_t start = llvm::alignTo(uint64_t(end), alignment);
  // A start below the end means that the rounding wrapped around. The start is tested against the
  // limit before the subtraction, so that cannot wrap either. An empty wide heap takes at most
  // 999,999,999 bytes at alignment 1.
  if (start < uint64_t(end) || start >= limit || size >= limit - start)
    return ErrorOrSuccess::staticError("interpreter is out of memory!");

  uint8_t *ownedBytes = nullptr;
  // A blob backed by a handle uses the handle's bytes, so it takes nothing from the arena and does
  // not count towards the byte limit.
  if (!handle) {
    ownedBytes = interpreter.allocateBlobBytes(size, alignment);
    if (!ownedBytes)
      return ErrorOrSuccess::staticError("interpreter is out of memory!");
    // The arena hands out memory that earlier evaluations used, so without this a read of
    // unwritten bytes would depend on what ran before.
    std::memset(ownedBytes, 0, size);
  }

  Blob blob;
  blob.start = int64_t(start);
  blob.size = size;
  blob.alignment = alignment;
  blob.addressSpace = addressSpace;
  if (handle) {
    blob.storage = Blob::Storage::Handle;
    blob.handle = handle;
    // The const_cast only fits the shared field type. getWritableAddress refuses blobs that are
    // not owned, so these bytes are not written through it.
    blob.bytes = reinterpret_cast<uint8_t *>(
        const_cast<char *>(handle.getMemory().bytes.data()));
  } else {
    blob.storage = Blob::Storage::Owned;
    blob.bytes = ownedBytes;
  }
  // The blob is appended only after every check has passed, so a failed call leaves the space as
  // it was.
  space.blobs.push_back(std::move(blob));
  // The pointer lives only until the space's list next changes, since appending may move all
  // blobs. Keep the start address or the index instead.
  return &space.blobs.back();
}

ErrorOr<int64_t> V::InterpreterMemory::allocate(InterpreterBase &interpreter,
                                                uint64_t size, uint64_t alignment,
                                                MemoryKind kind) {
  // A size of 0 is accepted and makes a blob without bytes; the next blob of the space may then
  // start at the same address.
  ErrorOr<Blob *> blob = placeBlob(interpreter, interpreter.getSpace(kind), size,
                                   alignment, 0, nullptr);
  if (blob.isError())
    return blob.takeError();
  return (*blob)->start;
}

ErrorOr<int64_t> V::InterpreterMemory::allocateHeap(InterpreterBase &interpreter,
                                                    uint64_t size, uint64_t alignment) {
  // No blob is made for an empty request. The null address it gets is accepted by freeHeap, and
  // any access through it fails in findBlob.
  if (size == 0)
    return int64_t(0);
  return allocate(interpreter, size, alignment, MemoryKind::heap);
}

ErrorOr<int64_t> V::InterpreterMemory::allocateStack(InterpreterBase &interpreter,
                                                     uint64_t size, uint64_t alignment) {
  // The innermost frame counts its stack blobs so that popStackBlobs can drop as many when it
  // returns. A stack blob placed with allocate directly, as in allocateResultSlot, is not counted
  // and outlives the frame.
  interpreter.noteStackAllocation();
  return allocate(interpreter, size, alignment, MemoryKind::stack);
}

ErrorOr<int64_t>
V::InterpreterMemory::allocatePersistent(InterpreterBase &interpreter, uint64_t size,
                                         uint64_t alignment, uint32_t addressSpace) {
  // This differs from allocate in that the blob records the caller's address space, where allocate
  // records 0. The address itself does not depend on it.
  ErrorOr<Blob *> blob =
      placeBlob(interpreter, interpreter.getSpace(MemoryKind::persistent), size,
                alignment, addressSpace, nullptr);
  if (blob.isError())
    return blob.takeError();
  return (*blob)->start;
}

ErrorOr<int64_t>
V::InterpreterMemory::allocateConstantGlobal(InterpreterBase &interpreter,
                                             TypedAttr value, uint64_t size,
                                             uint64_t alignment) {
  Space &space = interpreter.getSpace(MemoryKind::const_global);
  // The blob starts as owned memory because writeAttribute can only fill owned blobs; it is turned
  // into a read-only handle once the value is in.
  ErrorOr<Blob *> placed = placeBlob(interpreter, space, size, alignment, 0, nullptr);
  if (placed.isError())
    return placed.takeError();
  int64_t start = (*placed)->start;
  size_t index = space.blobs.size() - 1;
  ErrorOrSuccess written = writeAttribute(interpreter, start, value);
  // On failure the blob stays in the list, still owned, until the next reset.
  if (written.isError())
    return std::move(written);
  // The write may have appended blobs elsewhere, never in this list's middle:
  // find the blob by its index, not by a pointer taken before the write.
  Blob &blob = space.blobs[index];
  MemoryHandleAttr handle = MemoryHandleAttr::get(
      interpreter.getContext(),
      MemoryHandle{blob.alignment,
                   llvm::ArrayRef<char>(reinterpret_cast<const char *>(blob.bytes),
                                        blob.size),
                   false});
  // From here on writes to the blob are refused, and getConstantAddress finds it when asked for an
  // equal handle. The start address and the pointer marks made by the write are unchanged.
  blob.storage = Blob::Storage::Handle;
  blob.handle = handle;
  blob.bytes = reinterpret_cast<uint8_t *>(
      const_cast<char *>(handle.getMemory().bytes.data()));
  return start;
}

ErrorOr<int64_t> V::InterpreterMemory::getConstantAddress(InterpreterBase &interpreter,
                                                          MemoryHandleAttr handle) {
  Space &space = interpreter.getSpace(MemoryKind::const_global);
  // A handle that already has a blob keeps its address, so the same constant compares equal to
  // itself throughout an evaluation. The search is linear in the number of constant blobs.
  for (const Blob &blob : space.blobs)
    if (blob.storage == Blob::Storage::Handle && blob.handle == handle)
      return blob.start;
  MemoryHandle memory = handle.getMemory();
  ErrorOr<Blob *> blob = placeBlob(interpreter, space, memory.bytes.size(),
                                   memory.alignment, 0, handle);
  if (blob.isError())
    return blob.takeError();
  return (*blob)->start;
}

ErrorOrSuccess V::InterpreterMemory::freeHeap(InterpreterBase &interpreter,
                                              int64_t address) {
  if (address == 0)
    return ErrorOrSuccess::success();
  // Freeing the same blob twice ends here, since findBlob reports a released blob as an error.
  ErrorOr<Blob *> found = findBlob(interpreter.getSpace(MemoryKind::heap), address);
  if (found.isError())
    return found.takeError();
  Blob &blob = **found;
  // A count of 0 belongs to an imported blob that no import reached: it goes
  // negative and the blob is never released.
  if (blob.referenceCount-- == 1) {
    // The blob stays in the list without bytes, so later accesses can be told apart from addresses
    // that were never allocated. Its arena bytes are not given back before the reset.
    blob.storage = Blob::Storage::Released;
    blob.bytes = nullptr;
    blob.handle = nullptr;
  }
  return ErrorOrSuccess::success();
}

//===----------------------------------------------------------------------===//
// Address translation
//===----------------------------------------------------------------------===//

ErrorOr<Blob *> V::InterpreterMemory::findBlob(Space &space, int64_t address) {
  // Zero lies outside every space and would fail the range test as well; testing it first gives
  // null its own message.
  if (address == 0)
    return ErrorOrSuccess::staticError("null address");
  if (!space.contains(address))
    return outOfBounds(address);
  std::vector<Blob> &blobs = space.blobs;
  // This finds the first blob that ends after the address, which works because blobs are sorted
  // and do not overlap. For an address in the gap before a blob it gives that following blob, so
  // callers that need the address inside must check the start, as lookupAddress does. An empty
  // blob with others after it is skipped.
  auto found = std::partition_point(blobs.begin(), blobs.end(), [&](const Blob &blob) {
    return blob.start + int64_t(blob.size) <= address;
  });
  // A zero-size blob at the end of the list is found by its own start.
  if (found == blobs.end() && !blobs.empty() && blobs.back().start == address)
    found = std::prev(blobs.end());
  if (found == blobs.end())
    return outOfBounds(address);
  if (found->isReleased())
    return ErrorOrSuccess::staticError("accessing memory that was freed");
  return &*found;
}

ErrorOr<BlobOffset> V::InterpreterMemory::lookupAddress(InterpreterBase &interpreter,
                                                        int64_t address,
                                                        uint64_t accessSize) {
  // An address in none of the spaces, null included, keeps this default, and findBlob then reports
  // it as null or out of bounds.
  MemoryKind kind = MemoryKind::heap;
  for (MemoryKind candidate : {MemoryKind::heap, MemoryKind::stack,
                               MemoryKind::const_global, MemoryKind::persistent})
    if (interpreter.getSpace(candidate).contains(address)) {
      kind = candidate;
      break;
    }
  ErrorOr<Blob *> found = findBlob(interpreter.getSpace(kind), address);
  if (found.isError())
    return found.takeError();
  Blob *blob = *found;
  // An address before the blob's start (in the gap) wraps to a huge offset.
  uint64_t offset = uint64_t(address) - uint64_t(blob->start);
  // With a blob at 1,000,000,032, address 1,000,000,020 gives 2^64 - 12, larger than any blob, so
  // one comparison covers both ends.
  if (blob->size < offset)
    return outOfBounds(address);
  // The offset is at most the size here, so the subtraction cannot wrap, and a huge access size
  // cannot overflow a sum. Eight bytes at offset 12 of a 16-byte blob fail because only 4 are
  // left. An access size of 0 just asks whether the address belongs to a live blob.
  if (accessSize > blob->size - offset)
    return ErrorOrSuccess(llvm::Twine("memory access size ") + llvm::Twine(accessSize) +
                          " is out-of-bounds");
  return BlobOffset{blob, offset};
}

ErrorOr<const uint8_t *>
V::InterpreterMemory::getReadableAddress(InterpreterBase &interpreter, int64_t address,
                                         uint64_t size) {
  ErrorOr<BlobOffset> found = lookupAddress(interpreter, address, size);
  if (found.isError())
    return found.takeError();
  // Owned and handle blobs can both be read. The host pointer to owned bytes holds until the next
  // reset, even if the list of blobs moves.
  return static_cast<const uint8_t *>(found->blob->bytes + found->offset);
}

// The marks are updated here, before the caller has stored anything, so the caller must then write
// exactly the size and kind it asked for. Otherwise a mark could stand on bytes that are no
// pointer.
ErrorOr<uint8_t *> V::InterpreterMemory::getWritableAddress(InterpreterBase &interpreter,
                                                            int64_t address,
                                                            uint64_t size,
                                                            WriteKind kind) {
  ErrorOr<BlobOffset> found = lookupAddress(interpreter, address, size);
  if (found.isError())
    return found.takeError();
  Blob &blob = *found->blob;
  uint64_t offset = found->offset;
  if (!blob.isOwned())
    return ErrorOrSuccess::staticError("cannot write to memory blob that is not owned");
  unsigned pointerBytes = interpreter.getPointerByteSize();
  // A mark records only where an entry starts, and its length is taken to be the pointer size
  // everywhere, so an entry of another size could not be described.
  if (kind != WriteKind::Data && size != pointerBytes)
    return ErrorOrSuccess::staticError(
        "pointer write size is not equal to pointer bitwidth");

  // Pointers whose target is gone no longer protect their bytes.
  if (kind == WriteKind::Data && blob.pointerRegions && size > 0) {
    OffsetBitSet &regions = *blob.pointerRegions;
    // A pointer that starts up to pointerBytes - 1 bytes earlier still overlaps the write. With
    // 8-byte pointers and offset 20 the search starts at 13, whose last byte is 20; for offset 3
    // it starts at 0.
    uint64_t first = offset + 1 > pointerBytes ? offset + 1 - pointerBytes : 0;
    for (uint64_t mark = regions.findNext(first); mark < offset + size;
         mark = regions.findNext(mark + 1)) {
      if (mark + pointerBytes > blob.size)
        continue;
      int64_t target = loadStoredPointer(interpreter, blob.bytes + mark);
      // The target is looked up with size 0, so any live blob keeps the mark. A pointer into a
      // freed heap blob or a popped stack blob loses it, and so does a stored null. This must come
      // before updatePointerRegions, which would otherwise refuse a partial write over such a
      // pointer.
      if (lookupAddress(interpreter, target, 0).isError())
        regions.reset(mark, mark + pointerBytes);
    }
  }

  // The casts lose nothing: placeBlob keeps every blob smaller than its space, at most
  // 1,000,000,000 bytes.
  ErrorOrSuccess updated =
      updatePointerRegions(blob, uint32_t(offset), uint32_t(size), pointerBytes, kind);
  if (updated.isError())
    return std::move(updated);
  return blob.bytes + offset;
}

ErrorOrSuccess V::InterpreterMemory::updatePointerRegions(Blob &blob, uint32_t offset,
                                                          uint32_t size,
                                                          unsigned pointerBytes,
                                                          WriteKind kind) {
  // Symbolic slot indices have their own set; plain data and pointer writes both work on the
  // pointer marks.
  std::optional<OffsetBitSet> &marks =
      kind == WriteKind::Symbol ? blob.symbolReferences : blob.pointerRegions;
  // A missing set means that nothing was marked yet, so there is nothing to tear. Plain data
  // leaves it missing, which saves the memory for blobs that hold only data.
  if (!marks) {
    if (kind == WriteKind::Data)
      return ErrorOrSuccess::success();
    marks.emplace(blob.size);
    marks->set(offset);
    return ErrorOrSuccess::success();
  }
  // A stored pointer that starts before the write and reaches into it, or
  // starts inside it and reaches past its end, would be torn.
  auto backBy = [&](uint64_t position) -> uint64_t {
    return position + 1 > pointerBytes ? position + 1 - pointerBytes : 0;
  };
  uint64_t end = uint64_t(offset) + size;
  // With 8-byte pointers and a write to [16, 24), the first range is 9 to 15 and the second is 17
  // to 23. A pointer at 16 is in neither, so it may be replaced whole. A 4-byte write to [16, 20)
  // has 13 to 19 as its second range and is refused there. The test precedes every change, so a
  // refused write leaves the marks alone.
  if (marks->any(backBy(offset), offset) || marks->any(backBy(end), end))
    return ErrorOrSuccess::staticError("write clobbers a pointer region");
  // Plain data that covers whole pointers removes their marks, while a pointer or symbol write
  // marks its first byte.
  if (kind != WriteKind::Data)
    marks->set(offset);
  else if (size > 0)
    marks->reset(offset, end);
  return ErrorOrSuccess::success();
}

ErrorOrSuccess V::InterpreterMemory::copyPointerRegions(InterpreterBase &interpreter,
                                                        int64_t source,
                                                        int64_t destination,
                                                        uint64_t size) {
  // Marks are carried over only from heap sources; for a source in another space this does nothing
  // and still succeeds.
  if (size == 0 || !interpreter.getSpace(MemoryKind::heap).contains(source))
    return ErrorOrSuccess::success();
  ErrorOr<BlobOffset> from = lookupAddress(interpreter, source, size);
  if (from.isError())
    return from.takeError();
  ErrorOr<BlobOffset> to = lookupAddress(interpreter, destination, size);
  if (to.isError())
    return to.takeError();
  unsigned pointerBytes = interpreter.getPointerByteSize();
  // The member pointer lets the same loop serve pointer marks and symbol marks, which have the
  // same entry size.
  auto copyMarks = [&](std::optional<OffsetBitSet> Blob::*member) {
    const std::optional<OffsetBitSet> &sourceMarks = from->blob->*member;
    if (!sourceMarks)
      return;
    std::optional<OffsetBitSet> &destinationMarks = to->blob->*member;
    if (!destinationMarks)
      destinationMarks.emplace(to->blob->size);
    // Only entries that lie completely in the copied range are taken. For 12 bytes and 8-byte
    // pointers the starts 0 to 4 qualify, while one at 6 would be cut off. Marks are only added
    // here, and a plain data write clears pointer marks, so the destination's getWritableAddress
    // call has to come first.
    for (uint64_t index = 0; index + pointerBytes <= size; ++index)
      if (sourceMarks->test(from->offset + index))
        destinationMarks->set(to->offset + index);
  };
  copyMarks(&Blob::pointerRegions);
  copyMarks(&Blob::symbolReferences);
  return ErrorOrSuccess::success();
}

//===----------------------------------------------------------------------===//
// Typed values
//===----------------------------------------------------------------------===//

static ErrorOrSuccess notMemoryable(Type type) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << type << " does not implement MemoryableTypeInterface";
  return ErrorOrSuccess(text);
}

/// Writes the low bytes of an integer or float bit pattern as plain data.
static ErrorOrSuccess writeScalar(InterpreterBase &interpreter, int64_t address,
                                  Type type, const llvm::APInt &bits) {
  uint64_t size = getTypeByteSize(interpreter.getTarget(), type).value_or(0);
  ErrorOr<uint8_t *> bytes =
      getWritableAddress(interpreter, address, size, WriteKind::Data);
  if (bytes.isError())
    return bytes.takeError();
  storeLittleEndian(bits, *bytes, size);
  return ErrorOrSuccess::success();
}

ErrorOrSuccess V::InterpreterMemory::writeAttribute(InterpreterBase &interpreter,
                                                    int64_t address, TypedAttr value) {
  if (!interpreter.getTarget())
    return ErrorOrSuccess::staticError("attribute write requires a target model");
  if (auto integer = dyn_cast<IntegerAttr>(value)) {
    llvm::APInt bits = integer.getValue();
    // The value is brought to the target's index width with its sign, so -1 on a 32-bit target is
    // stored as four FF bytes.
    if (isa<IndexType>(integer.getType()))
      bits = bits.sextOrTrunc(interpreter.getIndexBitWidth());
    return writeScalar(interpreter, address, integer.getType(), bits);
  }
  // Floats are stored by bit pattern, not by value: a 32-bit 1.0 is 0x3F800000 and goes to memory
  // as 00 00 80 3F.
  if (auto floating = dyn_cast<FloatAttr>(value))
    return writeScalar(interpreter, address, floating.getType(),
                       floating.getValue().bitcastToAPInt());
  // Nothing is written and the address is not even checked; the bytes keep what they held, which
  // is zero in a fresh blob.
  if (isa<UninitMemAttr>(value))
    return ErrorOrSuccess::success();
  // Types outside the builtin scalars define their own byte form. They get the interpreter as well
  // as the address, so they can use the memory operations themselves.
  auto memoryable = dyn_cast<MemoryableTypeInterface>(value.getType());
  if (!memoryable)
    return notMemoryable(value.getType());
  return memoryable.writeToMemory(value, address, interpreter);
}

ErrorOr<TypedAttr> V::InterpreterMemory::readAttribute(InterpreterBase &interpreter,
                                                       int64_t address, Type type) {
  if (!interpreter.getTarget())
    return ErrorOrSuccess::staticError("attribute read requires a target model");
  // The scalar cases mirror writeAttribute, so a value written and read back with the same type is
  // unchanged.
  if (isa<IndexType, IntegerType, FloatType>(type)) {
    uint64_t size = getTypeByteSize(interpreter.getTarget(), type).value_or(0);
    ErrorOr<const uint8_t *> bytes = getReadableAddress(interpreter, address, size);
    if (bytes.isError())
      return bytes.takeError();
    llvm::APInt stored = loadLittleEndian(*bytes, size);
    if (auto floatType = dyn_cast<FloatType>(type)) {
      // The bytes can hold more bits than the format, so the extra ones are cut off before the
      // pattern is interpreted.
      llvm::APFloat value(floatType.getFloatSemantics(),
                          stored.zextOrTrunc(floatType.getWidth()));
      return TypedAttr(FloatAttr::get(type, value));
    }
    // An index attribute holds 64 bits whatever the target. The value is first cut to the target's
    // width and then extended with its sign, so four FF bytes on a 32-bit target read as -1 and
    // not as 4,294,967,295.
    if (isa<IndexType>(type))
      return TypedAttr(IntegerAttr::get(
          type, stored.zextOrTrunc(interpreter.getIndexBitWidth()).sextOrTrunc(64)));
    // Padding bits are dropped: a 12-bit integer stored as BC 0A is loaded as 0x0ABC and cut to
    // 0xABC.
    return TypedAttr(IntegerAttr::get(
        type, stored.zextOrTrunc(cast<IntegerType>(type).getWidth())));
  }
  auto memoryable = dyn_cast<MemoryableTypeInterface>(type);
  if (!memoryable)
    return notMemoryable(type);
  return memoryable.readFromMemory(address, interpreter);
}

ErrorOr<TypedAttr> V::InterpreterMemory::loadPointerConstant(InterpreterBase &interpreter,
                                                             Attribute pointer,
                                                             Type type) {
  // A null attribute is accepted and gets the same error as one that is no pointer. A memory
  // reference has to be imported first, as loadThroughReference does.
  auto constant = dyn_cast_or_null<PointerAttr>(pointer);
  if (!constant)
    return ErrorOrSuccess::staticError("not a pointer constant");
  return readAttribute(interpreter, constant.getAddr(), type);
}

ErrorOr<PointerAttr> V::InterpreterMemory::allocateResultSlot(InterpreterBase &interpreter,
                                                              Type valueType,
                                                              Type pointerType) {
  std::optional<uint64_t> size, alignment;
  // Without a target both values stay empty, which leads to the same error as a type whose layout
  // is unknown.
  if (TargetInfoAttr target = interpreter.getTarget()) {
    size = getTypeAllocSize(target, valueType);
    alignment = getTypeAlignment(target, valueType);
  }
  if (!size || !alignment)
    return ErrorOrSuccess::staticError(
        "could not get result slot type size or alignment");
  // The slot belongs to no frame: it lives until the next reset.
  ErrorOr<int64_t> slot = allocate(interpreter, *size, *alignment, MemoryKind::stack);
  if (slot.isError())
    return slot.takeError();
  return PointerAttr::get(interpreter.getContext(), *slot, pointerType);
}

ErrorOr<PointerAttr> V::InterpreterMemory::resolveStoreToMem(InterpreterBase &interpreter,
                                                             StoreToMemAttr store) {
  TypedAttr value = store.getValue();
  // The null test must come first, because the value's type is needed to size the slot.
  if (!value)
    return ErrorOrSuccess::staticError("store to memory has null value");
  if (!interpreter.getTarget())
    return ErrorOrSuccess::staticError("store to memory requires a target model");
  ErrorOr<PointerAttr> slot =
      allocateResultSlot(interpreter, value.getType(), store.getType());
  if (slot.isError())
    return slot.takeError();
  // If the write fails, the slot stays allocated until the next reset, but its address is not
  // handed out.
  ErrorOrSuccess written = writeAttribute(interpreter, slot->getAddr(), value);
  if (written.isError())
    return std::move(written);
  return *slot;
}

//===----------------------------------------------------------------------===//
// Symbolic slots
//===----------------------------------------------------------------------===//

uint64_t V::InterpreterMemory::getOrAddSymbolicSlot(InterpreterBase &interpreter,
                                                    TypedAttr value) {
  std::vector<TypedAttr> &slots = interpreter.getSymbolicSlots();
  // Equal attributes are the same object in MLIR, so this compares identities, and storing a value
  // twice gives the same index. Slots are only appended, so an index already written to memory
  // stays valid until resetMemory.
  auto found = llvm::find(slots, value);
  if (found != slots.end())
    return uint64_t(found - slots.begin());
  slots.push_back(value);
  // The new value is the last one: with three slots before, it gets index 3.
  return slots.size() - 1;
}

ErrorOr<TypedAttr> V::InterpreterMemory::getSymbolicSlot(InterpreterBase &interpreter,
                                                         uint64_t index) {
  const std::vector<TypedAttr> &slots = interpreter.getSymbolicSlots();
  // The index may have been read back from interpreted memory, so it is checked instead of
  // assumed; an index equal to the number of slots is already outside.
  if (index >= slots.size())
    return ErrorOrSuccess(llvm::Twine("symbolic memory slot is out-of-bounds: ") +
                          llvm::Twine(index));
  return slots[index];
}
