//===- TextExporters.cpp - Readable text form of metrics and log records --===//
//
// The text that the file exporters append: one brace-delimited block per
// metric data point or log record, with the resource and the scope spelled
// out, so that a file is self-describing when read on its own.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/telemetry/TelemetryExporters.h"

#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"

using namespace V::Telemetry;

static void printAttributes(llvm::raw_ostream &os, const OwnedAttributeMap &attributes,
                            llvm::StringRef indent) {
  for (const auto &[key, value] : attributes) {
    os << indent << key << ": ";
    printAttributeValue(os, value);
    os << "\n";
  }
}

template <typename T>
static void printList(llvm::raw_ostream &os, const std::vector<T> &values) {
  printAttributeValue(os, OwnedAttributeValue(values));
}

static const char *temporalityName(AggregationTemporality temporality) {
  switch (temporality) {
  case AggregationTemporality::Delta:
    return "delta";
  case AggregationTemporality::Cumulative:
    return "cumulative";
  case AggregationTemporality::Unspecified:
    break;
  }
  return "unspecified";
}

ExportResult OStreamMetricExporter::Export(const ResourceMetrics &metrics) {
  if (isShutdown)
    return ExportResult::Failure;
  for (const ScopeMetrics &scopeMetrics : metrics.scopeMetrics) {
    for (const MetricData &metric : scopeMetrics.metrics) {
      for (const MetricPoint &point : metric.points) {
        const HistogramPointData &data = point.point;
        os << "{\n";
        os << "  scope name    : " << scopeMetrics.scope->name << "\n";
        os << "  scope version : " << scopeMetrics.scope->version << "\n";
        os << "  schema url    : " << scopeMetrics.scope->schemaUrl << "\n";
        os << "  name          : " << metric.name << "\n";
        os << "  description   : " << metric.description << "\n";
        os << "  unit          : " << metric.unit << "\n";
        os << "  type          : HistogramPointData\n";
        os << "  temporality   : " << temporalityName(metric.temporality) << "\n";
        os << "  start time    : " << metric.startTimeUnixNanos << "\n";
        os << "  end time      : " << metric.endTimeUnixNanos << "\n";
        os << "  count         : " << data.count << "\n";
        os << "  sum           : ";
        printAttributeValue(os, OwnedAttributeValue(data.sum));
        os << "\n";
        if (data.recordMinMax) {
          os << "  min           : ";
          printAttributeValue(os, OwnedAttributeValue(data.min));
          os << "\n  max           : ";
          printAttributeValue(os, OwnedAttributeValue(data.max));
          os << "\n";
        }
        os << "  buckets       : ";
        printList(os, data.boundaries);
        os << "\n  counts        : ";
        printList(os, data.counts);
        os << "\n  attributes    :\n";
        printAttributes(os, point.attributes, "    ");
        os << "  resource      :\n";
        if (metrics.resource)
          printAttributes(os, metrics.resource->getAttributes(), "    ");
        os << "}\n";
      }
    }
  }
  return ExportResult::Success;
}

bool OStreamMetricExporter::ForceFlush(std::chrono::microseconds) {
  os.flush();
  return true;
}

bool OStreamMetricExporter::Shutdown(std::chrono::microseconds) {
  isShutdown = true;
  return true;
}

static const char *severityName(Severity severity) {
  switch (severity) {
  case Severity::Debug:
    return "DEBUG";
  case Severity::Info:
    return "INFO";
  case Severity::Warn:
    return "WARN";
  case Severity::Error:
    return "ERROR";
  case Severity::Unspecified:
    break;
  }
  return "INVALID";
}

ExportResult OStreamLogRecordExporter::Export(LogRecordBatch &records) {
  if (isShutdown)
    return ExportResult::Failure;
  for (const std::unique_ptr<LogRecord> &record : records) {
    if (!record)
      continue;
    os << "{\n";
    os << "  timestamp          : " << record->timestampUnixNanos << "\n";
    os << "  observed_timestamp : " << record->observedTimestampUnixNanos << "\n";
    os << "  severity_num       : " << static_cast<int32_t>(record->severity) << "\n";
    os << "  severity_text      : "
       << (record->severityText.empty() ? llvm::StringRef(severityName(record->severity))
                                        : llvm::StringRef(record->severityText))
       << "\n";
    os << "  body               : " << record->body << "\n";
    os << "  resource           :\n";
    if (record->resource)
      printAttributes(os, record->resource->getAttributes(), "    ");
    os << "  attributes         :\n";
    printAttributes(os, record->attributes, "    ");
    os << "  trace_id           : ";
    for (uint8_t byte : record->traceId)
      os << llvm::format_hex_no_prefix(byte, 2);
    os << "\n  span_id            : ";
    for (uint8_t byte : record->spanId)
      os << llvm::format_hex_no_prefix(byte, 2);
    os << "\n  trace_flags        : " << llvm::format_hex_no_prefix(record->traceFlags, 2)
       << "\n";
    os << "  scope              :\n";
    if (record->scope) {
      os << "    name             : " << record->scope->name << "\n";
      os << "    version          : " << record->scope->version << "\n";
      os << "    schema_url       : " << record->scope->schemaUrl << "\n";
    }
    os << "}\n";
  }
  return ExportResult::Success;
}

bool OStreamLogRecordExporter::ForceFlush(std::chrono::microseconds) {
  os.flush();
  return true;
}

bool OStreamLogRecordExporter::Shutdown(std::chrono::microseconds) {
  isShutdown = true;
  return true;
}
