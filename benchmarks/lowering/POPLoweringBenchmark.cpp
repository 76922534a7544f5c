//===- POPLoweringBenchmark.cpp - Cost of the pop lowering passes ---------===//
//
// Lowers a generated module of functions that allocate stack slots, store
// into and load from them, and read constant globals, first through the
// module-level pop lowering, then through the function-level one. Lookups
// of symbols and of the target happen once per run, so the cost should grow
// linearly with the number of functions.
//
// Run: build/benchmarks/POPLoweringBenchmark
//
//===----------------------------------------------------------------------===//

#include "benchmarks/PassBenchmark.h"
#include "ZADO/lowering/Passes.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/Support/raw_ostream.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace mlir;

namespace {

/// Each function: two stack slots, stores, loads, a pointer offset and two
/// constant globals (one shared by every function, one its own).
std::string generateModule(int64_t functions) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << "module attributes {V.target_info = #V.target<triple = "
        "\"x86_64-unknown-linux-gnu\", arch = \"x86-64\", data_layout = "
        "\"e-m:e-p:64:64-i64:64-n8:16:32:64-S128\", simd_bit_width = 256>} {\n";
  for (int64_t i = 0; i < functions; ++i) {
    os << "  llvm.func @f" << i << "(%a: i32, %n: i64) -> i32 {\n"
       << "    %x = builtin.unrealized_conversion_cast %a : i32 to !zado.scalar<si32>\n"
       << "    %i = builtin.unrealized_conversion_cast %n : i64 to index\n"
       << "    %p = pop.stack_allocation 4 x !zado.scalar<si32>\n"
       << "    %q = pop.stack_allocation 1 x !zado.scalar<si32> align 16\n"
       << "    pop.store %x, %p : !zado.pointer<!zado.scalar<si32>>\n"
       << "    %e = pop.offset %p[%i] : !zado.pointer<!zado.scalar<si32>>\n"
       << "    pop.store %x, %e : !zado.pointer<!zado.scalar<si32>>\n"
       << "    %g = pop.global_constant: !zado.scalar<si32> = <42>\n"
       << "    %h = pop.global_constant: !zado.scalar<si32> = <" << i << ">\n"
       << "    %0 = pop.load %g : !zado.pointer<!zado.scalar<si32>>\n"
       << "    %1 = pop.load %h : !zado.pointer<!zado.scalar<si32>>\n"
       << "    %2 = pop.load %e : !zado.pointer<!zado.scalar<si32>>\n"
       << "    %3 = pop.add %0, %1 : !zado.scalar<si32>\n"
       << "    %4 = pop.add %3, %2 : !zado.scalar<si32>\n"
       << "    pop.store %4, %q : !zado.pointer<!zado.scalar<si32>>\n"
       << "    %5 = pop.load %q : !zado.pointer<!zado.scalar<si32>>\n"
       << "    %r = builtin.unrealized_conversion_cast %5 : !zado.scalar<si32> to i32\n"
       << "    llvm.return %r : i32\n"
       << "  }\n";
  }
  os << "}\n";
  return text;
}

/// Times \p addPasses' pipeline on the generated module of the benchmark's
/// size.
template <typename AddPasses>
void runLowering(benchmark::State &state, AddPasses addPasses) {
  V::benchmarks::runPassPipeline(state, generateModule(state.range(0)),
                                 state.range(0), addPasses);
}

/// The module-level pass alone: globals, constants and symbol lookups.
void lowerGlobalPOP(benchmark::State &state) {
  runLowering(state, [](PassManager &passes) {
    passes.addPass(V::ZADO::createLowerGlobalPOPToLLVMPass());
  });
}

/// The whole pop lowering: the module-level pass, then the function-level
/// one on every function.
void lowerPOP(benchmark::State &state) {
  runLowering(state, [](PassManager &passes) {
    passes.addPass(V::ZADO::createLowerGlobalPOPToLLVMPass());
    passes.addNestedPass<LLVM::LLVMFuncOp>(V::ZADO::createLowerPOPToLLVMPass());
  });
}

} // namespace

// 4,000 next to 2,000 shows whether the cost per function stays flat.
BENCHMARK(lowerGlobalPOP)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(lowerPOP)->Arg(500)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // Measure the lowering itself, without any installed plug-in.
  ::setenv("VANTREL_COMPILER_PLUGINS", "", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
