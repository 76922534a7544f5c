//===- TelemetryExporters.cpp - File, warning and detached exporters ------===//

#include "ZADO/support/telemetry/TelemetryExporters.h"
#include "ZADO/support/telemetry/TelemetrySources.h"

#include "llvm/Support/raw_ostream.h"

#include <thread>

#ifndef ZELK_TELEMETRY_HOST
// Builds the telemetry pipelines from the configuration and implements the exporters at their
// ends. Metrics go from periodic readers, and log records from simple processors, to a text file,
// to an HTTP receiver or to both. HTTP exporters are wrapped so that the first failure prints a
// warning, through one flag shared by metrics and logs. Log sends also run on detached threads,
// which share a counted state with their exporter; flushing and destruction wait on that count for
// a limited time.
#define ZELK_TELEMETRY_HOST "telemetry.vantrel.com"
#endif

using namespace V::Telemetry;

//===----------------------------------------------------------------------===//
// File exporters
//===----------------------------------------------------------------------===//

/// Appends the buffered text to \p path; the buffer is emptied only once the
/// text is in the file.
static ExportResult appendBuffered(const std::string &path, std::string &buffer) {
  // An export that produced no text counts as a success and takes no file lock.
  if (buffer.empty())
    return ExportResult::Success;
  V::ErrorOrSuccess appended =
      sources::appendUnderFileLock(path, [&](llvm::raw_ostream &os) {
        os << buffer;
        buffer.clear();
      });
  return appended.isSuccess() ? ExportResult::Success : ExportResult::Failure;
}

template <typename ExporterT, typename TextExporterT>
FileExporter<ExporterT, TextExporterT>::FileExporter(std::string path)
    : path(std::move(path)),
      bufferStream(std::make_unique<llvm::raw_string_ostream>(buffer)) {}

template <typename ExporterT, typename TextExporterT>
FileExporter<ExporterT, TextExporterT>::~FileExporter() = default;

template <typename ExporterT, typename TextExporterT>
template <typename RecordsT>
ExportResult
FileExporter<ExporterT, TextExporterT>::exportText(RecordsT &records) {
  // With an empty path the records are dropped and reported as exported.
  if (path.empty())
    return ExportResult::Success;
  (void)textExporter->Export(records);
  // Moves any text the stream still holds into `buffer`, which is what the append reads.
  bufferStream->flush();
  return appendBuffered(path, buffer);
}

template <typename ExporterT, typename TextExporterT>
bool FileExporter<ExporterT, TextExporterT>::ForceFlush(
    std::chrono::microseconds timeout) {
  return textExporter->ForceFlush(timeout);
}

template <typename ExporterT, typename TextExporterT>
bool FileExporter<ExporterT, TextExporterT>::Shutdown(
    std::chrono::microseconds timeout) {
  return textExporter->Shutdown(timeout);
}

// The member definitions live in this source file, so these instantiations provide them to other
// files that include the header. `exportText` is a member template and is not covered; the
// `Export` methods below instantiate it.
template class V::Telemetry::FileExporter<PushMetricExporter,
                                          OStreamMetricExporter>;
template class V::Telemetry::FileExporter<LogRecordExporter,
                                          OStreamLogRecordExporter>;

FileMetricExporter::FileMetricExporter(std::string path)
    : FileExporter(std::move(path)) {
  // Created here because the base constructor leaves `textExporter` null. The stream must outlive
  // it, which the member order in the base ensures: `textExporter` is declared last and so
  // destroyed first.
  textExporter = std::make_unique<OStreamMetricExporter>(
      *bufferStream, AggregationTemporality::Cumulative);
}

ExportResult FileMetricExporter::Export(const ResourceMetrics &metrics) {
  return exportText(metrics);
}

AggregationTemporality
FileMetricExporter::GetAggregationTemporality(InstrumentType type) const {
  return textExporter->GetAggregationTemporality(type);
}

FileLogRecordExporter::FileLogRecordExporter(std::string path)
    : FileExporter(std::move(path)) {
  textExporter = std::make_unique<OStreamLogRecordExporter>(*bufferStream);
}

std::unique_ptr<LogRecord> FileLogRecordExporter::MakeRecordable() {
  return textExporter->MakeRecordable();
}

ExportResult FileLogRecordExporter::Export(LogRecordBatch &records) {
  return exportText(records);
}

//===----------------------------------------------------------------------===//
// Warning once when sending fails
//===----------------------------------------------------------------------===//

/// The endpoint as shown to the user: a "user:password@" part is replaced so
/// that credentials given in the address never reach the terminal or logs.
static std::string displayEndpoint(llvm::StringRef endpoint) {
  size_t schemeEnd = endpoint.find("://");
  // Without a scheme the authority starts at 0. For "u:p@host/x" it ends at 8, the last '@' is at
  // 3, and the result is "<credentials>@host/x".
  size_t authorityStart = schemeEnd == llvm::StringRef::npos ? 0 : schemeEnd + 3;
  size_t authorityEnd = endpoint.find_first_of("/?#", authorityStart);
  llvm::StringRef authority = endpoint.slice(authorityStart, authorityEnd);
  // Takes the last '@', so a password that itself contains one is replaced whole.
  size_t at = authority.rfind('@');
  if (at == llvm::StringRef::npos)
    return endpoint.str();
  return (endpoint.take_front(authorityStart) + "<credentials>" +
          endpoint.drop_front(authorityStart + at))
      .str();
}

