//===- LITPassesBenchmark.cpp - Cost of the lit passes --------------------===//
//
// Runs lower-lit on a generated module of generic structs in file modules,
// each with an origin parameter, a method, and functions whose bodies bind
// the methods of earlier structs. Every struct is asked whether it is made
// of origins and every binding is rewritten; the cost per struct must stay
// flat as the module grows (answers and rewrites are memoised, lookups go
// through the symbol table).
//
// Runs check-lifetimes on one function with many variables of a type with
// a destructor, each initialised, read in a branch and destroyed; the cost
// per variable grows with the number of tracked bits (the live and
// initialised sets are word vectors over all of them).
//
// Run: build/benchmarks/LITPassesBenchmark
//
//===----------------------------------------------------------------------===//

#include "benchmarks/PassBenchmark.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace mlir;

namespace {

std::string makeModule(int64_t structs) {
  std::string text = "module {\n";
  for (int64_t i = 0; i < structs; ++i) {
    std::string n = std::to_string(i);
    text += "lit.file_module @m" + n + " {\n"
            "  lit.struct.decl @S<T: type, o: !lit.origin<true>> {\n"
            "    lit.struct.field \"x\" : i32\n"
            "    lit.struct.field \"y\" : !zado.param<T>\n"
            "    lit.fn @get<n: index>[mut a](%v: i32) -> i32 {\n"
            "      lit.ownership.use %v : i32\n"
            "      zado.return %v : i32\n"
            "    }\n"
            "  }\n"
            "  lit.fn @use(%v: i32) -> i32 {\n";
    for (int64_t j = std::max<int64_t>(0, i - 4); j <= i; ++j)
      text += "    \"test.hold\"() {c = #zado.symbol.constant<@\"m" +
              std::to_string(j) +
              "::S::get\"<i32, :!lit.origin<true> #lit.any.origin, " +
              std::to_string(j) +
              ">> : !zado.generator<!lit.generator<(i32) -> i32>>} : () -> ()\n";
    text += "    zado.return %v : i32\n"
            "  }\n"
            "}\n";
  }
  return text + "}\n";
}

void BM_LowerLIT(benchmark::State &state) {
  int64_t structs = state.range(0);
  V::benchmarks::runPassPipeline(
      state, makeModule(structs), structs, [](PassManager &pm) {
        pm.addPass(V::ZADO::createLowerLITPass());
      });
}

BENCHMARK(BM_LowerLIT)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

std::string makeFunction(int64_t variables) {
  std::string text =
      "module {\n"
      "lit.struct.decl @Res memory_only {\n"
      "  lit.struct.field \"v\" : i32\n"
      "  zado.conformance @\"Res::ImplicitlyDeletable\" {\n"
      "    zado.witness \"__del__\" : !zado.generator<!lit.generator<[1]("
      "\"self\": !lit.ref<!lit.struct<@Res>, mut *[0,0]> mut) -> ()>> = "
      "#zado.symbol.constant<@\"Res::__del__\">\n"
      "  }\n"
      "}\n"
      "lit.fn @big(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem, "
      "%b: !zado.scalar<bool>) {\n";
  for (int64_t i = 0; i < variables; ++i) {
    std::string x = "%x" + std::to_string(i);
    std::string ref =
        "!lit.ref<!lit.struct<@Res>, mut o" + std::to_string(i) + ">";
    text += "  " + x + " = lit.var.decl \"x" + std::to_string(i) +
            "\" var : " + ref + "\n"
            "  lit.memcpy %m, " + x + " : <!lit.struct<@Res>, imm a> -> <" +
            ref.substr(9) + "\n"
            "  hlcf.if %b {\n"
            "    lit.ownership.use " + x + " : " + ref + "\n"
            "    hlcf.yield\n"
            "  } else {\n"
            "    hlcf.yield\n"
            "  }\n";
  }
  return text + "  zado.return\n}\n}\n";
}

void BM_CheckLifetimes(benchmark::State &state) {
  int64_t variables = state.range(0);
  V::benchmarks::runPassPipeline(
      state, makeFunction(variables), variables, [](PassManager &pm) {
        pm.addPass(V::ZADO::createCheckLifetimesPass());
      });
}

BENCHMARK(BM_CheckLifetimes)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
