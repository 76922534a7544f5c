//===- TelemetrySDK.h - Telemetry records, providers and exporters --------===//
//
// The small telemetry SDK the compiler reports through: a resource that
// describes the process, meters whose histograms aggregate measurements, a
// meter provider whose periodic readers push the aggregated metrics to
// exporters, and a logger provider whose processors hand log records (events)
// to exporters. The record shapes follow the OpenTelemetry data model so that
// the OTLP exporters can send them unchanged. Nothing here depends on the
// wire encoding; that lives with the OTLP exporter.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_TELEMETRY_TELEMETRYSDK_H
#define ZADO_SUPPORT_TELEMETRY_TELEMETRYSDK_H

#include "ZADO/support/telemetry/TelemetryAttributes.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace V {
namespace Telemetry {

/// Nanoseconds since the Unix epoch.
uint64_t nowUnixNanos();

/// The longest any telemetry wait lasts: one day. Longer timeouts (the
/// largest duration included) are cut to it, so deadlines never overflow.
constexpr std::chrono::microseconds kMaxTelemetryWait{86400000000LL};
/// The monotonic deadline \p timeout from now, the timeout cut to
/// `kMaxTelemetryWait` and negative timeouts read as zero.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::microseconds timeout);

//===----------------------------------------------------------------------===//
// Resource and instrumentation scope
//===----------------------------------------------------------------------===//

/// What produced the telemetry: attributes that travel with every record.
class Resource {
public:
  Resource() = default;
  Resource(OwnedAttributeMap attributes, std::string schemaUrl = "")
      : attributes(std::move(attributes)), schemaUrl(std::move(schemaUrl)) {}

  /// The SDK's own description: language, name and version of the SDK.
  static Resource getDefault();
  /// A resource of \p attributes over the SDK's description and what the
  /// standard OTEL_RESOURCE_ATTRIBUTES and OTEL_SERVICE_NAME variables
  /// supply; the given attributes win, and "service.name" falls back to
  /// "unknown_service".
  static Resource create(const OwnedAttributeMap &attributes,
                         std::string schemaUrl = "");

  /// A resource that \p make makes when its attributes or schema are first
  /// read, once, whichever copy reads them; every copy reads what it made.
  static Resource createDeferred(std::function<Resource()> make);

  /// The union of both; where a key is in both, \p other's value wins.
  Resource merge(const Resource &other) const;

  const OwnedAttributeMap &getAttributes() const { return resolve().attributes; }
  const std::string &getSchemaUrl() const { return resolve().schemaUrl; }

private:
  /// The maker of a deferred resource and what it made. Reading stays inline:
  /// the HTTP exporter's library reads resources without linking the SDK.
  struct Deferred {
    std::once_flag once;
    std::function<Resource()> make;
    std::shared_ptr<const Resource> made;
  };

  /// This resource, or the one its maker made.
  const Resource &resolve() const {
    if (!deferred)
      return *this;
    Deferred &state = *deferred;
    std::call_once(state.once, [&state] {
      Resource made = state.make();
      state.made = std::make_shared<const Resource>(made.resolve());
      state.make = nullptr;
    });
    return *state.made;
  }

