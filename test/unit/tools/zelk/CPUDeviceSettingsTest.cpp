//===- CPUDeviceSettingsTest.cpp - Worker pool settings from the environment ===//

#include "ZADO/tools/zelk/CPUDeviceSettings.h"

#include "ZADO/support/cli/CompilationOptions.h"

#include "gtest/gtest.h"

#include <cstdlib>

using namespace V;

TEST(CPUDeviceSettings, EnvironmentAndThreadCount) {
  struct Case {
    const char *busyWait; // null: unset
    const char *affinity;
    uint64_t expectedBusyWait;
    bool expectedAffinity;
  } cases[] = {
      {nullptr, nullptr, 200, false}, {"50", "TRUE", 50, true},
      {"50us", "On", 200, true},      {"", "yes", 200, false},
      {"-5", "2", 200, false},        {"99999999999999999999", "1", 200, true},
  };
  for (const Case &c : cases) {
    c.busyWait ? ::setenv("VANTREL_THREAD_BUSY_WAIT_US", c.busyWait, 1)
               : ::unsetenv("VANTREL_THREAD_BUSY_WAIT_US");
    c.affinity ? ::setenv("VANTREL_ENABLE_AFFINITY", c.affinity, 1)
               : ::unsetenv("VANTREL_ENABLE_AFFINITY");
    VLRT::CPUDeviceOptions settings = getDefaultCPUDeviceOptions();
    EXPECT_EQ(settings.busyWaitMicroseconds, c.expectedBusyWait)
        << (c.busyWait ? c.busyWait : "unset");
    EXPECT_EQ(settings.enableAffinity, c.expectedAffinity)
        << (c.affinity ? c.affinity : "unset");
    EXPECT_EQ(settings.numThreads, 0u);
  }
  ::unsetenv("VANTREL_THREAD_BUSY_WAIT_US");
  ::unsetenv("VANTREL_ENABLE_AFFINITY");

  VLRT::CPUDeviceOptions settings = getDefaultCPUDeviceOptions();
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  updateRuntimeThreadCount(settings, options);
  EXPECT_EQ(settings.numThreads, 0u);
  options.numThreads = 4;
  updateRuntimeThreadCount(settings, options);
  EXPECT_EQ(settings.numThreads, 4u);
}
