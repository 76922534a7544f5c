//===- CABITest.cpp - Classification of values at C call boundaries -------===//
//
// Tables of LLVM-dialect types and how each target's classifier passes them,
// the register counting of x86-64, and the sret and byval markings of a
// rewritten call. Calls against real C code are in the lit tests.
//
//===----------------------------------------------------------------------===//

#include "LoweringTestSupport.h"

#include "ZADO/lowering/CABI.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "llvm/TargetParser/Triple.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

constexpr const char *kX86Layout =
    "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:"
    "64-S128";
constexpr const char *kAArch64Layout =
    "e-m:e-p270:32:32-p271:32:32-p272:64:64-i8:8:32-i16:16:32-i64:64-i128:"
    "128-n32:64-S128-Fn32";

class CABITest : public V::testing::LoweringTest {
public:
  std::unique_ptr<CABIInfo> classifier(llvm::StringRef triple,
                                       llvm::StringRef layout) {
    TargetInfoAttr target = this->target(triple, layout);
    return createCABIInfo(llvm::Triple(triple), &context, target);
  }

  /// "Kind coerce0 coerce1 flags" of a classification.
  static std::string describe(const CABIArgInfo &info) {
    static const char *kinds[] = {"Integer",   "Float",    "IntegerPair",
                                  "FloatPair", "MixedPair", "Indirect",
                                  "Direct"};
    std::string text = kinds[static_cast<unsigned>(info.kind)];
    if (info.coerceType0)
      text += " " + str(info.coerceType0);
    if (info.coerceType1)
      text += " " + str(info.coerceType1);
    if (info.indirect)
      text += " indirect";
    if (info.byVal)
      text += " byval";
    if (info.sret)
      text += " sret";
    return text;
  }
};

struct Case {
  const char *type;
  const char *argument;
  const char *result;
};

TEST_F(CABITest, X86_64) {
  Case cases[] = {
      {"!llvm.struct<(f64, f64)>", "FloatPair f64 f64", "FloatPair f64 f64"},
      {"!llvm.struct<(i64, f64)>", "MixedPair i64 f64", "MixedPair i64 f64"},
      {"!llvm.struct<(f64, i32)>", "MixedPair f64 i64", "MixedPair f64 i64"},
      {"!llvm.struct<(f32, f32, f32)>", "FloatPair f64 f32",
       "FloatPair f64 f32"},
      {"!llvm.struct<(i32, f32)>", "Integer i64", "Integer i64"},
      {"!llvm.struct<(f32, f32)>", "Float f64", "Float f64"},
      {"!llvm.struct<(f32)>", "Float f32", "Float f32"},
      {"!llvm.struct<(i8, i8, i8)>", "Integer i32", "Integer i32"},
      {"!llvm.struct<(i16, i16, i16)>", "Integer i64", "Integer i64"},
      {"!llvm.struct<(i64, i64, i64)>", "Indirect indirect byval",
       "Indirect sret"},
      // An array of floats in a struct travels in SSE registers like
      // separate float members.
      {"!llvm.struct<(array<4 x f32>)>", "FloatPair f64 f64",
       "FloatPair f64 f64"},
      // A float and an integer sharing an eightbyte make it INTEGER.
      {"!llvm.struct<(f32, i32, f64)>", "MixedPair i64 f64",
       "MixedPair i64 f64"},
      {"!llvm.struct<(struct<(f32, f32)>, i64)>", "MixedPair f64 i64",
       "MixedPair f64 i64"},
      {"!llvm.array<4 x i32>", "Indirect indirect", "Direct"},
      {"i32", "Direct", "Direct"},
      {"vector<4xf32>", "Direct", "Direct"},
  };
  auto info = classifier("x86_64-unknown-linux-gnu", kX86Layout);
  Location loc = UnknownLoc::get(&context);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Type type = this->type(c.type);
    EXPECT_EQ(describe(info->classifyArgument(type, loc, false)), c.argument);
    EXPECT_EQ(describe(info->classifyReturn(type, loc)), c.result);
  }
}

TEST_F(CABITest, AArch64) {
  // Aggregates that C places in consecutive registers travel as arrays, so
  // that the back end never splits them between registers and the stack.
  Case cases[] = {
      {"!llvm.struct<(f32, f32, f32, f32)>", "Float !llvm.array<4 x f32>",
       "Direct"},
      {"!llvm.struct<(f64, f64, f64)>", "Float !llvm.array<3 x f64>", "Direct"},
      {"!llvm.struct<(array<2 x f32>, f32)>", "Float !llvm.array<3 x f32>",
       "Direct"},
      // Five floats are no homogeneous aggregate.
      {"!llvm.struct<(f32, f32, f32, f32, f32)>", "Indirect indirect",
       "Indirect sret"},
      {"!llvm.struct<(i64, i64, i64)>", "Indirect indirect", "Indirect sret"},
      {"!llvm.struct<(i64, i32)>", "Integer !llvm.array<2 x i64>",
       "IntegerPair i64 i64"},
      {"!llvm.struct<(i128)>", "Integer i128", "IntegerPair i64 i64"},
      {"!llvm.struct<(i8, i8, i8)>", "Integer i64", "Integer i32"},
      {"!llvm.struct<(f32, i32)>", "Integer i64", "Integer i64"},
      {"!llvm.array<4 x i32>", "Indirect indirect", "Direct"},
      {"f64", "Direct", "Direct"},
  };
  auto info = classifier("aarch64-unknown-linux-gnu", kAArch64Layout);
  Location loc = UnknownLoc::get(&context);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Type type = this->type(c.type);
    EXPECT_EQ(describe(info->classifyArgument(type, loc, false)), c.argument);
    EXPECT_EQ(describe(info->classifyReturn(type, loc)), c.result);
  }

  // Apple passes variadic arguments on the stack: an aggregate of floats is
  // bytes there; elsewhere it keeps its registers.
  Type floats = type("!llvm.struct<(f32, f32, f32, f32)>");
  auto apple = classifier("arm64-apple-macosx14.0.0", kAArch64Layout);
  EXPECT_EQ(describe(apple->classifyArgument(floats, loc, true)),
            "Integer !llvm.array<2 x i64>");
  EXPECT_EQ(describe(apple->classifyArgument(floats, loc, false)),
            "Float !llvm.array<4 x f32>");
  EXPECT_EQ(describe(info->classifyArgument(floats, loc, true)),
            "Float !llvm.array<4 x f32>");
}

