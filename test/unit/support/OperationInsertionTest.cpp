//===- OperationInsertionTest.cpp - Operations made without a state ------===//

#include "ZADO/support/ir/OperationInsertion.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

#include <vector>

using namespace mlir;

namespace {

/// The same name, operands, result types, attributes, properties and
/// number of regions.
bool isSameOperation(Operation *a, Operation *b) {
  return a->getName() == b->getName() &&
         llvm::equal(a->getOperands(), b->getOperands()) &&
         llvm::equal(a->getResultTypes(), b->getResultTypes()) &&
         a->getAttrDictionary() == b->getAttrDictionary() &&
         a->getPropertiesAsAttribute() == b->getPropertiesAsAttribute() &&
         a->getNumRegions() == b->getNumRegions();
}

/// Records each insertion the builder reports.
struct InsertionLog : OpBuilder::Listener {
  std::vector<Operation *> inserted;
  void notifyOperationInserted(Operation *op, OpBuilder::InsertPoint) override {
    inserted.push_back(op);
  }
};

TEST(OperationInsertionTest, MakesWhatCreateMakesAtTheBuilderPoint) {
  MLIRContext context;
  Location loc = UnknownLoc::get(&context);
  OwningOpRef<ModuleOp> top = ModuleOp::create(loc);
  InsertionLog log;
  OpBuilder builder(&context, &log);
  builder.setInsertionPointToEnd(top->getBody());
  Type i32 = builder.getI32Type();
  auto anchor =
      UnrealizedConversionCastOp::create(builder, loc, i32, ValueRange());
  builder.setInsertionPoint(anchor);

  // The build's region and its block move into the operation; the
  // properties are the build's.
  ModuleOp expected = ModuleOp::create(builder, loc, StringRef("inner"));
  ModuleOp made =
      V::createOperation<ModuleOp>(builder, loc, StringRef("inner"));
  EXPECT_TRUE(isSameOperation(made, expected));
  ASSERT_FALSE(made.getBodyRegion().empty());
  EXPECT_EQ(made.getBody()->getParentOp(), made.getOperation());
  // Without attributes, with operands and results.
  auto converted = V::createOperation<UnrealizedConversionCastOp>(
      builder, loc, TypeRange{i32}, ValueRange{anchor.getResult(0)});
  EXPECT_TRUE(isSameOperation(converted, UnrealizedConversionCastOp::create(
                                             builder, loc, TypeRange{i32},
                                             ValueRange{anchor.getResult(0)})));
  // A state with attributes keeps them.
  NamedAttribute mark(builder.getStringAttr("mark"), builder.getUnitAttr());
  auto marked = V::createOperation<UnrealizedConversionCastOp>(
      builder, loc, TypeRange{i32}, ValueRange{},
      ArrayRef<NamedAttribute>{mark});
  EXPECT_TRUE(marked->hasAttr("mark"));
  // By name, with the properties' defaults.
  Operation *byName = V::insertNewOperation(
      builder, loc, V::getRegisteredName<ModuleOp>(&context), {}, {}, nullptr,
      /*numRegions=*/1);
  EXPECT_EQ(byName->getNumRegions(), 1u);
  EXPECT_FALSE(cast<ModuleOp>(byName).getSymName());

  // All in order before the anchor, each reported once.
  std::vector<Operation *> order;
  for (Operation &op : *top->getBody())
    order.push_back(&op);
  EXPECT_EQ(order.back(), anchor.getOperation());
  order.pop_back();
  EXPECT_EQ(order.size(), 6u);
  std::vector<Operation *> reported(log.inserted.begin() + 1,
                                    log.inserted.end());
  EXPECT_EQ(reported, order);
  EXPECT_EQ(order[1], made.getOperation());
  EXPECT_EQ(order[2], converted.getOperation());
  EXPECT_EQ(order[4], marked.getOperation());
  EXPECT_EQ(order[5], byName);
}

} // namespace
