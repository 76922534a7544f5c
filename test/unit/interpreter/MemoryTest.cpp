//===- MemoryTest.cpp - The interpreter's simulated memory ----------------===//
//
// Address layouts, allocation, address translation, pointer marks, constant
// blobs, typed scalar reads and writes and symbolic slots, on targets with
// narrow and wide pointers.
//
//===----------------------------------------------------------------------===//

#include "test/unit/interpreter/TestInterpreter.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mlir;
using namespace V;
using namespace V::InterpreterMemory;
using V::testing::messageOf;
using V::testing::TestInterpreter;

namespace {

// Tests the interpreter's simulated memory from the address layout up to typed values, on targets
// with different pointer widths. A test first calls make to build an interpreter for its target;
// the allocation, write and copy helpers work on that interpreter and must not run before it
// exists. Results are mostly compared as text through messageOf, which gives the error message, or
// "value" or "success" when there is none. Blobs are handed out at rising addresses, so the
// expected addresses follow from the sizes and alignments requested before them.
class InterpreterMemoryTest : public ::testing::Test {
protected:
  InterpreterMemoryTest() { context.loadDialect<VDialect, InterpreterDialect>(); }

  TestInterpreter &make(unsigned pointerBits,
                        std::optional<int64_t> indexBits = std::nullopt) {
    // emplace destroys the previous interpreter, so a reference from an earlier make is dead after
    // the next one.
    interpreter.emplace(V::testing::makeTarget(context, pointerBits, indexBits));
    return *interpreter;
  }

  int64_t heap(uint64_t size, uint64_t alignment = 8) {
    ErrorOr<int64_t> address = allocateHeap(*interpreter, size, alignment);
    EXPECT_TRUE(address.hasValue()) << messageOf(address);
    // A failed allocation is recorded and the test continues with the null address, so that the
    // optional-like result is not read while empty.
    return address.hasValue() ? *address : 0;
  }
  int64_t stack(uint64_t size, uint64_t alignment = 8) {
    ErrorOr<int64_t> address = allocateStack(*interpreter, size, alignment);
    EXPECT_TRUE(address.hasValue()) << messageOf(address);
    return address.hasValue() ? *address : 0;
  }
  /// The message of a write of \p size bytes of \p kind at \p address.
  std::string write(int64_t address, uint64_t size, WriteKind kind = WriteKind::Data) {
    // No bytes are stored, but asking is not without effect: a request that covers a whole stored
    // pointer already removes its mark.
    return messageOf(getWritableAddress(*interpreter, address, size, kind));
  }
  /// Stores \p target as a pointer at \p address.
  void storePointer(int64_t address, int64_t target) {
    // Taking the size from the target lets the same helper store 8-byte and 4-byte pointers; a
    // narrow slot receives the low bytes of the 64-bit value.
    unsigned bytes = interpreter->getPointerByteSize();
    ErrorOr<uint8_t *> slot =
        getWritableAddress(*interpreter, address, bytes, WriteKind::Pointer);
    ASSERT_TRUE(slot.hasValue()) << messageOf(slot);
    storeLittleEndian(llvm::APInt(64, uint64_t(target)), *slot, bytes);
  }
  /// Copies \p size bytes as memory copies do: the bytes, then the marks.
  std::string copy(int64_t source, int64_t destination, uint64_t size) {
    ErrorOr<const uint8_t *> from = getReadableAddress(*interpreter, source, size);
    if (from.isError())
      return messageOf(from);
    // The data write comes before the marks are copied because it drops the marks it covers. In
    // the other order it would wipe out those just carried over.
    ErrorOr<uint8_t *> to =
        getWritableAddress(*interpreter, destination, size, WriteKind::Data);
    if (to.isError())
      return messageOf(to);
    // memmove, since source and destination may overlap within one blob.
    std::memmove(*to, *from, size);
    return messageOf(copyPointerRegions(*interpreter, source, destination, size));
  }
  std::string outOfBounds(int64_t address) {
    return "address is out-of-bounds: " + std::to_string(address);
  }

