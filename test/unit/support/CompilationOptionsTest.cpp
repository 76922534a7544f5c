//===- CompilationOptionsTest.cpp - Defaults, printing, predicates --------===//

#include "ZADO/support/cli/CompilationOptions.h"

#include "llvm/Support/raw_ostream.h"
#include "llvm/TargetParser/Host.h"
#include "llvm/TargetParser/Triple.h"

#include "gtest/gtest.h"

using namespace V;

// Checks how compilation options choose a default CPU, print themselves, clamp the optimization
// level, turn settings into source defines and classify targets. Two helpers feed the cases: one
// builds options in which only the triple and CPU vary, the other renders options to a string for
// exact comparison. Cases that start from the host defaults change public fields directly and then
// ask again, so results are computed from the current fields.
static CompilationOptions forTriple(const char *triple, const char *cpu = "") {
  // The arguments are matched by position, so reordering the constructor's parameters may still
  // compile while giving these values other meanings.
  return CompilationOptions(3, DebugLevel::None, std::nullopt, 0, triple, cpu,
                            "", "", 20, false, 1, 4294967295u,
                            kDebugInfoLangZelk, "");
}

static std::string printed(const CompilationOptions &options) {
  std::string text;
  llvm::raw_string_ostream os(text);
  options.print(os);
  return text;
}

TEST(CompilationOptions, DefaultCPUFollowsTheTriple) {
  // An empty CPU asks for the triple's default; the last check below passes a name, which is kept
  // as given.
  EXPECT_EQ(forTriple("hexagon-unknown-linux").targetCPU, "hexagonv68");
  EXPECT_EQ(forTriple("aarch64-unknown-linux-gnu").targetCPU, "");
  // The expected name is asked of the machine running the test, so it differs between hosts.
  EXPECT_EQ(forTriple("x86_64-unknown-linux-gnu").targetCPU,
            llvm::sys::getHostCPUName());
  EXPECT_EQ(forTriple("armv7-unknown-linux-gnueabihf").targetCPU, "generic");
  EXPECT_EQ(forTriple("hexagon-unknown-linux", "hexagonv73").targetCPU, "hexagonv73");
}

TEST(CompilationOptions, PrintsItsFixedForm) {
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  // Debug level, sanitizers, accelerator and thread count are left out while they hold their
  // defaults. The relocation model and debug language are printed even then.
  EXPECT_EQ(printed(options),
            "CompilationOptions { optimizationLevel: 3, relocModel: pic, "
            "debugInfoLang: 51 }");
  options.debugLevel = DebugLevel::Full;
  // The sanitizers are bits of one mask; each set bit prints its name, separated by blanks.
  options.sanitizers = SanitizeAddress | SanitizeThread;
  options.numThreads = 8;
  options.targetAccelerator = "sm_90";
  options.relocModel = 5;
  EXPECT_EQ(printed(options),
            "CompilationOptions { optimizationLevel: 3, debugLevel: full, "
            "sanitizers: address thread, relocModel: ropi-rwpi, "
            "targetAccelerator: sm_90, debugInfoLang: 51, numThreads: 8 }");
  // Starting afresh drops the fields set above, which would otherwise be printed too.
  options = CompilationOptions::getHostDefaults("");
  // A value without a printable name still differs from the default, so its key appears with
  // nothing after it.
  options.debugAtLevel = static_cast<DebugAtLevel>(2);
  EXPECT_EQ(printed(options),
            "CompilationOptions { optimizationLevel: 3, debugAtLevel: , "
            "relocModel: pic, debugInfoLang: 51 }");
}

TEST(CompilationOptions, LevelsAndDefines) {
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  // Stored levels 0 to 3 pass through, while 7 and -1 both become 3. Only the first pair names its
  // type, which gives the braced list its element type.
  for (auto [stored, effective] : {std::pair{0, 0u}, {2, 2u}, {3, 3u}, {7, 3u}, {-1, 3u}}) {
    options.optimizationLevel = stored;
    EXPECT_EQ(options.getOptimizationLevel(), effective) << stored;
  }
  options.optimizationLevel = 1;
  // With debugging off there is no debug define, but the address sanitizer is always spelled out
  // as 0 or 1. The caller's own defines come last.
  EXPECT_EQ(getSourceDefineTexts(options, {"X=1"}),
            (llvm::SmallVector<std::string>{"__OPTIMIZATION_LEVEL=1",
                                            "__SANITIZE_ADDRESS=0", "X=1"}));
  options.debugLevel = DebugLevel::LineTables;
  options.sanitizers = SanitizeAddress;
  EXPECT_EQ(getSourceDefineTexts(options, {}),
            (llvm::SmallVector<std::string>{"__DEBUG_LEVEL=line-tables",
                                            "__OPTIMIZATION_LEVEL=1",
                                            "__SANITIZE_ADDRESS=1"}));
  EXPECT_EQ(options.getDebugLevelName(), "line-tables");
  EXPECT_EQ(options.getDebugEmissionKind(), DebugEmissionKind::LineTablesOnly);
}

TEST(CompilationOptions, TargetPredicates) {
  EXPECT_TRUE(isGPUTriple("nvptx64-nvidia-cuda"));
  EXPECT_TRUE(isGPUTriple("amdgcn-amd-amdhsa"));
  EXPECT_TRUE(isGPUTriple("air64-apple-macosx"));
  EXPECT_FALSE(isGPUTriple("x86_64-unknown-linux-gnu"));
  EXPECT_TRUE(isAppleGPUTriple("air64-"));
  // The dash belongs to the prefix: "air64-" matches, the bare "air64" does not.
  EXPECT_FALSE(isAppleGPUTriple("air64"));
  CompilationOptions options = forTriple("x86_64-unknown-linux-gnu");
  // The accelerator name must match whole: "metal2" is refused, while "metal" makes even an x86-64
  // triple an Apple GPU target.
  options.targetAccelerator = "metal2";
  EXPECT_FALSE(options.isAppleGPU());
  options.targetAccelerator = "metal";
  EXPECT_TRUE(options.isAppleGPU());
  EXPECT_TRUE(forTriple("hexagon-unknown-linux").isHexagon());
  EXPECT_TRUE(forTriple("nvptx-nvidia-cuda").isNVPTX());
  // Asked in turn about triples of different architectures, each answer is
  // its own triple's, whichever was asked about before it.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(isAMDGPUTriple("amdgcn-amd-amdhsa"));
    EXPECT_FALSE(isAMDGPUTriple("nvptx64-nvidia-cuda"));
    EXPECT_TRUE(isGPUTriple("nvptx64-nvidia-cuda"));
    EXPECT_FALSE(isGPUTriple("x86_64-unknown-linux-gnu"));
    EXPECT_FALSE(forTriple("x86_64-unknown-linux-gnu").isNVPTX());
    EXPECT_TRUE(isHexagonTriple("hexagon-unknown-linux"));
    EXPECT_FALSE(isHexagonTriple("x86_64-unknown-linux-gnu"));
  }
  // A parsed triple answers as its text does.
  for (const char *triple :
       {"nvptx64-nvidia-cuda", "nvptx-nvidia-cuda", "amdgcn-amd-amdhsa",
        "air64-apple-macosx", "air64", "r600-unknown-unknown",
        "x86_64-unknown-linux-gnu", "hexagon-unknown-linux"})
    EXPECT_EQ(isGPUTriple(llvm::Triple(triple)), isGPUTriple(triple)) << triple;
}
