//===- MemoryImagesTest.cpp - zado values in interpreter memory -----------===//
//
// Every zado type with a memory image: values written then read back on
// targets with narrow and wide pointers, into blobs of exactly the type's
// data-layout size and alignment (so images and layouts agree), the bytes
// the images put where, and the messages of values they cannot hold.
//
//===----------------------------------------------------------------------===//

#include "test/unit/interpreter/TestInterpreter.h"

#include "ZADO/dialects/zado/ZADODataLayout.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interfaces/MemoryableTypeInterface.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mlir;
using namespace V::ZADO;
using V::ErrorOr;
using V::ErrorOrSuccess;
using V::testing::messageOf;
using V::testing::TestInterpreter;
namespace Memory = V::InterpreterMemory;

namespace {

// Raw dtype codes, handed as they are to SIMDElementValue, SIMDType::getForDType and V::DType. The
// code alone does not fix the width of a lane's APInt, so callers of simd() pass the matching
// width beside it.
constexpr uint8_t si8 = 0x87, si32 = 0x8B, ui4 = 0x84, ui1 = 0x80, boolean = 0x01,
                  idx = 0x03, address = 0x02, f16 = 0x4F, f4 = 0x40;

// Fixture shared by the plain and the parameterized tests. Its members are public because the
// RoundTrip lambdas, which are not members, build their values through them. A test calls make()
// first: slotFor, write, read and the byte helpers dereference the interpreter without checking
// that there is one.
class ZADOMemoryImagesTest : public ::testing::Test {
public:
  // MLIR creates attributes and types only for dialects already loaded in the context, so all
  // three are loaded before a test body builds its first value.
  ZADOMemoryImagesTest() { context.loadDialect<V::VDialect, V::InterpreterDialect, ZADODialect>(); }

  // Replaces the interpreter and with it the memory of the previous one, so addresses obtained
  // before a second call are no longer usable. Attributes and types live in the context and stay
  // valid. indexBits sets an index width that differs from the pointer width.
  TestInterpreter &make(unsigned pointerBits,
                        std::optional<int64_t> indexBits = std::nullopt) {
    interpreter.emplace(V::testing::makeTarget(context, pointerBits, indexBits));
    return *interpreter;
  }

  /// A heap blob of exactly the layout size and alignment of \p type.
  int64_t slotFor(Type type) {
    // Size and alignment are asked of the target, not of the memory image, so a slot has no spare
    // room that would hide an image larger than its layout.
    std::optional<uint64_t> size = V::getTypeByteSize(interpreter->getTarget(), type);
    std::optional<uint64_t> alignment =
        V::getTypeAlignment(interpreter->getTarget(), type);
    // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which a helper
    // returning int64_t cannot do. The value_or fallbacks below let the test run on after the
    // recorded failure.
    EXPECT_TRUE(size && alignment);
    ErrorOr<int64_t> slot = Memory::allocate(*interpreter, size.value_or(0),
                                             alignment.value_or(1), V::MemoryKind::heap);
    EXPECT_TRUE(slot.hasValue());
    EXPECT_EQ(*slot % int64_t(alignment.value_or(1)), 0);
    return *slot;
  }
  // Gives "success" or the error text, so a test can compare both outcomes as strings. The writer
  // follows from the value's own type, since no other type is passed.
  std::string write(int64_t at, TypedAttr value) {
    return messageOf(Memory::writeAttribute(*interpreter, at, value));
  }
  // Gives the fixed text "value" on success, not what was read. Tests that need the attribute
  // itself call Memory::readAttribute directly.
  std::string read(int64_t at, Type type) {
    return messageOf(Memory::readAttribute(*interpreter, at, type));
  }
  // Copies the bytes out, so a result kept by a test does not change with later writes. A failed
  // lookup is recorded and gives an empty vector.
  std::vector<uint8_t> bytesAt(int64_t at, uint64_t size) {
    ErrorOr<const uint8_t *> bytes = Memory::getReadableAddress(*interpreter, at, size);
    EXPECT_TRUE(bytes.hasValue()) << messageOf(bytes);
    if (bytes.isError())
      return {};
    return std::vector<uint8_t>(*bytes, *bytes + size);
  }
  // Reads one pointer-sized word, 4 or 8 bytes by target, and zero-extends it to 64 bits. A
  // negative address therefore shows up here as a large unsigned number.
  uint64_t wordAt(int64_t at) {
    std::vector<uint8_t> bytes = bytesAt(at, interpreter->getPointerByteSize());
    return Memory::loadLittleEndian(bytes.data(), bytes.size()).getZExtValue();
  }

