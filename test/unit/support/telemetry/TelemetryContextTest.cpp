//===- TelemetryContextTest.cpp - Telemetry context end to end ------------===//
//
// Contexts built from configuration maps, with every network exporter aimed
// at a loopback receiver of the test.
//
//===----------------------------------------------------------------------===//

#include "TelemetryTestSupport.h"

#include "ZADO/support/telemetry/TelemetryContext.h"
#include "ZADO/support/telemetry/TelemetrySDK.h"

#include "ZADO/support/telemetry/proto/logs_service.pb.h"

#include "llvm/Support/FileSystem.h"

#include "gtest/gtest.h"

#include <cstdio>

using namespace V::Telemetry;
using namespace zelk_test;

namespace {
struct ContextFixture : testing::Test {
  TemporaryFolder folder;
  LoopbackReceiver receiver;
  ScopedEnvironment home{"HOME", folder.path()};
  // The test environment switches crash reporting off; these tests decide.
  ScopedEnvironment crashReporting{"VANTREL_CRASH_REPORTING_ENABLED", std::nullopt};
  ConfigMap config;

  ContextFixture() {
    config["telemetry.exporters.logs.file_path"] = folder.path("logs.txt");
    config["telemetry.exporters.metrics.file_path"] = folder.path("metrics.txt");
    config["telemetry.exporters.logs.http_endpoint"] = receiver.endpoint();
    config["telemetry.exporters.metrics.http_endpoint"] = receiver.endpoint();
    config["crash_reporting.enabled"] = "true";
    config["user.id"] = "someone";
  }
  std::string logs() { return readFileOrEmpty(folder.path("logs.txt")); }
  std::string metrics() { return readFileOrEmpty(folder.path("metrics.txt")); }
};
} // namespace

TEST_F(ContextFixture, ExportsStartUpEventResourceAndTimings) {
  ScopedEnvironment enabled("VANTREL_TELEMETRY_ENABLED", "1");
  config["telemetry.level"] = "2";
  {
    TelemetryContext context(config, "zelk", "build");
    EXPECT_EQ(context.getLevel(), 2);
    EXPECT_EQ(context.getMachineId().size(), 43u);
    EXPECT_EQ(context.getMeterProvider().getReaderCount(), 2u);
    EXPECT_EQ(context.getLoggerProvider().getProcessorCount(), 2u);
    context.getMeter()
        ->createUInt64Histogram("zelk.parser.compile.time", "", "ms")
        ->record(42, {{"filename", llvm::StringRef("main.zelk")}});
  }
  std::string logText = logs();
  for (const char *expected :
       {"event.domain: program", "event.name: program.crash_reporting_enabled_invocation",
        "program.sub_command: build", "severity_num       : 9", "cpu.arch: ",
        "enduser.id: someone", "program.name: zelk", "machineid: ", "sessionid: ",
        "vantrel.employee: false", "vantrel.version.major: ", "vantrel.version.revision: ",
        "service.name: unknown_service", "name             : vantrel_logger"})
    EXPECT_NE(logText.find(expected), std::string::npos) << expected << "\n" << logText;
  EXPECT_EQ(logText.find("web.user.id"), std::string::npos);

  std::string metricText = metrics();
  EXPECT_NE(metricText.find("name          : zelk.parser.compile.time"), std::string::npos)
      << metricText;
  EXPECT_NE(metricText.find("filename: main.zelk"), std::string::npos);

  // The start-up event and the metrics reached the receiver too.
  ASSERT_TRUE(receiver.waitForRequests(2, std::chrono::seconds(5)));
  bool sawLogs = false, sawMetrics = false;
  for (const LoopbackReceiver::Request &request : receiver.requests()) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.contentType, "application/x-protobuf");
    if (request.path == "/v1/metrics")
      sawMetrics = true;
    if (request.path != "/v1/logs")
      continue;
    sawLogs = true;
    opentelemetry::proto::collector::logs::v1::ExportLogsServiceRequest decoded;
    ASSERT_TRUE(decoded.ParseFromString(request.body));
    ASSERT_EQ(decoded.resource_logs_size(), 1);
    const auto &scopeLogs = decoded.resource_logs(0).scope_logs(0);
    EXPECT_EQ(scopeLogs.scope().name(), "vantrel_logger");
    ASSERT_EQ(scopeLogs.log_records_size(), 1);
    EXPECT_EQ(scopeLogs.log_records(0).severity_number(), 9);
  }
  EXPECT_TRUE(sawLogs);
  EXPECT_TRUE(sawMetrics);
}

TEST_F(ContextFixture, DisabledTelemetrySendsAndWritesNothing) {
  // The test environment switches telemetry off; the configuration says on.
  ScopedEnvironment disabled("VANTREL_TELEMETRY_ENABLED", "0");
  config["telemetry.enabled"] = "true";
  config["telemetry.level"] = "2";
  {
    TelemetryContext context(config, "zelk", "run");
    EXPECT_EQ(context.getMeterProvider().getReaderCount(), 0u);
    EXPECT_EQ(context.getLoggerProvider().getProcessorCount(), 0u);
    context.getMeter()->createUInt64Histogram("zelk.parser.compile.time", "", "ms")->record(1);
    context.createEventLogger("program")->emitLevel0Event("x", {});
    // Attributes are still gathered.
    EXPECT_TRUE(context.getLoggerProvider().getResource().getAttributes().count("machineid"));
  }
  EXPECT_FALSE(llvm::sys::fs::exists(folder.path("logs.txt")));
  EXPECT_FALSE(llvm::sys::fs::exists(folder.path("metrics.txt")));
  EXPECT_FALSE(receiver.waitForRequests(1, std::chrono::milliseconds(200)));
}

