//===- Logs.cpp - Loggers, event loggers and simple log processors --------===//

#include "ZADO/support/telemetry/TelemetrySDK.h"

using namespace V::Telemetry;

// Stamps log records with time, resource and scope and passes them through a provider's processors
// to exporters. Provider and loggers share one state object: a logger keeps it alive, so emitting
// stays valid after the provider is gone, but by then the state is marked shut down and records
// are dropped. The simple processor exports on the emitting thread, one record at a time. Event
// loggers add two attributes and then go through an ordinary logger. Shutting down is one-way;
// repeated calls return true and do nothing.
LogRecordExporter::~LogRecordExporter() = default;
LogRecordProcessor::~LogRecordProcessor() = default;

std::unique_ptr<LogRecord> LogRecordExporter::MakeRecordable() {
  return std::make_unique<LogRecord>();
}

void LogRecord::setAttribute(llvm::StringRef key, const AttributeValue &value) {
  attributes[key.str()] = toOwnedAttributeValue(value);
}

//===----------------------------------------------------------------------===//
// Simple processor
//===----------------------------------------------------------------------===//

SimpleLogRecordProcessor::SimpleLogRecordProcessor(
    std::unique_ptr<LogRecordExporter> exporter)
    : exporter(std::move(exporter)) {}

SimpleLogRecordProcessor::~SimpleLogRecordProcessor() = default;

void SimpleLogRecordProcessor::OnEmit(std::unique_ptr<LogRecord> record) {
  // Held through the export, so records emitted by several threads are exported one after another,
  // and a slow export delays the other emitters.
  std::lock_guard<std::mutex> lock(exportMutex);
  if (isShutdown || !record)
    return;
  LogRecordBatch batch;
  batch.push_back(std::move(record));
  if (exporter->Export(batch) != ExportResult::Success)
    logInternal(InternalLogLevel::Error, "log record export failed");
}

bool SimpleLogRecordProcessor::ForceFlush(std::chrono::microseconds timeout) {
  return exporter->ForceFlush(timeout);
}

bool SimpleLogRecordProcessor::Shutdown(std::chrono::microseconds timeout) {
  {
    // Taking the export mutex waits for an export in progress. Once the flag is set, OnEmit drops
    // its record, so no export from here overlaps or follows the exporter's shutdown.
    std::lock_guard<std::mutex> lock(exportMutex);
    if (isShutdown)
      return true;
    isShutdown = true;
  }
  return exporter->Shutdown(timeout);
}

//===----------------------------------------------------------------------===//
// Logger provider and loggers
//===----------------------------------------------------------------------===//

namespace V {
namespace Telemetry {
class LoggerProviderState {
public:
  std::shared_ptr<const Resource> resource;
  // Filled by the LoggerProvider constructor and not changed afterwards, so it is read without the
  // mutex, which guards the logger list and the shutdown flag.
  std::vector<std::unique_ptr<LogRecordProcessor>> processors;
  std::mutex mutex;
  /// Loggers share this state, so the state only watches them.
  std::vector<std::weak_ptr<Logger>> loggers;
  bool isShutdown = false;
};
} // namespace Telemetry
} // namespace V

Logger::Logger(std::shared_ptr<LoggerProviderState> provider,
               std::shared_ptr<const InstrumentationScope> scope)
    : provider(std::move(provider)), scope(std::move(scope)) {}

std::unique_ptr<LogRecord> Logger::CreateLogRecord() {
  auto record = std::make_unique<LogRecord>();
  uint64_t now = nowUnixNanos();
  record->timestampUnixNanos = now;
  record->observedTimestampUnixNanos = now;
  record->resource = provider->resource;
  record->scope = scope;
  return record;
}

