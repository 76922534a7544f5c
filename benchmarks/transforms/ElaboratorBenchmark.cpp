//===- ElaboratorBenchmark.cpp - Cost of elaborating many instances -------===//
//
// Elaborates a module whose root calls a chain of three generators with
// thousands of distinct values, by worker count (0: one at a time on the
// calling thread), and a module whose instances all apply one function to
// the same arguments at compile time, which the application cache answers
// after its first run; each with the instantiating elaborator (variant 0)
// and with the parametric one (variant 1).
//
// Run: build/benchmarks/ElaboratorBenchmark
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Context.h"
#include "ZADO/transforms/elaborator/Pipelines.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

using namespace mlir;

namespace {

constexpr const char *kHeader =
    "module attributes {V.target_info = #V.target<triple = "
    "\"x86_64-unknown-linux-gnu\", arch = \"\", data_layout = "
    "\"e-p:64:64-i64:64\">} {\n";

/// `main` calls `outer<i>` for every i; outer calls middle, middle calls
/// leaf, each with its own value: four instances per value with the root.
std::string makeChainModule(int64_t values) {
  std::string text = kHeader;
  text += "  zado.generator @leaf<N>(%a: index) -> index {\n"
          "    %c = zado.param.constant = <N>\n"
          "    %r = index.add %a, %c\n"
          "    zado.return %r : index\n  }\n";
  for (const char *pair : {"middle leaf", "outer middle"}) {
    std::string name(pair, std::strchr(pair, ' '));
    std::string callee(std::strchr(pair, ' ') + 1);
    text += "  zado.generator @" + name + "<N>(%a: index) -> index {\n"
            "    zado.param.assert <true>, \"holds\"\n"
            "    %r = zado.call @" + callee + "<N>(%a) : <index>(index) -> index\n"
            "    zado.return %r : index\n  }\n";
  }
  text += "  zado.generator export @main(%a: index) {\n";
  for (int64_t i = 0; i < values; ++i)
    text += "    zado.call @outer<" + std::to_string(i) +
            ">(%a) : <index>(index) -> index\n";
  return text + "    zado.return\n  }\n}\n";
}

/// `values` instances of `user`, each applying `square` to 12 at compile
/// time.
std::string makeApplicationModule(int64_t values) {
  std::string text = kHeader;
  text += "  zado.generator @square(%a: index) -> index {\n"
          "    %r = index.mul %a, %a\n"
          "    zado.return %r : index\n  }\n"
          "  zado.generator @user<N>() -> index {\n"
          "    zado.param.apply R = [(index) -> index: @square](12)\n"
          "    %c = zado.param.constant = <R>\n"
          "    zado.return %c : index\n  }\n"
          "  zado.generator export @main() {\n";
  for (int64_t i = 0; i < values; ++i)
    text += "    zado.call @user<" + std::to_string(i) + ">() : <index>() -> index\n";
  return text + "    zado.return\n  }\n}\n";
}

/// Elaborates \p text with \p workers workers per iteration.
void runElaboration(benchmark::State &state, const std::string &text,
                    int64_t workers, int64_t items, bool parametric) {
  DialectRegistry registry;
  V::registerCompilerDialects(registry);
  MLIRContext context(registry, workers ? MLIRContext::Threading::ENABLED
                                        : MLIRContext::Threading::DISABLED);
  auto *processContext = new V::Context();
  if (workers) {
    V::VLRT::CPUDeviceOptions options;
    options.numThreads = uint64_t(workers);
    processContext->setCPUDeviceSlot(V::OwnedTypedPointer(
        V::getCPUDeviceTypeId(), new V::VLRT::CPUDevice(options),
        &V::VLRT::releaseCPUDeviceObject));
  }
  V::attachRuntimeContext(&context, processContext, /*installPool=*/false);
  processContext->release();
  context.loadAllAvailableDialects();
  for (auto _ : state) {
    state.PauseTiming();
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
    if (!module) {
      state.SkipWithError("the generated module does not parse");
      return;
    }
    PassManager pm(&context);
    V::CompilationOptions options = V::CompilationOptions::getHostDefaults("");
    V::ZADO::ElaborateGeneratorsOptions passOptions =
        V::ZADO::getElaborateGeneratorsOptions(options);
    passOptions.useParametricInterpret = parametric;
    pm.addPass(V::ZADO::createElaborateGeneratorsPass(passOptions, {}, options, {}));
    state.ResumeTiming();
    bool succeeded = mlir::succeeded(pm.run(*module));
    state.PauseTiming();
    module = nullptr;
    state.ResumeTiming();
    if (!succeeded) {
      state.SkipWithError("elaboration failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_ElaborateChain(benchmark::State &state) {
  int64_t values = state.range(0);
  runElaboration(state, makeChainModule(values), state.range(1), 3 * values,
                 state.range(2));
}
BENCHMARK(BM_ElaborateChain)
    ->ArgsProduct({{1000, 4000}, {0, 1, 2, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RepeatedApplication(benchmark::State &state) {
  int64_t values = state.range(0);
  runElaboration(state, makeApplicationModule(values), state.range(1), values,
                 state.range(2));
}
BENCHMARK(BM_RepeatedApplication)
    ->ArgsProduct({{2000}, {0, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
