//===- InstanceTableTest.cpp - The elaborator's instance and function tables ===//
//
// Workers that ask for one instance at the same time all get the one record,
// and whichever worker gets it can look its name up at once: a struct
// type's body or a compile-time callee is found by that name right after the
// request returns.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/transforms/elaborator/Elaborator.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

constexpr llvm::StringLiteral kModule = R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @g<N: index>() {
    zado.return
  }
}
)mlir";

TEST(InstanceTableTest, AnInstanceIsFoundByNameAsSoonAsAnyWorkerHasIt) {
  MLIRContext context;
  DialectRegistry registry;
  registerCompilerDialects(registry);
  context.appendDialectRegistry(registry);
  context.loadAllAvailableDialects();
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(kModule, &context);
  ASSERT_TRUE(module);
  SymbolTable symbols(*module);
  Operation *generator = symbols.lookup("g");
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  ElaborateGeneratorsOptions passOptions = getElaborateGeneratorsOptions(options);
  auto target = cast<TargetInfoAttr>((*module)->getAttr("V.target_info"));
  Elaborator elaborator(*module, symbols, target, options, passOptions,
                        OffloadCallbacks());

  constexpr unsigned kWorkers = 8, kInstances = 3000;
  std::vector<ParameterExprArrayAttr> params;
  for (unsigned value = 0; value < kInstances; ++value)
    params.push_back(ParameterExprArrayAttr::get(
        &context, {IntegerAttr::get(IndexType::get(&context), value)}));
  std::atomic<unsigned> missing{0}, differing{0};
  std::vector<std::vector<Instance *>> seen(kWorkers);
  std::vector<std::thread> workers;
  for (unsigned worker = 0; worker < kWorkers; ++worker)
    workers.emplace_back([&, worker] {
      for (unsigned value = 0; value < kInstances; ++value) {
        Instance *instance =
            elaborator.getOrCreateInstance(params[value], generator, 1);
        ElaborationTask *task = elaborator.lookupFunction(instance->name);
        if (!task)
          ++missing;
        else if (task != &instance->task)
          ++differing;
        seen[worker].push_back(instance);
      }
    });
  for (std::thread &worker : workers)
    worker.join();
  EXPECT_EQ(missing.load(), 0u);
  EXPECT_EQ(differing.load(), 0u);
  for (unsigned worker = 1; worker < kWorkers; ++worker)
    EXPECT_EQ(seen[worker], seen[0]);
}

} // namespace