TEST_F(ContextFixture, LevelSelectsMetersAndEvents) {
  ScopedEnvironment enabled("VANTREL_TELEMETRY_ENABLED", "1");
  config.erase("crash_reporting.enabled");
  config.erase("telemetry.exporters.metrics.http_endpoint");
  config.erase("telemetry.exporters.logs.http_endpoint");
  config["telemetry.exporters.logs.http_endpoint"] = receiver.endpoint();
  {
    // Default level 1: timings go to the no-op meter; no start-up event
    // without crash reporting.
    TelemetryContext context(config, "zelk", "build");
    EXPECT_EQ(context.getLevel(), 1);
    EXPECT_NE(context.getMeter(), context.getNoopMeter());
    context.getNoopMeter()
        ->createUInt64Histogram("zelk.parser.compile.time", "", "ms")
        ->record(5);
    auto events = context.createEventLogger("compile");
    EXPECT_EQ(events->getLevel(), 1);
    events->emitLevel0Event("level0", {});
    events->emitLevel1Event("level1", {{"count", int64_t(3)}});
    events->emitLevel2Event("level2", {});
  }
  EXPECT_FALSE(llvm::sys::fs::exists(folder.path("metrics.txt")));
  std::string logText = logs();
  EXPECT_NE(logText.find("event.name: level0"), std::string::npos);
  EXPECT_NE(logText.find("event.name: level1"), std::string::npos);
  EXPECT_NE(logText.find("count: 3"), std::string::npos);
  EXPECT_EQ(logText.find("event.name: level2"), std::string::npos);
  EXPECT_EQ(logText.find("crash_reporting_enabled_invocation"), std::string::npos);

  config["telemetry.level"] = "abc";
  std::remove(folder.path("logs.txt").c_str());
  {
    TelemetryContext context(config, "zelk", "build");
    EXPECT_EQ(context.getLevel(), 0);
    auto events = context.createEventLogger("compile");
    events->emitLevel0Event("only0", {});
    events->emitLevel1Event("not1", {});
  }
  logText = logs();
  EXPECT_NE(logText.find("event.name: only0"), std::string::npos);
  EXPECT_EQ(logText.find("not1"), std::string::npos);
}

TEST_F(ContextFixture, WebUserIdAndStaffMarkerTravelAsAttributes) {
  ScopedEnvironment disabled("VANTREL_TELEMETRY_ENABLED", "0");
  config["web.id"] = "web-42";
  llvm::sys::fs::create_directories(folder.path(".vantrel-internal"));
  TelemetryContext context(config, "", "build");
  const OwnedAttributeMap &attributes =
      context.getLoggerProvider().getResource().getAttributes();
  EXPECT_EQ(std::get<std::string>(attributes.at("web.user.id")), "web-42");
  EXPECT_EQ(std::get<bool>(attributes.at("vantrel.employee")), true);
  EXPECT_FALSE(attributes.count("program.name"));
  // Reported whether or not the other host facts could be gathered.
  EXPECT_FALSE(std::get<std::string>(attributes.at("cpu.arch")).empty());
  if (attributes.count("cpu.cores")) {
    EXPECT_TRUE(attributes.count("cpu.raz_cores"));
    EXPECT_TRUE(attributes.count("os.type"));
  }
  EXPECT_EQ(std::get<int32_t>(attributes.at("vantrel.version.major")) >= 0, true);
}

TEST(TelemetryTearDownTest, AHangingEndpointDoesNotHoldUpTearDown) {
  ScopedEnvironment enabled("VANTREL_TELEMETRY_ENABLED", "1");
  ScopedEnvironment crashReporting("VANTREL_CRASH_REPORTING_ENABLED", "1");
  LoopbackReceiver hanging(200, /*hang=*/true);
  ConfigMap config;
  config["telemetry.exporters.logs.http_endpoint"] = hanging.endpoint();
  config["telemetry.exporters.metrics.http_endpoint"] = hanging.endpoint();
  config["telemetry.level"] = "2";
  testing::internal::CaptureStderr();
  auto context = std::make_unique<TelemetryContext>(config, "zelk", "build");
  context->getMeter()->createUInt64Histogram("zelk.parser.compile.time", "", "ms")->record(1);
  ASSERT_TRUE(hanging.waitForRequests(1, std::chrono::seconds(5)));
  auto start = std::chrono::steady_clock::now();
  context.reset();
  auto tearDown = std::chrono::steady_clock::now() - start;
  // Half a second per flush and half a second for the log exporter's last
  // wait (1.5 s); waiting out the metric request's 3-second timeout would
  // take 3.5 s.
  EXPECT_LT(tearDown, std::chrono::milliseconds(3000));
  EXPECT_GE(hanging.requests().size(), 2u);
  testing::internal::GetCapturedStderr();
}