  // Values and types.
  Type i(unsigned width) { return IntegerType::get(&context, width); }
  TypedAttr integer(unsigned width, int64_t value) {
    return IntegerAttr::get(i(width), value);
  }
  TypedAttr index(int64_t value) {
    return IntegerAttr::get(IndexType::get(&context), value);
  }
  // Wraps a type as a value whose own type is TypeType, the form in which structs and variants
  // take their element types.
  TypedAttr typeValue(Type type) {
    return TypeParamAttr::get(&context, type, type, TypeType::get(&context));
  }
  TypedAttr typeList(ArrayRef<Type> types) {
    SmallVector<TypedAttr> elements;
    for (Type type : types)
      elements.push_back(typeValue(type));
    return ParamListAttr::get(&context, elements,
                              ParamListType::get(&context, TypeType::get(&context)));
  }
  // The order of the types is the order of the fields. The arguments after the field list are the
  // same ones the error test passes for its parametric struct, so the two kinds of struct differ
  // in the field list alone.
  StructType structOf(ArrayRef<Type> fields) {
    return StructType::get(&context, typeList(fields), integer(1, 0), index(1), false);
  }
  VariantType variantOf(ArrayRef<Type> alternatives) {
    return VariantType::get(&context, typeList(alternatives));
  }
  TypedAttr list(Type elementType, ArrayRef<TypedAttr> elements) {
    return ParamListAttr::get(&context, elements,
                              ParamListType::get(&context, elementType));
  }
  // Lanes are raw bit patterns, so half precision 1.0 is passed as 0x3C00. The width must suit the
  // dtype; index and address lanes keep the default of 64 even when the target stores them
  // narrower. The lane count comes from the array, and an empty one gives a type with zero lanes.
  TypedAttr simd(uint8_t dtype, ArrayRef<uint64_t> lanes, unsigned width = 64) {
    SmallVector<SIMDElementValue> elements;
    for (uint64_t lane : lanes)
      elements.emplace_back(llvm::APInt(width, lane), dtype);
    return SIMDAttr::get(&context, elements,
                         SIMDType::getForDType(&context, lanes.size(), dtype));
  }
  FuncType funcType() {
    return FuncType::get(FunctionType::get(&context, {}, {}), {},
                         FuncTypeFlags::None);
  }
  Type pointerTo(Type element) {
    return PointerType::get(&context, element, index(0), false);
  }
  TypedAttr string(StringRef text) {
    return StringAttr::get(text, StringType::get(&context));
  }

