//===- MemoryReferencesTest.cpp - Pointers across evaluations -------------===//
//
// Export of pointers into snapshot references, import of snapshots into a
// fresh memory, reference counts of imported blobs and the checks that keep
// a bad snapshot from being placed.
//
//===----------------------------------------------------------------------===//

#include "test/unit/interpreter/TestInterpreter.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace mlir;
using namespace V;
using namespace V::InterpreterMemory;
using V::testing::messageOf;
using V::testing::TestInterpreter;

namespace {

// Exports pointers from a memory into self-contained snapshot references, imports them after a
// reset, and checks the addresses, stored pointers, symbol slots and reference counts that result.
// A test builds a blob graph on the heap, exports an address, resets the memory as the next
// evaluation would find it, and imports; export and import both replace the values in the caller's
// array. Other snapshots are put together by hand, and a parameterised suite feeds in broken ones,
// expecting an exact message and no placed blobs. This array backs most of the broken blobs, so 16
// is the bound their offsets are judged by.
std::array<char, 16> zeros{};

// The members are public because the snapshot makers of the parameterised suite are lambdas
// outside the class that call the helpers on a fixture reference.
class MemoryReferencesTest : public ::testing::Test {
public:
  // The comma expression loads the dialects before makeTarget builds anything in the context.
  // Member order matters too: the context must exist before the memory and the builder that use
  // it.
  MemoryReferencesTest()
      : memory((context.loadDialect<VDialect, InterpreterDialect>(),
                V::testing::makeTarget(context, 64))),
        builder(&context), pointerType(builder.getIndexType()) {}

  int64_t heap(uint64_t size) {
    ErrorOr<int64_t> address = allocateHeap(memory, size, 8);
    EXPECT_TRUE(address.hasValue()) << messageOf(address);
    // After a failed allocation the test goes on with 0, the null address, rather than reading a
    // result that is not there.
    return address.hasValue() ? *address : 0;
  }
  void storePointer(int64_t at, int64_t target) {
    // Asking for a pointer write marks the slot as holding a pointer, which is what export later
    // turns into a region. The bytes alone would be a plain number.
    ErrorOr<uint8_t *> slot = getWritableAddress(memory, at, 8, WriteKind::Pointer);
    ASSERT_TRUE(slot.hasValue()) << messageOf(slot);
    storeLittleEndian(llvm::APInt(64, uint64_t(target)), *slot, 8);
  }
  int64_t loadPointer(int64_t at) {
    ErrorOr<const uint8_t *> bytes = getReadableAddress(memory, at, 8);
    EXPECT_TRUE(bytes.hasValue()) << messageOf(bytes);
    return bytes.hasValue() ? loadStoredPointer(memory, *bytes) : 0;
  }
  PointerAttr pointer(int64_t address) {
    return PointerAttr::get(&context, address, pointerType);
  }
  /// Exports \p value alone.
  Attribute exported(Attribute value) {
    // Export rewrites an array in place, so the value is wrapped in an array of one and taken out
    // again.
    Attribute values[] = {value};
    exportMemoryReferences(memory, values);
    return values[0];
  }
  /// Imports \p values in place; the error text or "success".
  std::string import(MutableArrayRef<Attribute> values) {
    return messageOf(importMemoryReferences(memory, values));
  }
  /// A snapshot of the given blobs and symbols.
  MemoryModelAttr model(ArrayRef<MemoryBlobAttr> blobs, ArrayRef<TypedAttr> symbols = {}) {
    return MemoryModelAttr::get(&context, MemorySpaceAttr::get(&context, blobs),
                                SymbolArrayAttr::get(&context, symbols));
  }
  MemoryBlobAttr blob(MemoryKind kind, ArrayRef<char> bytes,
                      ArrayRef<PointerRegion> pointers = {},
                      ArrayRef<int64_t> symbols = {}) {
    // The handle attribute keeps its own copy of the bytes in the context, so callers may pass
    // local arrays.
    return MemoryBlobAttr::get(
        MemoryHandleAttr::get(&context, MemoryHandle{8, bytes, false}), kind, pointers,
        symbols);
  }
  MemRefAttr reference(MemoryModelAttr snapshot, int64_t index, int64_t offset) {
    return MemRefAttr::get(&context, snapshot, index, offset, pointerType);
  }

