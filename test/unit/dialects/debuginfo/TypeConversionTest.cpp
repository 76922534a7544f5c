//===- TypeConversionTest.cpp - IR types to debug-info types --------------===//
//
// The rules of the debug-info type replacer, alone and with the LLVM type
// converter in front of them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoTypeConversion.h"
#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"

#include "mlir/Conversion/LLVMCommon/TypeConverter.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinTypes.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::DebugInfo;

namespace {
// Gives each test its own context and a replacer filled with the standard rules. Tests can add
// further rules to it without affecting one another.
class DITypeReplacerTest : public ::testing::Test {
protected:
  DITypeReplacerTest() {
    context.loadDialect<DebugInfoDialect, LLVM::LLVMDialect>();
    populateDITypeReplacer(replacer);
  }
  // Returns null when the conversion fails or gives something other than a basic type, so callers
  // need a single check.
  DIBasicType basic(Type type) {
    return llvm::dyn_cast_if_present<DIBasicType>(replaceDIType(replacer, type));
  }
  void expectBasic(Type type, StringRef name, uint64_t size, uint32_t align,
                   unsigned encoding) {
    DIBasicType result = basic(type);
    // ASSERT leaves this helper only. The calling test goes on with its next type, and the name in
    // the message tells which one failed.
    ASSERT_TRUE(result) << name.str();
    EXPECT_EQ(result.getName().getValue(), name);
    EXPECT_EQ(result.getSizeInBits(), size) << name.str();
    EXPECT_EQ(result.getAlignInBits(), align) << name.str();
    EXPECT_EQ(result.getEncoding(), encoding) << name.str();
  }

  MLIRContext context;
  AttrTypeReplacer replacer;
};
} // namespace

TEST_F(DITypeReplacerTest, Scalars) {
  // Signless is the default here, and such integers are expected to be described as unsigned.
  auto integer = [&](unsigned width, IntegerType::SignednessSemantics s =
                                         IntegerType::Signless) {
    return IntegerType::get(&context, width, s);
  };
  using namespace llvm::dwarf;
  // Sizes are rounded up to whole storage units: 1 bit takes 8, with matching alignment.
  expectBasic(integer(1), "i1", 8, 8, DW_ATE_unsigned);
  expectBasic(integer(16), "i16", 16, 16, DW_ATE_unsigned);
  // 24 bits round up to the next power of two, 32, not merely to whole bytes. The name keeps the
  // original width and sign.
  expectBasic(integer(24, IntegerType::Signed), "si24", 32, 32, DW_ATE_signed);
  // 65 bits round up to 128, but the alignment stops at 64.
  expectBasic(integer(65), "i65", 128, 64, DW_ATE_unsigned);
  expectBasic(integer(128, IntegerType::Unsigned), "ui128", 128, 64,
              DW_ATE_unsigned);
  // Zero width keeps size 0, while the alignment still has its minimum of 8.
  expectBasic(integer(0), "i0", 0, 8, DW_ATE_unsigned);
  expectBasic(Float16Type::get(&context), "f16", 16, 16, DW_ATE_float);
  expectBasic(Float80Type::get(&context), "f80", 128, 64, DW_ATE_float);
}

TEST_F(DITypeReplacerTest, VectorsAndWrappers) {
  Type f32 = Float32Type::get(&context);
  auto vector = llvm::dyn_cast_if_present<DIVectorType>(
      replaceDIType(replacer, VectorType::get({2, 3}, f32)));
  ASSERT_TRUE(vector);
  // The shape is flattened: 2 x 3 gives 6 elements.
  EXPECT_EQ(vector.getElementCount(), 6u);
  EXPECT_EQ(Type(vector.getElementType()), Type(basic(f32)));

  Type i64 = IntegerType::get(&context, 64);
  // The wrapper is removed once a rule can describe the type inside it.
  EXPECT_EQ(replaceDIType(replacer, wrapInUnresolvedType(i64)),
            DIType(basic(i64)));
  // The standard rules have no description for an LLVM struct. It stays wrapped if it was wrapped
  // and gets a wrapper if it was bare, so both forms end up equal.
  Type structType = LLVM::LLVMStructType::getLiteral(&context, {i64});
  DIType wrapped = wrapInUnresolvedType(structType);
  EXPECT_EQ(replaceDIType(replacer, wrapped), wrapped);
  EXPECT_EQ(replaceDIType(replacer, structType), wrapped);
}

