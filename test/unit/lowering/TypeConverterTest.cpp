//===- TypeConverterTest.cpp - The program's types in the LLVM dialect ----===//
//
// The LLVM form of every zado, pop and co type that survives elaboration,
// the padding members that keep ZADO field offsets, and the field index map
// that records where each field landed.
//
//===----------------------------------------------------------------------===//

#include "LoweringTestSupport.h"

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/lowering/TypeConverter.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

class TypeConverterTest : public V::testing::LoweringTest {
public:
  std::string convert(ZADOToLLVMTypeConverter &converter, StringRef text) {
    return str(converter.convertType(type(text)));
  }
};

TEST_F(TypeConverterTest, Conversions) {
  struct Case {
    const char *type, *llvm;
  } cases[] = {
      {"!zado.none", "!llvm.struct<()>"},
      {"!zado.never", "!llvm.struct<()>"},
      {"!zado.string", "!llvm.struct<(ptr, i64)>"},
      {"!zado.dtype", "i8"},
      {"!co.routine", "!llvm.ptr"},
      {"!zado.func<(i32) -> i32>", "!llvm.ptr"},
      {"!zado.func<(i32) capturing -> i32>", "!llvm.struct<(ptr, ptr)>"},
      {"!zado.generator<(i32) capturing -> i32>", "!llvm.struct<(ptr, ptr)>"},
      {"!zado.pointer<i32>", "!llvm.ptr"},
      {"!zado.pointer<i32, 3>", "!llvm.ptr<3>"},
      {"!zado.simd<1, f32>", "f32"},
      {"!zado.simd<8, bool>", "vector<8xi1>"},
      {"!zado.simd<2, f4e2m1fn>", "vector<2xi4>"},
      {"!zado.simd<4, f8e4m3fn>", "vector<4xi8>"},
      {"!zado.simd<4, index>", "vector<4xi64>"},
      {"!zado.simd<2, address>", "vector<2x!llvm.ptr>"},
      {"!pop.array<3, si32>", "!llvm.array<3 x i32>"},
      {"!zado.struct<()>", "!llvm.struct<()>"},
      {"!pop.union<>", "!llvm.struct<()>"},
      // The most aligned member represents a union, a later one winning a
      // tie, and bytes fill it up to its largest member.
      {"!pop.union<simd<4, f32>, si8>", "!llvm.struct<(f32, array<12 x i8>)>"},
      {"!pop.union<si64, f32>", "!llvm.struct<(f32, array<4 x i8>)>"},
      {"!pop.union<scalar<si64>, si8>", "!llvm.struct<(i64)>"},
      {"!pop.union<si64, !zado.struct<(si8, si8, si8)>>", "!llvm.struct<(i64)>"},
      {"!pop.union<!zado.struct<()>>", "!llvm.struct<()>"},
      // Parameters left after elaboration do not convert.
      {"!zado.simd<N, f32>", "null"},
      {"!pop.array<N, si32>", "null"},
      {"!zado.struct<T>", "null"},
      {"!zado.pointer<i32, A>", "null"},
      {"!zado.simd<0, f32>", "null"},
      {"!zado.typevalue<T>", "null"},
  };
  ZADOToLLVMTypeConverter converter(target());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(convert(converter, c.type), c.llvm);
  }
}

TEST_F(TypeConverterTest, IndexWidthFollowsTheTarget) {
  ZADOToLLVMTypeConverter narrow(target("x86_64-unknown-linux-gnu", "", 32));
  EXPECT_EQ(convert(narrow, "!zado.string"), "!llvm.struct<(ptr, i32)>");
  EXPECT_EQ(convert(narrow, "index"), "i32");
  EXPECT_EQ(convert(narrow, "!zado.simd<4, uindex>"), "vector<4xi32>");
  // Without an index width, the pointer size of address space 0 counts.
  ZADOToLLVMTypeConverter fromPointers(
      target("nvptx-nvidia-cuda", "e-p:32:32", -1, "sm_80"));
  EXPECT_EQ(convert(fromPointers, "index"), "i32");
}

TEST_F(TypeConverterTest, StructFieldsKeepTheirZADOOffsets) {
  struct Case {
    const char *type, *llvm;
    std::vector<unsigned> positions;
  } cases[] = {
      // The ZADO layout aligns a 64-bit SIMD scalar to 8, the default LLVM
      // layout aligns i64 only to 4: padding keeps field 1 at offset 8.
      {"!zado.struct<(si32, scalar<si64>)>",
       "!llvm.struct<(i32, array<4 x i8>, i64)>", {0, 2}},
      {"!zado.struct<(si8, scalar<si64>, si8, scalar<si64>)>",
       "!llvm.struct<(i8, array<7 x i8>, i64, i8, array<7 x i8>, i64)>",
       {0, 2, 3, 5}},
      // Builtin integers align alike in both layouts.
      {"!zado.struct<(si32, si64)>", "!llvm.struct<(i32, i64)>", {0, 1}},
      {"!zado.struct<(scalar<si64>, si32, si8)>", "!llvm.struct<(i64, i32, i8)>",
       {0, 1, 2}},
      {"!zado.struct<(!zado.string, si8, !zado.pointer<si8>)>",
       "!llvm.struct<(struct<(ptr, i64)>, i8, ptr)>", {0, 1, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    ZADOToLLVMTypeConverter converter(target());
    auto structType = llvm::cast<StructType>(type(c.type));
    EXPECT_EQ(convert(converter, c.type), c.llvm);
    for (auto [field, position] : llvm::enumerate(c.positions))
      EXPECT_EQ(converter.getLLVMFieldIndex(structType, field), position);
    // Converting again records the same positions.
    (void)converter.convertType(structType);
    for (auto [field, position] : llvm::enumerate(c.positions))
      EXPECT_EQ(converter.getLLVMFieldIndex(structType, field), position);
  }

  // A layout that aligns i64 like ZADO does needs no padding.
  ZADOToLLVMTypeConverter aligned(
      target("x86_64-unknown-linux-gnu", "e-i64:64"));
  EXPECT_EQ(convert(aligned, "!zado.struct<(si32, scalar<si64>)>"),
            "!llvm.struct<(i32, i64)>");
}

} // namespace