  MLIRContext context;
  TestInterpreter memory;
  Builder builder;
  Type pointerType;
};

TEST_F(MemoryReferencesTest, PointersThatLeadNowhereStay) {
  int64_t first = heap(8);
  int64_t second = heap(8);
  int64_t last = heap(16);
  // The check on first + 8 below relies on the two blobs touching.
  ASSERT_EQ(second, first + 8);
  Attribute plain = builder.getI64IntegerAttr(3);
  EXPECT_EQ(exported(plain), plain);
  // Three addresses no blob covers: null, one past the last blob, and 7, which lies below the
  // address spaces.
  for (int64_t address : {int64_t(0), last + 16, int64_t(7)})
    EXPECT_EQ(exported(pointer(address)), pointer(address)) << address;
  // One past a blob that another follows without a gap is that blob's start.
  auto end = dyn_cast<MemRefAttr>(exported(pointer(first + 8)));
  ASSERT_TRUE(end);
  // Index 1 rather than 0 shows that the snapshot is not cut down to the blob the pointer leads
  // to.
  EXPECT_EQ(end.getIndex(), 1);
  EXPECT_EQ(end.getOffset(), 0);
  ASSERT_EQ(messageOf(freeHeap(memory, second)), "success");
  EXPECT_EQ(exported(pointer(second)), pointer(second));
}

TEST_F(MemoryReferencesTest, PointerGraphsSurviveAReset) {
  int64_t a = heap(16);
  int64_t b = heap(32);
  int64_t gone = heap(8);
  storePointer(a, b + 4);
  // The pointer is stored while its target is alive and goes dead with the free below.
  storePointer(a + 8, gone);
  ASSERT_EQ(messageOf(freeHeap(memory, gone)), "success");
  Attribute ref = exported(pointer(a));
  auto memRef = dyn_cast<MemRefAttr>(ref);
  ASSERT_TRUE(memRef);
  ArrayRef<MemoryBlobAttr> blobs = memRef.getModel().getMemory().getValue();
  ASSERT_EQ(blobs.size(), 2u); // the freed blob is left out
  // The pointer to the freed blob is not a region; its bytes stay.
  ASSERT_EQ(blobs[0].getPointers().size(), 1u);
  // The fields are the offset inside the blob, the index of the target blob and the offset inside
  // the target: b + 4 stored at a + 0 gives {0, 1, 4}.
  EXPECT_EQ(blobs[0].getPointers()[0], (PointerRegion{0, 1, 4}));

  memory.resetMemory();
  // Without this filler the new blobs could get their old addresses back, and an import that
  // forgot to relocate pointers would still pass.
  heap(40); // the re-created blobs land elsewhere
  Attribute values[] = {ref, ref};
  ASSERT_EQ(import(values), "success");
  EXPECT_EQ(values[0], values[1]);
  Space &space = memory.getSpace(MemoryKind::heap);
  // The filler plus a and b; importing the same reference twice must not give five.
  ASSERT_EQ(space.blobs.size(), 3u); // created once for both references
  int64_t newA = space.blobs[1].start, newB = space.blobs[2].start;
  EXPECT_EQ(values[0], pointer(newA));
  EXPECT_EQ(loadPointer(newA), newB + 4);
  EXPECT_TRUE(space.blobs[1].pointerRegions->test(0));
  // The dead pointer had no region, so import copies its bytes as they are and the old address is
  // still there.
  EXPECT_EQ(loadPointer(newA + 8), gone);
  // The reference reaches both blobs, so each can be freed once; the same
  // pointer passed twice is still one allocation.
  EXPECT_EQ(space.blobs[1].referenceCount, 1);
  EXPECT_EQ(space.blobs[2].referenceCount, 1);
}

TEST_F(MemoryReferencesTest, CyclesAreCountedOncePerReference) {
  int64_t a = heap(8);
  int64_t b = heap(8);
  storePointer(a, b);
  storePointer(b, a);
  Attribute ref = exported(pointer(b));
  memory.resetMemory();
  Attribute values[] = {ref};
  ASSERT_EQ(import(values), "success");
  Space &space = memory.getSpace(MemoryKind::heap);
  // The walk starts at b, goes to a and meets b again. It must end there and must not count b a
  // second time.
  EXPECT_EQ(space.blobs[0].referenceCount, 1);
  EXPECT_EQ(space.blobs[1].referenceCount, 1);
  EXPECT_EQ(loadPointer(space.blobs[0].start), space.blobs[1].start);
  EXPECT_EQ(loadPointer(space.blobs[1].start), space.blobs[0].start);
  // A blob a reference reaches is freed by one free.
  EXPECT_EQ(messageOf(freeHeap(memory, space.blobs[0].start)), "success");
  // The other blob still stores a pointer to this one, yet one free releases it: stored pointers
  // do not add to the count.
  EXPECT_TRUE(space.blobs[0].isReleased());
}

TEST_F(MemoryReferencesTest, SymbolsAndTheirReferencesMoveTogether) {
  // Slot 0 holds a pointer into memory; a blob stores slot 1's index.
  int64_t target = heap(8);
  int64_t holder = heap(8);
  getOrAddSymbolicSlot(memory, pointer(target + 2));
  getOrAddSymbolicSlot(memory, builder.getI32IntegerAttr(5));
  ErrorOr<uint8_t *> bytes = getWritableAddress(memory, holder, 8, WriteKind::Symbol);
  ASSERT_TRUE(bytes.hasValue());
  // The holder's bytes are the number 1, a slot index and not an address. The symbol write marks
  // them as such.
  storeLittleEndian(llvm::APInt(64, 1), *bytes, 8);
  auto ref = cast<MemRefAttr>(exported(pointer(holder)));
  ArrayRef<TypedAttr> symbols = ref.getModel().getSymbols().getValue();
  // Both slots travel, although the holder stores the index of just one.
  ASSERT_EQ(symbols.size(), 2u);
  // The offset comes first, then the blob index: target + 2 becomes offset 2 in blob 0, which no
  // longer depends on an address.
  EXPECT_EQ(symbols[0], CoordinateAttr::get(&context, 2, 0, pointerType));
  EXPECT_EQ(ref.getModel().getMemory().getValue()[1].getSymbolOffsets(),
            ArrayRef<int64_t>{0});

  // In the next evaluation another value already holds slot 0.
  memory.resetMemory();
  // Taking slot 0 beforehand forces the imported symbols to new numbers: 0 becomes 1 and 1 becomes
  // 2.
  getOrAddSymbolicSlot(memory, builder.getI32IntegerAttr(9));
  Attribute values[] = {ref};
  ASSERT_EQ(import(values), "success");
  ASSERT_EQ(memory.getSymbolicSlots().size(), 3u);
  Space &space = memory.getSpace(MemoryKind::heap);
  // The symbol's coordinate is turned back into a pointer, based on the new address of the target
  // blob.
  EXPECT_EQ(memory.getSymbolicSlots()[1], pointer(space.blobs[0].start + 2));
  EXPECT_EQ(memory.getSymbolicSlots()[2], builder.getI32IntegerAttr(5));
  // The helper serves as a plain 8-byte load here: the stored index 1 was rewritten to 2 to follow
  // its symbol.
  EXPECT_EQ(loadPointer(space.blobs[1].start), 2);
  EXPECT_TRUE(space.blobs[1].symbolReferences->test(0));
}

TEST_F(MemoryReferencesTest, ConstantsStayReadOnly) {
  char text[] = {'k', 0, 0, 0, 0, 0, 0, 0};
  MemoryModelAttr shared = model({blob(MemoryKind::const_global, text)});
  // A constant whose stored symbol index changes gets a patched copy.
  char indexed[] = {0, 0, 0, 0, 0, 0, 0, 0};
  MemoryModelAttr patched =
      model({blob(MemoryKind::const_global, indexed, {}, {0})},
            {builder.getI32IntegerAttr(4)});
  // With slot 0 taken, the snapshot's symbol 0 lands in slot 1, so the index stored in the second
  // constant has to change.
  getOrAddSymbolicSlot(memory, builder.getI32IntegerAttr(1));
  Attribute values[] = {reference(shared, 0, 1), reference(patched, 0, 0)};
  ASSERT_EQ(import(values), "success");
  Space &constants = memory.getSpace(MemoryKind::const_global);
  ASSERT_EQ(constants.blobs.size(), 2u);
  // Nothing in this constant needs patching, so its blob uses the snapshot's handle itself instead
  // of a copy.
  EXPECT_EQ(constants.blobs[0].handle, shared.getMemory().getValue()[0].getMemory());
  // The patched copy must refuse writes just like the shared constant, even though its bytes were
  // made during the import.
  for (const Blob &constant : constants.blobs) {
    EXPECT_FALSE(constant.isOwned());
    EXPECT_EQ(messageOf(getWritableAddress(memory, constant.start, 1, WriteKind::Data)),
              "cannot write to memory blob that is not owned");
  }
  EXPECT_EQ(loadPointer(constants.blobs[1].start), 1);
  EXPECT_EQ(indexed[0], 0); // the snapshot's bytes are untouched
}

TEST_F(MemoryReferencesTest, StoresBecomeSlotsAndNeedAValue) {
  auto store = StoreToMemAttr::get(builder.getI32IntegerAttr(-9), pointerType);
  // The store sits inside an array to show that import also replaces what is nested in other
  // attributes.
  Attribute values[] = {ArrayAttr::get(&context, {store})};
  ASSERT_EQ(import(values), "success");
  auto slot = cast<PointerAttr>(cast<ArrayAttr>(values[0])[0]);
  EXPECT_TRUE(memory.getSpace(MemoryKind::stack).contains(slot.getAddr()));
  ErrorOr<TypedAttr> value = readAttribute(memory, slot.getAddr(), builder.getI32Type());
  ASSERT_TRUE(value.hasValue());
  EXPECT_EQ(*value, builder.getI32IntegerAttr(-9));

  Attribute empty[] = {StoreToMemAttr::get(&context, TypedAttr(), pointerType)};
  EXPECT_EQ(import(empty), "store to memory has null value");
}

TEST_F(MemoryReferencesTest, StoredPointersNeedAPointerWidth) {
  TestInterpreter targetless(&context, TargetInfoAttr());
  // Region {0, 0, 0} makes the blob point to its own start. Writing that address needs a pointer
  // width, which a memory without target information cannot give.
  Attribute values[] = {reference(model({blob(MemoryKind::heap, zeros, {{0, 0, 0}})}), 0, 0)};
  EXPECT_EQ(messageOf(importMemoryReferences(targetless, values)),
            "importing stored pointers requires a target model");
}

struct BadSnapshot {
  const char *name;
  // The snapshot is built on demand from the running fixture, since its attributes must live in
  // that test's context, which does not exist yet when the suite is registered.
  std::function<Attribute(MemoryReferencesTest &)> make;
  const char *message;
};

class BadSnapshotTest : public MemoryReferencesTest,
                        public ::testing::WithParamInterface<BadSnapshot> {};

TEST_P(BadSnapshotTest, IsRefusedBeforeAnythingIsPlaced) {
  Attribute values[] = {GetParam().make(*this)};
  EXPECT_EQ(import(values), GetParam().message);
  // The broken blobs are of the heap kind, so a check that ran too late would leave one there.
  for (MemoryKind kind : {MemoryKind::heap, MemoryKind::const_global})
    EXPECT_TRUE(memory.getSpace(kind).blobs.empty());
}

// The last argument takes each test's name from the case, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Checks, BadSnapshotTest,
    ::testing::Values(
        BadSnapshot{"MissingTargetBlob",
                    [](MemoryReferencesTest &t) -> Attribute {
                      // The region asks for blob 3, but the snapshot has just blob 0.
                      return t.reference(
                          t.model({t.blob(MemoryKind::heap, zeros, {{0, 3, 0}})}), 0, 0);
                    },
                    "invalid memory snapshot: blob #0 points to blob #3 of 1"},
        BadSnapshot{"PointerPastTheEnd",
                    [](MemoryReferencesTest &t) -> Attribute {
                      // A pointer takes 8 bytes here: one at offset 12 would end at 20, past the
                      // blob's 16.
                      return t.reference(
                          t.model({t.blob(MemoryKind::heap, zeros, {{12, 0, 0}})}), 0, 0);
                    },
                    "invalid memory snapshot: blob #0 has a pointer outside its bytes"},
        BadSnapshot{"TargetPastTheEnd",
                    [](MemoryReferencesTest &t) -> Attribute {
                      // The target blob has 16 bytes, so offset 17 is beyond even its
                      // one-past-the-end position.
                      return t.reference(
                          t.model({t.blob(MemoryKind::heap, zeros, {{0, 0, 17}})}), 0, 0);
                    },
                    "invalid memory snapshot: blob #0 points outside blob #0"},
        BadSnapshot{"MissingSymbol",
                    [](MemoryReferencesTest &t) -> Attribute {
                      // Offset 8 is listed as a symbol index. The bytes there are zero, so it
                      // names symbol 0 of an empty list.
                      return t.reference(
                          t.model({t.blob(MemoryKind::heap, zeros, {}, {8})}), 0, 0);
                    },
                    "invalid memory snapshot: blob #0 refers to symbol 0 of 0"},
        BadSnapshot{"SymbolIntoNowhere",
                    [](MemoryReferencesTest &t) -> Attribute {
                      // The coordinate means offset 0 in blob 1, while blob 0 is the last one.
                      return t.reference(
                          t.model({t.blob(MemoryKind::heap, zeros)},
                                  {CoordinateAttr::get(&t.context, 0, 1, t.pointerType)}),
                          0, 0);
                    },
                    "invalid memory snapshot: a symbol points outside the "
                    "snapshot's blobs"},
        BadSnapshot{"ReferenceIntoNowhere",
                    [](MemoryReferencesTest &t) -> Attribute {
                      // In a snapshot without blobs even index 0 is out of range.
                      return t.reference(t.model({}), 0, 0);
                    },
                    "invalid memory reference: it points outside its snapshot's "
                    "blobs"}),
    [](const ::testing::TestParamInfo<BadSnapshot> &info) { return info.param.name; });

} // namespace
