//===- CompareFoldTest.cpp - Folding comparisons of SIMD values -----------===//
//
// The comparison fold with and without a target and operand values, its
// partial folds, and interpretation of an operation through its folder.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOCompareFold.h"
#include "test/unit/interpreter/TestInterpreter.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// Folds comparisons through foldCompareSIMD and checks whether a constant of bool lanes, one of
// the operands or no fold comes back. Operands are given as attributes, or as SSA values when
// identity has to decide without a constant. The width of index lanes depends on the target, so
// without one they fold only where the answer does not depend on it. The last test runs the same
// function through interpretWithFoldFunction, which records the result in the interpreter frame or
// fails.
constexpr uint8_t SI8 = 0x80 | (3 << 1) | 1, UI8 = 0x80 | (3 << 1),
                  SI32 = 0x80 | (5 << 1) | 1, UI32 = 0x80 | (5 << 1), F32 = 81;

class ZADOCompareFoldTest : public ::testing::Test {
protected:
  ZADOCompareFoldTest() {
    context.loadDialect<ZADODialect>();
    context.allowUnregisteredDialects();
  }

  // The integer codes keep the base-2 logarithm of the width above the low bit, and the low bit
  // marks signed: SI8 is 0x80 | (3 << 1) | 1 = 0x87 for 2^3 = 8 bits, and UI8 without that bit is
  // 0x86.
  SIMDType simd(int64_t size, uint8_t dtype) {
    return SIMDType::getForDType(&context, size, dtype);
  }
  // The width has to be that of a lane of the dtype: 8 for SI8, 1 for bools, and 64 for index
  // lanes whatever the target. Lanes are raw bits, so floats are passed as their encoding.
  SIMDAttr constant(uint8_t dtype, ArrayRef<uint64_t> lanes, unsigned width) {
    SmallVector<SIMDElementValue> elements;
    for (uint64_t lane : lanes)
      elements.emplace_back(llvm::APInt(width, lane), dtype);
    return SIMDAttr::get(&context, elements, simd(lanes.size(), dtype));
  }
  SIMDAttr bools(ArrayRef<uint64_t> lanes) {
    return constant(DTypeCodes::Bool, lanes, 1);
  }
  TypedAttr param(StringRef name, Type type) {
    return ParamDeclRefAttr::get(&context, StringAttr::get(&context, name), type);
  }
  ::V::TargetInfoAttr target(int indexWidth) {
    std::string text = "#V.target<triple = \"x86_64-unknown-linux-gnu\", "
                       "arch = \"\", index_bit_width = " +
                       std::to_string(indexWidth) + ">";
    return cast<::V::TargetInfoAttr>(parseAttribute(text, &context));
  }
  FoldResult fold(CmpPredicate predicate, Attribute lhs, Attribute rhs,
                  ::V::TargetInfoAttr on = {}) {
    return foldCompareSIMD(predicate, on, {lhs, rhs}, ValueRange());
  }
  // Null stands for no fold and for a fold to an operand alike. Tests that must tell these apart
  // call fold and look at the kind.
  Attribute folded(CmpPredicate predicate, Attribute lhs, Attribute rhs,
                   ::V::TargetInfoAttr on = {}) {
    FoldResult result = fold(predicate, lhs, rhs, on);
    return result.kind == FoldResult::Kind::Constant ? result.attr : Attribute();
  }

  MLIRContext context;
};

