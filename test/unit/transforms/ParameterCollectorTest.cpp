//===- ParameterCollectorTest.cpp - The shared parameter-scope cache ------===//
//
// Passes and the elaborator share what parameter-scope walks learnt through
// one analysis; a pass that preserves nothing must not throw it away.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/ParamScopeWork.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Pass/AnalysisManager.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

TEST(ParameterCollectorAnalysis, SurvivesPassesThatPreserveNothing) {
  MLIRContext context;
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  ModuleAnalysisManager moduleAnalyses(*module, /*passInstrumentor=*/nullptr);
  AnalysisManager analyses = moduleAnalyses;
  auto &first = analyses.getAnalysis<ParameterCollectorAnalysis>();
  int key = 0;
  first.cache[&key] = {true, 3};
  analyses.invalidate(AnalysisManager::PreservedAnalyses());
  auto &again = analyses.getAnalysis<ParameterCollectorAnalysis>();
  EXPECT_EQ(&again, &first);
  ASSERT_EQ(again.cache.size(), 1u);
  EXPECT_EQ(again.cache.begin()->second.reach, 3u);
}

} // namespace