  // Declared before the interpreter so that it is destroyed after it: the interpreter's target
  // attribute is owned by this context.
  MLIRContext context;
  std::optional<TestInterpreter> interpreter;
};

//===----------------------------------------------------------------------===//
// Round trips
//===----------------------------------------------------------------------===//

struct RoundTrip {
  // Becomes part of the gtest name, so it holds only letters and digits and must be unique in the
  // list.
  const char *name;
  // A function rather than a finished value: the parameters are created when tests are registered,
  // before a fixture and its context exist. Each test builds the value in its own context.
  std::function<TypedAttr(ZADOMemoryImagesTest &)> value;
};

// Each parameter pairs one value with one pointer width in bits.
class ZADOMemoryImageRoundTrip
    : public ZADOMemoryImagesTest,
      public ::testing::WithParamInterface<std::tuple<RoundTrip, unsigned>> {};

// Writes the value into a slot of its layout size and reads it back by type alone, so whatever the
// image drops or misplaces shows up as a different attribute.
TEST_P(ZADOMemoryImageRoundTrip, WritesAndReadsBackWithinTheLayout) {
  auto [roundTrip, pointerBits] = GetParam();
  make(pointerBits);
  TypedAttr value = roundTrip.value(*this);
  int64_t slot = slotFor(value.getType());
  ASSERT_EQ(write(slot, value), "success");
  ErrorOr<TypedAttr> back = Memory::readAttribute(*interpreter, slot, value.getType());
  ASSERT_TRUE(back.hasValue()) << messageOf(back);
  // Attributes are uniqued in their context, so this comparison covers the type as well as the
  // content.
  EXPECT_EQ(*back, value);
}

using T = ZADOMemoryImagesTest;
// Combine runs each value once with 32-bit and once with 64-bit pointers. A value added here must
// therefore fit both targets.
INSTANTIATE_TEST_SUITE_P(
    Types, ZADOMemoryImageRoundTrip,
    ::testing::Combine(
        ::testing::Values(
            RoundTrip{"Pointer",
                      [](T &t) -> TypedAttr {
                        // The address fits in 31 bits, so it survives a 4-byte word without
                        // touching the sign. It comes from no allocation: storing a pointer does
                        // not need a live pointee.
                        return V::PointerAttr::get(&t.context, 1'000'000'123,
                                                   t.pointerTo(t.i(8)));
                      }},
            RoundTrip{"DType",
                      [](T &t) -> TypedAttr {
                        return DTypeConstantAttr::get(&t.context, V::DType(f16));
                      }},
            RoundTrip{"String", [](T &t) { return t.string("hello"); }},
            RoundTrip{"EmptyString", [](T &t) { return t.string(""); }},
            RoundTrip{"IndexList",
                      [](T &t) {
                        // The negative element shows whether the sign survives the trip through
                        // the stored index width.
                        return t.list(IndexType::get(&t.context),
                                      {t.index(1), t.index(-2), t.index(3)});
                      }},
            RoundTrip{"EmptyList", [](T &t) { return t.list(t.i(8), {}); }},
            RoundTrip{"ListOfStrings",
                      [](T &t) {
                        // The elements are themselves headers, so this image spans several blocks:
                        // the list's own and those the strings point to.
                        return t.list(StringType::get(&t.context),
                                      {t.string("a"), t.string("bc")});
                      }},
            RoundTrip{"Struct",
                      [](T &t) -> TypedAttr {
                        // Combines a negative narrow integer, padding between the i8 and the i32,
                        // and a field whose text lives in another block.
                        return StructAttr::get(&t.context,
                                               {t.integer(8, -1), t.integer(32, 7),
                                                t.string("s")},
                                               t.structOf({t.i(8), t.i(32),
                                                           StringType::get(&t.context)}));
                      }},
            RoundTrip{"NestedStruct",
                      [](T &t) -> TypedAttr {
                        // The inner struct starts with an integer of 3 bytes, so its own padding
                        // has to be respected inside the outer struct as well.
                        StructType inner = t.structOf({t.i(24), t.i(8)});
                        TypedAttr innerValue = StructAttr::get(
                            &t.context, {t.integer(24, 0x123456), t.integer(8, 9)}, inner);
                        return StructAttr::get(&t.context, {innerValue, t.integer(16, 5)},
                                               t.structOf({inner, t.i(16)}));
                      }},
            RoundTrip{"Variant",
                      [](T &t) -> TypedAttr {
                        // Alternative 1 is chosen so that a lost discriminant, read as 0, would
                        // give back an i8 instead.
                        return VariantAttr::get(&t.context, t.integer(64, -5), 1,
                                                t.variantOf({t.i(8), t.i(64)}));
                      }},
            RoundTrip{"SIMDInt32",
                      [](T &t) { return t.simd(si32, {1, 0xFFFFFFFF, 3, 4}, 32); }},
            RoundTrip{"SIMDBool", [](T &t) { return t.simd(boolean, {1, 0, 1}, 1); }},
            RoundTrip{"SIMDNibbles", [](T &t) { return t.simd(ui4, {0xA, 0x5, 0xF}, 4); }},
            RoundTrip{"SIMDBits",
                      [](T &t) {
                        // Nine one-bit lanes need a second byte, which holds just the last lane.
                        return t.simd(ui1, {1, 0, 1, 1, 0, 0, 1, 0, 1}, 1);
                      }},
            RoundTrip{"SIMDFloat4", [](T &t) { return t.simd(f4, {0x1, 0xE, 0x7}, 4); }},
            RoundTrip{"SIMDHalf", [](T &t) { return t.simd(f16, {0x3C00, 0xBC00}, 16); }},
            RoundTrip{"SIMDIndex",
                      [](T &t) { return t.simd(idx, {uint64_t(-7), 9}); }},
            RoundTrip{"None",
                      [](T &t) -> TypedAttr { return NoneAttr::get(&t.context); }},
            RoundTrip{"TypeValue", [](T &t) { return t.typeValue(t.i(32)); }},
            RoundTrip{"Function",
                      [](T &t) -> TypedAttr {
                        // A function value has no bytes of its own, so the read must find this
                        // same attribute again through the handle that the write left in memory.
                        return UnknownAttr::get(&t.context, t.funcType());
                      }},
            RoundTrip{"FunctionGenerator",
                      [](T &t) -> TypedAttr {
                        // A generator is writable here because its body is a function type; the
                        // error test shows that one with a struct body is refused.
                        auto generator = cast<FuncTypeGeneratorType>(
                            GeneratorType::get(&t.context, {}, t.funcType(), {}));
                        return SymbolConstantAttr::get(
                            &t.context, FlatSymbolRefAttr::get(&t.context, "f"), {},
                            generator);
                      }}),
        ::testing::Values(32u, 64u)),
    [](const ::testing::TestParamInfo<std::tuple<RoundTrip, unsigned>> &info) {
      // Gives names such as Pointer_32. gtest accepts only letters, digits and underscores in a
      // parameter name.
      return std::string(std::get<0>(info.param).name) + "_" +
             std::to_string(std::get<1>(info.param));
    });

//===----------------------------------------------------------------------===//
// Bytes
//===----------------------------------------------------------------------===//

TEST_F(ZADOMemoryImagesTest, PointersAreStoredAsMarkedWords) {
  make(64);
  Type type = pointerTo(i(32));
  // A real allocation, so the stored word can be compared with an address known to the
  // interpreter.
  int64_t pointee = slotFor(i(32));
  int64_t slot = slotFor(type);
  ASSERT_EQ(write(slot, V::PointerAttr::get(&context, pointee, type)), "success");
  EXPECT_EQ(wordAt(slot), uint64_t(pointee));
  // The word is a stored pointer: a plain write may not tear it.
  EXPECT_EQ(messageOf(Memory::getWritableAddress(*interpreter, slot + 4, 4,
                                                 Memory::WriteKind::Data)),
            "write clobbers a pointer region");
  // Null writes zeros; an address with the top bit set reads back negative.
  ASSERT_EQ(write(slot, V::PointerAttr::get(&context, 0, type)), "success");
  EXPECT_EQ(bytesAt(slot, 8), std::vector<uint8_t>(8, 0));
  // As an unsigned word, -16 is 0xFFFFFFFFFFFFFFF0. The read must give the signed value back
  // rather than a large positive address.
  ASSERT_EQ(write(slot, V::PointerAttr::get(&context, -16, type)), "success");
  ErrorOr<TypedAttr> back = Memory::readAttribute(*interpreter, slot, type);
  ASSERT_TRUE(back.hasValue());
  EXPECT_EQ(cast<V::PointerAttr>(*back).getAddr(), -16);
  // Only pointer constants are pointers; the address is checked first.
  TypedAttr dtype = DTypeConstantAttr::get(&context, V::DType(si8));
  // The interface is called directly because Memory::writeAttribute takes no separate type, so it
  // would not bring a dtype value to the pointer type's writer.
  auto model = cast<V::MemoryableTypeInterface>(type);
  EXPECT_EQ(messageOf(model.writeToMemory(dtype, slot, *interpreter)),
            "pointer not a writeable type, got #zado.dtype.constant<si8> : !zado.dtype "
            "instead");
  // The value is still the wrong kind, yet the message names the address, which fixes the order of
  // the two checks.
  EXPECT_EQ(messageOf(model.writeToMemory(dtype, 0, *interpreter)), "null address");
  // This attribute has the pointer type but holds no address of its own. Only the first 38
  // characters, exactly the length of the expected text, are compared; the rest would be the
  // printed attribute.
  EXPECT_EQ(write(slot, V::StoreToMemAttr::get(integer(32, 1), type)).substr(0, 38),
            "pointer not a writeable type, got #int");
}

TEST_F(ZADOMemoryImagesTest, StructFieldsSitWhereTheLayoutPutsThem) {
  make(64);
  // An i24 field is 3 bytes but takes its 4-byte allocation, as in the
  // layout: the next field starts at 4, not 3.
  StructType type = structOf({i(24), i(8), i(32)});
  // The offsets are computed apart from the write, which ties the bytes below to the layout and
  // not just to a literal.
  std::optional<StructLayout> layout = getStructLayout(type, interpreter->getTarget());
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->fieldOffsets, (SmallVector<uint64_t>{0, 4, 8}));
  int64_t slot = slotFor(type);
  TypedAttr value =
      StructAttr::get(&context, {integer(24, 0x030201), integer(8, 4), integer(32, 5)}, type);
  ASSERT_EQ(write(slot, value), "success");
  // 0x030201 is stored low byte first as 1, 2, 3. Byte 3 pads the i24, the i8 sits at 4, bytes 5
  // to 7 pad up to the i32 at 8, and the padding is expected to read as zero.
  EXPECT_EQ(bytesAt(slot, 12),
            (std::vector<uint8_t>{1, 2, 3, 0, 4, 0, 0, 0, 5, 0, 0, 0}));