void V::Telemetry::warnTelemetryExportFailure(const ExportFailureFlag &flag,
                                              llvm::StringRef endpoint) {
  // The atomic exchange returns the previous value, so when several threads fail together only one
  // sees false and prints. A null flag means no warning at all.
  if (!flag || flag->exchange(true))
    return;
  std::string message = "Warning: telemetry export to ";
  message += endpoint.empty() ? std::string("<unknown>") : displayEndpoint(endpoint);
  message += " failed (endpoint may be unreachable). Set "
             "VANTREL_TELEMETRY_ENABLED=0 to disable telemetry if you are in a "
             "restricted network environment.\n";
  // One unbuffered write to the descriptor: concurrent output cannot split
  // the line, and a detached export thread that fails while the process
  // exits touches no stream object that exit may already have destroyed.
  writeToStandardError(message);
}

//===----------------------------------------------------------------------===//
// Sending from detached threads
//===----------------------------------------------------------------------===//

bool V::Telemetry::waitForPendingExports(DetachedExportState &state,
                                         std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(state.mutex);
  // The deadline is fixed once, so repeated wake-ups cannot prolong the wait.
  auto deadline = deadlineAfter(timeout);
  while (state.pendingExports != 0) {
    // Waiting releases the mutex, which lets finishing threads lower the count. After a timeout
    // the count is read once more, so an export that ended right at the deadline still gives true.
    if (state.condition.wait_until(lock, deadline) == std::cv_status::timeout ||
        std::chrono::steady_clock::now() >= deadline)
      return state.pendingExports == 0;
  }
  return true;
}

DetachedThreadLogRecordExporter::DetachedThreadLogRecordExporter(
    std::shared_ptr<LogRecordExporter> wrapped)
    : state(std::make_shared<DetachedExportState>()) {
  state->exporter = std::move(wrapped);
}

DetachedThreadLogRecordExporter::~DetachedThreadLogRecordExporter() {
  int64_t timeout;
  {
    // The timeout is copied out and the lock released first, because `waitForPendingExports` locks
    // the same non-recursive mutex. Threads still running after the wait hold their own reference
    // to the state and do not touch this object.
    std::lock_guard<std::mutex> lock(state->mutex);
    timeout = state->flushTimeoutMicros;
  }
  waitForPendingExports(*state, std::chrono::microseconds(timeout));
}

std::unique_ptr<LogRecord> DetachedThreadLogRecordExporter::MakeRecordable() {
  return state->exporter->MakeRecordable();
}

static void finishDetachedExport(DetachedExportState &state) {
  // The count changes under the mutex so that a waiter cannot miss the notification between
  // checking the count and going to sleep.
  std::lock_guard<std::mutex> lock(state.mutex);
  if (--state.pendingExports == 0)
    state.condition.notify_all();
}

// Success means only that the batch was handed over. Batches can overlap in the wrapped exporter
// and finish in any order, so it must accept concurrent `Export` calls.
ExportResult DetachedThreadLogRecordExporter::Export(LogRecordBatch &records) {
  // A batch holds unique pointers and cannot be copied. Sharing it makes the lambda below
  // copyable: the thread gets a copy, and the original remains usable if no thread starts.
  auto batch = std::make_shared<LogRecordBatch>(std::move(records));
  // A moved-from vector has unspecified contents; this guarantees the caller an empty batch.
  records.clear();
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // Counted before the thread starts; otherwise a flush right after this call could find zero
    // pending and return too early.
    ++state->pendingExports;
  }
  auto send = [state = state, batch] {
    // The wrapped exporter reports its own failures.
    (void)state->exporter->Export(*batch);
    finishDetachedExport(*state);
  };
  try {
    std::thread(send).detach();
  } catch (const std::system_error &) {
    // No thread to be had: send from this thread rather than drop the
    // records or end the process. The exporter's own timeout bounds the wait.
    send();
  }
  return ExportResult::Success;
}

bool DetachedThreadLogRecordExporter::ForceFlush(std::chrono::microseconds timeout) {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // Remembered for the destructor, which waits this long again. A negative timeout is stored as
    // 0, and two days (172800000000) as one day (86400000000).
    state->flushTimeoutMicros =
        std::max<int64_t>(0, std::min<int64_t>(timeout.count(), kMaxTelemetryWait.count()));
  }
  return waitForPendingExports(*state, timeout);
}

// The wrapped exporter is not shut down, since detached threads may still be sending through it;
// the destructor does the waiting.
bool DetachedThreadLogRecordExporter::Shutdown(std::chrono::microseconds) {
  return true;
}

