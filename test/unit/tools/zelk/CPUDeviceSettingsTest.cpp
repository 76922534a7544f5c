//===- CPUDeviceSettingsTest.cpp - Worker pool settings from the environment ===//

#include "ZADO/tools/zelk/CPUDeviceSettings.h"

#include "ZADO/support/cli/CompilationOptions.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <vector>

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

/// A program's function sizes, the workers there are, and the count a rule
/// gives for them.
struct WorkerCountCase {
  std::vector<size_t> sizes;
  size_t available;
  size_t expected;
};

static void expectWorkerCounts(size_t (*rule)(llvm::ArrayRef<size_t>, size_t),
                               llvm::ArrayRef<WorkerCountCase> cases) {
  for (const WorkerCountCase &c : cases)
    EXPECT_EQ(rule(c.sizes, c.available), c.expected)
        << c.sizes.size() << " functions, " << c.available << " workers";
}

TEST(CPUDeviceSettings, UsefulWorkersAreTheTotalOverTheLargestFunction) {
  const WorkerCountCase cases[] = {
      // Nothing to spread.
      {{}, 15, 1},
      {{0, 0}, 15, 1},
      // One function of half the program's operations: two workers.
      {{400, 100, 100, 100, 100}, 15, 2},
      // A remainder needs one worker more.
      {{10, 10, 1}, 15, 3},
      // Even functions use every worker there is, never more.
      {{5, 5, 5, 5}, 15, 4},
      {std::vector<size_t>(800, 5), 15, 15},
      {std::vector<size_t>(800, 5), 1, 1},
  };
  expectWorkerCounts(getUsefulWorkerCount, cases);
}

TEST(CPUDeviceSettings, SmallProgramWorkersTakeAShareOfOperationsEach) {
  const WorkerCountCase cases[] = {
      {{}, 15, 1},
      // A hello program's functions: one worker.
      {std::vector<size_t>(80, 9), 15, 1},
      // Short of two shares: still one.
      {std::vector<size_t>(180, 14), 15, 1},
      // Three shares among small functions.
      {std::vector<size_t>(240, 17), 15, 3},
      // One function holds nearly all: the useful count bounds it.
      {{5000, 10}, 15, 2},
      {{5000}, 15, 1},
      // Never more than there are.
      {std::vector<size_t>(240, 50), 2, 2},
  };
  expectWorkerCounts(getSmallProgramWorkerCount, cases);
}
