//===- TypesTest.cpp - pop types: layouts and memory images ---------------===//
//
// Sizes and alignments of arrays, unions and literals on narrow and wide
// targets; values written to and read from interpreter memory, with the
// literal handles that stand for exact literals there.
//
//===----------------------------------------------------------------------===//

#include "POPTestSupport.h"

#include "test/unit/interpreter/TestInterpreter.h"

#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"

using namespace mlir;
using namespace V::ZADO;
using V::testing::messageOf;
namespace Memory = V::InterpreterMemory;

namespace {

class POPTypesTest : public V::testing::POPTest {
public:
  /// "size/alignment" of \p type on a target with \p pointerBits pointers.
  std::string layout(StringRef text, unsigned pointerBits) {
    V::TargetInfoAttr target = V::testing::makeTarget(context, pointerBits);
    Type t = type(text);
    std::optional<uint64_t> size = V::getTypeByteSize(target, t);
    std::optional<uint64_t> alignment = V::getTypeAlignment(target, t);
    auto show = [](std::optional<uint64_t> v) {
      return v ? std::to_string(*v) : std::string("none");
    };
    return show(size) + "/" + show(alignment);
  }
};

TEST_F(POPTypesTest, Layouts) {
  struct Case {
    const char *type;
    unsigned pointerBits;
    const char *layout;
  } cases[] = {
      {"!pop.array<3, i32>", 64, "12/4"},
      {"!pop.array<0, i64>", 64, "0/8"},
      {"!pop.array<N, i32>", 64, "none/4"},
      {"!pop.array<-1, i32>", 64, "none/4"},
      // No size that wraps around.
      {"!pop.array<4611686018427387904, i64>", 64, "none/8"},
      {"!pop.array<2, !pop.array<3, i16>>", 64, "12/2"},
      // The largest stride rounded up to the largest alignment.
      {"!pop.union<i8, i32, !pop.array<5, i8>>", 64, "8/4"},
      {"!pop.union<>", 64, "0/1"},
      {"!pop.union<[U]>", 64, "0/1"},
      {"!pop.union<i8, !zado.param<T>>", 64, "none/none"},
      // Literal handles are 8 bytes aligned like a pointer.
      {"!pop.int_literal", 64, "8/8"},
      {"!pop.float_literal", 32, "8/4"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(layout(c.type, c.pointerBits), c.layout);
  }
}

class POPMemoryTest : public POPTypesTest {
public:
  POPMemoryTest() : interpreter(V::testing::makeTarget(context, 64)) {}

  int64_t slot(uint64_t size) {
    V::ErrorOr<int64_t> at = Memory::allocate(interpreter, size, 8, V::MemoryKind::heap);
    EXPECT_TRUE(at.hasValue());
    return *at;
  }
  std::string write(int64_t at, StringRef value) {
    return messageOf(Memory::writeAttribute(interpreter, at, typed(value)));
  }
  std::string read(int64_t at, StringRef typeText) {
    V::ErrorOr<TypedAttr> value =
        Memory::readAttribute(interpreter, at, type(typeText));
    return value.isError() ? value.getMessage().str() : str(*value);
  }

  V::testing::TestInterpreter interpreter;
};

TEST_F(POPMemoryTest, ArraysAndUnions) {
  int64_t at = slot(16);
  EXPECT_EQ(write(at, "#pop.array<1, -2, 3> : !pop.array<3, si32>"), "success");
  EXPECT_EQ(read(at, "!pop.array<3, si32>"), "#pop.array<1, -2, 3> : !pop.array<3, si32>");
  EXPECT_EQ(read(at, "!pop.array<0, si32>"), "#pop.array<> : !pop.array<0, si32>");
  EXPECT_EQ(read(at, "!pop.array<N, si32>"),
            "cannot read an array whose size is not a constant");
  EXPECT_EQ(write(at, "#zado<simd 1> : !zado.scalar<si32>"), "success");
  // A union is written as its payload and never read back as a union.
  EXPECT_EQ(write(at, "#pop.union<:si32 7> : !pop.union<si32, f32>"), "success");
  EXPECT_EQ(read(at, "!zado.scalar<si32>"), "#zado<simd 7> : !zado.scalar<si32>");
  EXPECT_EQ(read(at, "!pop.union<si32, f32>"), "cannot read a union-typed value");
  // Nothing is written past the slot.
  EXPECT_NE(write(at, "#pop.array<1, 2, 3, 4, 5> : !pop.array<5, si32>"), "success");
}

TEST_F(POPMemoryTest, LiteralHandles) {
  int64_t at = slot(16);
  const char *big = "#pop.int_literal<123456789012345678901234567890> : !pop.int_literal";
  EXPECT_EQ(write(at, big), "success");
  EXPECT_EQ(write(at + 8, "#pop.float_literal<1|3> : !pop.float_literal"), "success");
  EXPECT_EQ(read(at, "!pop.int_literal"), big);
  EXPECT_EQ(read(at + 8, "!pop.float_literal"),
            "#pop.float_literal<1|3> : !pop.float_literal");
  // A handle is the same for the same literal.
  std::vector<uint8_t> first(8), second(8);
  auto bytes = [&](int64_t where) {
    V::ErrorOr<const uint8_t *> p = Memory::getReadableAddress(interpreter, where, 8);
    return std::vector<uint8_t>(*p, *p + 8);
  };
  first = bytes(at);
  EXPECT_EQ(write(at + 8, big), "success");
  EXPECT_EQ(bytes(at + 8), first);
  // Zeroed memory holds no literal; bytes that are no handle are an error,
  // never a pointer followed.
  V::ErrorOr<uint8_t *> raw = Memory::getWritableAddress(interpreter, at, 8,
                                                         Memory::WriteKind::Data);
  ASSERT_TRUE(raw.hasValue());
  Memory::storeLittleEndian(llvm::APInt(64, 0), *raw, 8);
  EXPECT_EQ(read(at, "!pop.int_literal"), "null");
  Memory::storeLittleEndian(llvm::APInt(64, 0xdeadbeefcafeULL), *raw, 8);
  EXPECT_EQ(read(at, "!pop.int_literal"), "unknown literal handle: 244837814094590");
}

} // namespace
