//===- TelemetryExporters.h - The exporters of the telemetry pipelines ----===//
//
// The exporters that sit in the metric and log pipelines: text exporters,
// file exporters that append that text under a lock file (the files are
// shared by concurrent compiler processes), wrappers that print one warning
// when sending fails, and a log exporter that sends from detached threads so
// that the compiler never waits for the network. `assembleTelemetryPipelines`
// builds the providers from the configuration.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_TELEMETRY_TELEMETRYEXPORTERS_H
#define ZADO_SUPPORT_TELEMETRY_TELEMETRYEXPORTERS_H

#include "ZADO/support/telemetry/TelemetrySDK.h"

#include <atomic>
#include <condition_variable>
#include <string>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V {
namespace Telemetry {

//===----------------------------------------------------------------------===//
// Text exporters
//===----------------------------------------------------------------------===//

/// Writes metrics as readable text blocks, one per data point.
class OStreamMetricExporter : public PushMetricExporter {
public:
  OStreamMetricExporter(llvm::raw_ostream &os, AggregationTemporality temporality)
      : os(os), temporality(temporality) {}
  ExportResult Export(const ResourceMetrics &metrics) override;
  AggregationTemporality GetAggregationTemporality(InstrumentType) const override {
    return temporality;
  }
  bool ForceFlush(std::chrono::microseconds timeout) override;
  bool Shutdown(std::chrono::microseconds) override;

private:
  llvm::raw_ostream &os;
  AggregationTemporality temporality;
  bool isShutdown = false;
};

/// Writes log records as readable text blocks, one per record.
class OStreamLogRecordExporter : public LogRecordExporter {
public:
  explicit OStreamLogRecordExporter(llvm::raw_ostream &os) : os(os) {}
  ExportResult Export(LogRecordBatch &records) override;
  bool ForceFlush(std::chrono::microseconds timeout) override;
  bool Shutdown(std::chrono::microseconds) override;

private:
  llvm::raw_ostream &os;
  bool isShutdown = false;
};

//===----------------------------------------------------------------------===//
// File exporters
//===----------------------------------------------------------------------===//

/// Appends the text form of each export, written by \p TextExporterT, to a
/// file shared between processes. Text that could not be written stays
/// buffered and goes ahead of the next export's text.
template <typename ExporterT, typename TextExporterT>
class FileExporter : public ExporterT {
public:
  explicit FileExporter(std::string path);
  ~FileExporter() override;
  bool ForceFlush(std::chrono::microseconds timeout) override;
  bool Shutdown(std::chrono::microseconds timeout) override;

protected:
  /// Writes \p records through the text exporter and appends the text.
  template <typename RecordsT> ExportResult exportText(RecordsT &records);

