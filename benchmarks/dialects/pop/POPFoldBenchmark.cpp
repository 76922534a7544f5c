//===- POPFoldBenchmark.cpp - Cost of folding pop operations --------------===//
//
// Compile-time code folds long chains of pop operations on constants, and
// literal arithmetic is exact over integers and rationals of any size. This
// builds chains of integer, float and wide SIMD operations with
// createOrFold, each step folding to a new constant, and evaluates literal
// expressions whose operands grow with every step.
//
// Run: build/benchmarks/POPFoldBenchmark
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/support/ir/WideInt.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"

#include <benchmark/benchmark.h>

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

namespace {

struct Setup {
  Setup() {
    context.loadDialect<V::VDialect, V::InterpreterDialect, ZADODialect, POPDialect>();
    module = ModuleOp::create(UnknownLoc::get(&context));
  }
  ~Setup() { module->erase(); }

  Value constant(StringRef text) {
    auto value = cast<TypedAttr>(parseAttribute(text, &context));
    OpBuilder builder = OpBuilder::atBlockEnd(module.getBody());
    return ParamConstantOp::create(builder, UnknownLoc::get(&context), value.getType(),
                                   value);
  }

  MLIRContext context;
  ModuleOp module;
};

/// Folds `steps` steps of `opsPerStep` operations on a constant; every
/// operation must fold, or the chain would grow operations. Items are
/// folded operations.
template <typename FoldStep>
void foldChain(benchmark::State &state, StringRef seed, int64_t opsPerStep,
               FoldStep step) {
  int64_t steps = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    Setup setup;
    Value value = setup.constant(seed);
    OpBuilder builder = OpBuilder::atBlockEnd(setup.module.getBody());
    state.ResumeTiming();
    for (int64_t i = 0; i < steps; ++i)
      value = step(builder, value);
    if (!value.getDefiningOp<ParamConstantOp>())
      state.SkipWithError("a step did not fold");
    benchmark::DoNotOptimize(value.getAsOpaquePointer());
  }
  state.SetItemsProcessed(state.iterations() * steps * opsPerStep);
}

void BM_FoldIntegerChain(benchmark::State &state) {
  foldChain(state, "#zado<simd 3> : !zado.scalar<si64>", 2, [](OpBuilder &b, Value v) {
    Location loc = b.getUnknownLoc();
    Value product = b.createOrFold<MulOp>(loc, v, v);
    return b.createOrFold<AddOp>(loc, product, v);
  });
}

void BM_FoldFloatChain(benchmark::State &state) {
  foldChain(state, "#zado<simd \"0.5\"> : !zado.scalar<f32>", 1, [](OpBuilder &b, Value v) {
    Location loc = b.getUnknownLoc();
    return b.createOrFold<FMAOp>(loc, v, v, v);
  });
}

void BM_FoldSIMDChain(benchmark::State &state) {
  foldChain(state,
            "#zado.simd<1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16> : "
            "!zado.simd<16, si32>", 3,
            [](OpBuilder &b, Value v) {
              Location loc = b.getUnknownLoc();
              Value sum = b.createOrFold<AddOp>(loc, v, v);
              Value mask = b.createOrFold<SIMDXOrOp>(loc, sum, v);
              return b.createOrFold<RazOp>(loc, mask, v);
            });
}

/// Powers, products and quotients of integer and float literals whose
/// values grow with every step.
void BM_LiteralArithmetic(benchmark::State &state) {
  int64_t steps = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    MLIRContext context;
    context.loadDialect<ZADODialect, POPDialect>();
    state.ResumeTiming();
    TypedAttr integer = IntLiteralAttr::getMinimal(&context, llvm::APInt(64, 3));
    TypedAttr seven = IntLiteralAttr::getMinimal(&context, llvm::APInt(64, 7));
    auto binKind = [&](IntLiteralBinKind kind) {
      return IntLiteralBinKindAttr::get(&context, kind);
    };
    TypedAttr fraction = FloatLiteralAttr::get(
        &context, ::V::Rational(llvm::APInt(64, 1), llvm::APInt(64, 3)));
    for (int64_t i = 0; i < steps; ++i) {
      integer = IntLiteralBinAttr::get(&context, integer, seven,
                                       binKind(IntLiteralBinKind::mul));
      integer = IntLiteralBinAttr::get(&context, integer, seven,
                                       binKind(IntLiteralBinKind::add));
      fraction = FloatLiteralBinAttr::get(
          &context, fraction, FloatLiteralAttr::get(&context, ::V::Rational(i + 2)),
          FloatLiteralBinKindAttr::get(&context, FloatLiteralBinKind::truediv));
    }
    if (!isa<IntLiteralAttr>(integer) || !isa<FloatLiteralAttr>(fraction))
      state.SkipWithError("literal arithmetic did not fold");
    benchmark::DoNotOptimize(integer.getAsOpaquePointer());
    benchmark::DoNotOptimize(fraction.getAsOpaquePointer());
  }
  state.SetItemsProcessed(state.iterations() * steps * 3);
}

} // namespace

BENCHMARK(BM_FoldIntegerChain)->Arg(1000);
BENCHMARK(BM_FoldFloatChain)->Arg(1000);
BENCHMARK(BM_FoldSIMDChain)->Arg(1000);
BENCHMARK(BM_LiteralArithmetic)->Arg(200);

BENCHMARK_MAIN();
