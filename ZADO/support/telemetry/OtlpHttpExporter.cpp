//===- OtlpHttpExporter.cpp - Exporters that send OTLP over HTTP ----------===//
//
// The network exporters hand their records to the OTLP/HTTP transport, a
// library of its own that brings protobuf and libcurl with it. It is loaded
// the first time an exporter sends, so that a command whose telemetry does
// not go over the network never loads it. It is taken only from the
// compiler's own library folder ("lib" beside the folder of the running
// executable, where the executable's run path looks too), never from the
// loader's search path, so that a library planted on LD_LIBRARY_PATH does
// not run inside the compiler.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/telemetry/TelemetryExporters.h"
#include "ZADO/support/config/CompilerLibraries.h"
#include "ZADO/support/config/Version.h"
#include "ZADO/support/telemetry/OtlpHttpTransport.h"

#include <algorithm>
#include <mutex>

using namespace V::Telemetry;

namespace {

/// The transport, loaded once per process; null with the reason in
/// \p error when it cannot be.
const OtlpHttpTransport *getTransport(std::string &error) {
  static std::once_flag loaded;
  static const OtlpHttpTransport *transport = nullptr;
  static std::string loadError;
  std::call_once(loaded, [] {
    using Entry = const OtlpHttpTransport *(*)();
    auto entry = reinterpret_cast<Entry>(V::loadCompilerLibraryEntry(
        kOtlpHttpTransportLibrary, kOtlpHttpTransportEntry, loadError));
    if (!entry) {
      loadError = "OTLP HTTP: " + loadError;
      return;
    }
    const OtlpHttpTransport *offered = entry();
    if (!offered || offered->version != kOtlpHttpTransportVersion) {
      loadError = "OTLP HTTP: " +
                  V::getCompilerLibraryPath(kOtlpHttpTransportLibrary) +
                  " is not the transport of this compiler";
      return;
    }
    transport = offered;
  });
  error = loadError;
  return transport;
}

/// Posts encoded requests to one address. Safe to use from several threads at
/// once: each request is independent.
class OtlpHttpClient {
public:
  explicit OtlpHttpClient(const OtlpHttpExporterOptions &options) {
    request.url = options.url;
    request.userAgent = std::string("zelk-telemetry/") + V::getReleaseVersionString();
    request.timeoutMilliseconds = std::max<long>(
        1, static_cast<long>(
               std::chrono::duration_cast<std::chrono::milliseconds>(options.timeout)
                   .count()));
    request.cancelled = &isShutdown;
  }

  template <typename Records, typename Encode>
  ExportResult send(const Records &records, Encode encode) {
    if (isShutdown)
      return ExportResult::Failure;
    std::string error;
    const OtlpHttpTransport *transport = getTransport(error);
    if (!transport) {
      logInternal(InternalLogLevel::Error, error);
      return ExportResult::Failure;
    }
    if (!transport->post(request, encode(*transport, records), error)) {
      logInternal(InternalLogLevel::Error, error);
      return ExportResult::Failure;
    }
    return ExportResult::Success;
  }

  /// Refuses new requests and cuts those in flight short.
  void shutdown() { isShutdown = true; }

private:
  OtlpHttpPost request;
  std::atomic<bool> isShutdown{false};
};

class OtlpHttpMetricExporter : public PushMetricExporter {
public:
  explicit OtlpHttpMetricExporter(const OtlpHttpExporterOptions &options) : client(options) {}
  ExportResult Export(const ResourceMetrics &metrics) override {
    return client.send(metrics, [](const OtlpHttpTransport &transport,
                                   const ResourceMetrics &records) {
      return transport.encodeMetrics(records);
    });
  }
  AggregationTemporality GetAggregationTemporality(InstrumentType) const override {
    return AggregationTemporality::Cumulative;
  }
  bool ForceFlush(std::chrono::microseconds) override { return true; }
  bool Shutdown(std::chrono::microseconds) override {
    client.shutdown();
    return true;
  }

private:
  OtlpHttpClient client;
};

class OtlpHttpLogRecordExporter : public LogRecordExporter {
public:
  explicit OtlpHttpLogRecordExporter(const OtlpHttpExporterOptions &options)
      : client(options) {}
  ExportResult Export(LogRecordBatch &records) override {
    return client.send(records, [](const OtlpHttpTransport &transport,
                                   const LogRecordBatch &batch) {
      return transport.encodeLogs(batch);
    });
  }
  bool ForceFlush(std::chrono::microseconds) override { return true; }
  bool Shutdown(std::chrono::microseconds) override {
    client.shutdown();
    return true;
  }

private:
  OtlpHttpClient client;
};
} // namespace

std::unique_ptr<PushMetricExporter>
V::Telemetry::createOtlpHttpMetricExporter(const OtlpHttpExporterOptions &options) {
  return std::make_unique<OtlpHttpMetricExporter>(options);
}

std::unique_ptr<LogRecordExporter>
V::Telemetry::createOtlpHttpLogRecordExporter(const OtlpHttpExporterOptions &options) {
  return std::make_unique<OtlpHttpLogRecordExporter>(options);
}