  // (8-bit, 32-bit): the second field at offset 4.
  StructType pair = structOf({i(8), i(32)});
  int64_t pairSlot = slotFor(pair);
  ASSERT_EQ(write(pairSlot, StructAttr::get(&context, {integer(8, 1), integer(32, 2)}, pair)),
            "success");
  EXPECT_EQ(bytesAt(pairSlot, 8), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));
}

TEST_F(ZADOMemoryImagesTest, VariantDiscriminantFollowsTheLargestAlternative) {
  make(64);
  // The alternatives differ in size on purpose. The discriminant sits behind the 4 bytes of the
  // i32 whichever one is stored, so writing the i16 must not put it at offset 2.
  VariantType type = variantOf({i(16), i(32)});
  std::optional<VariantLayout> layout = getVariantLayout(type, interpreter->getTarget());
  ASSERT_TRUE(layout);
  int64_t slot = slotFor(type);
  ASSERT_EQ(write(slot, VariantAttr::get(&context, integer(16, 0x0102), 0, type)),
            "success");
  EXPECT_EQ(layout->discriminantOffset, 4u);
  // 0x0102 gives the bytes 2 and 1, the two bytes the i16 does not use stay zero, and the
  // discriminant 0 is at offset 4.
  EXPECT_EQ(bytesAt(slot, 5), (std::vector<uint8_t>{2, 1, 0, 0, 0}));
  ASSERT_EQ(write(slot, VariantAttr::get(&context, integer(32, 9), 1, type)), "success");
  EXPECT_EQ(bytesAt(slot + 4, 1), (std::vector<uint8_t>{1}));

  // A discriminant that names no alternative cannot be read.
  ErrorOr<uint8_t *> tag =
      Memory::getWritableAddress(*interpreter, slot + 4, 1, Memory::WriteKind::Data);
  ASSERT_TRUE(tag.hasValue());
  **tag = 2;
  // With two alternatives the valid discriminants are 0 and 1, so 2 is the first value that must
  // be refused.
  EXPECT_EQ(read(slot, type), "variant discriminant 2 is out of range for 2 alternatives");
}

