//===- TypeSizesTest.cpp - Sizes and alignments of builtin types ----------===//

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

using namespace V;

namespace {

// Fixture for size and alignment queries on builtin types. `target` turns a layout string into a
// description, and the tests then ask for byte size, alignment and allocation size against it.
class TypeSizesTest : public ::testing::Test {
protected:
  TypeSizesTest() { context.loadDialect<VDialect>(); }

  // The triple is the same for every call, so differing answers can come just from the layout or
  // the index width. Leaving out the index width makes the pointer size decide.
  TargetInfoAttr target(llvm::StringRef layout,
                        std::optional<int64_t> indexWidth = std::nullopt) {
    auto parsed = DataLayout::parse(layout);
    EXPECT_TRUE(parsed.hasValue());
    return TargetInfoAttr::get(&context, llvm::Triple("x86_64-unknown-linux-gnu"), "",
                               "", std::move(*parsed), llvm::Reloc::Static, 0,
                               indexWidth, "", "");
  }

  mlir::MLIRContext context;
};

struct SizeCase {
  const char *name;
  // A factory rather than a type, because a type can be built only once the test's context exists.
  std::function<mlir::Type(mlir::MLIRContext *)> type;
  // All in bytes. The allocation size is the size rounded up to the alignment: i24 takes 3 bytes,
  // aligns to 4 and so occupies 4.
  uint64_t size, alignment, allocSize;
};

// The empty string selects the default layout, where i64 and 128-bit integers align to 4 bytes
// although f64 aligns to 8.
TEST_F(TypeSizesTest, BuiltinScalarsOnStartingLayout) {
  TargetInfoAttr info = target("");
  SizeCase cases[] = {
      {"i1", [](auto *c) { return mlir::IntegerType::get(c, 1); }, 1, 1, 1},
      {"i24", [](auto *c) { return mlir::IntegerType::get(c, 24); }, 3, 4, 4},
      {"i64", [](auto *c) { return mlir::IntegerType::get(c, 64); }, 8, 4, 8},
      {"ui128", [](auto *c) { return mlir::IntegerType::get(c, 128, mlir::IntegerType::Unsigned); }, 16, 4, 16},
      {"f16", [](auto *c) { return mlir::Float16Type::get(c); }, 2, 2, 2},
      {"bf16", [](auto *c) { return mlir::BFloat16Type::get(c); }, 2, 2, 2},
      {"f64", [](auto *c) { return mlir::Float64Type::get(c); }, 8, 8, 8},
      {"f8E4M3FN", [](auto *c) { return mlir::Float8E4M3FNType::get(c); }, 1, 1, 1},
      // A 4-bit float still occupies a whole byte in memory.
      {"f4E2M1FN", [](auto *c) { return mlir::Float4E2M1FNType::get(c); }, 1, 1, 1},
      {"index", [](auto *c) { return mlir::IndexType::get(c); }, 8, 8, 8},
      {"function", [](auto *c) { return mlir::FunctionType::get(c, {}, {}); }, 8, 8, 8},
  };
  for (const SizeCase &c : cases) {
    mlir::Type type = c.type(&context);
    EXPECT_EQ(getTypeByteSize(info, type), c.size) << c.name;
    EXPECT_EQ(getTypeAlignment(info, type), c.alignment) << c.name;
    EXPECT_EQ(getTypeAllocSize(info, type), c.allocSize) << c.name;
  }
}

TEST_F(TypeSizesTest, PointerSizedTypesFollowTheLayout) {
  // The layout counts in bits and the queries in bytes, so 32 becomes 4.
  TargetInfoAttr narrow = target("p:32:32");
  mlir::Type index = mlir::IndexType::get(&context);
  EXPECT_EQ(getTypeByteSize(narrow, index), 4u);
  EXPECT_EQ(getTypeAlignment(narrow, index), 4u);
  EXPECT_EQ(getTypeByteSize(narrow, mlir::FunctionType::get(&context, {}, {})), 4u);
  // An explicit index width wins over the pointer size.
  TargetInfoAttr wideIndex = target("p:32:32", 16);
  // 16 bits give 2 bytes, although pointers still take 4.
  EXPECT_EQ(getTypeByteSize(wideIndex, index), 2u);
  EXPECT_EQ(wideIndex.getEffectiveIndexBitWidth(), 16);
  EXPECT_EQ(narrow.getEffectiveIndexBitWidth(), 32);
}

// A type with no known size yields an empty optional, not zero, so callers can tell the two apart.
TEST_F(TypeSizesTest, TypesWithoutModelAnswerEmpty) {
  TargetInfoAttr info = target("");
  mlir::Type f80 = mlir::Float80Type::get(&context);
  mlir::Type tensor = mlir::RankedTensorType::get({2}, mlir::Float32Type::get(&context));
  for (mlir::Type type : {f80, tensor}) {
    EXPECT_FALSE(getTypeByteSize(info, type).has_value());
    EXPECT_FALSE(getTypeAlignment(info, type).has_value());
    EXPECT_FALSE(getTypeAllocSize(info, type).has_value());
  }
}

} // namespace