  OwnedAttributeMap attributes;
  std::string schemaUrl;
  std::shared_ptr<Deferred> deferred;
};

/// The meter or logger a record comes from.
struct InstrumentationScope {
  std::string name;
  std::string version;
  std::string schemaUrl;
  OwnedAttributeMap attributes;
};

enum class ExportResult { Success, Failure };

//===----------------------------------------------------------------------===//
// Metrics
//===----------------------------------------------------------------------===//

enum class AggregationTemporality { Unspecified = 0, Delta = 1, Cumulative = 2 };
enum class InstrumentType { Histogram };

/// An explicit-bucket histogram point. Bucket i counts the values v with
/// boundaries[i-1] < v <= boundaries[i]; the last bucket is unbounded.
struct HistogramPointData {
  std::vector<double> boundaries;
  std::vector<uint64_t> counts;
  double sum = 0;
  double min = 0;
  double max = 0;
  uint64_t count = 0;
  bool recordMinMax = true;
};

struct MetricPoint {
  OwnedAttributeMap attributes;
  HistogramPointData point;
};

struct MetricData {
  std::string name;
  std::string description;
  std::string unit;
  InstrumentType type = InstrumentType::Histogram;
  AggregationTemporality temporality = AggregationTemporality::Cumulative;
  uint64_t startTimeUnixNanos = 0;
  uint64_t endTimeUnixNanos = 0;
  std::vector<MetricPoint> points;
};

struct ScopeMetrics {
  std::shared_ptr<const InstrumentationScope> scope;
  std::vector<MetricData> metrics;
};

struct ResourceMetrics {
  std::shared_ptr<const Resource> resource;
  std::vector<ScopeMetrics> scopeMetrics;
};

/// An exporter that a periodic reader pushes collected metrics to.
class PushMetricExporter {
public:
  virtual ~PushMetricExporter();
  virtual ExportResult Export(const ResourceMetrics &metrics) = 0;
  virtual AggregationTemporality
  GetAggregationTemporality(InstrumentType type) const = 0;
  virtual bool ForceFlush(std::chrono::microseconds timeout) = 0;
  virtual bool Shutdown(std::chrono::microseconds timeout) = 0;
};

/// A histogram of measurements of type T.
template <typename T> class Histogram {
public:
  virtual ~Histogram() = default;
  virtual void record(T value, const AttributeMap &attributes) = 0;
  void record(T value) { record(value, AttributeMap()); }
};

/// Creates instruments. Instruments of an SDK meter aggregate into the meter
/// provider; those of the no-op meter record nothing.
class Meter {
public:
  virtual ~Meter();
  virtual std::unique_ptr<Histogram<uint64_t>>
  createUInt64Histogram(llvm::StringRef name, llvm::StringRef description = "",
                        llvm::StringRef unit = "") = 0;
};

/// Selects instruments for a view: kind, a regular expression (ECMAScript
/// grammar) that must match the whole name, and the exact unit.
struct InstrumentSelector {
  InstrumentType type = InstrumentType::Histogram;
  std::string namePattern;
  std::string unit;
};

/// Selects meters for a view; an empty field matches every meter.
struct MeterSelector {
  std::string name;
  std::string version;
  std::string schemaUrl;
};

/// How the selected instruments aggregate. Empty texts keep the
/// instrument's own name, description and unit.
struct MetricView {
  std::string name;
  std::string description;
  std::string unit;
  std::vector<double> boundaries;
  bool recordMinMax = true;
};

class MeterProviderState;

/// Collects and exports the metrics of a meter provider every interval, and
/// at once when flushed.
class PeriodicMetricReader {
public:
  PeriodicMetricReader(std::unique_ptr<PushMetricExporter> exporter,
                       std::chrono::milliseconds interval,
                       std::chrono::milliseconds timeout);
  ~PeriodicMetricReader();

  bool ForceFlush(std::chrono::microseconds timeout);
  bool Shutdown(std::chrono::microseconds timeout);

private:
  friend class MeterProvider;
  struct Worker;
  void start(std::shared_ptr<MeterProviderState> state);
  std::shared_ptr<Worker> worker;
};

/// Owns the meters, their aggregated data and the readers.
class MeterProvider {
public:
  explicit MeterProvider(Resource resource);
  ~MeterProvider();

  void addView(InstrumentSelector instrument, MeterSelector meter,
               MetricView view);
  void addMetricReader(std::unique_ptr<PeriodicMetricReader> reader);
  std::shared_ptr<Meter> getMeter(llvm::StringRef name,
                                  llvm::StringRef version = "",
                                  llvm::StringRef schemaUrl = "");

  /// Collects what the meters hold now (cumulative since the provider was
  /// made); metrics without data points are left out.
  ResourceMetrics collect();
  size_t getReaderCount() const { return readers.size(); }

  bool ForceFlush(std::chrono::microseconds timeout);
  bool Shutdown(std::chrono::microseconds timeout);

private:
  std::shared_ptr<MeterProviderState> state;
  std::vector<std::unique_ptr<PeriodicMetricReader>> readers;
  bool isShutdown = false;
};

/// Hands out a meter whose instruments record nothing.
class NoopMeterProvider {
public:
  NoopMeterProvider();
  ~NoopMeterProvider();
  std::shared_ptr<Meter> getMeter(llvm::StringRef name,
                                  llvm::StringRef version = "",
                                  llvm::StringRef schemaUrl = "");

private:
  std::shared_ptr<Meter> meter;
};

//===----------------------------------------------------------------------===//
// Logs
//===----------------------------------------------------------------------===//

/// Severity numbers of the OpenTelemetry log data model.
enum class Severity : int32_t { Unspecified = 0, Debug = 5, Info = 9, Warn = 13, Error = 17 };

/// One log record. It shares ownership of its resource and scope, so that it
/// stays valid while an exporter holds it after the provider is gone.
struct LogRecord {
  uint64_t timestampUnixNanos = 0;
  uint64_t observedTimestampUnixNanos = 0;
  Severity severity = Severity::Unspecified;
  std::string severityText;
  std::string body;
  OwnedAttributeMap attributes;
  std::array<uint8_t, 16> traceId{};
  std::array<uint8_t, 8> spanId{};
  uint8_t traceFlags = 0;
  std::shared_ptr<const Resource> resource;
  std::shared_ptr<const InstrumentationScope> scope;