TEST_F(ZADOCompareFoldTest, ConstantsAndValuesComparedWithThemselves) {
  auto f32 = [&](float value) {
    return llvm::APFloat(value).bitcastToAPInt().getZExtValue();
  };
  uint64_t nan = llvm::APFloat::getQNaN(llvm::APFloat::IEEEsingle())
                     .bitcastToAPInt()
                     .getZExtValue();
  TypedAttr x = param("x", simd(4, SI32)), y = param("y", simd(4, F32));
  // 0xff < 1 is true for SI8, where it is -1 < 1, and false for UI8, where it is 255 < 1. NaN
  // differs even from itself, so {1, nan} ne {1, nan} gives {0, 1}.
  struct Case {
    CmpPredicate predicate;
    Attribute lhs, rhs, expected; // null expected: no fold
  } cases[] = {
      {CmpPredicate::eq, x, x, bools({1, 1, 1, 1})},
      {CmpPredicate::ge, x, x, bools({1, 1, 1, 1})},
      {CmpPredicate::ne, x, x, bools({0, 0, 0, 0})},
      {CmpPredicate::lt, x, x, bools({0, 0, 0, 0})},
      // A float value may be NaN, which is not equal to itself.
      {CmpPredicate::eq, y, y, {}},
      {CmpPredicate::lt, constant(SI8, {0xff}, 8), constant(SI8, {1}, 8),
       bools({1})},
      {CmpPredicate::lt, constant(UI8, {0xff}, 8), constant(UI8, {1}, 8),
       bools({0})},
      {CmpPredicate::ne, constant(F32, {f32(1), nan}, 32),
       constant(F32, {f32(1), nan}, 32), bools({0, 1})},
      {CmpPredicate::eq, constant(F32, {nan}, 32), constant(F32, {nan}, 32),
       bools({0})},
      {CmpPredicate::le, constant(F32, {nan}, 32), constant(F32, {f32(2)}, 32),
       bools({0})},
      {CmpPredicate::gt, bools({1, 0}), bools({0, 0}), bools({1, 0})},
  };
  for (const Case &c : cases)
    EXPECT_EQ(folded(c.predicate, c.lhs, c.rhs), c.expected)
        << stringifyCmpPredicate(c.predicate).str() << " case";
}

TEST_F(ZADOCompareFoldTest, IndexLanesFoldAtTheTargetsWidth) {
  SIMDAttr one = constant(DTypeCodes::Index, {1}, 64);
  // This is 2^32, the smallest value that does not survive being cut to 32 bits. As the two widths
  // disagree, nothing may be folded until a target is given.
  SIMDAttr big = constant(DTypeCodes::Index, {4294967296}, 64);
  // True at 64 bits, false at 32 (the big value truncates to 0).
  EXPECT_FALSE(folded(CmpPredicate::lt, one, big));
  EXPECT_EQ(folded(CmpPredicate::lt, one, big, target(64)), bools({1}));
  EXPECT_EQ(folded(CmpPredicate::lt, one, big, target(32)), bools({0}));
  // Small values fold without a target.
  EXPECT_EQ(folded(CmpPredicate::lt, one, constant(DTypeCodes::Index, {4}, 64)),
            bools({1}));
  // -1 as index is below 1; as uindex it is the largest value.
  EXPECT_EQ(folded(CmpPredicate::lt, constant(DTypeCodes::Index, {~0ull}, 64),
                   one),
            bools({1}));
  // The signed comparison above needs no target, because all ones cut to 32 bits are still -1.
  EXPECT_EQ(folded(CmpPredicate::lt,
                   constant(DTypeCodes::UIndex, {~0ull}, 64),
                   constant(DTypeCodes::UIndex, {1}, 64), target(64)),
            bools({0}));
}

TEST_F(ZADOCompareFoldTest, PartialFoldsWithOneConstant) {
  TypedAttr x = param("x", simd(2, DTypeCodes::Bool));
  FoldResult same = fold(CmpPredicate::eq, x, bools({1, 1}));
  EXPECT_EQ(same.kind, FoldResult::Kind::Operand);
  EXPECT_EQ(same.attr, x);
  same = fold(CmpPredicate::ne, bools({0, 0}), x);
  EXPECT_EQ(same.kind, FoldResult::Kind::Operand);
  EXPECT_EQ(same.attr, x);
  // x == false is the negation of x, which is not one of the operands. With lanes {1, 0} one lane
  // would be kept and the other negated, so neither case can return x.
  EXPECT_EQ(fold(CmpPredicate::eq, x, bools({0, 0})).kind,
            FoldResult::Kind::None);
  EXPECT_EQ(fold(CmpPredicate::eq, x, bools({1, 0})).kind,
            FoldResult::Kind::None);

  // Unsigned values against zero.
  for (uint8_t dtype : {UI32, uint8_t(DTypeCodes::UIndex)}) {
    TypedAttr u = param("u", simd(2, dtype));
    SIMDAttr zero = constant(dtype, {0, 0}, dtype == UI32 ? 32 : 64);
    EXPECT_EQ(folded(CmpPredicate::le, zero, u), bools({1, 1}));
    EXPECT_EQ(folded(CmpPredicate::ge, u, zero), bools({1, 1}));
    EXPECT_EQ(folded(CmpPredicate::gt, zero, u), bools({0, 0}));
    EXPECT_EQ(folded(CmpPredicate::lt, u, zero), bools({0, 0}));
    // 0 >= u holds exactly when u is 0, which is unknown, unlike 0 <= u.
    EXPECT_FALSE(folded(CmpPredicate::ge, zero, u));
  }
  TypedAttr s = param("s", simd(2, SI32));
  // A signed lane may be negative: for -1, 0 <= s is false, so a zero on the left decides nothing.
  EXPECT_FALSE(folded(CmpPredicate::le, constant(SI32, {0, 0}, 32), s));
}

