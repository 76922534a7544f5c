//===- CompilationPipelineTest.cpp - The compile step of build and run ----===//

#include "ObjectCompilerTestSupport.h"

#include "ZADO/codegen/object/CompilationPipeline.h"
#include "ZADO/dialects/target/TargetInfo.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"


using namespace V;
using namespace V::ZADO;

namespace {

/// Runs the pipeline with a private cache folder and counts the cache's
/// misses and hits.
class CompilationPipelineTest : public PrivateCacheTest {
protected:

  // Every field but the processor is fixed here, so two targets made by this helper differ just
  // where their processor names do. A failure is recorded with EXPECT because ASSERT needs a
  // function that returns void; the caller then gets a null attribute.
  TargetInfoAttr target(llvm::StringRef cpu) {
    ErrorOr<TargetInfoAttr> info =
        createTargetInfo(&context, "x86_64-unknown-linux-gnu", cpu, "", "", "",
                         llvm::Reloc::PIC_);
    EXPECT_TRUE(info.hasValue());
    return info.hasValue() ? *info : TargetInfoAttr();
  }

  // Changes the module in place, which is why the tests print or query it afterwards. Callbacks
  // and cache backend are built anew on each call, so a hit in a later run has to come from what
  // an earlier run left in the cache folder, not from an object still in memory.
  ErrorOrSuccess run(mlir::ModuleOp module, TargetInfoAttr targetInfo,
                     std::string prefix = "") {
    CompilationOptions options = hostOptions();
    options.intermediateOutputPrefix = std::move(prefix);
    OffloadCompileCallbacks callbacks(&context, std::move(options),
                                      PassManagerConfig());
    // The folder is read from callbacks.options because the local options were moved from just
    // above.
    ErrorOr<RCRef<CacheBackend>> cache =
        createTransformCache(callbacks.options.cacheBaseExtra);
    EXPECT_TRUE(cache.hasValue());
    VLRT::CPUDevice *device = getDialectCPUDevice(&context);
    // The chain is available from the start, so the pipeline has nothing to wait for. The two
    // lambdas only count, and the counts add up over all the runs of a test.
    return runElaborationPipelines(
        callbacks, module, targetInfo,
        makeRCRef<CacheChainHolder>(std::move(*cache)),
        makeAvailableAsyncValue<VLRT::Chain>(device->getIndex()),
        [this](mlir::ModuleOp) { ++misses; }, [this](mlir::ModuleOp) { ++hits; });
  }

  static std::string print(mlir::ModuleOp module) {
    std::string text;
    llvm::raw_string_ostream os(text);
    module.print(os);
    return text;
  }

  int misses = 0, hits = 0;
};

// The call binds N to 1, so main returns argc + 1. The module names no target, which leaves it to
// the pipeline to set the one passed to run().
constexpr llvm::StringLiteral kGeneric = R"mlir(
module {
  zado.generator @plus<N: !zado.scalar<si32>>(%x: !zado.scalar<si32>) -> !zado.scalar<si32> {
    %c = zado.param.constant: !zado.scalar<si32> = <N>
    %r = pop.add %x, %c : !zado.scalar<si32>
    zado.return %r : !zado.scalar<si32>
  }
  zado.generator export @main(%argc: !zado.scalar<si32>) -> !zado.scalar<si32> {
    %r = zado.call @plus<:!zado.scalar<si32> #zado<simd 1>>(%argc) : <!zado.scalar<si32>>(!zado.scalar<si32>) -> !zado.scalar<si32>
    zado.return %r : !zado.scalar<si32>
  }
}
)mlir";

TEST_F(CompilationPipelineTest, ASecondRunOfTheSameModuleIsRestoredFromTheCache) {
  TargetInfoAttr host = target("x86-64");
  auto first = parse(kGeneric);
  ASSERT_TRUE(run(*first, host).isSuccess());
  EXPECT_EQ(misses, 1);
  EXPECT_EQ(hits, 0);
  std::string elaborated = print(*first);
  EXPECT_EQ(elaborated.find("zado.generator"), std::string::npos) << elaborated;
  EXPECT_NE(elaborated.find("zado.func export @main"), std::string::npos);
  EXPECT_EQ(getModuleTargetInfo(*first), host);

  // Parsed afresh because the first run rewrote its module. The hit therefore depends on equal
  // content, not on the same module object.
  auto second = parse(kGeneric);
  ASSERT_TRUE(run(*second, host).isSuccess());
  EXPECT_EQ(misses, 1);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(print(*second), elaborated);
}