TEST_F(DITypeReplacerTest, LLVMTypeConverterRule) {
  LowerToLLVMOptions options(&context);
  LLVMTypeConverter converter(&context, options);
  // A replacer tries the most recently added rule first, so the converter sees each type before
  // the standard rules do. It has to be added after them.
  addTypeConverterRule(replacer, converter);
  // The converter turns si32 into the signless i32 first, so the sign is lost and the result is
  // unsigned. Without it, si24 in Scalars stays signed.
  expectBasic(IntegerType::get(&context, 32, IntegerType::Signed), "i32", 32,
              32, llvm::dwarf::DW_ATE_unsigned);
  expectBasic(IndexType::get(&context), "i64", 64, 64,
              llvm::dwarf::DW_ATE_unsigned);
}

//===----------------------------------------------------------------------===//
// Conversion patterns
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoOps.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Transforms/DialectConversion.h"

namespace {
// Two of the three debuginfo operations refer to #v, whose type is still unresolved. The third
// carries no variable and has to pass through the conversion untouched.
const char *kDebugModule = R"mlir(
#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.unresolved<i64>
func.func @f(%a: i64) {
  debuginfo.value #v #debuginfo.expr.irvalue : !debuginfo.unresolved<i64> = %a : i64
  debuginfo.line_table_loc
  debuginfo.kill #v
  return
}
)mlir";

// Operations without a "valueInfo" variable give false, which makes them legal for the conversion
// target below.
bool hasUnresolvedVariable(Operation *op) {
  auto variable = op->getAttrOfType<DILocalVariableAttr>("valueInfo");
  return variable && llvm::isa<DIUnresolvedMLIRType>(variable.getType());
}
} // namespace

TEST(DebugInfoConversionTest, PatternsResolveVariableTypes) {
  MLIRContext context;
  context.loadDialect<DebugInfoDialect, func::FuncDialect>();
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(kDebugModule, &context);
  ASSERT_TRUE(module);

  AttrTypeReplacer replacer;
  populateDITypeReplacer(replacer);
  TypeConverter converter;
  // A converter without any conversion would reject every type. The identity keeps the types of
  // SSA values as they are, so only the debug information changes.
  converter.addConversion([](Type type) { return type; });
  ConversionTarget target(context);
  // An operation stays illegal until its variable is resolved, which is what drives the patterns
  // and stops them once they have done their work.
  target.addDynamicallyLegalDialect<DebugInfoDialect>(
      [](Operation *op) { return !hasUnresolvedVariable(op); });
  target.markUnknownOpDynamicallyLegal([](Operation *) { return true; });
  RewritePatternSet patterns(&context);
  populateDebugInfoTypeConversionPatterns(patterns, replacer, converter);
  // Partial conversion fails if an operation the target calls illegal remains, so success already
  // means that no unresolved variable is left.
  ASSERT_TRUE(succeeded(
      applyPartialConversion(module->getOperation(), target, std::move(patterns))));

  // The expected type comes from the same replacer that the patterns use, so the comparison does
  // not depend on how i64 is described.
  Type i64 = replaceDIType(replacer, IntegerType::get(&context, 64));
  module->walk([&](Operation *op) {
    if (auto value = llvm::dyn_cast<ValueOp>(op)) {
      EXPECT_EQ(Type(value.getValueInfo().getType()), i64);
      // The expression has a type of its own, written as unresolved in the module, and it must be
      // converted along with the variable's.
      EXPECT_EQ(value.getConversionExpr().getType(), i64);
    }
    if (auto kill = llvm::dyn_cast<KillOp>(op))
      EXPECT_EQ(Type(kill.getValueInfo().getType()), i64);
  });
}
