//===- EmitArchiveBenchmark.cpp - emitArchive of a large module -----------===//
//
// The cost of emitArchive for a generated module of 5,000 functions: cold
// (a fresh cache every time, so every call lowers, optimises and emits),
// cached (a hit in the memory layer), and code generation on one worker
// (whole module) or on all workers of the CPU device (split by roots,
// joined by lld -r).
//
// Run: build/benchmarks/EmitArchiveBenchmark
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/ObjectCompiler.h"

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/cache/CompilationCache.h"
#include "ZADO/support/config/Context.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Support/raw_ostream.h"

#include <benchmark/benchmark.h>

using namespace V;
using namespace V::ZADO;

namespace {

constexpr unsigned kFunctions = 5000;

/// 5,000 exported functions, each computing a little through an internal
/// helper; every tenth also calls its predecessor, so that the module has
/// independent roots as well as roots tied together.
std::string generateModule() {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << "module attributes {V.target_info = #V.target<triple = "
        "\"x86_64-unknown-linux-gnu\", arch = \"x86-64\", simd_bit_width = 256>} {\n";
  for (unsigned i = 0; i < kFunctions; ++i) {
    os << "  llvm.func internal @helper" << i << "(%x: i64) -> i64 {\n"
       << "    %c = llvm.mlir.constant(" << i * 7 + 3 << " : i64) : i64\n"
       << "    %m = llvm.mul %x, %c : i64\n"
       << "    %a = llvm.xor %m, %x : i64\n"
       << "    llvm.return %a : i64\n  }\n";
    os << "  llvm.func @f" << i << "(%x: i64) -> i64 {\n"
       << "    %h = llvm.call @helper" << i << "(%x) : (i64) -> i64\n";
    if (i % 10)
      os << "    %p = llvm.call @f" << i - 1 << "(%h) : (i64) -> i64\n"
         << "    llvm.return %p : i64\n  }\n";
    else
      os << "    llvm.return %h : i64\n  }\n";
  }
  os << "}\n";
  return text;
}

struct Fixture {
  Fixture() : context(makeRegistry()) {
    llvm::InitializeNativeTarget();
    llvm::InitializeNativeTargetAsmPrinter();
    loadCompilerDialects(context);
    processContext = new Context();
    VLRT::installCPUDevice(*processContext, VLRT::CPUDeviceOptions());
    attachRuntimeContext(&context, processContext, false);
    module = mlir::parseSourceString<mlir::ModuleOp>(generateModule(), &context);
  }
  ~Fixture() { processContext->release(); }
  static mlir::DialectRegistry makeRegistry() {
    mlir::DialectRegistry registry;
    registerCompilerDialects(registry);
    registerLLVMIRTranslations(registry);
    return registry;
  }
  std::unique_ptr<ObjectCompiler> makeCompiler(bool parallel) {
    CompilationOptions options = CompilationOptions::getHostDefaults("");
    options.targetTriple = "x86_64-unknown-linux-gnu";
    options.targetCPU = "x86-64";
    options.optimizationLevel = 2;
    options.parallelCodegen = parallel;
    auto compiler = ObjectCompiler::create(".zelk_cache", std::move(options), false,
                                           &context, PassManagerConfig());
    if (compiler.isError()) {
      llvm::errs() << compiler.getMessage() << "\n";
      std::abort();
    }
    return std::move(*compiler);
  }
  mlir::MLIRContext context;
  Context *processContext;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

Fixture &getFixture() {
  static Fixture fixture;
  return fixture;
}

void emit(benchmark::State &state, ObjectCompiler &compiler, bool freshCache) {
  Fixture &fixture = getFixture();
  for (auto _ : state) {
    state.PauseTiming();
    if (freshCache)
      compiler.setTransformCache(RCRef<CacheBackend>::adopt(new MemoryCacheBackend()));
    mlir::OwningOpRef<mlir::ModuleOp> module = fixture.module->clone();
    state.ResumeTiming();
    ErrorOr<RCRef<Buffer>> archive = emitArchive(compiler, module, false);
    if (archive.isError())
      state.SkipWithError(archive.getMessage().str().c_str());
  }
}

void BM_EmitArchiveCold(benchmark::State &state) {
  std::unique_ptr<ObjectCompiler> compiler = getFixture().makeCompiler(state.range(0) > 1);
  state.SetLabel(state.range(0) > 1 ? "workers:N" : "workers:1");
  emit(state, *compiler, /*freshCache=*/true);
}

void BM_EmitArchiveCached(benchmark::State &state) {
  std::unique_ptr<ObjectCompiler> compiler = getFixture().makeCompiler(false);
  compiler->setTransformCache(RCRef<CacheBackend>::adopt(new MemoryCacheBackend()));
  mlir::OwningOpRef<mlir::ModuleOp> first = getFixture().module->clone();
  (void)emitArchive(*compiler, first, false);
  emit(state, *compiler, /*freshCache=*/false);
}

BENCHMARK(BM_EmitArchiveCold)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmitArchiveCached)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
