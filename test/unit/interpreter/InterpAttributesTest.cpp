//===- InterpAttributesTest.cpp - Builders of the interp attributes -------===//
//
// What the textual tests cannot show: where handle bytes are stored, the
// builders the interpreter uses, and rebuilding through sub-element
// replacement.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <string>

using namespace V;

namespace {

class InterpAttributesTest : public ::testing::Test {
protected:
  InterpAttributesTest() { context.loadDialect<InterpreterDialect>(); }
  mlir::MLIRContext context;
};

// Handle bytes live in the context at the largest power of two not above the
// alignment, so the interpreter can read constant memory in place; absurd
// alignments are stored at a bounded one instead of a huge padding.
TEST_F(InterpAttributesTest, HandleStorageAlignment) {
  std::string bytes(40, 'x');
  llvm::ArrayRef<char> data(bytes.data(), bytes.size());
  struct Case {
    uint64_t alignment;
    uint64_t storage;
  };
  for (Case c : {Case{1, 1}, Case{8, 8}, Case{24, 16}, Case{4096, 4096},
                 Case{uint64_t(1) << 40, kMaxMemoryHandleStorageAlignment},
                 Case{~uint64_t(0), kMaxMemoryHandleStorageAlignment}}) {
    // A distinct first byte keeps each handle a fresh allocation.
    bytes[0] = char(c.alignment & 0x7F);
    auto handle =
        MemoryHandleAttr::get(&context, MemoryHandle{c.alignment, data, false});
    const MemoryHandle &memory = handle.getMemory();
    EXPECT_EQ(memory.alignment, c.alignment);
    EXPECT_NE(memory.bytes.data(), bytes.data());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory.bytes.data()) % c.storage, 0u)
        << c.alignment;
    EXPECT_EQ(memory.bytes, data);
  }
}

TEST_F(InterpAttributesTest, HandleEquality) {
  auto text = MemoryHandleAttr::get(&context, "hi");
  EXPECT_EQ(text.getMemory().alignment, 16u);
  EXPECT_TRUE(text.getMemory().isString);
  std::string copy = "hi";
  EXPECT_EQ(MemoryHandleAttr::get(&context, copy), text);
  llvm::ArrayRef<char> hi("hi", 2);
  EXPECT_NE(MemoryHandleAttr::get(&context, MemoryHandle{16, hi, false}), text);
  EXPECT_NE(MemoryHandleAttr::get(&context, MemoryHandle{8, hi, true}), text);
}

TEST_F(InterpAttributesTest, BlobIsGlobal) {
  auto handle = MemoryHandleAttr::get(&context, "x");
  struct Case {
    MemoryKind kind;
    uint32_t addressSpace;
    bool global;
  };
  for (Case c : {Case{MemoryKind::heap, 0, false}, Case{MemoryKind::heap, 3, false},
                 Case{MemoryKind::stack, 1, false},
                 Case{MemoryKind::const_global, 0, true},
                 Case{MemoryKind::persistent, 0, false},
                 Case{MemoryKind::persistent, 3, true}})
    EXPECT_EQ(MemoryBlobAttr::get(handle, c.kind, {}, {}, c.addressSpace).isGlobal(),
              c.global)
        << stringifyMemoryKind(c.kind).str() << " " << c.addressSpace;
}

// Replacing sub-elements rebuilds the attribute with the other parameters
// unchanged.
TEST_F(InterpAttributesTest, SubElementReplacement) {
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  auto handle = MemoryHandleAttr::get(&context, "x");
  auto blob = MemoryBlobAttr::get(handle, MemoryKind::persistent,
                                  {PointerRegion{0, 0, 4}}, {8}, 2);
  auto model = MemoryModelAttr::get(
      &context, MemorySpaceAttr::get(&context, {blob}),
      SymbolArrayAttr::get(&context, {PointerAttr::get(7, i32)}));
  auto ref = MemRefAttr::get(model, 0, 4, i32);

  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement([&](mlir::Type type) -> mlir::Type {
    return type == i32 ? i64 : type;
  });
  auto replaced = mlir::cast<MemRefAttr>(replacer.replace(ref));
  EXPECT_EQ(replaced.getType(), i64);
  EXPECT_EQ(replaced.getIndex(), 0);
  EXPECT_EQ(replaced.getOffset(), 4);
  EXPECT_EQ(replaced.getModel().getMemory().getValue()[0], blob);
  EXPECT_EQ(replaced.getModel().getSymbols().getValue()[0],
            PointerAttr::get(7, i64));

  int types = 0;
  StoreToMemAttr::get(UninitMemAttr::get(i32), i64)
      .walk([&](mlir::Type) { ++types; });
  EXPECT_EQ(types, 2);
}

} // namespace
