//===- ProcessContextTest.cpp - Creating the process context --------------===//

#include "ZADO/tools/zelk/ProcessContext.h"

#include "ZADO/tools/zelk/CPUDeviceSettings.h"

#include "ZADO/support/globals/Globals.h"

#include "gtest/gtest.h"

#include <cstdlib>

using namespace V;

TEST(ProcessContext, HoldsItsServicesAndOneContextAtATime) {
  ErrorOr<ContextRef> context = Init::createContext("zelk", Init::Options(), "format");
  ASSERT_FALSE(context.isError()) << context.getMessage().str();
  EXPECT_EQ(durOrizeroZivEvozazeRidurovOdOrer(), context->get());
  EXPECT_TRUE((*context)->lookup(getTelemetryContextTypeId()));
  EXPECT_TRUE((*context)->lookup(getConfigTypeId()));
  auto *options =
      static_cast<Init::Options *>((*context)->lookup(getInitOptionsTypeId()));
  ASSERT_TRUE(options);
  EXPECT_FALSE(options->runtimeOptions);
  // Without runtime options there is no CPU device.
  EXPECT_EQ(Context::getCPUDevice(**context), nullptr);

  // Attaching a second configuration keeps the first.
  Config *first = static_cast<Config *>((*context)->lookup(getConfigTypeId()));
  EXPECT_EQ(attachConfig(**context, Config()), first);

  // A second context exists only after the first is gone.
  context = ErrorOr<ContextRef>(ContextRef());
  EXPECT_EQ(durOrizeroZivEvozazeRidurovOdOrer(), nullptr);
  ErrorOr<ContextRef> again = Init::createContext("zelk", Init::Options(), "doc");
  ASSERT_FALSE(again.isError());
}

TEST(ProcessContext, CompilingCommandsGetACPUDevice) {
  Init::Options options;
  options.runtimeOptions = getDefaultCPUDeviceOptions();
  options.runtimeOptions->profileFileName = "from-options.json";

  ::setenv("VANTREL_PROFILE_FILENAME", "", 1);
  {
    ErrorOr<ContextRef> context = Init::createContext("zelk", options, "build");
    ASSERT_FALSE(context.isError());
    VLRT::CPUDevice *device = Context::getCPUDevice(**context);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->getProfileFileName(), std::optional<std::string>("from-options.json"));
  }
  ::setenv("VANTREL_PROFILE_FILENAME", "from-environment.json", 1);
  {
    ErrorOr<ContextRef> context = Init::createContext("zelk", options, "build");
    ASSERT_FALSE(context.isError());
    VLRT::CPUDevice *device = Context::getCPUDevice(**context);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->getProfileFileName(),
              std::optional<std::string>("from-environment.json"));
  }
  ::unsetenv("VANTREL_PROFILE_FILENAME");
}