TEST_F(CABITest, OtherTargetsPassEverythingUnchanged) {
  Location loc = UnknownLoc::get(&context);
  for (const char *triple : {"i386-unknown-linux-gnu", "riscv64-unknown-elf",
                             "nvptx64-nvidia-cuda"}) {
    SCOPED_TRACE(triple);
    auto info = classifier(triple, "");
    for (const char *text :
         {"!llvm.struct<(i64, i64, i64)>", "!llvm.array<4 x i32>"}) {
      EXPECT_EQ(describe(info->classifyArgument(type(text), loc, false)),
                "Direct");
      EXPECT_EQ(describe(info->classifyReturn(type(text), loc)), "Direct");
    }
  }
}

TEST_F(CABITest, X86_64CountsRegisters) {
  auto info = classifier("x86_64-unknown-linux-gnu", kX86Layout);
  Location loc = UnknownLoc::get(&context);
  Type i64 = type("i64"), f64 = type("f64");
  Type intPair = type("!llvm.struct<(i64, i64)>");
  Type floatPair = type("!llvm.struct<(f64, f64)>");
  auto describeAll = [&](ArrayRef<Type> types, const CABIArgInfo &result) {
    std::string text;
    for (const CABIArgInfo &arg :
         info->classifyArguments(types, loc, types.size(), result))
      text += describe(arg) + "; ";
    return text;
  };
  // Five integers leave one register: a pair of integers no longer fits
  // and goes in memory as a whole, while a later integer still takes the
  // register; a pair of floats is unaffected.
  EXPECT_EQ(describeAll({i64, i64, i64, i64, i64, intPair, floatPair, i64}, {}),
            "Direct; Direct; Direct; Direct; Direct; Indirect indirect byval; "
            "FloatPair f64 f64; Direct; ");
  // An sret pointer takes the first register.
  CABIArgInfo sret = info->classifyReturn(
      type("!llvm.struct<(i64, i64, i64)>"), loc);
  EXPECT_EQ(describeAll({i64, i64, i64, i64, intPair}, sret),
            "Direct; Direct; Direct; Direct; Indirect indirect byval; ");
  EXPECT_EQ(describeAll({i64, i64, i64, i64, intPair}, {}),
            "Direct; Direct; Direct; Direct; IntegerPair i64 i64; ");
  // Eight SSE registers.
  EXPECT_EQ(describeAll({f64, f64, f64, f64, f64, f64, f64, floatPair}, {}),
            "Direct; Direct; Direct; Direct; Direct; Direct; Direct; "
            "Indirect indirect byval; ");
}

TEST_F(CABITest, SRetAndByValMarkings) {
  OpBuilder builder(&context);
  auto module = ModuleOp::create(builder.getUnknownLoc());
  builder.setInsertionPointToEnd(module.getBody());
  Type ptr = LLVM::LLVMPointerType::get(&context);
  Type i64 = builder.getI64Type();
  auto fnType = LLVM::LLVMFunctionType::get(LLVM::LLVMVoidType::get(&context),
                                            {ptr, i64, i64, ptr});
  auto fn = LLVM::LLVMFuncOp::create(builder, builder.getUnknownLoc(), "f",
                                     fnType);
  Block *entry = fn.addEntryBlock(builder);
  builder.setInsertionPointToStart(entry);
  auto call = LLVM::CallOp::create(builder, builder.getUnknownLoc(), fnType,
                                   "f", entry->getArguments());
  // A caller's attribute on an argument survives the sret marking.
  call.setArgAttrsAttr(builder.getArrayAttr(
      {builder.getDictionaryAttr({}), builder.getDictionaryAttr({}),
       builder.getDictionaryAttr({}),
       builder.getDictionaryAttr(
           builder.getNamedAttr("llvm.noundef", builder.getUnitAttr()))}));

  Type big = type("!llvm.struct<(i64, i64, i64)>");
  addSRetAttribute(call, big, /*sret=*/true, builder);
  CABIArgInfo pair;
  pair.kind = CABIArgKind::IntegerPair;
  CABIArgInfo byVal;
  byVal.kind = CABIArgKind::Indirect;
  byVal.indirect = byVal.byVal = true;
  addByValAttributes(call, {pair, byVal},
                     {type("!llvm.struct<(i64, i64)>"), big}, 1, builder);
  EXPECT_EQ(str(call.getArgAttrsAttr()),
            "[{llvm.sret = !llvm.struct<(i64, i64, i64)>}, {}, {}, "
            "{llvm.byval = !llvm.struct<(i64, i64, i64)>, llvm.noundef}]");
  module->erase();
}

} // namespace