//===----------------------------------------------------------------------===//
// Assembly
//===----------------------------------------------------------------------===//

std::string V::Telemetry::getDefaultTelemetryEndpoint() {
  return std::string("https://") + ZELK_TELEMETRY_HOST + ":443";
}

// Ten minutes between periodic metric exports.
static constexpr std::chrono::milliseconds kExportInterval{600000};
static constexpr std::chrono::milliseconds kExportTimeout{1000};
// Three seconds, in place of the ten that `OtlpHttpExporterOptions` has by default.
static constexpr std::chrono::nanoseconds kRequestTimeout{3000000000LL};

/// The explicit bucket boundaries, in milliseconds, of every "*.time"
/// histogram.
static const double kTimeBoundaries[] = {0,     50,    100,   250,   500,   750,   1000,
                                         2500,  5000,  7500,  10000, 12500, 15000, 17500,
                                         20000, 25000, 30000, 40000, 50000};

TelemetryPipelines V::Telemetry::assembleTelemetryPipelines(const ConfigMap &config,
                                                            bool enabled,
                                                            const Resource &resource) {
  TelemetryPipelines pipelines;
  pipelines.meterProvider = std::make_unique<MeterProvider>(resource);

  InstrumentSelector instrument;
  instrument.type = InstrumentType::Histogram;
  // The name must end in ".time" with the dot: "parse.time" matches, "parsetime" does not. The
  // unit must also be exactly "ms".
  instrument.namePattern = ".*\\.time$";
  instrument.unit = "ms";
  MetricView view;
  // The 19 boundaries give 20 buckets. A value of 100 falls in bucket 2 (above 50, up to 100), 120
  // in bucket 3, and anything above 50000 in the last.
  view.boundaries.assign(std::begin(kTimeBoundaries), std::end(kTimeBoundaries));
  view.recordMinMax = true;
  pipelines.meterProvider->addView(instrument, MeterSelector(), view);

  // One flag for both network exporters: if metrics and logs both fail, only the first failure is
  // reported, with its own endpoint.
  auto flag = std::make_shared<std::atomic<bool>>(false);

  if (enabled) {
    std::string metricsFile =
        sources::getConfigString(config, "telemetry.exporters.metrics.file_path");
    if (!metricsFile.empty())
      pipelines.meterProvider->addMetricReader(std::make_unique<PeriodicMetricReader>(
          std::make_unique<FileMetricExporter>(metricsFile), kExportInterval,
          kExportTimeout));

    std::string metricsEndpoint =
        sources::getConfigString(config, "telemetry.exporters.metrics.http_endpoint");
    // Metrics have no default endpoint, unlike logs below, so they go over the network only when
    // one is configured.
    if (!metricsEndpoint.empty()) {
      OtlpHttpExporterOptions options;
      options.url = metricsEndpoint + "/v1/metrics";
      options.timeout = kRequestTimeout;
      // A null exporter leaves this reader out, and the rest of the pipeline is still built.
      if (auto exporter = createOtlpHttpMetricExporter(options))
        pipelines.meterProvider->addMetricReader(std::make_unique<PeriodicMetricReader>(
            std::make_unique<WarnOnFailureMetricExporter>(std::move(exporter),
                                                          metricsEndpoint, flag),
            kExportInterval, kExportTimeout));
    }
  }

  std::string logsEndpoint =
      sources::getConfigString(config, "telemetry.exporters.logs.http_endpoint");
  if (logsEndpoint.empty())
    logsEndpoint = getDefaultTelemetryEndpoint();

  std::vector<std::unique_ptr<LogRecordProcessor>> processors;
  if (enabled) {
    std::string logsFile =
        sources::getConfigString(config, "telemetry.exporters.logs.file_path");
    if (!logsFile.empty())
      processors.push_back(std::make_unique<SimpleLogRecordProcessor>(
          std::make_unique<FileLogRecordExporter>(logsFile)));

    OtlpHttpExporterOptions options;
    options.url = logsEndpoint + "/v1/logs";
    options.timeout = kRequestTimeout;
    if (auto exporter = createOtlpHttpLogRecordExporter(options)) {
      // The warning wrapper must sit inside the detached exporter, where it sees the real result
      // of the send. Outside, it would see only the immediate success and never warn.
      auto warning = std::make_shared<WarnOnFailureLogRecordExporter>(
          std::move(exporter), logsEndpoint, flag);
      processors.push_back(std::make_unique<SimpleLogRecordProcessor>(
          std::make_unique<DetachedThreadLogRecordExporter>(std::move(warning))));
    }
  }

  // Made even when telemetry is disabled, so callers get non-null providers either way.
  pipelines.loggerProvider =
      std::make_shared<LoggerProvider>(std::move(processors), resource);
  pipelines.eventLoggerProvider = std::make_shared<EventLoggerProvider>();
  return pipelines;
}