TEST_F(ZADOMemoryImagesTest, SIMDLanesArePackedOrGetSlots) {
  // Pointers of 64 bits with an index of 32 bits, so index lanes and address lanes cannot pass for
  // each other.
  make(64, 32);
  struct Case {
    const char *name;
    TypedAttr value;
    // Expected bytes from the start of the slot. Bools take a byte each. Nibbles pack low half
    // first: 1, 2, 3 give 0x21, then 0x03. Bits pack from the lowest: lanes 1,0,1,1,0,0,0,1 set
    // bits 0, 2, 3 and 7, which is 0x8D, and the ninth lane opens a second byte as 0x01.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"eight bools", simd(boolean, {1, 0, 1, 1, 0, 0, 0, 1}, 1),
       {1, 0, 1, 1, 0, 0, 0, 1}},
      {"three nibbles", simd(ui4, {0x1, 0x2, 0x3}, 4), {0x21, 0x03}},
      {"bits", simd(ui1, {1, 0, 1, 1, 0, 0, 0, 1, 1}, 1), {0x8D, 0x01}},
      {"indices of 32 bits", simd(idx, {uint64_t(-2), 3}), {0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}},
      {"halves", simd(f16, {0x3C00, 0x0001}, 16), {0x00, 0x3C, 0x01, 0x00}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int64_t slot = slotFor(c.value.getType());
    ASSERT_EQ(write(slot, c.value), "success");
    // Only the listed bytes are compared; a slot larger than them is not looked at beyond that.
    EXPECT_EQ(bytesAt(slot, c.bytes.size()), c.bytes);
    ErrorOr<TypedAttr> back = Memory::readAttribute(*interpreter, slot, c.value.getType());
    ASSERT_TRUE(back.hasValue()) << messageOf(back);
    // For the index case -2 was built as a 64-bit lane but stored in 4 bytes, so equality needs
    // the read to extend the sign.
    EXPECT_EQ(*back, c.value);
  }
  // Address lanes keep the pointer width; their values read back whole.
  TypedAttr addresses = simd(address, {uint64_t(-8), 16});
  int64_t slot = slotFor(addresses.getType());
  ASSERT_EQ(write(slot, addresses), "success");
  // Byte 8 is the lowest byte of the second lane when lanes are 8 bytes wide. With lanes of index
  // width the 16 would sit at byte 4.
  EXPECT_EQ(bytesAt(slot, 16)[8], 16);
  // A SIMD value without lanes writes and reads nothing.
  TypedAttr empty = simd(si8, {});
  ASSERT_EQ(write(slotFor(empty.getType()), empty), "success");
  // Reads from a second, fresh slot, so success does not depend on the write before it.
  EXPECT_EQ(read(slotFor(empty.getType()), empty.getType()), "value");
}