  MLIRContext context;
  // Optional because each test picks its own target, some of them several in turn.
  std::optional<TestInterpreter> interpreter;
};

//===----------------------------------------------------------------------===//
// Layout and allocation
//===----------------------------------------------------------------------===//

TEST_F(InterpreterMemoryTest, SpacesFollowThePointerWidth) {
  // Any width below 64 in this table, even 63, gets the narrow layout. That one ends at
  // 2,250,000,000, which still fits in 32 unsigned bits.
  struct Case {
    unsigned pointerBits;
    int64_t heap, stack, constGlobal, persistent, end;
  } cases[] = {
      {64, 1'000'000'000, 2'000'000'000, 3'000'000'000, 4'000'000'000, 5'000'000'000},
      {32, 250'000'000, 750'000'000, 1'250'000'000, 1'750'000'000, 2'250'000'000},
      {63, 250'000'000, 750'000'000, 1'250'000'000, 1'750'000'000, 2'250'000'000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pointerBits);
    TestInterpreter &memory = make(c.pointerBits);
    EXPECT_EQ(memory.getSpace(MemoryKind::heap).firstAddress, c.heap);
    EXPECT_EQ(memory.getSpace(MemoryKind::stack).firstAddress, c.stack);
    EXPECT_EQ(memory.getSpace(MemoryKind::const_global).firstAddress, c.constGlobal);
    EXPECT_EQ(memory.getSpace(MemoryKind::persistent).firstAddress, c.persistent);
    EXPECT_EQ(memory.getSpace(MemoryKind::persistent).endAddress, c.end);
    EXPECT_EQ(heap(16, 8), c.heap);
    // The next blob starts at the next multiple of its alignment.
    EXPECT_EQ(heap(4, 16), c.heap + 16);
    // The 4-byte blob at +16 ends at +20, which alignment 1 accepts as it is. This one byte then
    // ends at +21, which the next request rounds up to +24.
    EXPECT_EQ(heap(1, 1), c.heap + 20);
    EXPECT_EQ(heap(8, 8), c.heap + 24);
    // Each space counts its own addresses: the four heap blobs do not move the first stack
    // address.
    EXPECT_EQ(stack(4), c.stack);
    ErrorOr<int64_t> persistent = allocatePersistent(memory, 8, 8, 3);
    ASSERT_TRUE(persistent.hasValue());
    EXPECT_EQ(*persistent, c.persistent);
    EXPECT_EQ(memory.getSpace(MemoryKind::persistent).blobs.back().addressSpace, 3u);
  }
}

TEST_F(InterpreterMemoryTest, AllocationsAreZeroFilledAndCountedOnTheStack) {
  TestInterpreter &memory = make(64);
  int64_t first = stack(0);
  // A zero-size stack blob still has an address of its own.
  EXPECT_NE(first, 0);
  // Reading zero bytes from a blob of zero bytes is in bounds.
  EXPECT_EQ(messageOf(getReadableAddress(memory, first, 0)), "value");
  int64_t second = stack(16);
  // The zero-size allocation counts as well.
  EXPECT_EQ(memory.stackAllocations, 2u);
  ErrorOr<const uint8_t *> bytes = getReadableAddress(memory, second, 16);
  ASSERT_TRUE(bytes.hasValue());
  for (unsigned index = 0; index < 16; ++index)
    EXPECT_EQ((*bytes)[index], 0);
  // A zero-size heap allocation is the null address and takes nothing.
  EXPECT_EQ(heap(0), 0);
  // In contrast to the stack, no blob is recorded for a zero-size heap request.
  EXPECT_TRUE(memory.getSpace(MemoryKind::heap).blobs.empty());
}

TEST_F(InterpreterMemoryTest, AllocationMayNotReachTheEndOfItsSpace) {
  TestInterpreter &memory = make(64);
  // The wide heap runs from 1,000,000,000 to 2,000,000,000, so a blob of this size would end
  // exactly at the end address, which is already refused.
  uint64_t room = 1'000'000'000;
  EXPECT_EQ(messageOf(allocateHeap(memory, room, 1)), "interpreter is out of memory!");
  EXPECT_TRUE(memory.getSpace(MemoryKind::heap).blobs.empty());
  // Sizes and alignments that would overflow the address arithmetic.
  EXPECT_EQ(messageOf(allocateHeap(memory, ~uint64_t(0), 1)),
            "interpreter is out of memory!");
  // Rounding the first heap address up to a multiple of 2^63 gives 2^63 itself, one more than a
  // signed 64-bit address can hold.
  EXPECT_EQ(messageOf(allocateHeap(memory, 1, uint64_t(1) << 63)),
            "interpreter is out of memory!");
  // Zero alignment is taken as 1.
  EXPECT_EQ(messageOf(allocateHeap(memory, 1, 0)), "value");
  // After that byte, the rest of the space minus one would end exactly at
  // the space's end.
  EXPECT_EQ(messageOf(allocateHeap(memory, room - 1, 1)),
            "interpreter is out of memory!");
  // Just the one-byte blob: refused requests leave nothing behind.
  EXPECT_EQ(memory.getSpace(MemoryKind::heap).blobs.size(), 1u);
}

TEST_F(InterpreterMemoryTest, OwnedBytesStayWithinTheirLimitUntilAReset) {
  TestInterpreter &memory = make(64);
  memory.setOwnedBytesLimit(64);
  heap(40);
  // 40 + 32 = 72 is over the limit of 64. The limit spans the spaces, so heap bytes count against
  // the stack.
  EXPECT_EQ(messageOf(allocateStack(memory, 32, 8)), "interpreter is out of memory!");
  EXPECT_TRUE(memory.getSpace(MemoryKind::stack).blobs.empty());
  // Freed bytes stay taken; constants backed by their handle take none.
  EXPECT_EQ(messageOf(freeHeap(memory, memory.getSpace(MemoryKind::heap).blobs[0].start)),
            "success");
  // The freed 40 bytes still count, so this is 72 again.
  EXPECT_EQ(messageOf(allocateHeap(memory, 32, 8)), "interpreter is out of memory!");
  EXPECT_EQ(messageOf(getConstantAddress(memory, MemoryHandleAttr::get(&context, "text"))),
            "value");
  // 40 + 24 reaches the limit of 64 exactly, which is allowed.
  stack(24);
  EXPECT_EQ(memory.getOwnedBytes(), 64u);
  memory.resetMemory();
  EXPECT_EQ(memory.getOwnedBytes(), 0u);
  // The whole limit is available again after the reset.
  heap(64);
}

TEST_F(InterpreterMemoryTest, FreeingReleasesOnceAndOnlyHeapBlobs) {
  TestInterpreter &memory = make(64);
  // Freeing null does nothing and succeeds.
  EXPECT_EQ(messageOf(freeHeap(memory, 0)), "success");
  int64_t block = heap(16);
  int64_t other = stack(8);
  // The address is valid, but it belongs to the stack, so the heap does not know it.
  EXPECT_EQ(messageOf(freeHeap(memory, other)), outOfBounds(other));
  // Any address inside the blob frees it.
  EXPECT_EQ(messageOf(freeHeap(memory, block + 4)), "success");
  // Releasing keeps the blob in the list, which is why the second free can say what happened
  // instead of calling the address unknown.
  EXPECT_EQ(messageOf(freeHeap(memory, block)), "accessing memory that was freed");
  EXPECT_EQ(messageOf(getReadableAddress(memory, block, 1)),
            "accessing memory that was freed");
  // Released blobs keep their addresses: the next blob comes after them.
  EXPECT_EQ(heap(8), block + 16);
  // A blob no import reached (count 0) is never released.
  memory.getSpace(MemoryKind::heap).blobs.back().referenceCount = 0;
  // The free reports success but has no effect, as the read after it shows.
  EXPECT_EQ(messageOf(freeHeap(memory, block + 16)), "success");
  EXPECT_EQ(messageOf(getReadableAddress(memory, block + 16, 8)), "value");
}

//===----------------------------------------------------------------------===//
// Address translation
//===----------------------------------------------------------------------===//

TEST_F(InterpreterMemoryTest, AddressesTranslateWithinTheirBlob) {
  TestInterpreter &memory = make(64);
  int64_t first = heap(12, 4);   // [s, s+12)
  int64_t second = heap(4, 4);   // [s+12, s+16): no gap
  int64_t third = heap(8, 32);   // [s+32, s+40): gap of 16 bytes
  ASSERT_EQ(second, first + 12);
  ASSERT_EQ(third, first + 32);
  // The first access would run into the second blob's bytes: blobs may touch, but one access may
  // not span them. Where they touch, first + 12 is the start of the second and not the end of the
  // first. first + 20 falls into the gap from 16 to 32, and third + 8 is one past a blob that
  // nothing follows. Error cases leave the last two fields at their defaults, which are not
  // compared.
  struct Case {
    int64_t address;
    uint64_t size;
    std::string message;
    int64_t blobStart = 0;
    uint64_t offset = 0;
  } cases[] = {
      {first + 8, 8, "memory access size 8 is out-of-bounds"},
      {first + 12, 4, "value", second, 0},
      {first + 11, 1, "value", first, 11},
      {first + 20, 0, outOfBounds(first + 20)},
      {third + 8, 0, outOfBounds(third + 8)},
      {third + 7, 1, "value", third, 7},
      {0, 1, "null address"},
      {5, 1, outOfBounds(5)},
      {-7, 1, outOfBounds(-7)},
      {memory.getSpace(MemoryKind::stack).firstAddress, 1,
       outOfBounds(memory.getSpace(MemoryKind::stack).firstAddress)},
  };
  for (const Case &c : cases) {
    // Traced as a distance from the first blob, which is easier to match with the table than a
    // full address.
    SCOPED_TRACE(c.address - first);
    ErrorOr<BlobOffset> found = lookupAddress(memory, c.address, c.size);
    EXPECT_EQ(messageOf(found), c.message);
    if (found.hasValue()) {
      EXPECT_EQ(found->blob->start, c.blobStart);
      EXPECT_EQ(found->offset, c.offset);
    }
  }
  // A zero-size blob at the end of its space's list is found by its start.
  ErrorOr<int64_t> empty = allocate(memory, 0, 1, MemoryKind::heap);
  // allocate is called directly because allocateHeap answers a zero size with null and makes no
  // blob.
  ASSERT_TRUE(empty.hasValue());
  EXPECT_EQ(*empty, third + 8);
  // The same address, third + 8, was out of bounds in the table above; the empty blob that now
  // starts there makes it valid, though for zero bytes only.
  EXPECT_EQ(messageOf(lookupAddress(memory, *empty, 0)), "value");
  EXPECT_EQ(messageOf(lookupAddress(memory, *empty, 1)),
            "memory access size 1 is out-of-bounds");
}

//===----------------------------------------------------------------------===//
// Pointer marks
//===----------------------------------------------------------------------===//

TEST_F(InterpreterMemoryTest, StoredPointersCannotBeTorn) {
  make(64);
  int64_t holder = heap(32);
  int64_t pointee = heap(8);
  // The pointer takes up holder + 8 to holder + 16. The writes below hit its tail, hit its head,
  // stop right before it and start right after it.
  storePointer(holder + 8, pointee);
  EXPECT_EQ(write(holder + 12, 4), "write clobbers a pointer region");
  EXPECT_EQ(write(holder + 4, 8), "write clobbers a pointer region");
  EXPECT_EQ(write(holder + 4, 4), "value");
  EXPECT_EQ(write(holder + 16, 8), "value");
  // A write that covers the whole pointer removes it.
  EXPECT_EQ(write(holder, 24), "value");
  // The same write was refused above; with the mark gone, the bytes are plain data.
  EXPECT_EQ(write(holder + 12, 4), "value");

  storePointer(holder + 8, pointee);
  // Replacing a pointer by another at the same place tears nothing.
  EXPECT_EQ(write(holder + 8, 8, WriteKind::Pointer), "value");
  // This pointer would take up +12 to +20 and cut the old one in half, so a pointer write gets no
  // exemption.
  EXPECT_EQ(write(holder + 12, 8, WriteKind::Pointer), "write clobbers a pointer region");
  // A pointer write must be exactly 8 bytes on this target, whatever it covers.
  EXPECT_EQ(write(holder + 8, 4, WriteKind::Pointer),
            "pointer write size is not equal to pointer bitwidth");
  // Symbol indices are marked apart: a symbol write ignores pointer marks.
  EXPECT_EQ(write(holder + 12, 8, WriteKind::Symbol), "value");
}

TEST_F(InterpreterMemoryTest, DeadPointersDoNotProtectTheirBytes) {
  make(64);
  int64_t holder = heap(32);
  int64_t pointee = heap(8);
  storePointer(holder + 8, pointee);
  ASSERT_EQ(messageOf(freeHeap(*interpreter, pointee)), "success");
  // The mark was set while the target lived. Whether it protects its bytes is decided at the time
  // of the write, by looking up where the stored pointer leads.
  EXPECT_EQ(write(holder + 12, 4), "value");
  // Null and out-of-space pointers protect nothing either.
  storePointer(holder + 16, 0);
  EXPECT_EQ(write(holder + 18, 2), "value");
  // 12345 lies below the first space, so it can never lead to a blob.
  storePointer(holder, 12345);
  EXPECT_EQ(write(holder + 4, 4), "value");
}

TEST_F(InterpreterMemoryTest, NarrowPointersReachEverySpace) {
  TestInterpreter &memory = make(32);
  int64_t holder = heap(16, 4);
  int64_t pointee = heap(4, 4);
  storePointer(holder + 4, pointee);
  // Pointers are 4 bytes here, so this one takes up +4 to +8 and the write hits its second half.
  EXPECT_EQ(write(holder + 6, 2), "write clobbers a pointer region");
  EXPECT_EQ(write(holder + 4, 8, WriteKind::Pointer),
            "pointer write size is not equal to pointer bitwidth");
  // The persistent space of the narrow layout reaches past 2^31: a pointer
  // there has its top bit set and still protects its bytes. (Placing a blob
  // there by allocation would take half a gigabyte.)
  Blob far;
  // Above 2^31 = 2,147,483,648 and below the persistent space's end at 2,250,000,000. Read back
  // from 4 bytes as a signed number it would be -2,094,967,296 and match no blob, so the stored
  // pointer has to be extended without its sign.
  far.start = 2'200'000'000;
  far.size = 4;
  far.bytes = memory.allocateBlobBytes(4, 4);
  // The blob is put into the list by hand, so no address below it is taken up.
  memory.getSpace(MemoryKind::persistent).blobs.push_back(far);
  storePointer(holder + 8, far.start);
  EXPECT_EQ(write(holder + 10, 2), "write clobbers a pointer region");
  // Nothing lives at 2^31: that pointer is dead.
  storePointer(holder + 12, int64_t(0x80000000u));
  // 2^31 is inside the persistent space, but the hand-placed blob starts later, at 2,200,000,000.
  // Being in a space is not enough to count as alive.
  EXPECT_EQ(write(holder + 14, 2), "value");
}

TEST_F(InterpreterMemoryTest, CopiesFromTheHeapCarryPointerMarks) {
  make(64);
  int64_t pointee = heap(8);
  int64_t source = heap(16);
  storePointer(source + 8, pointee);
  int64_t destination = stack(24);
  // The mark at source + 8 moves along with its bytes to destination + 16, so the write at +20
  // hits its second half.
  ASSERT_EQ(copy(source, destination + 8, 16), "success");
  EXPECT_EQ(write(destination + 20, 4), "write clobbers a pointer region");
  // Copies from the stack carry nothing.
  int64_t stackCopy = stack(16);
  // The source bytes do hold a marked pointer, so the missing mark in the copy comes from the
  // source being on the stack.
  ASSERT_EQ(copy(destination + 8, stackCopy, 16), "success");
  EXPECT_EQ(write(stackCopy + 12, 4), "value");
  // Fewer bytes than a pointer carry nothing either.
  int64_t small = heap(16);
  // Seven of the pointer's eight bytes are copied; a partial pointer must not be marked as a whole
  // one.
  ASSERT_EQ(copy(source + 8, small, 7), "success");
  EXPECT_EQ(write(small + 4, 4), "value");
  // source + 64 is past the last heap blob, so the destination lookup fails and the error is
  // passed on.
  EXPECT_EQ(messageOf(copyPointerRegions(*interpreter, source, source + 64, 8)),
            outOfBounds(source + 64));
}

//===----------------------------------------------------------------------===//
// Constants
//===----------------------------------------------------------------------===//

TEST_F(InterpreterMemoryTest, ConstantBlobsAreSharedAndReadOnly) {
  TestInterpreter &memory = make(64);
  const char text[] = "hi";
  MemoryHandleAttr handle =
      MemoryHandleAttr::get(&context, MemoryHandle{16, llvm::ArrayRef<char>(text, 3), true});
  ErrorOr<int64_t> first = getConstantAddress(memory, handle);
  ErrorOr<int64_t> again = getConstantAddress(memory, handle);
  ASSERT_TRUE(first.hasValue() && again.hasValue());
  // The same handle leads back to the blob already placed for it.
  EXPECT_EQ(*first, *again);
  EXPECT_EQ(*first % 16, 0);
  EXPECT_EQ(write(*first, 1), "cannot write to memory blob that is not owned");
  ErrorOr<const uint8_t *> bytes = getReadableAddress(memory, *first, 3);
  ASSERT_TRUE(bytes.hasValue());
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(*bytes)), "hi");

  // Global constants are frozen after their write; equal values still get
  // blobs of their own, backed by one handle.
  TypedAttr value = IntegerAttr::get(IntegerType::get(&context, 32), 7);
  ErrorOr<int64_t> global = allocateConstantGlobal(memory, value, 4, 4);
  ErrorOr<int64_t> twin = allocateConstantGlobal(memory, value, 4, 4);
  ASSERT_TRUE(global.hasValue() && twin.hasValue());
  EXPECT_NE(*global, *twin);
  // Held as a reference, so it also sees the blobs added further down.
  const Space &space = memory.getSpace(MemoryKind::const_global);
  // Blob 0 is the string from above, so the two globals are blobs 1 and 2.
  EXPECT_EQ(space.blobs[1].handle, space.blobs[2].handle);
  EXPECT_EQ(write(*global, 4), "cannot write to memory blob that is not owned");
  ErrorOr<TypedAttr> read = readAttribute(memory, *global, value.getType());
  ASSERT_TRUE(read.hasValue());
  EXPECT_EQ(*read, value);
  // A handle that a frozen global made is found by getConstantAddress too.
  EXPECT_EQ(*getConstantAddress(memory, space.blobs[1].handle), *global);

  // A failed write leaves the blob allocated and owned.
  TypedAttr wide = IntegerAttr::get(IntegerType::get(&context, 64), 1);
  // An 8-byte value does not fit the 4-byte blob. Space is allocated before the value is written,
  // so the failure comes too late to undo the allocation.
  EXPECT_EQ(messageOf(allocateConstantGlobal(memory, wide, 4, 4)),
            "memory access size 8 is out-of-bounds");
  // Still owned, hence not frozen: freezing comes after a successful write.
  EXPECT_TRUE(space.blobs.back().isOwned());
}

//===----------------------------------------------------------------------===//
// Typed scalars
//===----------------------------------------------------------------------===//

TEST_F(InterpreterMemoryTest, ScalarsRoundTripThroughTheirBytes) {
  TestInterpreter &memory = make(64);
  Builder builder(&context);
  // The expected bytes are little-endian with no padding. 1.0f has the bit pattern 0x3F800000 and
  // so reads 00 00 80 3F, and the 24-bit integer takes three bytes.
  struct Case {
    TypedAttr value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {builder.getIntegerAttr(builder.getI1Type(), 1), {0x01}},
      {builder.getIntegerAttr(builder.getI8Type(), -2), {0xFE}},
      {builder.getIntegerAttr(builder.getI16Type(), 0x1234), {0x34, 0x12}},
      {builder.getIntegerAttr(builder.getIntegerType(24), 0x123456), {0x56, 0x34, 0x12}},
      {builder.getI32IntegerAttr(-1), {0xFF, 0xFF, 0xFF, 0xFF}},
      {builder.getI64IntegerAttr(0x0102030405060708),
       {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {builder.getIndexAttr(-3), {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {builder.getF32FloatAttr(1.0f), {0x00, 0x00, 0x80, 0x3F}},
      {builder.getF64FloatAttr(-2.0), {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
      {builder.getFloatAttr(builder.getBF16Type(), 1.0), {0x80, 0x3F}},
      {builder.getFloatAttr(builder.getF16Type(), 1.0), {0x00, 0x3C}},
  };
  for (const Case &c : cases) {
    std::string text;
    llvm::raw_string_ostream(text) << c.value;
    SCOPED_TRACE(text);
    // Each case gets a fresh, zero-filled blob, so a non-zero byte after the value would show that
    // the write went too far.
    int64_t address = heap(16);
    ASSERT_EQ(messageOf(writeAttribute(memory, address, c.value)), "success");
    ErrorOr<const uint8_t *> bytes = getReadableAddress(memory, address, 16);
    ASSERT_TRUE(bytes.hasValue());
    EXPECT_EQ(std::vector<uint8_t>(*bytes, *bytes + c.bytes.size()), c.bytes);
    for (size_t index = c.bytes.size(); index < 16; ++index)
      EXPECT_EQ((*bytes)[index], 0) << index;
    ErrorOr<TypedAttr> read = readAttribute(memory, address, c.value.getType());
    ASSERT_TRUE(read.hasValue()) << messageOf(read);
    // The comparison includes the type, so an integer of another width with the same number would
    // fail.
    EXPECT_EQ(*read, c.value);
  }
}

TEST_F(InterpreterMemoryTest, IndexValuesTakeTheIndexWidth) {
  // Pointers of 64 bits with an index of 32 show which of the two widths decides the size of an
  // index value.
  TestInterpreter &memory = make(64, 32);
  Builder builder(&context);
  int64_t address = heap(8);
  ASSERT_EQ(messageOf(writeAttribute(memory, address, builder.getIndexAttr(-2))),
            "success");
  ErrorOr<const uint8_t *> bytes = getReadableAddress(memory, address, 8);
  ASSERT_TRUE(bytes.hasValue());
  // Four bytes hold -2; the upper four keep the zeros of the allocation and are not filled with
  // the sign.
  EXPECT_EQ(std::vector<uint8_t>(*bytes, *bytes + 8),
            (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  ErrorOr<TypedAttr> read = readAttribute(memory, address, builder.getIndexType());
  ASSERT_TRUE(read.hasValue());
  EXPECT_EQ(cast<IntegerAttr>(*read).getValue().getBitWidth(), 64u);
  // The value is widened from 32 to 64 bits with its sign. Without that, 0xFFFFFFFE would come
  // back as 4294967294.
  EXPECT_EQ(cast<IntegerAttr>(*read).getInt(), -2);
  // Four bytes only: a read of index at the last four bytes fits.
  EXPECT_EQ(messageOf(readAttribute(memory, address + 4, builder.getIndexType())), "value");
}

TEST_F(InterpreterMemoryTest, TypedAccessNeedsATargetAndAMemoryImage) {
  Builder builder(&context);
  TestInterpreter targetless(&context, TargetInfoAttr());
  // The address is null as well, yet the missing target is what gets reported: it is checked
  // before the address.
  EXPECT_EQ(messageOf(writeAttribute(targetless, 0, builder.getI32IntegerAttr(1))),
            "attribute write requires a target model");
  EXPECT_EQ(messageOf(readAttribute(targetless, 0, builder.getI32Type())),
            "attribute read requires a target model");

  TestInterpreter &memory = make(64);
  int64_t address = heap(8);
  EXPECT_EQ(messageOf(writeAttribute(memory, 0, builder.getI32IntegerAttr(1))),
            "null address");
  TypedAttr dense = DenseElementsAttr::get(
      RankedTensorType::get({2}, builder.getI32Type()), ArrayRef<int32_t>{1, 2});
  // The address is valid and the target known, so it is the type alone that stops the write: a
  // tensor has no bytes to be stored as.
  EXPECT_EQ(messageOf(writeAttribute(memory, address, dense)),
            "tensor<2xi32> does not implement MemoryableTypeInterface");
  EXPECT_EQ(messageOf(readAttribute(memory, address, builder.getNoneType())),
            "none does not implement MemoryableTypeInterface");
}

TEST_F(InterpreterMemoryTest, PointersLeadToValuesAndResultSlots) {
  TestInterpreter &memory = make(64);
  Builder builder(&context);
  // none is a useful pointer type for the test because it has no size: it is merely attached to
  // the resulting pointer, and measuring it by mistake would fail.
  Type i32 = builder.getI32Type(), pointerType = builder.getNoneType();
  // Uninitialised values write nothing, not even a lookup of their address.
  EXPECT_EQ(messageOf(writeAttribute(memory, 0, UninitMemAttr::get(&context, i32))),
            "success");

  // Result slots are stack blobs that belong to no frame.
  ErrorOr<PointerAttr> slot = allocateResultSlot(memory, builder.getI64Type(), pointerType);
  ASSERT_TRUE(slot.hasValue()) << messageOf(slot);
  EXPECT_EQ(slot->getAddr(), memory.getSpace(MemoryKind::stack).firstAddress);
  EXPECT_EQ(slot->getType(), pointerType);
  // The slot sits in the stack space but is not counted, unlike blobs from allocateStack.
  EXPECT_EQ(memory.stackAllocations, 0u);
  // This time none is the type to be stored, so its size is needed and cannot be had.
  EXPECT_EQ(messageOf(allocateResultSlot(memory, builder.getNoneType(), pointerType)),
            "could not get result slot type size or alignment");

  ASSERT_EQ(messageOf(writeAttribute(memory, slot->getAddr(), builder.getI64IntegerAttr(42))),
            "success");
  // The constant is followed to the memory it points at, and the value there is read as the
  // requested type.
  ErrorOr<TypedAttr> loaded = loadPointerConstant(memory, *slot, builder.getI64Type());
  ASSERT_TRUE(loaded.hasValue());
  EXPECT_EQ(*loaded, builder.getI64IntegerAttr(42));
  EXPECT_EQ(messageOf(loadPointerConstant(memory, builder.getI64IntegerAttr(1), i32)),
            "not a pointer constant");
  // A null attribute gets the same error as one of the wrong class, so callers need not test for
  // null first.
  EXPECT_EQ(messageOf(loadPointerConstant(memory, Attribute(), i32)),
            "not a pointer constant");

  // A value to store becomes a pointer to a fresh slot that holds it.
  auto store = StoreToMemAttr::get(builder.getI32IntegerAttr(-9), pointerType);
  ErrorOr<PointerAttr> stored = resolveStoreToMem(memory, store);
  ASSERT_TRUE(stored.hasValue()) << messageOf(stored);
  // Each store takes a slot of its own, so the 42 written earlier is not overwritten.
  EXPECT_NE(stored->getAddr(), slot->getAddr());
  ErrorOr<TypedAttr> back = readAttribute(memory, stored->getAddr(), i32);
  ASSERT_TRUE(back.hasValue());
  EXPECT_EQ(*back, builder.getI32IntegerAttr(-9));
  TestInterpreter targetless(&context, TargetInfoAttr());
  EXPECT_EQ(messageOf(resolveStoreToMem(targetless, store)),
            "store to memory requires a target model");
  // The target is present here, so the null value is what is refused.
  EXPECT_EQ(messageOf(resolveStoreToMem(
                memory, StoreToMemAttr::get(&context, TypedAttr(), pointerType))),
            "store to memory has null value");
}

//===----------------------------------------------------------------------===//
// Symbolic slots and reset
//===----------------------------------------------------------------------===//

TEST_F(InterpreterMemoryTest, SymbolicSlotsAreNumberedByIdentity) {
  TestInterpreter &memory = make(64);
  Builder builder(&context);
  // Both are the number 1, but their types differ, which makes them different attributes with a
  // slot each.
  TypedAttr one = builder.getI32IntegerAttr(1), two = builder.getI64IntegerAttr(1);
  EXPECT_EQ(getOrAddSymbolicSlot(memory, one), 0u);
  EXPECT_EQ(getOrAddSymbolicSlot(memory, two), 1u);
  // Building the same value again gives the same uniqued attribute, so its existing slot is
  // returned and none is added.
  EXPECT_EQ(getOrAddSymbolicSlot(memory, builder.getI32IntegerAttr(1)), 0u);
  ErrorOr<TypedAttr> slot = getSymbolicSlot(memory, 1);
  ASSERT_TRUE(slot.hasValue());
  EXPECT_EQ(*slot, two);
  // Two slots exist, so 1 is the last valid index and 2 is the first to be refused.
  EXPECT_EQ(messageOf(getSymbolicSlot(memory, 2)),
            "symbolic memory slot is out-of-bounds: 2");
}

TEST_F(InterpreterMemoryTest, ResetDropsBlobsSlotsAndFrames) {
  TestInterpreter &memory = make(64);
  int64_t first = heap(8);
  stack(8);
  getOrAddSymbolicSlot(memory, Builder(&context).getI32IntegerAttr(1));
  memory.resetMemory();
  // A reset also reaches the frames, which the test interpreter records by counting the calls.
  EXPECT_EQ(memory.frameResets, 1u);
  EXPECT_TRUE(memory.getSymbolicSlots().empty());
  // The address is unknown now, not freed: a reset drops the blobs themselves, whereas a free
  // leaves a released blob behind.
  EXPECT_EQ(messageOf(getReadableAddress(memory, first, 1)), outOfBounds(first));
  // Addresses come back after a reset.
  EXPECT_EQ(heap(8), first);
}

} // namespace