void Logger::EmitLogRecord(std::unique_ptr<LogRecord> record) {
  if (!record)
    return;
  {
    // Covers only the flag test: a processor may export right here, and holding the lock that long
    // would block GetLogger and other emitters.
    std::lock_guard<std::mutex> lock(provider->mutex);
    if (provider->isShutdown)
      return;
  }
  std::vector<std::unique_ptr<LogRecordProcessor>> &processors = provider->processors;
  // Every processor but the last gets a copy; the last takes the record.
  for (size_t i = 0; i < processors.size(); ++i) {
    // The move empties the pointer that the copies are made from, so it has to come last. With
    // three processors the first two get copies and the third the original; with one, nothing is
    // copied.
    if (i + 1 == processors.size())
      processors[i]->OnEmit(std::move(record));
    else
      processors[i]->OnEmit(std::make_unique<LogRecord>(*record));
  }
}

LoggerProvider::LoggerProvider(std::vector<std::unique_ptr<LogRecordProcessor>> processors,
                               Resource resource)
    : state(std::make_shared<LoggerProviderState>()) {
  state->resource = std::make_shared<const Resource>(std::move(resource));
  state->processors = std::move(processors);
}

LoggerProvider::~LoggerProvider() { Shutdown(std::chrono::microseconds::max()); }

std::shared_ptr<Logger> LoggerProvider::GetLogger(llvm::StringRef name,
                                                  llvm::StringRef libraryName,
                                                  llvm::StringRef version,
                                                  llvm::StringRef schemaUrl) {
  std::lock_guard<std::mutex> lock(state->mutex);
  for (const std::weak_ptr<Logger> &known : state->loggers) {
    // The strong pointer keeps the logger alive while its scope is compared; expired entries are
    // passed over.
    std::shared_ptr<Logger> logger = known.lock();
    if (!logger)
      continue;
    const InstrumentationScope &scope = logger->getScope();
    if (scope.name == name && scope.version == version && scope.schemaUrl == schemaUrl)
      return logger;
  }
  auto scope = std::make_shared<InstrumentationScope>();
  scope->name = name.str();
  scope->version = version.str();
  scope->schemaUrl = schemaUrl.str();
  auto logger = std::make_shared<Logger>(state, std::move(scope));
  state->loggers.push_back(logger);
  return logger;
}

const Resource &LoggerProvider::getResource() const { return *state->resource; }
size_t LoggerProvider::getProcessorCount() const { return state->processors.size(); }

bool LoggerProvider::ForceFlush(std::chrono::microseconds timeout) {
  auto deadline = deadlineAfter(timeout);
  bool ok = true;
  for (const std::unique_ptr<LogRecordProcessor> &processor : state->processors) {
    auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    // A used-up budget becomes zero, not negative: if the first processor takes 500 ms of a 300 ms
    // timeout, the next gets 0. The &= does not short-circuit, so a failure does not keep later
    // processors from being flushed.
    ok &= processor->ForceFlush(std::max(remaining, std::chrono::microseconds(0)));
  }
  return ok;
}

bool LoggerProvider::Shutdown(std::chrono::microseconds timeout) {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->isShutdown)
      return true;
    // Set before the processors go down, so that new EmitLogRecord calls already return early.
    state->isShutdown = true;
  }
  bool ok = true;
  for (const std::unique_ptr<LogRecordProcessor> &processor : state->processors)
    ok &= processor->Shutdown(timeout);
  return ok;
}

//===----------------------------------------------------------------------===//
// Event loggers
//===----------------------------------------------------------------------===//

void EventLogger::EmitEvent(llvm::StringRef eventName, std::unique_ptr<LogRecord> record) {
  if (!delegate || !record)
    return;
  // Both calls replace attributes of the same name that the caller put on the record.
  record->setAttribute("event.domain", llvm::StringRef(domain));
  record->setAttribute("event.name", eventName);
  delegate->EmitLogRecord(std::move(record));
}

std::shared_ptr<EventLogger>
EventLoggerProvider::CreateEventLogger(std::shared_ptr<Logger> delegate,
                                       llvm::StringRef domain) {
  return std::make_shared<EventLogger>(std::move(delegate), domain.str());
}
