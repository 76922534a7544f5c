//===- CanonicalizeLoweredFunctionsTest.cpp - canonicalize on llvm.func ---===//
//
// The lowering pipeline's canonicalisation of its functions must rewrite
// them as MLIR's `canonicalize` with the same configuration does, with the
// compiler's dialects loaded, and print as it does in a pipeline (a crash
// reproducer replays the printed pipeline): a function of LLVM operations
// only, folded, and one that holds an index operation, whose pattern
// reassociates its constants.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/lowering/Passes.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"
#include "mlir/Transforms/Passes.h"

#include <gtest/gtest.h>

using namespace mlir;

namespace {

constexpr const char *kFunctions = R"(
  llvm.func @lowered(%p: !llvm.ptr, %x: i64) -> i64 {
    %q = llvm.bitcast %p : !llvm.ptr to !llvm.ptr
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %dead = llvm.add %x, %c1 : i64
    %c2 = llvm.mlir.constant(1 : i64) : i64
    %s = llvm.add %x, %c2 : i64
    llvm.store %s, %q : i64, !llvm.ptr
    llvm.return %s : i64
  }
  llvm.func @mixed(%x: i64) -> i64 {
    %i = index.castu %x : i64 to index
    %c1 = index.constant 1
    %a = index.add %i, %c1
    %c2 = index.constant 2
    %b = index.add %a, %c2
    %r = index.castu %b : index to i64
    llvm.return %r : i64
  }
)";

size_t count(llvm::StringRef text, llvm::StringRef what) {
  return text.count(what);
}

TEST(CanonicalizeLoweredFunctions, SameAsCanonicalize) {
  MLIRContext context;
  DialectRegistry registry;
  V::registerCompilerDialects(registry);
  context.appendDialectRegistry(registry);
  V::loadCompilerDialects(context);
  GreedyRewriteConfig config;
  config.setUseTopDownTraversal(false)
      .setRegionSimplificationLevel(GreedySimplifyRegionLevel::Disabled)
      .setMaxIterations(10)
      .setMaxNumRewrites(GreedyRewriteConfig::kNoLimit)
      .enableFolding(true)
      .enableConstantCSE(true);
  auto run = [&](std::unique_ptr<Pass> pass, std::string &pipeline) {
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(kFunctions, &context);
    EXPECT_TRUE(module);
    PassManager pm(&context);
    pm.nest<LLVM::LLVMFuncOp>().addPass(std::move(pass));
    llvm::raw_string_ostream pipelineStream(pipeline);
    pm.printAsTextualPipeline(pipelineStream);
    EXPECT_TRUE(succeeded(pm.run(*module)));
    std::string printed;
    llvm::raw_string_ostream printedStream(printed);
    module->print(printedStream);
    return printed;
  };
  std::string expectedPipeline, pipeline;
  std::string expected = run(createCanonicalizerPass(config), expectedPipeline);
  std::string rewritten =
      run(V::ZADO::createCanonicalizeLoweredFunctionsPass(config), pipeline);
  EXPECT_EQ(rewritten, expected);
  EXPECT_EQ(pipeline, expectedPipeline);
  EXPECT_EQ(count(expected, "llvm.bitcast"), 0u) << expected;
  EXPECT_EQ(count(expected, "llvm.add"), 1u) << expected;
  EXPECT_EQ(count(expected, "index.add"), 1u) << expected;
}

} // namespace