  std::string path;
  std::string buffer;
  std::unique_ptr<llvm::raw_ostream> bufferStream;
  std::unique_ptr<TextExporterT> textExporter;
};

class FileMetricExporter
    : public FileExporter<PushMetricExporter, OStreamMetricExporter> {
public:
  explicit FileMetricExporter(std::string path);
  ExportResult Export(const ResourceMetrics &metrics) override;
  AggregationTemporality GetAggregationTemporality(InstrumentType type) const override;
};

class FileLogRecordExporter
    : public FileExporter<LogRecordExporter, OStreamLogRecordExporter> {
public:
  explicit FileLogRecordExporter(std::string path);
  std::unique_ptr<LogRecord> MakeRecordable() override;
  ExportResult Export(LogRecordBatch &records) override;
};

//===----------------------------------------------------------------------===//
// Warning once when sending fails
//===----------------------------------------------------------------------===//

/// Shared by the network exporters of one telemetry context: set once the
/// warning has been printed.
using ExportFailureFlag = std::shared_ptr<std::atomic<bool>>;

/// Prints the export-failure warning to standard error, at most once per
/// flag. Credentials in the endpoint's user-information part are not shown.
void warnTelemetryExportFailure(const ExportFailureFlag &flag,
                                llvm::StringRef endpoint);

/// Forwards to `wrapped` and warns once, through `flag`, when an export to
/// `endpoint` fails.
template <typename ExporterT> class WarnOnFailureExporter : public ExporterT {
public:
  WarnOnFailureExporter(std::unique_ptr<ExporterT> wrapped, std::string endpoint,
                        ExportFailureFlag flag)
      : wrapped(std::move(wrapped)), endpoint(std::move(endpoint)),
        flag(std::move(flag)) {}
  bool ForceFlush(std::chrono::microseconds timeout) override {
    return wrapped->ForceFlush(timeout);
  }
  bool Shutdown(std::chrono::microseconds timeout) override {
    return wrapped->Shutdown(timeout);
  }

protected:
  template <typename BatchT> ExportResult forwardExport(BatchT &batch) {
    ExportResult result = wrapped->Export(batch);
    if (result != ExportResult::Success)
      warnTelemetryExportFailure(flag, endpoint);
    return result;
  }

  std::unique_ptr<ExporterT> wrapped;
  std::string endpoint;
  ExportFailureFlag flag;
};

class WarnOnFailureMetricExporter
    : public WarnOnFailureExporter<PushMetricExporter> {
public:
  using WarnOnFailureExporter::WarnOnFailureExporter;
  ExportResult Export(const ResourceMetrics &metrics) override {
    return forwardExport(metrics);
  }
  AggregationTemporality GetAggregationTemporality(InstrumentType type) const override {
    return wrapped->GetAggregationTemporality(type);
  }
};

class WarnOnFailureLogRecordExporter
    : public WarnOnFailureExporter<LogRecordExporter> {
public:
  using WarnOnFailureExporter::WarnOnFailureExporter;
  std::unique_ptr<LogRecord> MakeRecordable() override {
    return wrapped->MakeRecordable();
  }
  ExportResult Export(LogRecordBatch &records) override {
    return forwardExport(records);
  }
};

//===----------------------------------------------------------------------===//
// Sending from detached threads
//===----------------------------------------------------------------------===//

/// Shared between a `DetachedThreadLogRecordExporter` and its threads, which
/// keep it (and the wrapped exporter) alive until they end.
struct DetachedExportState {
  std::shared_ptr<LogRecordExporter> exporter;
  std::mutex mutex;
  std::condition_variable condition;
  int64_t pendingExports = 0;
  int64_t flushTimeoutMicros = 5000000;
};

/// Waits until no export is pending or \p timeout (cut to one day) has
/// passed; true when none is pending at the end.
bool waitForPendingExports(DetachedExportState &state,
                           std::chrono::microseconds timeout);

/// Hands every batch to a new detached thread and reports success at once.
class DetachedThreadLogRecordExporter : public LogRecordExporter {
public:
  explicit DetachedThreadLogRecordExporter(std::shared_ptr<LogRecordExporter> wrapped);
  /// Waits for pending exports up to the stored flush timeout.
  ~DetachedThreadLogRecordExporter() override;
  std::unique_ptr<LogRecord> MakeRecordable() override;
  ExportResult Export(LogRecordBatch &records) override;
  /// Stores \p timeout as the flush timeout and waits up to it.
  bool ForceFlush(std::chrono::microseconds timeout) override;
  /// Returns at once; exports in flight go on.
  bool Shutdown(std::chrono::microseconds timeout) override;

  const std::shared_ptr<DetachedExportState> &getState() const { return state; }

private:
  std::shared_ptr<DetachedExportState> state;
};

//===----------------------------------------------------------------------===//
// OTLP over HTTP
//===----------------------------------------------------------------------===//

struct OtlpHttpExporterOptions {
  /// The full address, path included.
  std::string url;
  std::chrono::nanoseconds timeout{std::chrono::seconds(10)};
};

/// Exporters that post OTLP protobuf requests; an export succeeds when the
/// receiver answers with a 2xx status.
std::unique_ptr<PushMetricExporter>
createOtlpHttpMetricExporter(const OtlpHttpExporterOptions &options);
std::unique_ptr<LogRecordExporter>
createOtlpHttpLogRecordExporter(const OtlpHttpExporterOptions &options);

//===----------------------------------------------------------------------===//
// Assembly
//===----------------------------------------------------------------------===//

/// The default telemetry endpoint: "https://", the telemetry host, ":443".
std::string getDefaultTelemetryEndpoint();

struct TelemetryPipelines {
  std::unique_ptr<MeterProvider> meterProvider;
  std::shared_ptr<LoggerProvider> loggerProvider;
  std::shared_ptr<EventLoggerProvider> eventLoggerProvider;
};

/// Builds the metric and log pipelines. When \p enabled is false the
/// providers have no reader and no processor: nothing is exported.
TelemetryPipelines assembleTelemetryPipelines(const ConfigMap &config,
                                              bool enabled,
                                              const Resource &resource);

} // namespace Telemetry
} // namespace V

#endif // ZADO_SUPPORT_TELEMETRY_TELEMETRYEXPORTERS_H
