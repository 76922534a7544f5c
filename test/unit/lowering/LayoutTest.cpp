//===- LayoutTest.cpp - Layouts of LLVM types and target helpers ----------===//
//
// Sizes and alignments under the target's own data layout (not LLVM's), the
// DType element types, the target-CPU entries, the fast-math rule and the
// arch tests.
//
//===----------------------------------------------------------------------===//

#include "LoweringTestSupport.h"

#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/support/ir/DType.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

class LayoutTest : public V::testing::LoweringTest {};

TEST_F(LayoutTest, SizesAndAlignments) {
  struct Case {
    const char *type;
    uint64_t bits, align;
    const char *carrier;
  } cases[] = {
      // The default layout aligns i64 and everything wider to 4 bytes.
      {"i64", 64, 4, "i64"},
      {"i128", 128, 4, "i128"},
      {"i1", 1, 1, "i1"},
      {"f64", 64, 8, "f64"},
      {"f80", 80, 16, "f80"},
      // Every address space measures like address space 0.
      {"!llvm.ptr<3>", 64, 8, "!llvm.ptr<3>"},
      // Arrays count whole bytes per element, vectors do not.
      {"!llvm.array<3 x i1>", 24, 1, "i1"},
      {"vector<3xi1>", 3, 1, "i1"},
      {"vector<4xf32>", 128, 4, "f32"},
      {"!llvm.struct<(i8, i32)>", 64, 4, "i32"},
      {"!llvm.struct<(i8, i8, i8)>", 24, 1, "i8"},
      {"!llvm.struct<(f32, i32)>", 64, 4, "i32"},
      {"!llvm.struct<()>", 0, 1, "null"},
  };
  TargetInfoAttr target = this->target();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Type type = this->type(c.type);
    EXPECT_EQ(getTypeSizeInBits(target, type), c.bits);
    std::optional<ABIAlignment> align = getTypeABIAlignment(target, type);
    ASSERT_TRUE(align);
    EXPECT_EQ(align->bytes, c.align);
    EXPECT_EQ(str(align->carrier), c.carrier);
  }
}

TEST_F(LayoutTest, LayoutStringAndUnmeasurableTypes) {
  // A layout that aligns i64 to 8 and gives address space 3 32-bit pointers:
  // pointers still measure by address space 0.
  TargetInfoAttr target = this->target("x86_64-unknown-linux-gnu",
                                       "e-i64:64-p3:32:32");
  EXPECT_EQ(getTypeABIAlignment(target, type("i64"))->bytes, 8u);
  EXPECT_EQ(getTypeSizeInBits(target, type("!llvm.ptr<3>")), 64u);
  EXPECT_EQ(getTypeSizeInBits(target, type("!llvm.struct<(i8, i64)>")), 128u);

  // Types outside the set, and sizes past 64 bits, are refused instead of
  // stopping the compiler or wrapping around.
  for (const char *text :
       {"index", "!llvm.token", "vector<[4]xi32>",
        "!llvm.array<4611686018427387904 x i64>",
        "!llvm.struct<(i8, !llvm.target<\"spirv.Image\">)>"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(getTypeSizeInBits(target, type(text)));
  }
  EXPECT_FALSE(getTypeABIAlignment(target, type("index")));
}

TEST_F(LayoutTest, DTypeElementTypes) {
  struct Case {
    uint8_t dtype;
    const char *type;
  } cases[] = {
      {DType::Bool, "i1"},
      {DType::Address, "!llvm.ptr"},
      {DType::Index, "i32"},
      {DType::UIndex, "i32"},
      {DType::SI32, "i32"},
      {DType::UI32, "i32"},
      {DType::SI256, "i256"},
      {DType::F16, "f16"},
      {DType::BF16, "bf16"},
      {DType::F64, "f64"},
      {DType::F8E8M0FNU, "i8"},
      {DType::F8E5M2, "i8"},
      {DType::F4E2M1FN, "i4"},
      {DType::Invalid, "null"},
      // An integer code with bit 6 set spells a width no integer has.
      {0xC0, "null"},
      // Complex kinds have no element type.
      {DType::F32 | DType::ComplexFlag, "null"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(str(convertDTypeToLLVMType(&context, c.dtype, 32)), c.type);
  }
}

TEST_F(LayoutTest, TargetPassthrough) {
  Builder builder(&context);
  ArrayAttr existing = builder.getStrArrayAttr({"noinline"});
  EXPECT_EQ(str(addTargetPassthrough(&context, target(), existing)),
            "[\"noinline\", [\"target-cpu\", \"x86-64\"], "
            "[\"target-features\", \"+sse\"]]");
  EXPECT_EQ(str(addTargetPassthrough(
                &context,
                target("x86_64-unknown-linux-gnu", "", -1, "", "generic"), {})),
            "[[\"target-cpu\", \"\"], [\"target-features\", \"+sse\"], "
            "[\"tune-cpu\", \"generic\"]]");
}

TEST_F(LayoutTest, FPMathResults) {
  struct Case {
    const char *type;
    bool contract;
  } cases[] = {
      {"f32", true},
      {"vector<4xf32>", true},
      {"!llvm.array<2 x array<4 x f16>>", true},
      {"!llvm.struct<(f32, f32)>", true},
      {"!llvm.struct<(vector<2xf64>, vector<2xf64>)>", true},
      {"!llvm.struct<(f32, f64)>", false},
      {"!llvm.struct<(f32, i32)>", false},
      {"!llvm.struct<()>", false},
      {"i32", false},
  };
  OpBuilder builder(&context);
  auto module = ModuleOp::create(UnknownLoc::get(&context));
  builder.setInsertionPointToEnd(module.getBody());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Operation *op = LLVM::UndefOp::create(builder, builder.getUnknownLoc(),
                                          type(c.type));
    EXPECT_EQ(isFPMathResult(op), c.contract);
  }
  module->erase();
}

TEST_F(LayoutTest, ArchTests) {
  EXPECT_TRUE(isNVPTXFloat8Arch(target("nvptx64-nvidia-cuda", "", -1, "sm_100a")));
  EXPECT_TRUE(isNVPTXFloat8Arch(target("nvptx64-nvidia-cuda", "", -1, "sm_90")));
  EXPECT_FALSE(isNVPTXFloat8Arch(target("nvptx64-nvidia-cuda", "", -1, "sm_89")));
  EXPECT_FALSE(isNVPTXFloat8Arch(target("amdgcn-amd-amdhsa", "", -1, "sm_90")));
  EXPECT_TRUE(isAMDGPUArchIn(target("amdgcn-amd-amdhsa", "", -1, "gfx942"),
                             {"gfx940", "gfx942"}));
  // AMDGPU arch names are compared without trimming.
  EXPECT_FALSE(isAMDGPUArchIn(target("amdgcn-amd-amdhsa", "", -1, "gfx90a"),
                              {"gfx90"}));
}

} // namespace