TEST_F(CompilationPipelineTest, AModuleKeepsTheTargetItAlreadyNames) {
  auto module = parse(kGeneric);
  TargetInfoAttr own = target("skylake");
  // The module's processor differs from the one handed to run(), so the check below tells a kept
  // target from an overwritten one.
  setModuleTargetInfo(*module, own);
  ASSERT_TRUE(run(*module, target("x86-64")).isSuccess());
  EXPECT_EQ(getModuleTargetInfo(*module), own);
}

TEST_F(CompilationPipelineTest, ElaborationErrorsFailTheStepAndAreNotStored) {
  // The condition N is 0 at the one call, so this parses without complaint and fails when the call
  // is expanded.
  constexpr llvm::StringLiteral kUnreachable = R"mlir(
module {
  zado.generator @guarded<N: i1>() {
    zado.codegen.reachable <N>, "never with 0"
    zado.return
  }
  zado.generator export @main() {
    zado.call @guarded<:i1 0>() : <i1>() -> ()
    zado.return
  }
}
)mlir";
  std::vector<std::string> seen;
  // Returning success marks the diagnostic as handled, so it goes no further than this list.
  mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
    seen.push_back(d.str());
    return mlir::success();
  });
  for (int i = 0; i < 2; ++i) {
    auto module = parse(kUnreachable);
    ErrorOrSuccess result = run(*module, target("x86-64"));
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.getMessage(), "failed to run the pass manager");
  }
  // A failed run is not stored: both runs elaborate and report.
  EXPECT_EQ(misses, 2);
  // One entry per run: notes hang on their diagnostic and are not part of str(), so they would not
  // show up here.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "call expansion failed");
  EXPECT_EQ(seen[1], seen[0]);
}

TEST_F(CompilationPipelineTest, OffloadDebugFilesAreWrittenOnlyWithAPrefix) {
  llvm::SmallString<128> prefix(folder);
  llvm::sys::path::append(prefix, "dbg");
  std::string file = (prefix + "_kernel.ptx").str();
  std::string text = "module attributes {zado.offload_debug_files = {\"" + file +
                     "\" = \"ptx text\"}} {}";

  // This run has no prefix, so it writes nothing, but its result is stored under the same key the
  // two runs below look up.
  auto silent = parse(text);
  ASSERT_TRUE(run(*silent, target("x86-64")).isSuccess());
  EXPECT_FALSE(llvm::sys::fs::exists(file));

  // Written after the pipeline, and again when the result comes from the
  // cache.
  for (int i = 0; i < 2; ++i) {
    auto module = parse(text);
    ASSERT_TRUE(run(*module, target("x86-64"), std::string(prefix)).isSuccess());
    auto written = llvm::MemoryBuffer::getFile(file);
    ASSERT_TRUE(bool(written));
    EXPECT_EQ((*written)->getBuffer(), "ptx text");
    EXPECT_FALSE((*module)->hasAttr("zado.offload_debug_files"));
    // Without this the second round could pass on the file the first one wrote.
    llvm::sys::fs::remove(file);
  }
  // Both runs with a prefix hit the entry of the silent one. The prefix is thus no part of the
  // key, and the cached module still carries the attribute with the file texts.
  EXPECT_EQ(hits, 2);
}

TEST_F(CompilationPipelineTest, APrecompileCheckThatCannotBeConfiguredSaysWhy) {
  // This process never registered MLIR's pass-manager command-line options,
  // so applying them fails; the caller reports only that the checks failed.
  PassManagerConfig config;
  config.applyCommandLineOptions = true;
  OffloadCompileCallbacks callbacks(&context, hostOptions(), std::move(config));
  std::vector<std::string> seen;
  mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
    seen.push_back(d.str());
    return mlir::success();
  });
  auto module = parse("module {}");
  // The result is a bare false; the reason travels only through the diagnostic handler.
  EXPECT_FALSE(ZADOCompiler::runCheckLITPipeline(callbacks, *module));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "configure PassManager in ZADOCompiler::runCheckLITPipeline "
                     "failed, applyPassManagerCLOptions failed during configuring");
}

} // namespace
