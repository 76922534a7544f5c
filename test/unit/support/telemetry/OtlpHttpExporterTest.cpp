//===- OtlpHttpExporterTest.cpp - OTLP requests against a loopback receiver ===//

#include "TelemetryTestSupport.h"

#include "ZADO/support/telemetry/TelemetryExporters.h"

#include "ZADO/support/telemetry/proto/logs_service.pb.h"
#include "ZADO/support/telemetry/proto/metrics_service.pb.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <thread>

using namespace V::Telemetry;
using namespace zelk_test;

namespace {
OtlpHttpExporterOptions optionsFor(const std::string &url) {
  OtlpHttpExporterOptions options;
  options.url = url;
  options.timeout = std::chrono::seconds(3);
  return options;
}
} // namespace

TEST(OtlpHttpExporterTest, PostsMetricsAsOtlpProtobuf) {
  LoopbackReceiver receiver;
  OwnedAttributeMap resourceAttributes;
  resourceAttributes["cpu.features"] = std::vector<std::string>{"+avx", "+sse2"};
  resourceAttributes["cpu.cores"] = uint64_t(8);
  MeterProvider provider(Resource::create(resourceAttributes));
  provider.getMeter("vantrel")
      ->createUInt64Histogram("zelk.parser.compile.time", "", "ms")
      ->record(75, {{"filename", llvm::StringRef("a.zelk")}});

  auto exporter = createOtlpHttpMetricExporter(optionsFor(receiver.endpoint() + "/v1/metrics"));
  EXPECT_EQ(exporter->Export(provider.collect()), ExportResult::Success);
  std::vector<LoopbackReceiver::Request> requests = receiver.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/metrics");
  EXPECT_EQ(requests[0].contentType, "application/x-protobuf");

  opentelemetry::proto::collector::metrics::v1::ExportMetricsServiceRequest request;
  ASSERT_TRUE(request.ParseFromString(requests[0].body));
  ASSERT_EQ(request.resource_metrics_size(), 1);
  const auto &resourceMetrics = request.resource_metrics(0);
  bool sawFeatures = false, sawCores = false;
  for (const auto &attribute : resourceMetrics.resource().attributes()) {
    if (attribute.key() == "cpu.features") {
      sawFeatures = true;
      ASSERT_EQ(attribute.value().array_value().values_size(), 2);
      EXPECT_EQ(attribute.value().array_value().values(1).string_value(), "+sse2");
    }
    if (attribute.key() == "cpu.cores") {
      sawCores = true;
      EXPECT_EQ(attribute.value().int_value(), 8);
    }
  }
  EXPECT_TRUE(sawFeatures);
  EXPECT_TRUE(sawCores);
  const auto &scope = resourceMetrics.scope_metrics(0);
  EXPECT_EQ(scope.scope().name(), "vantrel");
  const auto &metric = scope.metrics(0);
  EXPECT_EQ(metric.name(), "zelk.parser.compile.time");
  EXPECT_EQ(metric.unit(), "ms");
  ASSERT_TRUE(metric.has_histogram());
  EXPECT_EQ(metric.histogram().aggregation_temporality(),
            opentelemetry::proto::metrics::v1::AGGREGATION_TEMPORALITY_CUMULATIVE);
  const auto &point = metric.histogram().data_points(0);
  EXPECT_EQ(point.count(), 1u);
  EXPECT_EQ(point.sum(), 75);
  EXPECT_EQ(point.min(), 75);
  EXPECT_EQ(point.max(), 75);
  EXPECT_EQ(point.explicit_bounds_size(), 15); // no view: default boundaries
  EXPECT_EQ(point.bucket_counts_size(), 16);
  EXPECT_EQ(point.bucket_counts(5), 1u); // (50, 75]
  EXPECT_EQ(point.attributes(0).key(), "filename");
  EXPECT_EQ(point.attributes(0).value().string_value(), "a.zelk");
  EXPECT_GT(point.time_unix_nano(), 0u);
}

