//===- DataLayoutTest.cpp - Parsed data-layout tables ---------------------===//

#include "ZADO/dialects/target/DataLayout.h"

#include "gtest/gtest.h"

using namespace V;

namespace {

// Parses data-layout strings and checks the tables they produce, along with the lookups and error
// messages built on them. Tests with valid text go through this helper, which records a failure
// together with the parser's message and then returns a default layout, so despite its name the
// test keeps running. Tests of refused text call the parser directly and inspect the error result.
// Specifications give sizes and alignments in bits, while the tables hold alignments in bytes.
DataLayout parseOrDie(llvm::StringRef text) {
  auto layout = DataLayout::parse(text);
  EXPECT_TRUE(layout.hasValue()) << text.str() << ": "
                                 << (layout.isError() ? layout.getMessage().str() : "");
  return layout.hasValue() ? std::move(*layout) : DataLayout();
}

TEST(DataLayoutTest, EmptyTextGivesStartingValues) {
  DataLayout layout = parseOrDie("");
  EXPECT_EQ(layout, DataLayout());
  ASSERT_EQ(layout.integerAlignments.size(), 5u);
  EXPECT_EQ(layout.integerAlignments[4].bitWidth, 64);
  // In bytes: without a specification, a 64-bit integer is aligned to 4, not 8.
  EXPECT_EQ(layout.integerAlignments[4].abiAlignment, 4u);
  EXPECT_EQ(layout.floatAlignments.size(), 4u);
  EXPECT_EQ(layout.vectorAlignments.size(), 2u);
  EXPECT_EQ(layout.pointerSpecs.size(), 16u);
  EXPECT_EQ(layout.pointerSpecs[0].sizeInBits, 64u);
  EXPECT_EQ(layout.pointerSpecs[0].abiAlignment, 8u);
  // Address spaces with no specification of their own have a slot of size 0.
  EXPECT_EQ(layout.pointerSpecs[1].sizeInBits, 0u);
  EXPECT_TRUE(layout.littleEndian);
  EXPECT_EQ(layout.allocaAddressSpace, 0);
  EXPECT_EQ(layout.getLayoutString(), "");
}

TEST(DataLayoutTest, AppliesSpecifications) {
  DataLayout layout = parseOrDie("E-A5-p3:32:32-p:12:8-i64:64:128-f80:128-v256:256");
  EXPECT_FALSE(layout.littleEndian);
  EXPECT_EQ(layout.allocaAddressSpace, 5);
  EXPECT_EQ(layout.pointerSpecs.size(), 16u);
  EXPECT_EQ(layout.pointerSpecs[3].sizeInBits, 32u);
  EXPECT_EQ(layout.pointerSpecs[3].abiAlignment, 4u);
  // A pointer width need not be a whole number of bytes. "p" without a number means address space
  // 0, and its 8-bit alignment becomes 1 byte.
  EXPECT_EQ(layout.pointerSpecs[0].sizeInBits, 12u);
  EXPECT_EQ(layout.pointerSpecs[0].abiAlignment, 1u);
  EXPECT_EQ(layout.getIntegerAlignment(64), 8u);
  // 128 bits become 16 bytes.
  EXPECT_EQ(layout.getFloatAlignment(80), 16u);
  EXPECT_EQ(layout.vectorAlignments.back().bitWidth, 256);
  EXPECT_EQ(layout.getLayoutString(), "E-A5-p3:32:32-p:12:8-i64:64:128-f80:128-v256:256");
}

TEST(DataLayoutTest, PointerTableGrowsToAddressSpace) {
  DataLayout layout = parseOrDie("p20:32:32");
  // The table is indexed by address space, so space 20 needs 21 slots; those added in between,
  // such as 19, stay at size 0.
  EXPECT_EQ(layout.pointerSpecs.size(), 21u);
  EXPECT_EQ(layout.pointerSpecs[20].sizeInBits, 32u);
  EXPECT_EQ(layout.pointerSpecs[19].sizeInBits, 0u);
}

TEST(DataLayoutTest, LaterEntryReplacesEarlierOne) {
  DataLayout layout = parseOrDie("i64:64-i64:128-i128:128");
  unsigned count64 = 0;
  for (const AlignmentEntry &entry : layout.integerAlignments)
    count64 += entry.bitWidth == 64;
  // The second i64 entry overwrites the first instead of adding a duplicate, so the alignment ends
  // up as 128 / 8 = 16.
  EXPECT_EQ(count64, 1u);
  EXPECT_EQ(layout.getIntegerAlignment(64), 16u);
  // The list stays ascending after an insertion at the end.
  EXPECT_EQ(layout.integerAlignments.back().bitWidth, 128);
}

TEST(DataLayoutTest, IgnoredSpecificationsChangeNothing) {
  DataLayout layout = parseOrDie("ni:1:2-n8:16:32:64-S128-m:e-G1-Fn32-e:x-P1-a:0:64");
  DataLayout starting;
  EXPECT_EQ(layout.integerAlignments.size(), starting.integerAlignments.size());
  EXPECT_EQ(layout.pointerSpecs.size(), 16u);
  EXPECT_TRUE(layout.littleEndian);
}

TEST(DataLayoutTest, IntegerAlignmentLookup) {
  DataLayout layout;
  struct Case { uint32_t width, alignment; };
  // A width without an entry uses the next wider one, so 9 is looked up as 16 and gives 2. Past
  // the widest entry the last one applies: 65 and 1024 both give 4.
  for (Case c : {Case{1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 4}, {64, 4}, {65, 4}, {1024, 4}})
    EXPECT_EQ(layout.getIntegerAlignment(c.width), c.alignment) << c.width;
}

TEST(DataLayoutTest, FloatAlignmentLookup) {
  DataLayout layout;
  struct Case { uint32_t width, alignment; };
  // Widths without an entry follow their size in bytes, rounded up to a power of two: 80 bits are
  // 10 bytes and give 16, 24 bits are 3 bytes and give 4. Width 0 gives 0.
  for (Case c : {Case{16, 2}, {32, 4}, {64, 8}, {128, 16}, {80, 16}, {8, 1}, {4, 1},
                 {24, 4}, {0, 0}})
    EXPECT_EQ(layout.getFloatAlignment(c.width), c.alignment) << c.width;
}

TEST(DataLayoutTest, ErrorsAreStaticMessages) {
  auto layout = DataLayout::parse("i8:16");
  ASSERT_TRUE(layout.isError());
  EXPECT_EQ(layout.getState(), ErrorOrSuccess::StaticError);
  EXPECT_EQ(layout.getMessage(), "i8 must be naturally aligned");
}

TEST(DataLayoutTest, HugeAddressSpaceIsRefusedBeforeGrowing) {
  // The table grows to the address space number, so the limit has to be checked before any slots
  // are allocated. 65535 is the largest number accepted.
  auto layout = DataLayout::parse("p2147483647:64:64");
  ASSERT_TRUE(layout.isError());
  EXPECT_EQ(layout.getMessage(), "address space must be less than 65536");
  EXPECT_TRUE(DataLayout::parse("p65535:64:64").hasValue());
}

} // namespace
