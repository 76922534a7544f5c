//===- TelemetryRecordsTest.cpp - Identifiers, metrics and file exporters -===//

#include "TelemetryTestSupport.h"

#include "ZADO/support/telemetry/TelemetryContext.h"
#include "ZADO/support/telemetry/TelemetryExporters.h"
#include "ZADO/support/telemetry/TelemetryIds.h"
#include "ZADO/support/telemetry/TelemetrySources.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace V::Telemetry;
using namespace zelk_test;

//===----------------------------------------------------------------------===//
// Identifiers
//===----------------------------------------------------------------------===//

TEST(TelemetryIdsTest, MachineIdDependsOnlyOnTheSetOfAddresses) {
  std::array<uint8_t, 32> randomA{}, randomB{};
  randomB[0] = 1;
  TelemetryIds first =
      computeTelemetryIds({"AA:BB:CC:DD:EE:01", "00:11:22:33:44:55"}, randomA);
  TelemetryIds reordered =
      computeTelemetryIds({"00:11:22:33:44:55", "AA:BB:CC:DD:EE:01"}, randomB);
  EXPECT_EQ(first.machineId, reordered.machineId);
  EXPECT_NE(first.sessionId, reordered.sessionId);
  EXPECT_EQ(first.machineId.size(), 43u);
  EXPECT_EQ(first.sessionId.size(), 43u);
  EXPECT_NE(first.machineId, first.sessionId);
  // No interface at all: the digest of no input.
  EXPECT_EQ(computeTelemetryIds({}, randomA).machineId,
            "rxNJufX5oaagQE3qNtzJSZvLJcmtwRK3zJqTyuQfMmI");
}