TEST(OtlpHttpExporterTest, PostsLogRecordsAsOtlpProtobuf) {
  LoopbackReceiver receiver;
  LoggerProvider provider({}, Resource::create({}));
  auto logger = provider.GetLogger("vantrel_logger");
  std::unique_ptr<LogRecord> record = logger->CreateLogRecord();
  record->severity = Severity::Info;
  record->setAttribute("event.name", llvm::StringRef("program.start"));
  record->setAttribute("flag", true);
  record->setAttribute("bytes", llvm::ArrayRef<uint8_t>({1, 2}));
  LogRecordBatch batch;
  batch.push_back(std::move(record));

  auto exporter = createOtlpHttpLogRecordExporter(optionsFor(receiver.endpoint() + "/v1/logs"));
  EXPECT_EQ(exporter->Export(batch), ExportResult::Success);
  std::vector<LoopbackReceiver::Request> requests = receiver.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/logs");
  opentelemetry::proto::collector::logs::v1::ExportLogsServiceRequest request;
  ASSERT_TRUE(request.ParseFromString(requests[0].body));
  const auto &scopeLogs = request.resource_logs(0).scope_logs(0);
  EXPECT_EQ(scopeLogs.scope().name(), "vantrel_logger");
  const auto &log = scopeLogs.log_records(0);
  EXPECT_EQ(log.severity_number(), opentelemetry::proto::logs::v1::SEVERITY_NUMBER_INFO);
  EXPECT_TRUE(log.body().has_string_value());
  EXPECT_GT(log.observed_time_unix_nano(), 0u);
  std::map<std::string, const opentelemetry::proto::common::v1::AnyValue *> attributes;
  for (const auto &attribute : log.attributes())
    attributes[attribute.key()] = &attribute.value();
  EXPECT_EQ(attributes.at("event.name")->string_value(), "program.start");
  EXPECT_TRUE(attributes.at("flag")->bool_value());
  EXPECT_EQ(attributes.at("bytes")->bytes_value(), std::string("\x01\x02", 2));
  bool sawServiceName = false;
  for (const auto &attribute : request.resource_logs(0).resource().attributes())
    sawServiceName |= attribute.key() == "service.name";
  EXPECT_TRUE(sawServiceName);
}

TEST(OtlpHttpExporterTest, RejectedOrUnreachableExportsFail) {
  LoopbackReceiver rejecting(500);
  LogRecordBatch batch;
  batch.push_back(std::make_unique<LogRecord>());
  auto rejected = createOtlpHttpLogRecordExporter(optionsFor(rejecting.endpoint() + "/v1/logs"));
  EXPECT_EQ(rejected->Export(batch), ExportResult::Failure);
  EXPECT_EQ(rejecting.requests().size(), 1u);

  auto unreachable =
      createOtlpHttpLogRecordExporter(optionsFor(unreachableEndpoint() + "/v1/logs"));
  EXPECT_EQ(unreachable->Export(batch), ExportResult::Failure);
}

TEST(OtlpHttpExporterTest, ShutdownCutsAHangingRequestShort) {
  LoopbackReceiver hanging(200, /*hang=*/true);
  OtlpHttpExporterOptions options = optionsFor(hanging.endpoint() + "/v1/logs");
  options.timeout = std::chrono::seconds(30);
  std::shared_ptr<LogRecordExporter> exporter = createOtlpHttpLogRecordExporter(options);
  std::atomic<bool> finished{false};
  ExportResult result = ExportResult::Success;
  std::thread sender([&] {
    LogRecordBatch batch;
    batch.push_back(std::make_unique<LogRecord>());
    result = exporter->Export(batch);
    finished = true;
  });
  ASSERT_TRUE(hanging.waitForRequests(1, std::chrono::seconds(5)));
  auto start = std::chrono::steady_clock::now();
  exporter->Shutdown(std::chrono::microseconds::max());
  sender.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(result, ExportResult::Failure);
}

