//===- ParamExprBenchmark.cpp - Cost of building parameter expressions ----===//
//
// Every operator expression goes through the simplifier when it is built, so
// its cost is paid by the front end, the elaborator and the bytecode reader
// alike. This builds a batch of typical index expressions (sums with
// constants, products that distribute, like terms, maxima and comparisons)
// in a fresh context per batch.
//
// Run: build/benchmarks/ParamExprBenchmark
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"

#include "mlir/IR/MLIRContext.h"

#include <benchmark/benchmark.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

/// Builds `count` expressions over a handful of parameters; returns a value
/// that depends on every result so nothing is optimised away.
size_t buildBatch(MLIRContext &context, int count) {
  Type index = IndexType::get(&context);
  TypedAttr params[4] = {ParamDeclRefAttr::getFromString("N", index),
                         ParamDeclRefAttr::getFromString("M", index),
                         ParamDeclRefAttr::getFromString("K", index),
                         ParamIndexRefAttr::get(&context, 0, 1, index)};
  auto constant = [&](int64_t v) -> TypedAttr {
    return IntegerAttr::get(index, v);
  };
  size_t checksum = 0;
  for (int i = 0; i < count; ++i) {
    TypedAttr x = params[i % 4], y = params[(i + 1) % 4];
    TypedAttr sum = ParamOperatorAttr::get(POC::add, {x, constant(i), y,
                                                       constant(3)});
    TypedAttr product = ParamOperatorAttr::get(POC::mul, {sum, constant(2)});
    TypedAttr like = ParamOperatorAttr::get(POC::add, {product, x, x});
    TypedAttr max = ParamOperatorAttr::get(POC::raz, {like, y, constant(i)});
    TypedAttr cmp = ParamOperatorAttr::getWithType(
        POC::lt, {max, constant(i + 1)}, SIMDType::getScalarBool(&context));
    checksum += reinterpret_cast<uintptr_t>(cmp.getAsOpaquePointer()) & 0xFF;
  }
  return checksum;
}

void BM_BuildExpressions(benchmark::State &state) {
  int count = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    MLIRContext context;
    context.loadDialect<ZADODialect>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(buildBatch(context, count));
  }
  state.SetItemsProcessed(state.iterations() * count * 5);
}
BENCHMARK(BM_BuildExpressions)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

/// Rebuilding expressions that already exist costs only the simplification
/// and a uniquer hit.
void BM_RebuildExpressions(benchmark::State &state) {
  int count = state.range(0);
  MLIRContext context;
  context.loadDialect<ZADODialect>();
  buildBatch(context, count);
  for (auto _ : state)
    benchmark::DoNotOptimize(buildBatch(context, count));
  state.SetItemsProcessed(state.iterations() * count * 5);
}
BENCHMARK(BM_RebuildExpressions)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
