//===- SimplifyTest.cpp - Folds that IR text cannot drive -----------------===//
//
// Application of operation values through their folders, and the diagnostic
// suppression those folds run under.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/support/ir/CheckedBuild.h"

#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace mlir;
using namespace V::ZADO;

namespace {

class ZADOSimplifyTest : public ::testing::Test {
protected:
  ZADOSimplifyTest() {
    context.loadDialect<ZADODialect, arith::ArithDialect>();
  }
  MLIRContext context;
};

TEST_F(ZADOSimplifyTest, ApplyOfAnOperationValueFolds) {
  Type index = IndexType::get(&context);
  auto funcType =
      FuncType::get(FunctionType::get(&context, {index, index}, {index}), {},
                    FuncTypeFlags::None);
  auto generator = cast<FuncTypeGeneratorType>(
      GeneratorType::get(&context, {}, funcType, {}));
  auto addi = MLIROpAttr::get(&context, StringAttr::get(&context, "arith.addi"),
                              DictionaryAttr::get(&context), generator);
  TypedAttr three = IntegerAttr::get(index, 3), four = IntegerAttr::get(index, 4);
  TypedAttr sum = ParamOperatorAttr::get(POC::apply, {addi, three, four});
  EXPECT_EQ(sum, IntegerAttr::get(index, 7));
  // A symbolic argument leaves the application in place, typed by the
  // callee's result.
  TypedAttr n = ParamDeclRefAttr::getFromString("N", index);
  TypedAttr open = ParamOperatorAttr::get(POC::apply, {addi, n, four});
  auto op = dyn_cast<ParamOperatorAttr>(open);
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getType(), index);
  // A folder that answers with one of its operands: x + 0 is x.
  TypedAttr zero = IntegerAttr::get(index, 0);
  EXPECT_EQ(ParamOperatorAttr::get(POC::apply, {addi, n, zero}), n);
}

TEST_F(ZADOSimplifyTest, SuppressionKeepsOtherThreadsDiagnostics) {
  std::atomic<int> seen{0};
  ScopedDiagnosticHandler outer(&context, [&](Diagnostic &) {
    ++seen;
    return success();
  });
  Location loc = UnknownLoc::get(&context);
  {
    V::ThisThreadDiagnosticSilencer silence(&context);
    emitError(loc, "from the folding thread");
    EXPECT_EQ(seen.load(), 0);
    std::thread other([&] { emitError(loc, "from another thread"); });
    other.join();
    EXPECT_EQ(seen.load(), 1);
  }
  emitError(loc, "after the fold");
  EXPECT_EQ(seen.load(), 2);
}

} // namespace