TEST_F(ZADOMemoryImagesTest, StringsAndListsAreHeadersOfAddressAndCount) {
  for (unsigned pointerBits : {32u, 64u}) {
    SCOPED_TRACE(pointerBits);
    // Each round starts with a new interpreter, so constant blocks of the 32-bit round are not
    // found again in the 64-bit round.
    make(pointerBits);
    // A header is two words, the address at offset 0 and the count one word later, so the count
    // moves from byte 4 to byte 8 with the pointer width.
    unsigned word = pointerBits / 8;
    Type stringType = StringType::get(&context);
    int64_t first = slotFor(stringType), second = slotFor(stringType);
    ASSERT_EQ(write(first, string("hey")), "success");
    ASSERT_EQ(write(second, string("hey")), "success");
    // Equal strings share one constant block, with a terminating zero.
    EXPECT_EQ(wordAt(first), wordAt(second));
    // The count leaves out the terminating zero, while the block holds it: 3 here against the 4
    // bytes read below.
    EXPECT_EQ(wordAt(first + word), 3u);
    EXPECT_EQ(bytesAt(int64_t(wordAt(first)), 4), (std::vector<uint8_t>{'h', 'e', 'y', 0}));
    EXPECT_EQ(messageOf(Memory::getWritableAddress(*interpreter, int64_t(wordAt(first)), 1,
                                                   Memory::WriteKind::Data)),
              "cannot write to memory blob that is not owned");
    // The empty string points to an empty block.
    ASSERT_EQ(write(first, string("")), "success");
    EXPECT_NE(wordAt(first), 0u);
    EXPECT_EQ(wordAt(first + word), 0u);
    // A lookup of zero bytes succeeds only for an address the memory knows, so the pointer is
    // shown to be a real one and not merely nonzero.
    EXPECT_EQ(messageOf(Memory::lookupAddress(*interpreter, int64_t(wordAt(first)), 0)),
              "value");

    // An empty list still gets a block of its own.
    Type listType = ParamListType::get(&context, i(32));
    int64_t slot = slotFor(listType);
    ASSERT_EQ(write(slot, list(i(32), {})), "success");
    EXPECT_NE(wordAt(slot), 0u);
    EXPECT_EQ(wordAt(slot + word), 0u);
    // Writes over the empty list's header in the same slot; both the count and the block address
    // have to follow.
    ASSERT_EQ(write(slot, list(i(32), {integer(32, 5), integer(32, 6)})), "success");
    EXPECT_EQ(wordAt(slot + word), 2u);
    // The elements lie side by side in the block at a stride of 4 bytes, each low byte first.
    EXPECT_EQ(bytesAt(int64_t(wordAt(slot)), 8), (std::vector<uint8_t>{5, 0, 0, 0, 6, 0, 0, 0}));
  }
}

