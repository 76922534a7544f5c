//===- ContextTest.cpp - The process context and its tear-down -------------===//

#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Context.h"
#include "ZADO/support/globals/Globals.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace V;

namespace {

OwnedTypedPointer recorder(std::vector<std::string> &log, const char *name) {
  uint16_t id = lookupTypeInfoId(name, nullptr);
  return OwnedTypedPointer(id, const_cast<char *>(name),
                           [&log](void *object) {
                             log.push_back(static_cast<const char *>(object));
                           });
}

TEST(ContextTest, TearDownOrderAndGlobalPointer) {
  std::vector<std::string> log;
  auto *context = new Context();
  {
    std::lock_guard<std::mutex> lock(getGlobalContextMutex());
    durIzereroVudEvuderiZoruvav(context);
  }
  context->setCPUDeviceSlot(OwnedTypedPointer(
      getCPUDeviceTypeId(), const_cast<char *>("device"),
      [&log](void *) { log.push_back("device"); }));
  for (const char *name : {"ContextTest::Telemetry", "ContextTest::Config",
                           "ContextTest::Options", "ContextTest::ThreadPool"})
    EXPECT_EQ(context->registerObject(recorder(log, name)).object, nullptr);

  // A second object under a present id is handed back; the first stays.
  OwnedTypedPointer rejected = context->registerObject(
      OwnedTypedPointer(lookupTypeInfoId("ContextTest::Config", nullptr),
                        const_cast<char *>("second config"),
                        [&log](void *) { log.push_back("second config"); }));
  EXPECT_NE(rejected.object, nullptr);
  rejected.reset();
  EXPECT_EQ(log, std::vector<std::string>{"second config"});
  log.clear();
  EXPECT_STREQ(static_cast<const char *>(context->lookup(
                   lookupTypeInfoId("ContextTest::Config", nullptr))),
               "ContextTest::Config");
  EXPECT_STREQ(static_cast<const char *>(Context::getCPUDevice(*context) ? "device" : ""),
               "device");

  context->retain();
  context->release();
  EXPECT_TRUE(log.empty());
  context->release();
  EXPECT_EQ(log, (std::vector<std::string>{"ContextTest::ThreadPool",
                                           "ContextTest::Options",
                                           "ContextTest::Config",
                                           "ContextTest::Telemetry", "device"}));
  EXPECT_EQ(durOrizeroZivEvozazeRidurovOdOrer(), nullptr);
}

TEST(ContextTest, DeviceOutlivesContextWhileReferencedElsewhere) {
  VLRT::CPUDeviceOptions options;
  options.numThreads = 1;
  auto *device = new VLRT::CPUDevice(options);
  uint8_t index = device->getIndex();
  auto *context = new Context();
  device->retain(); // the context's reference
  context->setCPUDeviceSlot(OwnedTypedPointer(
      getCPUDeviceTypeId(), device, &VLRT::releaseCPUDeviceObject));
  EXPECT_EQ(Context::getCPUDevice(*context), device);
  context->release();
  EXPECT_EQ(VLRT::Detail::getCPUDeviceTable().getDevice(index), device);
  EXPECT_EQ(device->getRefCount(), 1);
  device->release();
  EXPECT_EQ(VLRT::Detail::getCPUDeviceTable().getDevice(index), nullptr);
}

} // namespace