TEST(TelemetryIdsTest, ProcessIdentifiersAreStable) {
  const TelemetryIds &ids = getTelemetryIds();
  EXPECT_EQ(&ids, &getTelemetryIds());
  EXPECT_EQ(ids.machineId.size(), 43u);
  EXPECT_EQ(ids.sessionId.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
}

TEST(TelemetryIdsTest, Base64UrlWithoutPadding) {
  EXPECT_EQ(sources::encodeBase64Url({'a', 'b', 'c'}), "YWJj");
  EXPECT_EQ(sources::encodeBase64Url({0xFB}), "-w");
  EXPECT_EQ(sources::encodeBase64Url({0xFF, 0xFF}), "__8");
  EXPECT_EQ(sources::encodeBase64Url({}), "");
}

TEST(TelemetryIdsTest, WebUserIdAndStaffMarker) {
  TemporaryFolder home;
  ScopedEnvironment homeVariable("HOME", home.path());
  ScopedEnvironment webIdVariable("VANTREL_WEB_ID", std::nullopt);
  ConfigMap config;
  EXPECT_FALSE(readWebUserId(config));
  EXPECT_FALSE(isStaffMachine());

  llvm::sys::fs::create_directories(home.path(".vantrel"));
  std::string file = home.path(".vantrel/webUserId");
  struct Case {
    const char *content;
    std::optional<std::string> expected;
  } cases[] = {
      {"abc\r\nxyz", std::string("abc")},
      {"\nabc", std::nullopt},
      {"", std::nullopt},
      {"user-7\fmore", std::string("user-7")},
  };
  for (const Case &c : cases) {
    {
      std::error_code error;
      llvm::raw_fd_ostream os(file, error);
      os << c.content;
    }
    EXPECT_EQ(readWebUserId(config), c.expected) << c.content;
  }
  // A FIFO in its place is not waited on, a link to a device not read; a
  // reader that did either ends the test by the alarm instead of hanging it.
  llvm::sys::fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  ::alarm(30);
  EXPECT_EQ(readWebUserId(config), std::nullopt);
  ASSERT_EQ(::unlink(file.c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0);
  EXPECT_EQ(readWebUserId(config), std::nullopt);
  ::alarm(0);
  ASSERT_EQ(::unlink(file.c_str()), 0);

  // The configuration wins, blanks and all.
  config["web.id"] = "  configured  ";
  EXPECT_EQ(readWebUserId(config), std::string("  configured  "));

  llvm::sys::fs::create_directories(home.path(".vantrel-internal"));
  EXPECT_TRUE(isStaffMachine());

  ScopedEnvironment noHome("HOME", std::nullopt);
  EXPECT_FALSE(isStaffMachine());
}

//===----------------------------------------------------------------------===//
// Level and configuration
//===----------------------------------------------------------------------===//

TEST(TelemetryLevelTest, ParsesLevelText) {
  struct Case {
    const char *text;
    uint8_t level;
  } cases[] = {{"", 1},    {"1", 1},   {"2", 2},   {"3", 2},          {"-1", 2},
               {"100", 2}, {"0", 0},   {"abc", 0}, {"1.5", 0},        {"+1", 0},
               {"-", 0},   {" 1", 0},  {"4294967296", 0}, {"2147483647", 2}};
  for (const Case &c : cases)
    EXPECT_EQ(parseTelemetryLevel(c.text), c.level) << "'" << c.text << "'";
}

TEST(TelemetryConfigTest, InternalLogSetting) {
  struct Case {
    const char *text;
    InternalLogLevel level;
    bool discarded;
  } cases[] = {
      {"error", InternalLogLevel::Error, false},
      {"warn", InternalLogLevel::Warning, false},
      {"warning", InternalLogLevel::Warning, false},
      {"info", InternalLogLevel::Info, false},
      {"debug", InternalLogLevel::Debug, false},
      {"Error", InternalLogLevel::None, true},
      {"", InternalLogLevel::None, true},
  };
  InternalLogLevel savedLevel = getInternalLogLevel();
  bool savedDiscarded = isInternalLogDiscarded();
  for (const Case &c : cases) {
    setInternalLogLevel(InternalLogLevel::None);
    setInternalLogDiscarded(false);
    applyInternalLogSetting(c.text);
    EXPECT_EQ(getInternalLogLevel(), c.level) << "'" << c.text << "'";
    EXPECT_EQ(isInternalLogDiscarded(), c.discarded) << "'" << c.text << "'";
  }
  setInternalLogLevel(savedLevel);
  setInternalLogDiscarded(savedDiscarded);
}

TEST(TelemetryConfigTest, EnvironmentOverridesTheMap) {
  ConfigMap config;
  config["telemetry.enabled"] = "yes";
  {
    ScopedEnvironment variable("VANTREL_TELEMETRY_ENABLED", std::nullopt);
    EXPECT_TRUE(sources::getConfigBool(config, "telemetry.enabled", false));
  }
  {
    ScopedEnvironment variable("VANTREL_TELEMETRY_ENABLED", "0");
    EXPECT_FALSE(sources::getConfigBool(config, "telemetry.enabled", true));
  }
  {
    // Empty reads as absent: the default.
    ScopedEnvironment variable("VANTREL_TELEMETRY_ENABLED", "");
    EXPECT_FALSE(sources::getConfigBool(config, "telemetry.enabled", false));
  }
  config["x.flag"] = "True";
  EXPECT_TRUE(sources::getConfigBool(config, "x.flag", false));
  config["x.flag"] = "2";
  EXPECT_TRUE(sources::getConfigBool(config, "x.flag", true));
}

//===----------------------------------------------------------------------===//
// Metrics
//===----------------------------------------------------------------------===//

namespace {
/// Remembers every export; fails while told to.
class RecordingMetricExporter : public PushMetricExporter {
public:
  std::vector<ResourceMetrics> *exports;
  explicit RecordingMetricExporter(std::vector<ResourceMetrics> *exports)
      : exports(exports) {}
  ExportResult Export(const ResourceMetrics &metrics) override {
    exports->push_back(metrics);
    return ExportResult::Success;
  }
  AggregationTemporality GetAggregationTemporality(InstrumentType) const override {
    return AggregationTemporality::Cumulative;
  }
  bool ForceFlush(std::chrono::microseconds) override { return true; }
  bool Shutdown(std::chrono::microseconds) override { return true; }
};

const MetricData *findMetric(const ResourceMetrics &metrics, llvm::StringRef name) {
  for (const ScopeMetrics &scope : metrics.scopeMetrics)
    for (const MetricData &metric : scope.metrics)
      if (metric.name == name)
        return &metric;
  return nullptr;
}
} // namespace

TEST(TelemetryMetricsTest, TimeHistogramsUseTheMillisecondView) {
  ConfigMap config;
  TelemetryPipelines pipelines =
      assembleTelemetryPipelines(config, /*enabled=*/false, Resource::create({}));
  MeterProvider &provider = *pipelines.meterProvider;
  EXPECT_EQ(provider.getReaderCount(), 0u);
  std::shared_ptr<Meter> meter = provider.getMeter("vantrel");

  // Asked for once per parsed file: both handles feed one metric.
  auto first = meter->createUInt64Histogram("zelk.parser.compile.time", "", "ms");
  auto second = meter->createUInt64Histogram("zelk.parser.compile.time", "", "ms");
  for (uint64_t value : {0, 50, 51, 60000})
    first->record(value, {{"filename", llvm::StringRef("a.zelk")}});
  second->record(7, {{"filename", llvm::StringRef("b.zelk")}});
  // Not a ".time" name in "ms": default boundaries.
  meter->createUInt64Histogram("zelk.other", "", "ms")->record(3);
  meter->createUInt64Histogram("zelk.other.time", "", "s")->record(3);

  ResourceMetrics metrics = provider.collect();
  const MetricData *parse = findMetric(metrics, "zelk.parser.compile.time");
  ASSERT_TRUE(parse);
  ASSERT_EQ(parse->points.size(), 2u);
  const MetricPoint &a = parse->points[0];
  EXPECT_EQ(std::get<std::string>(a.attributes.at("filename")), "a.zelk");
  const HistogramPointData &data = a.point;
  ASSERT_EQ(data.boundaries.size(), 19u);
  EXPECT_EQ(data.boundaries.back(), 50000);
  ASSERT_EQ(data.counts.size(), 20u);
  EXPECT_EQ(data.counts[0], 1u); // 0 falls in (-inf, 0]
  EXPECT_EQ(data.counts[1], 1u); // 50 in (0, 50]
  EXPECT_EQ(data.counts[2], 1u); // 51 in (50, 100]
  EXPECT_EQ(data.counts[19], 1u); // above the last boundary
  EXPECT_EQ(data.count, 4u);
  EXPECT_EQ(data.sum, 60101);
  EXPECT_EQ(data.min, 0);
  EXPECT_EQ(data.max, 60000);
  EXPECT_EQ(parse->unit, "ms");

  for (const char *name : {"zelk.other", "zelk.other.time"}) {
    const MetricData *other = findMetric(metrics, name);
    ASSERT_TRUE(other) << name;
    EXPECT_EQ(other->points[0].point.boundaries.size(), 15u) << name;
  }
}

TEST(TelemetryResourceTest, DeferredResourceIsMadeOnceWhenFirstRead) {
  int made = 0;
  Resource deferred = Resource::createDeferred([&made] {
    ++made;
    return Resource::create({{"host", std::string("h1")}}, "schema-1");
  });
  // The pipelines keep copies; none of them reads it.
  TelemetryPipelines pipelines =
      assembleTelemetryPipelines(ConfigMap(), /*enabled=*/false, deferred);
  EXPECT_EQ(made, 0);

  // Every copy reads what one making made, from any thread.
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back(
        [&] { (void)pipelines.loggerProvider->getResource().getAttributes(); });
  for (std::thread &reader : readers)
    reader.join();
  EXPECT_EQ(made, 1);
  const Resource &logged = pipelines.loggerProvider->getResource();
  EXPECT_EQ(std::get<std::string>(logged.getAttributes().at("host")), "h1");
  EXPECT_EQ(std::get<std::string>(logged.getAttributes().at("telemetry.sdk.language")),
            "cpp");
  EXPECT_EQ(logged.getSchemaUrl(), "schema-1");
  ResourceMetrics metrics = pipelines.meterProvider->collect();
  EXPECT_EQ(std::get<std::string>(metrics.resource->getAttributes().at("host")), "h1");

  // Merging reads both sides; the update wins.
  Resource merged = deferred.merge(Resource({{"host", std::string("h2")}}));
  EXPECT_EQ(std::get<std::string>(merged.getAttributes().at("host")), "h2");
  EXPECT_EQ(merged.getSchemaUrl(), "schema-1");
  EXPECT_EQ(made, 1);
}

TEST(TelemetryMetricsTest, NoopMeterRecordsNothing) {
  NoopMeterProvider noop;
  noop.getMeter("vantrel")->createUInt64Histogram("zelk.parser.compile.time", "", "ms")->record(5);
  MeterProvider provider(Resource::create({}));
  EXPECT_TRUE(provider.collect().scopeMetrics.empty());
}

TEST(TelemetryMetricsTest, ReaderExportsOnFlushAndStopsPromptly) {
  std::vector<ResourceMetrics> exports;
  auto provider = std::make_unique<MeterProvider>(Resource::create({}));
  provider->addMetricReader(std::make_unique<PeriodicMetricReader>(
      std::make_unique<RecordingMetricExporter>(&exports), std::chrono::minutes(10),
      std::chrono::seconds(1)));
  // Nothing recorded: nothing to export.
  EXPECT_TRUE(provider->ForceFlush(std::chrono::seconds(5)));
  EXPECT_TRUE(exports.empty());
  provider->getMeter("vantrel")->createUInt64Histogram("x.time", "", "ms")->record(10);
  EXPECT_TRUE(provider->ForceFlush(std::chrono::seconds(5)));
  ASSERT_EQ(exports.size(), 1u);
  EXPECT_TRUE(findMetric(exports[0], "x.time"));
  // Shutting down does not wait for the ten-minute interval.
  auto start = std::chrono::steady_clock::now();
  provider.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(exports.size(), 1u);
}

//===----------------------------------------------------------------------===//
// File exporters
//===----------------------------------------------------------------------===//

static LogRecordBatch makeEventBatch(llvm::StringRef name) {
  auto record = std::make_unique<LogRecord>();
  record->severity = Severity::Info;
  record->setAttribute("event.name", name);
  LogRecordBatch batch;
  batch.push_back(std::move(record));
  return batch;
}

TEST(TelemetryFileExporterTest, AppendsEachExportOnce) {
  TemporaryFolder folder;
  std::string path = folder.path("logs.txt");
  FileLogRecordExporter exporter(path);

  LogRecordBatch empty;
  EXPECT_EQ(exporter.Export(empty), ExportResult::Success);
  EXPECT_FALSE(llvm::sys::fs::exists(path)) << "no text, no file";

  LogRecordBatch first = makeEventBatch("first.event.with.a.long.name");
  EXPECT_EQ(exporter.Export(first), ExportResult::Success);
  std::string afterFirst = readFileOrEmpty(path);
  EXPECT_NE(afterFirst.find("event.name: first.event.with.a.long.name"), std::string::npos);
  EXPECT_NE(afterFirst.find("severity_num       : 9"), std::string::npos);

  LogRecordBatch second = makeEventBatch("second");
  EXPECT_EQ(exporter.Export(second), ExportResult::Success);
  std::string afterSecond = readFileOrEmpty(path);
  ASSERT_EQ(afterSecond.compare(0, afterFirst.size(), afterFirst), 0);
  std::string added = afterSecond.substr(afterFirst.size());
  EXPECT_NE(added.find("event.name: second"), std::string::npos);
  EXPECT_EQ(added.find("first.event"), std::string::npos);
}

TEST(TelemetryFileExporterTest, KeepsTextThatCouldNotBeWritten) {
  TemporaryFolder folder;
  std::string path = folder.path("missing/logs.txt");
  FileLogRecordExporter exporter(path);
  LogRecordBatch first = makeEventBatch("first");
  EXPECT_EQ(exporter.Export(first), ExportResult::Failure);
  llvm::sys::fs::create_directories(folder.path("missing"));
  LogRecordBatch second = makeEventBatch("second");
  EXPECT_EQ(exporter.Export(second), ExportResult::Success);
  std::string text = readFileOrEmpty(path);
  size_t firstAt = text.find("event.name: first");
  size_t secondAt = text.find("event.name: second");
  ASSERT_NE(firstAt, std::string::npos);
  ASSERT_NE(secondAt, std::string::npos);
  EXPECT_LT(firstAt, secondAt);
}

TEST(TelemetryFileExporterTest, WritesMetricPoints) {
  TemporaryFolder folder;
  std::string path = folder.path("metrics.txt");
  OwnedAttributeMap resourceAttributes;
  resourceAttributes["machineid"] = std::string("m-1");
  TelemetryPipelines pipelines = assembleTelemetryPipelines(
      ConfigMap(), /*enabled=*/false, Resource::create(resourceAttributes));
  MeterProvider &provider = *pipelines.meterProvider;
  provider.getMeter("vantrel")->createUInt64Histogram("zelk.parser.compile.time", "", "ms")
      ->record(120, {{"filename", llvm::StringRef("main.zelk")}});
  FileMetricExporter exporter(path);
  EXPECT_EQ(exporter.GetAggregationTemporality(InstrumentType::Histogram),
            AggregationTemporality::Cumulative);
  EXPECT_EQ(exporter.Export(provider.collect()), ExportResult::Success);
  std::string text = readFileOrEmpty(path);
  for (const char *expected :
       {"scope name    : vantrel", "name          : zelk.parser.compile.time",
        "unit          : ms", "count         : 1", "sum           : 120",
        "min           : 120", "buckets       : [0, 50, 100, 250,",
        "counts        : [0, 0, 0, 1, 0,", "filename: main.zelk", "machineid: m-1",
        "telemetry.sdk.language: cpp", "service.name: unknown_service"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

//===----------------------------------------------------------------------===//
// Warning once, detached sending
//===----------------------------------------------------------------------===//

namespace {
/// A log exporter that fails, or blocks until released.
class ScriptedLogExporter : public LogRecordExporter {
public:
  ExportResult result = ExportResult::Failure;
  std::mutex gate;
  std::atomic<int> exported{0};
  ExportResult Export(LogRecordBatch &records) override {
    std::lock_guard<std::mutex> lock(gate);
    exported += records.size();
    return result;
  }
  bool ForceFlush(std::chrono::microseconds) override { return true; }
  bool Shutdown(std::chrono::microseconds) override { return true; }
};

class FailingMetricExporter : public RecordingMetricExporter {
public:
  using RecordingMetricExporter::RecordingMetricExporter;
  ExportResult Export(const ResourceMetrics &) override { return ExportResult::Failure; }
};
} // namespace

TEST(TelemetryWarningTest, WarnsOncePerContextAcrossPipelines) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  WarnOnFailureLogRecordExporter logs(std::make_unique<ScriptedLogExporter>(),
                                      "http://collector.example:4318", flag);
  std::vector<ResourceMetrics> unused;
  WarnOnFailureMetricExporter metrics(std::make_unique<FailingMetricExporter>(&unused),
                                      "http://other.example", flag);
  testing::internal::CaptureStderr();
  LogRecordBatch batch = makeEventBatch("e");
  EXPECT_EQ(logs.Export(batch), ExportResult::Failure);
  EXPECT_EQ(metrics.Export(ResourceMetrics()), ExportResult::Failure);
  EXPECT_EQ(logs.Export(batch), ExportResult::Failure);
  std::string output = testing::internal::GetCapturedStderr();
  EXPECT_EQ(output,
            "Warning: telemetry export to http://collector.example:4318 failed (endpoint "
            "may be unreachable). Set VANTREL_TELEMETRY_ENABLED=0 to disable telemetry if "
            "you are in a restricted network environment.\n");
}

TEST(TelemetryWarningTest, HidesCredentialsAndNamesUnknownEndpoints) {
  struct Case {
    const char *endpoint;
    const char *shown;
  } cases[] = {
      {"", "<unknown>"},
      {"https://user:secret@collector.example/x", "https://<credentials>@collector.example/x"},
      {"https://collector.example/a@b", "https://collector.example/a@b"},
  };
  for (const Case &c : cases) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    testing::internal::CaptureStderr();
    warnTelemetryExportFailure(flag, c.endpoint);
    warnTelemetryExportFailure(nullptr, c.endpoint);
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find(std::string("export to ") + c.shown + " failed"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("secret"), std::string::npos);
  }
}

TEST(TelemetryDetachedExportTest, WaitsAreBounded) {
  DetachedExportState idle;
  EXPECT_TRUE(waitForPendingExports(idle, std::chrono::microseconds(0)));
  EXPECT_TRUE(waitForPendingExports(idle, std::chrono::microseconds::max()));

  auto blocked = std::make_shared<ScriptedLogExporter>();
  blocked->result = ExportResult::Success;
  std::unique_lock<std::mutex> hold(blocked->gate);
  auto exporter = std::make_unique<DetachedThreadLogRecordExporter>(blocked);
  std::shared_ptr<DetachedExportState> state = exporter->getState();
  LogRecordBatch batch = makeEventBatch("e");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exporter->Export(batch), ExportResult::Success);
  EXPECT_TRUE(batch.empty());
  EXPECT_FALSE(waitForPendingExports(*state, std::chrono::microseconds(0)));
  EXPECT_FALSE(waitForPendingExports(*state, std::chrono::microseconds(-5)));
  EXPECT_FALSE(exporter->ForceFlush(std::chrono::milliseconds(50)));
  EXPECT_TRUE(exporter->Shutdown(std::chrono::microseconds::max()));
  // The destructor waits the last flush timeout (50 ms), not longer.
  exporter.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  hold.unlock();
  EXPECT_TRUE(waitForPendingExports(*state, std::chrono::seconds(5)));
  EXPECT_EQ(blocked->exported, 1);
}