TEST_F(ZADOMemoryImagesTest, FunctionsAndTypeValuesAreStoredAsHandles) {
  make(64);
  TypedAttr function = UnknownAttr::get(&context, funcType());
  int64_t slot = slotFor(function.getType());
  // Memory that holds no handle names a slot that does not exist.
  EXPECT_EQ(read(slot, function.getType()), "symbolic memory slot is out-of-bounds: 0");
  ASSERT_EQ(write(slot, function), "success");
  // The first function gets index 0, so a zero word is a proper function handle. Type values below
  // differ: there zero means null.
  EXPECT_EQ(wordAt(slot), 0u);
  EXPECT_EQ(interpreter->getSymbolicSlots().size(), 1u);
  // Each function value has one slot; the handle is its index.
  TypedAttr other = UnknownAttr::get(
      &context, FuncType::get(FunctionType::get(&context, {i(8)}, {}), {},
                              FuncTypeFlags::None));
  int64_t otherSlot = slotFor(other.getType());
  ASSERT_EQ(write(otherSlot, other), "success");
  // Storing the first function a second time must find its slot again; the count of 2 below would
  // be 3 if it were appended.
  ASSERT_EQ(write(slot, function), "success");
  EXPECT_EQ(wordAt(otherSlot), 1u);
  EXPECT_EQ(wordAt(slot), 0u);
  EXPECT_EQ(interpreter->getSymbolicSlots().size(), 2u);

  Type typeType = TypeType::get(&context);
  int64_t typeSlot = slotFor(typeType);
  // A zero handle is the null value, without an error.
  ErrorOr<TypedAttr> nothing = Memory::readAttribute(*interpreter, typeSlot, typeType);
  ASSERT_TRUE(nothing.hasValue());
  EXPECT_FALSE(*nothing);
  ASSERT_EQ(write(typeSlot, typeValue(i(7))), "success");
  // Handles never hold host addresses: they are small numbers, stable for
  // the context, and unknown numbers are refused.
  uint64_t handle = wordAt(typeSlot);
  // The expected handle is asked of the dialect in the context, not of the interpreter, so the
  // number does not belong to one interpreter's memory.
  EXPECT_EQ(handle, context.getLoadedDialect<ZADODialect>()->getTypeValueHandle(
                        typeValue(i(7))));
  // A loose bound and not a limit of the format: it is far below what a host address would look
  // like.
  EXPECT_LT(handle, 1000u);
  ErrorOr<uint8_t *> bytes =
      Memory::getWritableAddress(*interpreter, typeSlot, 8, Memory::WriteKind::Data);
  // Unlike the word of a stored pointer, this one accepts a plain write, which lets the test plant
  // a number that was never handed out.
  ASSERT_TRUE(bytes.hasValue());
  Memory::storeLittleEndian(llvm::APInt(64, 0x7FFF12345678), *bytes, 8);
  EXPECT_EQ(read(typeSlot, typeType), "unknown type value handle: 140733498807928");
}

//===----------------------------------------------------------------------===//
// Errors
//===----------------------------------------------------------------------===//

