//===- LoweringBenchmark.cpp - Cost of lowering zado modules to LLVM ------===//
//
// Runs lower-zado-to-llvm, lower-runtime-closures, lower-control-flow and
// the cast reconciliation on a generated module whose functions each build
// a struct, lower a few constants, make a call and branch in two nested
// levels of hlcf.if. Functions call their predecessor, so every call looks
// its callee up; the cost per function must stay flat as the module grows
// (no symbol scans, no walks of the whole module per operation).
//
// Run: build/benchmarks/LoweringBenchmark
//
//===----------------------------------------------------------------------===//

#include "benchmarks/PassBenchmark.h"
#include "ZADO/lowering/Passes.h"

#include "mlir/Conversion/ReconcileUnrealizedCasts/ReconcileUnrealizedCasts.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace mlir;

namespace {

std::string makeModule(int64_t functions) {
  std::string text =
      "module attributes {V.target_info = #V.target<triple = "
      "\"x86_64-unknown-linux-gnu\", arch = \"x86-64\", data_layout = "
      "\"e-m:e-i64:64-f80:128-n8:16:32:64-S128\", simd_bit_width = 256>} {\n"
      "  zado.func @f0(%a: i64, %c: !zado.scalar<bool>) -> i64 {\n"
      "    zado.return %a : i64\n"
      "  }\n";
  for (int64_t i = 1; i < functions; ++i) {
    std::string n = std::to_string(i), prev = std::to_string(i - 1);
    text += "  zado.func @f" + n +
            "(%a: i64, %c: !zado.scalar<bool>, %t: !zado.struct<(i64, f64)>) "
            "-> i64 {\n"
            "    %k = \"zado.param.constant\"() <{value = " + n +
            " : i64}> : () -> i64\n"
            "    %d = \"zado.param.constant\"() <{value = 2.5 : f64}> : () -> f64\n"
            "    %s = zado.struct.create(%k, %d) : !zado.struct<(i64, f64)>\n"
            "    %x = zado.struct.extract %t[0] : !zado.struct<(i64, f64)>\n"
            "    %r = hlcf.if %c -> i64 {\n"
            "      %inner = hlcf.if %c -> i64 {\n"
            "        %v = zado.call @f" + prev;
    text += i == 1 ? "(%x, %c) : (i64, !zado.scalar<bool>) -> i64\n"
                   : "(%x, %c, %s) : (i64, !zado.scalar<bool>, "
                     "!zado.struct<(i64, f64)>) -> i64\n";
    text += "        hlcf.yield %v : i64\n"
            "      } else {\n"
            "        hlcf.yield %a : i64\n"
            "      }\n"
            "      hlcf.yield %inner : i64\n"
            "    } else {\n"
            "      hlcf.yield %k : i64\n"
            "    }\n"
            "    zado.return %r : i64\n"
            "  }\n";
  }
  return text + "}\n";
}

void BM_LowerModule(benchmark::State &state) {
  int64_t functions = state.range(0);
  V::benchmarks::runPassPipeline(
      state, makeModule(functions), functions, [](PassManager &pm) {
        pm.addPass(V::ZADO::createLowerZADOToLLVMPass());
        pm.addPass(V::ZADO::createLowerRuntimeClosuresPass());
        pm.addNestedPass<LLVM::LLVMFuncOp>(V::ZADO::createLowerControlFlowPass());
        pm.addPass(createReconcileUnrealizedCastsPass());
      });
}

BENCHMARK(BM_LowerModule)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
