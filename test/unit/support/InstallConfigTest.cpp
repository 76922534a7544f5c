//===- InstallConfigTest.cpp - Tool paths and their defaults --------------===//

#include "ZADO/support/config/InstallConfig.h"

#include "gtest/gtest.h"

#include <cstdlib>

using namespace V;

using Strings = std::vector<std::string>;

// Checks that settings are found in the environment first, then in the caller's map, then as a
// default under the package root. InstallConfig works on that map itself, so later changes to it
// are seen and the map must outlive it.
TEST(InstallConfig, PathsDefaultUnderThePackageRoot) {
  Config map;
  InstallConfig none(map);
  EXPECT_EQ(none.getLLDPath(), "/bin/lld");

  // The lookup above stored "/bin/lld" in the map; left there, it would win over the new root.
  map.clear();
  map["zelk-qeb.package_root"] = "/opt/x";
  map["zelk-qeb.lldb_path"] = ""; // an empty value counts as unset
  InstallConfig config(map);
  EXPECT_EQ(config.getLLDPath(), "/opt/x/bin/lld");
  EXPECT_EQ(config.getLLDBPath(), "/opt/x/bin/zelk-lldb");
  EXPECT_EQ(config.getCompilerRTPath(), "/opt/x/lib/libZADOCompilerRTShared.so");
  EXPECT_EQ(config.getFormatterPath(), "/opt/x/bin/zelkfmt");
  // Resolved values are stored back into the map.
  EXPECT_EQ(map["zelk-qeb.lld_path"], "/opt/x/bin/lld");
}

TEST(InstallConfig, EnvironmentWinsOverTheFile) {
  Config map;
  map["zelk-qeb.linker_driver"] = "gcc";
  InstallConfig config(map);
  EXPECT_EQ(config.getLinkerDriver(), "gcc");
  ::setenv("VANTREL_ZELK_QEB_LINKER_DRIVER", "clang", 1);
  // The variable is read on each call, so an earlier answer doesn't hide it.
  EXPECT_EQ(config.getLinkerDriver(), "clang");
  ::unsetenv("VANTREL_ZELK_QEB_LINKER_DRIVER");
}

TEST(InstallConfig, Lists) {
  Config map;
  map["zelk-qeb.import_path"] = "a,,b c";
  map["zelk-qeb.zelk_plugin_paths"] = "p1;p2;";
  InstallConfig config(map);
  // Empty pieces are dropped and inner spaces kept.
  EXPECT_EQ(config.getImportPaths(), (Strings{"a", "b c"}));
  EXPECT_EQ(config.getPluginPaths(), (Strings{"p1", "p2"}));

  Strings libs{"first"};
  config.getSystemLibs(libs);
  // Libraries are appended, so existing entries survive.
  EXPECT_EQ(libs, Strings{"first"});

  map["zelk-qeb.package_root"] = "/r";
  libs.clear();
  config.getSharedLibs(libs);
  EXPECT_EQ(libs, (Strings{"/r/lib/libFibrelZelkBindings.so", "-Xlinker",
                           "-rpath", "-Xlinker", "/r/lib"}));

  map["zelk-qeb.shared_libs"] = "a.so,,b.so";
  map["zelk-qeb.system_libs"] = "-lm,-lpthread";
  libs.clear();
  config.getSharedLibs(libs);
  config.getSystemLibs(libs);
  // A configured list replaces the default library together with its rpath flags.
  EXPECT_EQ(libs, (Strings{"a.so", "b.so", "-lm", "-lpthread"}));
}