// A request still in flight when the process exits: the exit handlers that
// the request's libraries registered run first, and the request's thread,
// cut short by the last handler, ends after them. Its end must not free
// what those handlers freed already.
TEST(OtlpHttpExporterDeathTest, ARequestEndingAfterTheExitHandlersEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static LoopbackReceiver *hanging = new LoopbackReceiver(200, /*hang=*/true);
        static std::shared_ptr<LogRecordExporter> exporter;
        static std::thread *sender = nullptr;
        // Registered before the first request, so it runs after the
        // handlers registered by then.
        std::atexit([] {
          exporter->Shutdown(std::chrono::microseconds::max());
          sender->join();
        });
        OtlpHttpExporterOptions options =
            optionsFor(hanging->endpoint() + "/v1/logs");
        options.timeout = std::chrono::seconds(30);
        exporter = createOtlpHttpLogRecordExporter(options);
        sender = new std::thread([] {
          LogRecordBatch batch;
          batch.push_back(std::make_unique<LogRecord>());
          (void)exporter->Export(batch);
        });
        if (!hanging->waitForRequests(1, std::chrono::seconds(5)))
          std::_Exit(2);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(OtlpHttpExporterTest, UnreachableEndpointWarnsOnceThroughThePipelines) {
  ScopedEnvironment enabled("VANTREL_TELEMETRY_ENABLED", "1");
  std::string endpoint = unreachableEndpoint();
  ConfigMap config;
  config["telemetry.exporters.logs.http_endpoint"] = endpoint;
  config["telemetry.exporters.metrics.http_endpoint"] = endpoint;
  testing::internal::CaptureStderr();
  {
    TelemetryPipelines pipelines =
        assembleTelemetryPipelines(config, /*enabled=*/true, Resource::create({}));
    auto logger = pipelines.loggerProvider->GetLogger("vantrel_logger");
    for (int i = 0; i < 3; ++i)
      logger->EmitLogRecord(logger->CreateLogRecord());
    pipelines.meterProvider->getMeter("vantrel")
        ->createUInt64Histogram("a.time", "", "ms")
        ->record(1);
    pipelines.meterProvider->ForceFlush(std::chrono::seconds(3));
    pipelines.loggerProvider->ForceFlush(std::chrono::seconds(3));
  }
  std::string output = testing::internal::GetCapturedStderr();
  std::string warning = "Warning: telemetry export to " + endpoint + " failed";
  size_t first = output.find(warning);
  ASSERT_NE(first, std::string::npos) << output;
  EXPECT_EQ(output.find(warning, first + 1), std::string::npos) << output;
}

TEST(OtlpHttpExporterTest, AssemblyDefaultsAndPlainAddressJoining) {
  // No keys: only the network log pipeline, towards the default endpoint
  // (nothing is emitted here, so nothing is sent).
  TelemetryPipelines defaults =
      assembleTelemetryPipelines(ConfigMap(), /*enabled=*/true, Resource::create({}));
  EXPECT_EQ(defaults.meterProvider->getReaderCount(), 0u);
  EXPECT_EQ(defaults.loggerProvider->getProcessorCount(), 1u);
  EXPECT_EQ(getDefaultTelemetryEndpoint().rfind("https://", 0), 0u);
  EXPECT_EQ(getDefaultTelemetryEndpoint().substr(getDefaultTelemetryEndpoint().size() - 4),
            ":443");

  // An endpoint ending in a slash is joined unchanged: two slashes.
  LoopbackReceiver receiver;
  ConfigMap config;
  config["telemetry.exporters.logs.http_endpoint"] = receiver.endpoint() + "/";
  config["telemetry.exporters.metrics.http_endpoint"] = receiver.endpoint() + "/";
  {
    TelemetryPipelines pipelines =
        assembleTelemetryPipelines(config, /*enabled=*/true, Resource::create({}));
    EXPECT_EQ(pipelines.meterProvider->getReaderCount(), 1u);
    auto logger = pipelines.loggerProvider->GetLogger("vantrel_logger");
    logger->EmitLogRecord(logger->CreateLogRecord());
    pipelines.meterProvider->getMeter("vantrel")
        ->createUInt64Histogram("a.time", "", "ms")
        ->record(1);
    EXPECT_TRUE(pipelines.meterProvider->ForceFlush(std::chrono::seconds(3)));
    EXPECT_TRUE(pipelines.loggerProvider->ForceFlush(std::chrono::seconds(3)));
  }
  std::vector<std::string> paths;
  for (const LoopbackReceiver::Request &request : receiver.requests())
    paths.push_back(request.path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"//v1/logs", "//v1/metrics"}));
}