TEST_F(ZADOCompareFoldTest, OperandValuesDecideIdentityAndAreReturned) {
  OpBuilder builder(&context);
  auto module = ModuleOp::create(builder.getUnknownLoc());
  // Puts the operation into the module, so that destroying the module at the end also frees it.
  builder.setInsertionPointToEnd(module.getBody());
  OperationState state(builder.getUnknownLoc(), "test.values");
  state.addTypes({simd(2, DTypeCodes::Bool), simd(2, SI32)});
  Operation *values = builder.create(state);
  Value mask = values->getResult(0), ints = values->getResult(1);

  // The null attributes mean that no constant is known; the answer comes from both operands being
  // the same SSA value.
  FoldResult same = foldCompareSIMD(CmpPredicate::le, {}, {nullptr, nullptr},
                                    {ints, ints});
  EXPECT_EQ(same.attr, bools({1, 1}));
  FoldResult operand = foldCompareSIMD(CmpPredicate::eq, {},
                                       {nullptr, bools({1, 1})},
                                       {mask, Value()});
  EXPECT_EQ(operand.kind, FoldResult::Kind::Operand);
  EXPECT_EQ(operand.value, mask);
  EXPECT_FALSE(operand.attr);
  module->destroy();
}

TEST_F(ZADOCompareFoldTest, InterpretationRecordsTheFoldOrFails) {
  OpBuilder builder(&context);
  Location loc = FileLineColLoc::get(&context, "cmp.zelk", 3, 7);
  OperationState state(loc, "pop.cmp");
  Operation *op = Operation::create(state);
  // The predicate is captured by value, since the returned function outlives this call. It works
  // on the attributes it is handed and ignores the operation, so op needs no operands or predicate
  // of its own.
  auto cmpFold = [](CmpPredicate predicate) {
    return [predicate](Operation *, ::V::TargetInfoAttr target,
                       ArrayRef<Attribute> operands) {
      return foldCompareSIMD(predicate, target, operands, ValueRange());
    };
  };
  SIMDAttr one = constant(DTypeCodes::Index, {1}, 64);
  SIMDAttr big = constant(DTypeCodes::Index, {4294967296}, 64);

  ::V::testing::TestInterpreter frame(target(64));
  auto lt = cmpFold(CmpPredicate::lt);
  ::V::InterpretResult outcome =
      interpretWithFoldFunction(op, {one, big}, frame, lt);
  EXPECT_TRUE(outcome.succeeded());
  ASSERT_EQ(frame.results.size(), 1u);
  EXPECT_EQ(frame.results.front(), bools({1}));

  // Without the target the answer depends on the index width.
  ::V::testing::TestInterpreter noTarget(&context, ::V::TargetInfoAttr());
  outcome = interpretWithFoldFunction(op, {one, big}, noTarget, lt);
  ASSERT_FALSE(outcome.succeeded());
  EXPECT_EQ(outcome.getError().getMessageText(), "failed to interpret pop.cmp");
  EXPECT_EQ(outcome.getError().location, loc);
  // A failure must leave no result in the frame. The last check relies on this when it reads the
  // front result as its own.
  EXPECT_TRUE(noTarget.results.empty());

  // A fold to an operand's attribute is a value too.
  TypedAttr x = param("x", simd(1, DTypeCodes::Bool));
  auto eq = cmpFold(CmpPredicate::eq);
  // Bool lanes have no index width, so this folds in the frame without a target: x == true gives
  // x, and its attribute is recorded just as a constant would be.
  outcome = interpretWithFoldFunction(op, {x, bools({1})}, noTarget, eq);
  EXPECT_TRUE(outcome.succeeded());
  EXPECT_EQ(noTarget.results.front(), x);
  // The operation was never inserted into a block, so nothing else frees it.
  op->destroy();
}

} // namespace
