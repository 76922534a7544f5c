//===- LargeOperationsFirstTest.cpp - Large functions start first ---------===//

#include "ZADO/support/ir/LargeOperationsFirst.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"

#include "gtest/gtest.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using namespace mlir;

namespace {

/// What the items' pipelines saw, from every thread.
struct Seen {
  std::mutex mutex;
  /// For each item run, the name of the item that led the module then.
  std::vector<std::string> leaders;
};

/// Reports two remarks on its item, notes which item leads the module, and
/// fails on the item named `failing`.
struct ReportItem : PassWrapper<ReportItem, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(ReportItem)

  ReportItem(Seen &seen, std::string failing)
      : seen(&seen), failing(std::move(failing)) {}
  ReportItem(const ReportItem &other) = default;
  StringRef getArgument() const final { return "test-report-item"; }

  void runOnOperation() override {
    ModuleOp item = getOperation();
    std::string name = item.getSymName()->str();
    {
      std::lock_guard<std::mutex> lock(seen->mutex);
      auto leader = cast<ModuleOp>(item->getBlock()->front());
      seen->leaders.push_back(leader.getSymName()->str());
    }
    item.emitRemark() << "item " << name;
    item.emitRemark() << "again " << name;
    if (name == failing)
      signalPassFailure();
  }

  Seen *seen;
  std::string failing;
};

/// Small items "a" to "t", each holding one operation, then "z", which
/// holds many.
OwningOpRef<ModuleOp> buildModule(MLIRContext &context) {
  OpBuilder builder(&context);
  Location loc = builder.getUnknownLoc();
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  auto addItem = [&](std::string name, unsigned contents) {
    builder.setInsertionPointToEnd(module->getBody());
    auto item = ModuleOp::create(builder, loc, name);
    builder.setInsertionPointToEnd(item.getBody());
    for (unsigned i = 0; i < contents; ++i)
      ModuleOp::create(builder, loc);
  };
  for (char name = 'a'; name <= 't'; ++name)
    addItem(std::string(1, name), 1);
  addItem("z", 2000);
  return module;
}

std::vector<std::string> namesOf(ModuleOp module) {
  std::vector<std::string> names;
  for (auto item : module.getBody()->getOps<ModuleOp>())
    names.push_back(item.getSymName()->str());
  return names;
}

TEST(LargeOperationsFirstTest, LargeItemLeadsTheStepAndTheModuleAndDiagnosticsKeepTheirOrder) {
  // A failing item ends the step through another path of the pass manager.
  for (std::string failing : {"", "c", "z"}) {
    MLIRContext context;
    context.disableMultithreading(false);
    // As the compiler does: a note printing the operation verifies it on
    // the context's threads, and MLIR's printer then takes, as its own, the
    // diagnostics of whatever its thread runs while it waits.
    context.printOpOnDiagnostic(false);
    OwningOpRef<ModuleOp> module = buildModule(context);
    std::vector<std::string> order = namesOf(*module);

    std::vector<std::string> expected;
    for (const std::string &name : order) {
      expected.push_back("item " + name);
      expected.push_back("again " + name);
    }
    std::vector<std::string> diagnostics;
    ScopedDiagnosticHandler record(&context, [&](Diagnostic &diagnostic) {
      diagnostics.push_back(diagnostic.str());
      return success();
    });

    Seen seen;
    PassManager pm(&context, ModuleOp::getOperationName(),
                   OpPassManager::Nesting::Explicit);
    pm.enableVerifier(false);
    V::addLargeOperationsFirst(pm);
    pm.nest<ModuleOp>().addPass(std::make_unique<ReportItem>(seen, failing));
    EXPECT_EQ(succeeded(pm.run(*module)), failing.empty()) << failing;

    EXPECT_EQ(namesOf(*module), order) << failing;
    EXPECT_EQ(diagnostics, expected) << failing;
    ASSERT_EQ(seen.leaders.size(), order.size()) << failing;
    for (const std::string &leader : seen.leaders)
      EXPECT_EQ(leader, "z") << failing;
  }
}

TEST(LargeOperationsFirstTest, LaterPassManagersOfTheContextShareTheOrder) {
  // The second pass manager finds the order installed by the first; a
  // context that handles pass executions itself keeps its own handler and
  // the module's order.
  for (bool foreign : {false, true}) {
    MLIRContext context;
    context.disableMultithreading(false);
    context.printOpOnDiagnostic(false);
    // The handler runs on every thread that executes a pass.
    std::atomic<size_t> foreignCalls = 0;
    if (foreign)
      context.registerActionHandler(
          [&](function_ref<void()> transform, const tracing::Action &) {
            ++foreignCalls;
            transform();
          });
    ScopedDiagnosticHandler drop(&context,
                                 [](Diagnostic &) { return success(); });
    OwningOpRef<ModuleOp> module = buildModule(context);
    for (int run = 0; run < 2; ++run) {
      Seen seen;
      PassManager pm(&context, ModuleOp::getOperationName(),
                     OpPassManager::Nesting::Explicit);
      pm.enableVerifier(false);
      V::addLargeOperationsFirst(pm);
      pm.nest<ModuleOp>().addPass(std::make_unique<ReportItem>(seen, ""));
      EXPECT_TRUE(succeeded(pm.run(*module)));
      EXPECT_EQ(seen.leaders.size(), 21u);
      for (const std::string &leader : seen.leaders)
        EXPECT_EQ(leader, foreign ? "a" : "z") << foreign << run;
    }
    // The foreign handler saw every pass execution: the adaptor and 21
    // items, twice.
    EXPECT_EQ(foreignCalls.load(), foreign ? 44u : 0u);
  }
}

TEST(LargeOperationsFirstTest, OneThreadKeepsTheModuleOrder) {
  MLIRContext context;
  context.disableMultithreading(true);
  OwningOpRef<ModuleOp> module = buildModule(context);
  Seen seen;
  PassManager pm(&context, ModuleOp::getOperationName(),
                 OpPassManager::Nesting::Explicit);
  V::addLargeOperationsFirst(pm);
  pm.nest<ModuleOp>().addPass(std::make_unique<ReportItem>(seen, ""));
  ScopedDiagnosticHandler drop(&context, [](Diagnostic &) { return success(); });
  EXPECT_TRUE(succeeded(pm.run(*module)));
  for (const std::string &leader : seen.leaders)
    EXPECT_EQ(leader, "a");
}

} // namespace
