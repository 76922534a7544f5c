//===- ContextualAttrTypeReplacerTest.cpp - Per-context replacement -------===//

#include "ZADO/support/ir/ContextualAttrTypeReplacer.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OperationSupport.h"

#include "gtest/gtest.h"

using namespace V;

namespace {

class ReplacerTest : public ::testing::Test {
protected:
  ReplacerTest() : b(&context) {
    context.allowUnregisteredDialects();
    i32 = b.getI32Type();
    i64 = b.getI64Type();
  }
  /// Registers i32 -> i64 under \p key, counting the calls.
  void widenIn(uint64_t key) {
    replacer.addReplacement(
        [this](mlir::Type type)
            -> std::optional<std::pair<mlir::Type, mlir::WalkResult>> {
          ++calls;
          if (type != i32)
            return std::nullopt;
          return std::make_pair(mlir::Type(i64), mlir::WalkResult::advance());
        },
        key);
  }

  mlir::MLIRContext context;
  mlir::Builder b;
  mlir::Type i32, i64;
  ContextualAttrTypeReplacer replacer;
  int calls = 0;
};

TEST_F(ReplacerTest, FunctionsBelongToTheirContext) {
  widenIn(1);
  mlir::Type fn = b.getFunctionType({i32}, {i32});
  EXPECT_EQ(replacer.replace(fn, 0), fn);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(replacer.replace(fn, 1), b.getFunctionType({i64}, {i64}));
  int afterFirst = calls;
  EXPECT_GT(afterFirst, 0);
  // Cached per context: no further calls.
  EXPECT_EQ(replacer.replace(fn, 1), b.getFunctionType({i64}, {i64}));
  EXPECT_EQ(replacer.replace(i32, 1), i64);
  EXPECT_EQ(calls, afterFirst);
  // Attributes are rebuilt around replaced types.
  mlir::Attribute typeAttr = mlir::TypeAttr::get(fn);
  EXPECT_EQ(replacer.replace(typeAttr, 1),
            mlir::TypeAttr::get(b.getFunctionType({i64}, {i64})));
  EXPECT_EQ(replacer.replace(typeAttr, 0), typeAttr);
}

TEST_F(ReplacerTest, LatestFunctionFirstAndSkipKeepsSubElements) {
  widenIn(0);
  mlir::Type tuple = mlir::TupleType::get(&context, {i32});
  replacer.addReplacement(
      [&](mlir::Type type)
          -> std::optional<std::pair<mlir::Type, mlir::WalkResult>> {
        if (type != tuple)
          return std::nullopt;
        return std::make_pair(type, mlir::WalkResult::skip());
      },
      0);
  EXPECT_EQ(replacer.replace(tuple, 0), tuple);
  mlir::Type other = mlir::TupleType::get(&context, {i32, i32});
  EXPECT_EQ(replacer.replace(other, 0), mlir::TupleType::get(&context, {i64, i64}));
}

TEST_F(ReplacerTest, NullResultFailsReplaceAndElementsIn) {
  replacer.addReplacement(
      [&](mlir::Type type)
          -> std::optional<std::pair<mlir::Type, mlir::WalkResult>> {
        if (type != i32)
          return std::nullopt;
        return std::make_pair(mlir::Type(), mlir::WalkResult::advance());
      },
      0);
  EXPECT_FALSE(replacer.replace(b.getFunctionType({i32}, {}), 0));
  EXPECT_TRUE(replacer.replace(b.getFunctionType({i64}, {}), 0));

  mlir::OperationState state(b.getUnknownLoc(), "test.op");
  state.addTypes({i64, i32});
  mlir::Operation *op = mlir::Operation::create(state);
  EXPECT_TRUE(mlir::failed(replacer.replaceElementsIn(op, 0, true, true, true)));
  EXPECT_TRUE(mlir::succeeded(replacer.replaceElementsIn(op, 0, true, true, false)));
  op->destroy();
}

TEST_F(ReplacerTest, ReplacesOperationElements) {
  widenIn(7);
  mlir::OperationState state(mlir::FileLineColLoc::get(&context, "a", 1, 2),
                             "test.op");
  state.addTypes({i32});
  state.addAttribute("t", mlir::TypeAttr::get(i32));
  mlir::Region *region = state.addRegion();
  mlir::Block *block = new mlir::Block();
  block->addArgument(i32, b.getUnknownLoc());
  region->push_back(block);
  mlir::Operation *op = mlir::Operation::create(state);
  ASSERT_TRUE(mlir::succeeded(replacer.replaceElementsIn(op, 7, true, true, true)));
  EXPECT_EQ(op->getResult(0).getType(), i64);
  EXPECT_EQ(op->getAttr("t"), mlir::TypeAttr::get(i64));
  EXPECT_EQ(op->getRegion(0).front().getArgument(0).getType(), i64);
  op->destroy();
}

TEST_F(ReplacerTest, CycleBreakerOfTheSameContextGivesPlaceholder) {
  mlir::Type i8 = b.getI8Type();
  mlir::Type tupleOfI8 = mlir::TupleType::get(&context, {i8});
  // Replacing i32 asks for i32 again: the cycle breaker's i8 stands in.
  auto selfReferencing = [&](mlir::Type type)
      -> std::optional<std::pair<mlir::Type, mlir::WalkResult>> {
    if (type != i32)
      return std::nullopt;
    mlir::Type inner = replacer.replace(i32, 3);
    return std::make_pair(mlir::Type(mlir::TupleType::get(&context, {inner})),
                          mlir::WalkResult::skip());
  };
  replacer.addReplacement(selfReferencing, 3);
  replacer.addCycleBreaker(
      [&](mlir::Type type) -> std::optional<mlir::Type> {
        return type == i32 ? std::optional<mlir::Type>(i8) : std::nullopt;
      },
      3);
  replacer.addCycleBreaker(
      [&](mlir::Type) -> std::optional<mlir::Type> { return i64; }, 4);
  EXPECT_EQ(replacer.replace(i32, 3), tupleOfI8);
}

TEST_F(ReplacerTest, ResultBuiltOnAPlaceholderIsNotKept) {
  // i32 asks for i16, which asks for i32 again: the placeholder i8 stands in
  // while i32 is replaced, so i16's result then is built on it and must not
  // outlive that replacement; asked later, i16 is built on i32's real result.
  mlir::Type i8 = b.getI8Type(), i16 = b.getI16Type();
  auto tuple = [&](mlir::Type inner) {
    return mlir::Type(mlir::TupleType::get(&context, {inner}));
  };
  int i16Calls = 0;
  replacer.addReplacement(
      [&](mlir::Type type)
          -> std::optional<std::pair<mlir::Type, mlir::WalkResult>> {
        if (type != i32 && type != i16)
          return std::nullopt;
        if (type == i16)
          ++i16Calls;
        mlir::Type inner = replacer.replace(type == i32 ? i16 : i32, 5);
        return std::make_pair(tuple(inner), mlir::WalkResult::skip());
      },
      5);
  replacer.addCycleBreaker(
      [&](mlir::Type type) -> std::optional<mlir::Type> {
        return type == i32 ? std::optional<mlir::Type>(i8) : std::nullopt;
      },
      5);
  mlir::Type replaced = tuple(tuple(i8));
  EXPECT_EQ(replacer.replace(i32, 5), replaced);
  EXPECT_EQ(replacer.replace(i16, 5), tuple(replaced));
  EXPECT_EQ(i16Calls, 2);
  // Both are kept once built on no placeholder.
  EXPECT_EQ(replacer.replace(i32, 5), replaced);
  EXPECT_EQ(replacer.replace(i16, 5), tuple(replaced));
  EXPECT_EQ(i16Calls, 2);
}

} // namespace
