//===- InterpreterBenchmark.cpp - Speed of compile-time evaluation --------===//
//
// Every build runs compile-time code on its critical path. This measures
// both interpreters on a loop of 100,000 iterations of index arithmetic and
// comparison, at a 64-bit target's index width, and the compilation of a
// function of 1,000 operations into a program. Counters give operations per
// second.
//
// Run: build/benchmarks/InterpreterBenchmark
//
//===----------------------------------------------------------------------===//

#include "test/lib/Interpreter/TestInterpreters.h"

#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"

#include <benchmark/benchmark.h>

using namespace mlir;
using namespace V;

namespace {

// Times two interpreters on one shared MLIR loop, and separately the compilation of a generated
// straight-line function. The loop benchmarks differ only in the callable they hand to a common
// runner, which parses the module, builds the interpreter and evaluates the function body. Parsing
// and construction stay outside the timed loops, so only evaluation or compilation is measured.
constexpr int64_t kIterations = 100'000;

/// Per iteration: cmp and condition, then add, mul, xor, shrs, cmp, mins,
/// add and yield: 10 operations.
constexpr int64_t kOperationsPerIteration = 10;

// The carried value %s depends on every earlier step: it is 0 after %i = 0, then 1, 3 and 6 after
// %i = 1, 2 and 3. For %i = 3, %a is 6, %m 18, %x 17, %h 8, and the minimum of 8 and 6 is 6. The
// comparison and condition run once more to leave the loop; the operation count ignores that last
// pair.
const char *kLoop = R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  func.func @loop(%n: index) -> index {
    %c0 = index.constant 0
    %c1 = index.constant 1
    %c3 = index.constant 3
    %r:2 = scf.while (%i = %c0, %s = %c0) : (index, index) -> (index, index) {
      %more = index.cmp slt(%i, %n)
      scf.condition(%more) %i, %s : index, index
    } do {
    ^bb0(%i: index, %s: index):
      %a = index.add %s, %i
      %m = index.mul %a, %c3
      %x = index.xor %m, %i
      %h = index.shrs %x, %c1
      %big = index.cmp sgt(%h, %s)
      %t = index.mins %h, %a
      %next = index.add %i, %c1
      scf.yield %next, %t : index, index
    }
    return %r#1 : index
  }
}
)mlir";

// The parser can load only dialects its context knows, so both source texts here depend on this
// registry.
DialectRegistry makeRegistry() {
  DialectRegistry registry;
  registerCompilerDialects(registry);
  test::registerTestInterpreterModels(registry);
  return registry;
}

// Takes a callable that turns a ModuleOp into an owned interpreter. The interpreter is declared
// after the context and module, so it is destroyed before them.
template <typename MakeInterpreter>
void runLoop(benchmark::State &state, MakeInterpreter make) {
  MLIRContext context(makeRegistry());
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(kLoop, &context);
  Region &body =
      cast<func::FuncOp>(SymbolTable::lookupSymbolIn(*module, "loop")).getBody();
  std::unique_ptr<InterpreterBase> interpreter = make(*module);
  // Becomes %n, the loop's exclusive upper bound.
  Attribute iterations = IntegerAttr::get(IndexType::get(&context), kIterations);
  for (auto _ : state) {
    auto results = interpreter->evaluateCall(body, {iterations});
    if (results.failed()) {
      std::string message = results.getError().getMessageText().str();
      state.SkipWithError(message.c_str());
      // SkipWithError does not leave the loop by itself, and a failed result has no front element
      // to read.
      return;
    }
    benchmark::DoNotOptimize(results->front());
  }
  // The value is the work of one iteration, 1,000,000 operations; the flag multiplies it by the
  // iteration count before dividing by time. At 5 ms per iteration it reports 200 million per
  // second.
  state.counters["ops/s"] = benchmark::Counter(
      double(kIterations * kOperationsPerIteration),
      benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ComptimeLoop(benchmark::State &state) {
  // The target comes from the module's own V.target_info attribute, which sets 64-bit pointers.
  runLoop(state, [](ModuleOp module) -> std::unique_ptr<InterpreterBase> {
    return std::make_unique<test::TestComptimeInterpreter>(module,
                                                           getModuleTargetInfo(module));
  });
}
BENCHMARK(BM_ComptimeLoop)->Unit(benchmark::kMillisecond);

void BM_FrameLoop(benchmark::State &state) {
  runLoop(state, [](ModuleOp module) -> std::unique_ptr<InterpreterBase> {
    return std::make_unique<test::TestFrameInterpreter>(module, 100,
                                                        getModuleTargetInfo(module));
  });
}
BENCHMARK(BM_FrameLoop)->Unit(benchmark::kMillisecond);

/// Compiling a function of 1,000 operations into a program.
void BM_CompileFunction(benchmark::State &state) {
  constexpr int kOperations = 1000;
  std::string source = "func.func @f(%a: index) -> index {\n  %v0 = index.add %a, %a\n";
  // Each multiplication uses the previous result, forming one dependency chain. One add, 998
  // multiplications (%v1 to %v998) and the return make 1,000 operations.
  for (int index = 1; index < kOperations - 1; ++index)
    source += "  %v" + std::to_string(index) + " = index.mul %v" +
              std::to_string(index - 1) + ", %a\n";
  source += "  return %v" + std::to_string(kOperations - 2) + " : index\n}\n";
  MLIRContext context(makeRegistry());
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(source, &context);
  Region &body = cast<func::FuncOp>(SymbolTable::lookupSymbolIn(*module, "f")).getBody();
  for (auto _ : state) {
    // The body is compiled anew in each iteration, with a null target attribute because the
    // generated source declares none.
    auto program = compileComptimeProgram(body, TargetInfoAttr());
    benchmark::DoNotOptimize(program.succeeded());
  }
  state.counters["ops/s"] =
      benchmark::Counter(kOperations, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompileFunction)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
