//===- ProcessContextTest.cpp - Creating the process context --------------===//

#include "ZADO/tools/zelk/ProcessContext.h"

#include "ZADO/tools/zelk/CPUDeviceSettings.h"

#include "ZADO/support/globals/Globals.h"
#include "ZADO/support/telemetry/TelemetryContext.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <utility>

using namespace V;

// Follows one context through its life: creation makes the telemetry context, the configuration
// and the init options reachable by type id, and durOrizeroZivEvozazeRidurovOdOrer() returns that
// same context until its reference is dropped.
TEST(ProcessContext, HoldsItsServicesAndOneContextAtATime) {
  ::setenv("VANTREL_CRASH_REPORTING_ENABLED", "0", 1);
  ErrorOr<ContextRef> context = Init::createContext("zelk", Init::Options(), "format");
  ASSERT_FALSE(context.isError()) << context.getMessage().str();
  EXPECT_EQ(durOrizeroZivEvozazeRidurovOdOrer(), context->get());
  EXPECT_TRUE((*context)->lookup(Telemetry::getTelemetryContextTypeId()));
  EXPECT_TRUE((*context)->lookup(getConfigTypeId()));
  // The static_cast checks nothing, so the type id passed to lookup and the type cast to must name
  // the same thing.
  auto *options =
      static_cast<Init::Options *>((*context)->lookup(getInitOptionsTypeId()));
  ASSERT_TRUE(options);
  EXPECT_FALSE(options->runtimeOptions);
  // Without runtime options there is no CPU device.
  EXPECT_EQ(Context::getCPUDevice(**context), nullptr);

  // Attaching a second configuration keeps the first.
  Config *first = static_cast<Config *>((*context)->lookup(getConfigTypeId()));
  // The return value is the configuration the context holds, not the one passed in, so comparing
  // pointers is enough.
  EXPECT_EQ(attachConfig(**context, Config()), first);

  // A second context exists only after the first is gone.
  context = ErrorOr<ContextRef>(ContextRef());
  // Assigning an empty ContextRef above released the only reference this test holds. That ends the
  // context and makes room for the next createContext.
  EXPECT_EQ(durOrizeroZivEvozazeRidurovOdOrer(), nullptr);
  ErrorOr<ContextRef> again = Init::createContext("zelk", Init::Options(), "doc");
  ASSERT_FALSE(again.isError());
}

// Creates two contexts from the same options, which name a profile file, and changes only the
// environment variable in between. That shows which of the two names the device takes.
TEST(ProcessContext, CompilingCommandsGetACPUDevice) {
  ::setenv("VANTREL_CRASH_REPORTING_ENABLED", "0", 1);
  llvm::SmallString<128> dir;
  ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("profiles", dir));
  std::string fromOptions = (dir + "/from-options.json").str();
  std::string fromEnvironment = (dir + "/from-environment.json").str();
  Init::Options options;
  options.runtimeOptions = getDefaultCPUDeviceOptions();
  options.runtimeOptions->profileFileName = fromOptions;

  ::setenv("VANTREL_PROFILE_FILENAME", "", 1);
  {
    // The surrounding block ends this context before the next one is created, and with it the life
    // of the device pointer.
    ErrorOr<ContextRef> context = Init::createContext("zelk", options, "build");
    ASSERT_FALSE(context.isError());
    VLRT::CPUDevice *device = Context::getCPUDevice(**context);
    ASSERT_TRUE(device);
    // An empty variable counts as not set, so the name from the options stands.
    EXPECT_EQ(device->getProfileFileName(), std::optional<std::string>(fromOptions));
  }
  ::setenv("VANTREL_PROFILE_FILENAME", fromEnvironment.c_str(), 1);
  {
    ErrorOr<ContextRef> context = Init::createContext("zelk", options, "build");
    ASSERT_FALSE(context.isError());
    VLRT::CPUDevice *device = Context::getCPUDevice(**context);
    ASSERT_TRUE(device);
    // Both names are given now, and the one from the environment wins.
    EXPECT_EQ(device->getProfileFileName(),
              std::optional<std::string>(fromEnvironment));
  }
  ::unsetenv("VANTREL_PROFILE_FILENAME");
  // The device wrote its profile when the context went.
  EXPECT_TRUE(llvm::sys::fs::exists(fromEnvironment + ".time-trace"));
  llvm::sys::fs::remove_directories(dir);
}

TEST(ProcessContext, CrashReportingFollowsTheSetting) {
  // No crash handler exists on this machine: starting says so in one line.
  ::setenv("PATH", "/nonexistent", 1);
  // Each pair is a value of the variable and whether a start is expected. PATH is the same in both
  // passes, so a difference in output comes from the setting alone.
  for (auto [setting, starts] : {std::pair{"1", true}, {"false", false}}) {
    ::setenv("VANTREL_CRASH_REPORTING_ENABLED", setting, 1);
    // The capture spans the whole block, so it also takes in what is printed while the context is
    // torn down.
    testing::internal::CaptureStderr();
    {
      ErrorOr<ContextRef> context = Init::createContext("zelk", Init::Options(), "doc");
      ASSERT_FALSE(context.isError());
    }
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(llvm::StringRef(printed).contains("Crash reporting will not be"), starts)
        << setting << ": " << printed;
  }
  ::setenv("VANTREL_CRASH_REPORTING_ENABLED", "0", 1);
}
