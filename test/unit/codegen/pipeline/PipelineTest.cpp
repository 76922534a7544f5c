//===- PipelineTest.cpp - The printed pipelines of every kind of target ---===//
//
// One table over triples, accelerators, levels and sanitizer sets, compared
// with the printed pipeline. The pass builder has no target machine, so no
// target callbacks take part.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/pipeline/LLVMPipeline.h"

#include "ZADO/support/cli/CompilationOptions.h"

#include "llvm/Analysis/CGSCCPassManager.h"
#include "llvm/Analysis/LazyCallGraph.h"
#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Passes/StandardInstrumentations.h"

#include "llvm/Support/SourceMgr.h"

#include "gtest/gtest.h"

using namespace llvm;
using namespace V;
using namespace V::ZADO;

namespace {

constexpr const char *kX86_64 = "x86_64-unknown-linux-gnu";
constexpr const char *kNVPTX = "nvptx64-nvidia-cuda";
constexpr const char *kAMDGPU = "amdgcn-amd-amdhsa";
constexpr const char *kAppleGPU = "air64-apple-macosx";

#define EARLY_SIMPLIFYCFG(bonus)                                               \
  "simplifycfg<bonus-inst-threshold=" bonus                                    \
  ";no-forward-switch-cond;no-switch-range-to-icmp;no-switch-to-arithmetic;"   \
  "no-switch-to-lookup;keep-loops;no-hoist-common-insts;no-hoist-loads-"       \
  "stores-with-cond-faulting;no-sink-common-insts;speculate-blocks;simplify-"  \
  "cond-branch;no-speculate-unpredictables>"
#define CLEANUP_SIMPLIFYCFG(bonus)                                             \
  "simplifycfg<bonus-inst-threshold=" bonus                                    \
  ";no-forward-switch-cond;switch-range-to-icmp;no-switch-to-arithmetic;"      \
  "no-switch-to-lookup;keep-loops;no-hoist-common-insts;no-hoist-loads-"       \
  "stores-with-cond-faulting;no-sink-common-insts;speculate-blocks;simplify-"  \
  "cond-branch;no-speculate-unpredictables>"
#define FINAL_SIMPLIFYCFG(bonus)                                               \
  "simplifycfg<bonus-inst-threshold=" bonus                                    \
  ";no-forward-switch-cond;switch-range-to-icmp;no-switch-to-arithmetic;"      \
  "no-switch-to-lookup;keep-loops;hoist-common-insts;no-hoist-loads-stores-"   \
  "with-cond-faulting;sink-common-insts;speculate-blocks;simplify-cond-"       \
  "branch;no-speculate-unpredictables>"
#define LATE_SIMPLIFYCFG(bonus)                                                \
  "simplifycfg<bonus-inst-threshold=" bonus                                    \
  ";forward-switch-cond;switch-range-to-icmp;no-switch-to-arithmetic;switch-"  \
  "to-lookup;no-keep-loops;hoist-common-insts;no-hoist-loads-stores-with-"     \
  "cond-faulting;sink-common-insts;speculate-blocks;simplify-cond-branch;no-"  \
  "speculate-unpredictables>"
#define INSTCOMBINE "instcombine<max-iterations=1;no-verify-fixpoint>"

/// The function simplification inside the inliner, 32 entries.
#define FUNCTION_SIMPLIFICATION(bonus)                                         \
  "sroa<modify-cfg>,early-cse<memssa>,speculative-execution<only-if-"          \
  "divergent-target>,jump-threading,correlated-propagation," CLEANUP_SIMPLIFYCFG(bonus) \
  "," INSTCOMBINE ",aggressive-instcombine,constraint-elimination,libcalls-"   \
  "shrinkwrap,tailcallelim," CLEANUP_SIMPLIFYCFG(bonus) ",reassociate,loop-"   \
  "mssa(loop-instsimplify,loop-simplifycfg,licm<no-allowspeculation>,loop-"    \
  "rotate<header-duplication;no-prepare-for-lto>,licm<allowspeculation>,"      \
  "simple-loop-unswitch<nontrivial;trivial>)," CLEANUP_SIMPLIFYCFG(bonus) ","  \
  INSTCOMBINE ",loop(loop-idiom,indvars,loop-deletion),sroa<modify-cfg>,"      \
  "vector-combine,mldst-motion<no-split-footer-bb>,gvn<>,sccp,bdce,"           \
  INSTCOMBINE ",jump-threading,correlated-propagation,adce,memcpyopt,dse,"     \
  "loop-mssa(licm<allowspeculation>)," FINAL_SIMPLIFYCFG(bonus) "," INSTCOMBINE

/// The optimising pipeline up to and after the sanitizer step; \p bonus is
/// the bonus-instruction threshold of every SimplifyCFG but the first.
#define OPTIMISING_HEAD(bonus)                                                 \
  "inferattrs,function<eager-inv>(lower-expect," EARLY_SIMPLIFYCFG("1")        \
  ",sroa<modify-cfg>,early-cse<>,callsite-splitting),function(mem2reg),"       \
  "function<eager-inv>(" INSTCOMBINE "," CLEANUP_SIMPLIFYCFG(bonus) "),"       \
  "require<globals-aa>,function(invalidate<aa>),require<profile-summary>,"     \
  "cgscc(devirt<4>(inline<only-mandatory>,inline,function-attrs,function<"     \
  "eager-inv;no-rerun>(" FUNCTION_SIMPLIFICATION(bonus) "))),globaldce,"       \
  "cgscc(),rpo-function-attrs,recompute-globalsaa,function<eager-inv>("        \
  "float2int,lower-constant-intrinsics,loop(loop-rotate<header-duplication;"   \
  "no-prepare-for-lto>,loop-deletion),loop-distribute,inject-tli-mappings,"    \
  "loop-load-elim," INSTCOMBINE "," LATE_SIMPLIFYCFG(bonus) ",slp-vectorizer," \
  "vector-combine," INSTCOMBINE ",sroa<preserve-cfg>," INSTCOMBINE ",require<" \
  "opt-remark-emit>,loop-mssa(licm<allowspeculation>),alignment-from-"         \
  "assumptions,loop-sink,instsimplify,div-rem-pairs,tailcallelim,"             \
  CLEANUP_SIMPLIFYCFG(bonus) "),"
#define OPTIMISING_TAIL                                                        \
  "globaldce,constmerge,cg-profile,rel-lookup-table-converter,function("       \
  "annotation-remarks)"

constexpr const char *kUnoptimised =
    "always-inline,cgscc(),function(annotation-remarks)";
/// Apple GPUs run the Metal pass group alone, at every level.
constexpr const char *kAppleGPUGroup =
    "metal-verifier,metal-module-rewrite,function(metal-instruction-rewrite),"
    "metal-air,metal-pointer-rewriter,metal-rewrite-debug-info,metal-verifier";
constexpr const char *kUnoptimisedSanitized =
    "always-inline,cgscc(),asan<>,tsan-module,function(tsan),function("
    "annotation-remarks)";

struct PipelineCase {
  const char *name;
  const char *triple;
  const char *accelerator;
  int32_t level;
  uint32_t sanitizers;
  const char *expected;
};

const PipelineCase kCases[] = {
    {"X86Level0", kX86_64, "", 0, 0, kUnoptimised},
    {"X86Level0Address", kX86_64, "", 0, SanitizeAddress,
     "always-inline,cgscc(),asan<>,function(annotation-remarks)"},
    {"X86Level0Thread", kX86_64, "", 0, SanitizeThread,
     "always-inline,cgscc(),tsan-module,function(tsan),function(annotation-"
     "remarks)"},
    {"X86Level0Both", kX86_64, "", 0, SanitizeAddress | SanitizeThread,
     kUnoptimisedSanitized},
    {"NVPTXLevel0", kNVPTX, "", 0, 0,
     "zado-set-function-attributes,always-inline,cgscc(),function(annotation-"
     "remarks)"},
    {"NVPTXLevel0Both", kNVPTX, "", 0, SanitizeAddress | SanitizeThread,
     "zado-set-function-attributes,always-inline,cgscc(),function(annotation-"
     "remarks)"},
    {"AMDGPULevel0Both", kAMDGPU, "", 0, SanitizeAddress | SanitizeThread,
     "always-inline,cgscc(),asan<>,function(annotation-remarks)"},
    {"AppleGPULevel0Both", kAppleGPU, "", 0, SanitizeAddress | SanitizeThread,
     kAppleGPUGroup},
    {"AppleGPULevel3Both", kAppleGPU, "", 3, SanitizeAddress | SanitizeThread,
     kAppleGPUGroup},
    {"MetalAcceleratorLevel2", kX86_64, "metal", 2, 0, kAppleGPUGroup},
    {"ShortTripleIsNoAppleGPU", "air6", "", 0, 0, kUnoptimised},
    {"X86Level1", kX86_64, "", 1, 0, OPTIMISING_HEAD("1") OPTIMISING_TAIL},
    {"X86Level2", kX86_64, "", 2, 0, OPTIMISING_HEAD("1") OPTIMISING_TAIL},
    {"X86Level3", kX86_64, "", 3, 0, OPTIMISING_HEAD("1") OPTIMISING_TAIL},
    {"X86LevelAbove3", kX86_64, "", 7, 0, OPTIMISING_HEAD("1") OPTIMISING_TAIL},
    {"X86Level2Both", kX86_64, "", 2, SanitizeAddress | SanitizeThread,
     OPTIMISING_HEAD("1") "asan<>,tsan-module,function(tsan)," OPTIMISING_TAIL},
    {"NVPTXLevel2Both", kNVPTX, "", 2, SanitizeAddress | SanitizeThread,
     "zado-set-function-attributes," OPTIMISING_HEAD("2") OPTIMISING_TAIL},
    {"AMDGPULevel3Both", kAMDGPU, "", 3, SanitizeAddress | SanitizeThread,
     OPTIMISING_HEAD("2") "asan<>," OPTIMISING_TAIL},
};

std::string printPipeline(const CompilationOptions &options) {
  LLVMContext context;
  PassInstrumentationCallbacks callbacks;
  PassBuilder builder(nullptr, PipelineTuningOptions(), std::nullopt,
                      &callbacks);
  registerZelkLLVMPasses(builder, callbacks);
  ModulePassManager passes = buildLLVMOptimizationPipeline(builder, options);
  std::string text;
  raw_string_ostream stream(text);
  passes.printPipeline(stream, [&callbacks](StringRef className) {
    StringRef name = callbacks.getPassNameForClassName(className);
    return name.empty() ? className : name;
  });
  return text;
}

CompilationOptions makeOptions(const char *triple, const char *accelerator,
                               int32_t level, uint32_t sanitizers) {
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  options.targetTriple = triple;
  options.targetAccelerator = accelerator;
  options.optimizationLevel = level;
  options.sanitizers = sanitizers;
  return options;
}

class PrintedPipelineTest : public testing::TestWithParam<PipelineCase> {};

TEST_P(PrintedPipelineTest, MatchesTheTable) {
  const PipelineCase &pipelineCase = GetParam();
  CompilationOptions options =
      makeOptions(pipelineCase.triple, pipelineCase.accelerator,
                  pipelineCase.level, pipelineCase.sanitizers);
  EXPECT_EQ(printPipeline(options), pipelineCase.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PrintedPipelineTest, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<PipelineCase> &info) {
      return std::string(info.param.name);
    });

//===----------------------------------------------------------------------===//
// Extension points
//===----------------------------------------------------------------------===//

using Calls = std::vector<std::pair<std::string, unsigned>>;

/// Records every extension-point callback with the level it received.
void recordExtensionPoints(PassBuilder &builder, Calls &calls) {
  auto record = [&calls](const char *point) {
    return [&calls, point](auto &, OptimizationLevel level, auto...) {
      calls.emplace_back(point, level.getSpeedupLevel());
    };
  };
  builder.registerPipelineStartEPCallback(record("start"));
  builder.registerPipelineEarlySimplificationEPCallback(record("early"));
  builder.registerOptimizerEarlyEPCallback(record("optimizer-early"));
  builder.registerOptimizerLastEPCallback(record("last"));
  builder.registerPeepholeEPCallback(record("peephole"));
  builder.registerScalarOptimizerLateEPCallback(record("scalar-late"));
  builder.registerVectorizerStartEPCallback(record("vectorizer-start"));
  builder.registerVectorizerEndEPCallback(record("vectorizer-end"));
  builder.registerLateLoopOptimizationsEPCallback(record("late-loop"));
  builder.registerLoopOptimizerEndEPCallback(record("loop-end"));
  builder.registerCGSCCOptimizerLateEPCallback(record("cgscc-late"));
}

TEST(ExtensionPointTest, EachLevelInvokesItsPointsInOrder) {
  Calls unoptimised = {{"start", 0}, {"early", 0}, {"cgscc-late", 0}, {"last", 0}};
  // The module pipeline's own peephole point, then the three of the function
  // simplification inside the inliner; every point gets O3 at every level.
  Calls optimising = {{"start", 3},    {"early", 3},    {"peephole", 3},
                      {"peephole", 3}, {"peephole", 3}, {"peephole", 3},
                      {"cgscc-late", 3}, {"last", 3}};
  for (int32_t level : {0, 1, 2, 3}) {
    PassBuilder builder;
    Calls calls;
    recordExtensionPoints(builder, calls);
    buildLLVMOptimizationPipeline(builder, makeOptions(kX86_64, "", level, 0));
    EXPECT_EQ(calls, level == 0 ? unoptimised : optimising) << "level " << level;
  }
}

// The Apple GPU group never runs a callback, at any level.
TEST(ExtensionPointTest, AppleGPUGroupInvokesNone) {
  for (int32_t level : {0, 3}) {
    PassBuilder builder;
    Calls calls;
    recordExtensionPoints(builder, calls);
    buildLLVMOptimizationPipeline(builder, makeOptions(kAppleGPU, "", level, 3));
    EXPECT_TRUE(calls.empty());
  }
}

// At level 0 the function simplification holds the same passes and hands
// its peephole callbacks O0.
TEST(ExtensionPointTest, FunctionSimplificationAtLevel0) {
  auto print = [](int32_t level, Calls &calls) {
    PassBuilder builder;
    recordExtensionPoints(builder, calls);
    FunctionPassManager passes = buildLLVMFunctionSimplificationPipeline(
        builder, makeOptions(kX86_64, "", level, 0));
    std::string text;
    raw_string_ostream stream(text);
    passes.printPipeline(stream, [](StringRef name) { return name; });
    return text;
  };
  Calls atLevel0, atLevel3;
  EXPECT_EQ(print(0, atLevel0), print(3, atLevel3));
  EXPECT_EQ(atLevel0, Calls(3, {"peephole", 0}));
  EXPECT_EQ(atLevel3, Calls(3, {"peephole", 3}));
}

//===----------------------------------------------------------------------===//
// The level-0 CGSCC adaptor
//===----------------------------------------------------------------------===//

/// Counts the call-graph components it runs on.
struct CountComponents : PassInfoMixin<CountComponents> {
  unsigned *count;
  PreservedAnalyses run(LazyCallGraph::SCC &, CGSCCAnalysisManager &,
                        LazyCallGraph &, CGSCCUpdateResult &) {
    ++*count;
    return PreservedAnalyses::all();
  }
};

// A pass a callback puts in the adaptor runs on every component; without
// one the adaptor still runs where it stands, as itself, but walks no call
// graph.
TEST(UnoptimisedPipelineTest, CGSCCAdaptorRunsWhatCallbacksAdd) {
  for (bool withPass : {false, true}) {
    LLVMContext context;
    SMDiagnostic error;
    std::unique_ptr<Module> module = parseAssemblyString(
        "define i64 @f(i64 %x) {\n  ret i64 %x\n}\n"
        "define i64 @g(i64 %x) {\n  %y = call i64 @f(i64 %x)\n  ret i64 %y\n}\n",
        error, context);
    ASSERT_TRUE(module);
    unsigned components = 0;
    std::vector<std::string> ran;
    PassInstrumentationCallbacks callbacks;
    callbacks.registerBeforeNonSkippedPassCallback(
        [&ran](StringRef name, Any) { ran.push_back(name.str()); });
    PassBuilder builder(nullptr, PipelineTuningOptions(), std::nullopt,
                        &callbacks);
    if (withPass)
      builder.registerCGSCCOptimizerLateEPCallback(
          [&components](CGSCCPassManager &passes, OptimizationLevel) {
            passes.addPass(CountComponents{{}, &components});
          });
    LoopAnalysisManager loops;
    FunctionAnalysisManager functions;
    CGSCCAnalysisManager cgscc;
    ModuleAnalysisManager modules;
    builder.registerModuleAnalyses(modules);
    builder.registerCGSCCAnalyses(cgscc);
    builder.registerFunctionAnalyses(functions);
    builder.registerLoopAnalyses(loops);
    builder.crossRegisterProxies(loops, functions, cgscc, modules);
    ModulePassManager passes = buildLLVMOptimizationPipeline(
        builder, makeOptions(kX86_64, "", 0, 0));
    passes.run(*module, modules);
    EXPECT_EQ(components, withPass ? 2u : 0u);
    EXPECT_EQ(llvm::count(ran, "ModuleToPostOrderCGSCCPassAdaptor"), 1)
        << "with pass " << withPass;
    EXPECT_EQ(modules.getCachedResult<LazyCallGraphAnalysis>(*module) != nullptr,
              withPass);
  }
}

} // namespace
