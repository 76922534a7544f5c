//===- TargetDescriptionTest.cpp - CPU descriptions and feature strings ---===//

#include "ZADO/support/ir/TargetDescription.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/TargetParser/Host.h"

#include "gtest/gtest.h"

using namespace V;

namespace {

// Items are separated by commas, empty ones are skipped, and a name without a sign counts as
// enabled. The last mention of a name decides: in "+a,-b,+b,c" b is first disabled, then enabled,
// so it ends in the enabled list alone.
TEST(FeatureStringTest, Parse) {
  struct Case {
    const char *text;
    std::vector<std::string> enabled, disabled;
  };
  Case cases[] = {
      {"", {}, {}},
      {",,", {}, {}},
      {"+a,-b,+b,c", {"a", "b", "c"}, {}},
      {"-a,+b,-a", {"b"}, {"a"}},
      {"+b,+a,-b", {"a"}, {"b"}},
  };
  for (const Case &c : cases) {
    auto selection = parseFeatureString(c.text);
    ASSERT_TRUE(selection.hasValue()) << c.text;
    EXPECT_EQ(selection->enabled, c.enabled) << c.text;
    EXPECT_EQ(selection->disabled, c.disabled) << c.text;
  }
  // A sign without a name makes the whole string an error, even between valid items, and the
  // message quotes the full text rather than the item at fault.
  for (const char *bad : {"+a,-", "+", "a,+,b"}) {
    auto selection = parseFeatureString(bad);
    ASSERT_TRUE(selection.isError()) << bad;
    EXPECT_EQ(selection.getMessage(), ("ill-formed features: '" + llvm::Twine(bad) + "'").str());
  }
}

TEST(FeatureStringTest, FormatAndQueries) {
  CPUTargetInfo info;
  info.supportedFeatures = {"avx", "fma"};
  info.unsupportedFeatures = {"avx512f"};
  // Enabled features come first, then the disabled ones, each with its sign. With both lists empty
  // the result is empty, with no stray comma.
  EXPECT_EQ(formatFeatureString(info), "+avx,+fma,-avx512f");
  EXPECT_EQ(formatFeatureString(CPUTargetInfo()), "");

  EXPECT_TRUE(hasEnabledFeature("+avx2,fma", "avx2"));
  // This query needs the explicit plus, unlike parseFeatureString, which takes the bare "fma" as
  // enabled.
  EXPECT_FALSE(hasEnabledFeature("+avx2,fma", "fma"));
  EXPECT_FALSE(hasEnabledFeature("-avx2", "avx2"));

  struct Case { const char *text; int64_t width; };
  // The widest enabled vector extension decides, and 128 is the floor. In "+avx2,-avx512f" the
  // minus rules out 512, which leaves 256; with both disabled the result falls to 128. A missing
  // or doubled plus still counts as enabled here.
  for (Case c : {Case{"+avx2,-avx512f", 256}, {"avx512bw", 512}, {"", 128},
                 {"++avx2", 256}, {"+sse4.2", 128}, {"-avx512f,-avx2", 128}})
    EXPECT_EQ(getSIMDBitWidthFromFeatureString(c.text), c.width) << c.text;

  EXPECT_EQ(formatDeviceRef("gpu", 0), "gpu:0");
  EXPECT_EQ(formatDeviceRef("cpu", 12), "cpu:12");
}

TEST(CPUFeatureListTest, AsClangReportsThem) {
  auto features = getCPUFeatureList("x86_64-unknown-linux-gnu", "skylake");
  ASSERT_TRUE(features.hasValue()) << features.getMessage().str();
  // Callers get the names in sorted order, without signs.
  EXPECT_TRUE(llvm::is_sorted(*features));
  EXPECT_TRUE(llvm::is_contained(*features, "avx2"));
  EXPECT_FALSE(llvm::is_contained(*features, "avx512f"));

  // AArch64 CPUs also bring their architecture extensions.
  auto arm = getCPUFeatureList("aarch64-unknown-linux-gnu", "neoverse-v2");
  ASSERT_TRUE(arm.hasValue()) << arm.getMessage().str();
  EXPECT_TRUE(llvm::is_contained(*arm, "sve2")) << llvm::join(*arm, ",");

  // An unknown CPU is an error rather than an empty list, and the message has to name the CPU.
  auto bad = getCPUFeatureList("x86_64-unknown-linux-gnu", "no-such-cpu");
  ASSERT_TRUE(bad.isError());
  EXPECT_TRUE(bad.getMessage().starts_with("failed to create target info: "));
  EXPECT_TRUE(bad.getMessage().contains("no-such-cpu")) << bad.getMessage().str();
}

TEST(ResolveTargetInfoTest, ArchitectureAndCPURules) {
  // The architecture argument may hold a CPU name with modifiers. "skylake" supplies both the
  // x86_64 architecture that the triple lacks and the CPU, and "+noavx2" then takes avx2 out of
  // the supported features.
  auto skylake = resolveTargetInfo("unknown", "skylake+noavx2", "", "");
  ASSERT_TRUE(skylake.hasValue()) << skylake.getMessage().str();
  EXPECT_EQ(skylake->triple.getArch(), llvm::Triple::x86_64);
  EXPECT_EQ(skylake->cpu, "skylake");
  EXPECT_FALSE(llvm::is_contained(skylake->supportedFeatures, "avx2"));
  EXPECT_TRUE(llvm::is_contained(skylake->supportedFeatures, "fma"));
  // A feature removed by a modifier is just absent; it is not listed as unsupported.
  EXPECT_TRUE(skylake->unsupportedFeatures.empty());

  // An explicit "generic" CPU beside the architecture "x86-64" comes out as an empty CPU name, not
  // as the text "generic".
  auto generic = resolveTargetInfo("x86_64-unknown-linux-gnu", "x86-64", "generic", "");
  ASSERT_TRUE(generic.hasValue()) << generic.getMessage().str();
  EXPECT_EQ(generic->cpu, "");

  // With no architecture given and none in the triple, the CPU name alone determines it.
  auto arm = resolveTargetInfo("unknown-unknown-linux-gnu", "", "neoverse-v2", "");
  ASSERT_TRUE(arm.hasValue()) << arm.getMessage().str();
  EXPECT_EQ(arm->triple.getArch(), llvm::Triple::aarch64);
  EXPECT_EQ(arm->cpu, "neoverse-v2");

  // Any other arch name becomes the triple's architecture with the CPU
  // "generic"; Clang then decides whether that CPU exists there.
  auto wasm = resolveTargetInfo("unknown-unknown-unknown", "wasm32", "", "");
  ASSERT_TRUE(wasm.hasValue()) << wasm.getMessage().str();
  EXPECT_EQ(wasm->triple.getArch(), llvm::Triple::wasm32);
  EXPECT_EQ(wasm->cpu, "generic");
  // The same rule as for wasm32, but this target has no CPU called "generic", so the result is an
  // error.
  auto riscv = resolveTargetInfo("unknown-unknown-linux-gnu", "riscv64", "", "");
  ASSERT_TRUE(riscv.isError());
  EXPECT_EQ(riscv.getMessage(),
            "failed to create target info: unknown target CPU 'generic'");

  // An AArch64 architecture version is a feature of that target; a 32-bit
  // Arm one names its triple by version; any other name is the triple's
  // architecture as written, which Clang then refuses.
  auto version = resolveTargetInfo("x86_64-unknown-linux-gnu", "armv8.2-a", "", "");
  ASSERT_TRUE(version.hasValue()) << version.getMessage().str();
  // Only the architecture part of the given triple is replaced: x86_64 becomes aarch64, while
  // vendor, system and environment stay.
  EXPECT_EQ(version->triple.str(), "aarch64-unknown-linux-gnu");
  EXPECT_TRUE(llvm::is_contained(version->supportedFeatures, "v8.2a"));
  auto arm32 = resolveTargetInfo("x86_64-unknown-linux-gnu", "armv7-a", "", "");
  ASSERT_TRUE(arm32.hasValue()) << arm32.getMessage().str();
  EXPECT_EQ(arm32->triple.str(), "armv7-unknown-linux-gnu");
  // The 32-bit target must not pick up an extension that belongs to AArch64.
  EXPECT_FALSE(llvm::is_contained(arm32->supportedFeatures, "ete"));
  // "cortex-a72" is a real CPU name, yet in the architecture argument it is refused in the same
  // way as a made-up one.
  for (const char *name : {"cortex-a72", "nosuch"}) {
    auto refused = resolveTargetInfo("x86_64-unknown-linux-gnu", name, "", "");
    ASSERT_TRUE(refused.isError()) << name;
    EXPECT_TRUE(refused.getMessage().starts_with(
        "failed to create target info: unknown target triple"))
        << refused.getMessage().str();
  }
}

TEST(HostTargetInfoTest, DescribesTheRunningMachine) {
  auto host = getHostTargetInfo();
  ASSERT_TRUE(host.hasValue()) << host.getMessage().str();
  EXPECT_EQ(host->triple.str(), llvm::sys::getDefaultTargetTriple());
  EXPECT_EQ(host->cpu, llvm::sys::getHostCPUName());
  // Only the "native" text itself means the host.
  auto native = resolveTargetInfo("x86_64-unknown-linux-gnu", "native", "ignored", "");
  ASSERT_TRUE(native.hasValue());
  EXPECT_EQ(native->cpu, host->cpu);
  // The ready-made string and the one formatted from the description have to agree, since both
  // describe this machine.
  EXPECT_EQ(getHostCPUFeatureString(), formatFeatureString(*host));
}

} // namespace