TEST_F(ZADOMemoryImagesTest, ValuesAnImageCannotHoldAreRefused) {
  make(64);
  Type parametricFields = ParamListType::get(&context, TypeType::get(&context));
  // The field list is a reference to a parameter instead of a list of types, so there are no known
  // fields to read.
  StructType parametric = StructType::get(
      &context, ParamIndexRefAttr::get(&context, 0, 0, parametricFields), integer(1, 0),
      index(1), false);
  StructType targetField = structOf({TargetType::get(&context)});
  Type structGenerator = GeneratorType::get(&context, {}, structOf({}), {});
  // The element type is itself a parameter, so its size and alignment cannot be determined.
  Type noLayoutList = ParamListType::get(&context, ParamType::get(
                                                       &context, ParamIndexRefAttr::get(
                                                                     &context, 0, 0, index(0).getType())));
  // Allocated by hand because slotFor needs a layout, which some of the types below do not have.
  // 64 bytes at alignment 16 serve all the cases.
  int64_t slot = Memory::allocate(*interpreter, 64, 16, V::MemoryKind::heap).get();

  // Gives a value of the requested type that is not the kind of constant its writer expects. The
  // write thus reaches that type's own image code and fails there.
  auto retype = [&](Type type) -> TypedAttr { return UnknownAttr::get(&context, type); };
  // The messages are computed while the array is built, so all calls have run, in order and on the
  // one slot, before the loop compares them.
  struct Case {
    const char *name;
    std::string message;
    std::string expected;
  } cases[] = {
      {"dtype", write(slot, retype(DTypeType::get(&context))),
       "dtype not a writeable type, got #zado.unknown : !zado.dtype instead"},
      {"dtype at null", write(0, retype(DTypeType::get(&context))), "null address"},
      {"string", write(slot, retype(StringType::get(&context))),
       "string not a writeable type, got #zado.unknown : !zado.string instead"},
      {"variadic", write(slot, retype(ParamListType::get(&context, i(8)))),
       "variadic not a writeable type, got #zado.unknown : !zado.param_list<i8> instead"},
      {"struct", write(slot, retype(structOf({i(8)}))),
       "struct not a writeable type, got #zado.unknown : !zado.struct<(i8)> instead"},
      {"variant", write(slot, retype(variantOf({i(8)}))),
       "variant not a writeable type, got #zado.unknown : !zado.variant<i8> instead"},
      {"SIMD", write(slot, retype(SIMDType::getForDType(&context, 2, si8))),
       "SIMD not a writeable type, got #zado.unknown : !zado.simd<2, si8> instead"},
      {"generator", write(slot, retype(structGenerator)), "generator not a writeable type, got #zado.unknown : "
       "!zado.generator<<>struct<()>> instead"},
      {"generator read", read(slot, structGenerator), "Generator not a readable type"},
      {"list element layout", read(slot, noLayoutList),
       "could not query element type size or alignment"},
      {"struct field layout", read(slot, targetField),
       "failed to get size/alignment for struct element type"},
      {"parametric struct", read(slot, parametric), "cannot read from parametric struct type"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message, c.expected);
  }
  // Types without an image cannot be stored, alone or inside a value.
  Type instance = StructInstanceType::get(&context, StringAttr::get(&context, "S"), {}, {},
                                          {}, integer(1, 0));
  std::string noImage = write(slot, retype(instance));
  // Only the end of the message is checked, since it starts with the printed type.
  EXPECT_TRUE(StringRef(noImage).ends_with(" does not implement MemoryableTypeInterface"))
      << noImage;
  EXPECT_EQ(read(slot, NeverType::get(&context)),
            "!zado.never does not implement MemoryableTypeInterface");
  // The list asks for the element layout before it writes an element, so the message is about size
  // and alignment and not about the missing image.
  EXPECT_EQ(write(slot, list(instance, {retype(instance)})),
            "could not query element type size or alignment");
  // A field with a layout but no image passes the memory's error on.
  Type deferred = DeferredType::get(&context);
  EXPECT_EQ(write(slot, StructAttr::get(&context, {retype(deferred)}, structOf({deferred}))),
            "!zado.deferred does not implement MemoryableTypeInterface");
}

} // namespace
