//===- CompilerPluginsTest.cpp - Finding, opening, selecting plug-ins -----===//

#include "ZADO/support/config/CompilerPlugins.h"

#include "ZADO/support/config/Config.h"

#include "gtest/gtest.h"

#include <cstdlib>

using namespace V;

namespace {
/// Points the loader at the test plug-ins through the environment and clears
/// the configuration key, whatever the test did.
struct PluginEnvironment {
  // The final 1 makes setenv replace a value that is already there.
  explicit PluginEnvironment(const std::string &value) {
    ::setenv("VANTREL_COMPILER_PLUGINS", value.c_str(), 1);
  }
  ~PluginEnvironment() {
    ::unsetenv("VANTREL_COMPILER_PLUGINS");
    // This stores an empty override instead of removing the key, so a later test in the same
    // process does not see this test's paths.
    setConfigOverride("zelk-qeb.zelk_plugin_paths", "");
  }
};

std::string pluginPath(const char *name) {
  return std::string(ZELK_TEST_PLUGIN_DIR) + "/" + name;
}
} // namespace

TEST(CompilerPlugins, CandidatesComeFromConfigurationThenEnvironment) {
  // The doubled semicolon yields an empty piece, which is dropped, as is the one after the
  // trailing semicolon below.
  PluginEnvironment env("a.so;;b.so");
  EXPECT_EQ(PluginManager::getCandidatePaths(),
            (std::vector<std::string>{"a.so", "b.so"}));
  // The configured list replaces the environment's list; the two are not merged.
  setConfigOverride("zelk-qeb.zelk_plugin_paths", "p1;p2;");
  EXPECT_EQ(PluginManager::getCandidatePaths(),
            (std::vector<std::string>{"p1", "p2"}));
}

TEST(CompilerPlugins, DefaultPluginIsOnlyLookedUpInTheInstallation) {
  ::unsetenv("VANTREL_COMPILER_PLUGINS");
  std::vector<std::string> candidates = PluginManager::getCandidatePaths();
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_TRUE(llvm::StringRef(candidates[0]).ends_with("/lib/libzelk-compiler-plugin.so"))
      << candidates[0];
  // An absolute path makes the dynamic loader open that very file, where a bare file name would be
  // searched for in its library directories.
  EXPECT_TRUE(llvm::StringRef(candidates[0]).starts_with("/"));
}

TEST(CompilerPlugins, SelectsTheLastServingPluginAndWarns) {
  std::string x86a = pluginPath("libZelkTestPluginX86.so");
  std::string x86b = pluginPath("libZelkTestPluginX86Again.so");
  std::string nvptx = pluginPath("libZelkTestPluginNVPTX.so");
  std::string mute = pluginPath("libZelkTestPluginMute.so");
  // Five paths in search order, with an x86 plug-in at each end, so that picking the last differs
  // from picking the first.
  PluginEnvironment env(x86a + ";missing.so;" + mute + ";" + nvptx + ";" + x86b);

  testing::internal::CaptureStderr();
  // Creation has to happen while stderr is captured, because it loads, selects and warns in one
  // go.
  std::unique_ptr<PluginManager> manager = PluginManager::createForTarget("x86");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning: found multiple plugin for x86in: \n" + x86a + "\n" + x86b + "\n");
  // The unopenable candidate is dropped; the one without an entry point stays.
  EXPECT_EQ(manager->getPlugins().size(), 4u);
  ASSERT_TRUE(manager->getSelected());
  EXPECT_EQ(manager->getSelected()->getPath(), x86b);

  EXPECT_TRUE(manager->hasPluginForTarget("nvptx"));
  EXPECT_FALSE(manager->hasPluginForTarget("error"));
  EXPECT_FALSE(manager->hasPluginForTarget("arm"));

  std::unique_ptr<PluginManager> copy = PluginManager::copy(*manager);
  ASSERT_TRUE(copy->getSelected());
  EXPECT_EQ(copy->getSelected()->getPath(), x86b);
  // The copy keeps the selection by path but holds a plug-in object of its own, so the pointers
  // differ.
  EXPECT_NE(copy->getSelected(), manager->getSelected());

  // Selecting a target that no plug-in serves clears the earlier x86 selection instead of keeping
  // it.
  manager->selectPluginForTarget("arm");
  EXPECT_EQ(manager->getSelected(), nullptr);
}

TEST(CompilerPlugins, ResolveReportsMissingSymbols) {
  std::string mute = pluginPath("libZelkTestPluginMute.so");
  PluginEnvironment env(mute);
  PluginManager manager;
  ASSERT_EQ(manager.getPlugins().size(), 1u);
  // The library itself opened, so the failure here is the missing symbol alone.
  ErrorOr<void *> symbol = resolvePluginSymbol(
      manager.getPlugins()[0]->getHandle(), "V_ZADO_isPluginForTarget");
  ASSERT_TRUE(symbol.isError());
  EXPECT_TRUE(symbol.getMessage().starts_with(
      "failed to resolve V_ZADO_isPluginForTarget"));
}