  void setAttribute(llvm::StringRef key, const AttributeValue &value);
};

using LogRecordBatch = std::vector<std::unique_ptr<LogRecord>>;

class LogRecordExporter {
public:
  virtual ~LogRecordExporter();
  /// Makes an empty record for this exporter.
  virtual std::unique_ptr<LogRecord> MakeRecordable();
  virtual ExportResult Export(LogRecordBatch &records) = 0;
  virtual bool ForceFlush(std::chrono::microseconds timeout) = 0;
  virtual bool Shutdown(std::chrono::microseconds timeout) = 0;
};

class LogRecordProcessor {
public:
  virtual ~LogRecordProcessor();
  virtual void OnEmit(std::unique_ptr<LogRecord> record) = 0;
  virtual bool ForceFlush(std::chrono::microseconds timeout) = 0;
  virtual bool Shutdown(std::chrono::microseconds timeout) = 0;
};

/// Exports every record as soon as it is emitted, in the emitting thread,
/// one record per batch; calls into the exporter are serialised.
class SimpleLogRecordProcessor : public LogRecordProcessor {
public:
  explicit SimpleLogRecordProcessor(std::unique_ptr<LogRecordExporter> exporter);
  ~SimpleLogRecordProcessor() override;
  void OnEmit(std::unique_ptr<LogRecord> record) override;
  bool ForceFlush(std::chrono::microseconds timeout) override;
  bool Shutdown(std::chrono::microseconds timeout) override;

private:
  std::unique_ptr<LogRecordExporter> exporter;
  std::mutex exportMutex;
  bool isShutdown = false;
};

class LoggerProviderState;

class Logger {
public:
  Logger(std::shared_ptr<LoggerProviderState> provider,
         std::shared_ptr<const InstrumentationScope> scope);
  /// A record stamped with the current time, the resource and the scope.
  std::unique_ptr<LogRecord> CreateLogRecord();
  /// Hands the record to every processor of the provider.
  void EmitLogRecord(std::unique_ptr<LogRecord> record);
  const InstrumentationScope &getScope() const { return *scope; }

private:
  std::shared_ptr<LoggerProviderState> provider;
  std::shared_ptr<const InstrumentationScope> scope;
};

class LoggerProvider {
public:
  LoggerProvider(std::vector<std::unique_ptr<LogRecordProcessor>> processors,
                 Resource resource);
  ~LoggerProvider();

  std::shared_ptr<Logger> GetLogger(llvm::StringRef name,
                                    llvm::StringRef libraryName = "",
                                    llvm::StringRef version = "",
                                    llvm::StringRef schemaUrl = "");
  const Resource &getResource() const;
  size_t getProcessorCount() const;

  bool ForceFlush(std::chrono::microseconds timeout);
  bool Shutdown(std::chrono::microseconds timeout);

private:
  std::shared_ptr<LoggerProviderState> state;
};

/// Emits named events of one domain as log records of a delegate logger.
class EventLogger {
public:
  EventLogger(std::shared_ptr<Logger> delegate, std::string domain)
      : delegate(std::move(delegate)), domain(std::move(domain)) {}
  std::shared_ptr<Logger> GetDelegateLogger() const { return delegate; }
  /// Adds "event.domain" and "event.name" to the record and emits it.
  void EmitEvent(llvm::StringRef eventName, std::unique_ptr<LogRecord> record);

private:
  std::shared_ptr<Logger> delegate;
  std::string domain;
};

class EventLoggerProvider {
public:
  std::shared_ptr<EventLogger> CreateEventLogger(std::shared_ptr<Logger> delegate,
                                                 llvm::StringRef domain);
};

//===----------------------------------------------------------------------===//
// The SDK's own diagnostics
//===----------------------------------------------------------------------===//

enum class InternalLogLevel { None = 0, Error = 1, Warning = 2, Info = 3, Debug = 4 };

/// Sets the level up to which the SDK reports its own problems (warning by
/// default) to its handler.
void setInternalLogLevel(InternalLogLevel level);
InternalLogLevel getInternalLogLevel();
/// Replaces the handler that prints the SDK's diagnostics to standard error
/// by one that discards them (or restores the printing one).
void setInternalLogDiscarded(bool discard);
bool isInternalLogDiscarded();
/// Reports one diagnostic of the SDK itself.
void logInternal(InternalLogLevel level, llvm::StringRef message);

/// Writes \p text to the standard error descriptor directly (unbuffered):
/// safe from export threads that may still run while the process exits.
void writeToStandardError(llvm::StringRef text);

} // namespace Telemetry
} // namespace V

#endif // ZADO_SUPPORT_TELEMETRY_TELEMETRYSDK_H
