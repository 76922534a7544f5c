//===- OtlpHttpTransport.cpp - OTLP protobuf over HTTP --------------------===//
//
// The library that the HTTP exporters load: it encodes metrics and log
// records as OTLP export requests and posts them with libcurl. Requests are
// bounded by the given timeout, follow no redirect, speak only HTTP and HTTPS
// (certificates checked), and stop when the exporter cancels them, so that
// tear-down never waits on the network for long. It uses nothing of the
// compiler but types defined in headers.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/telemetry/OtlpHttpTransport.h"

#include "ZADO/support/telemetry/proto/logs_service.pb.h"
#include "ZADO/support/telemetry/proto/metrics_service.pb.h"

#include "llvm/ADT/STLExtras.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <mutex>

using namespace V::Telemetry;
namespace otlp_common = opentelemetry::proto::common::v1;
namespace otlp_resource = opentelemetry::proto::resource::v1;
namespace otlp_logs = opentelemetry::proto::logs::v1;
namespace otlp_metrics = opentelemetry::proto::metrics::v1;
namespace otlp_collector_logs = opentelemetry::proto::collector::logs::v1;
namespace otlp_collector_metrics = opentelemetry::proto::collector::metrics::v1;

//===----------------------------------------------------------------------===//
// Encoding
//===----------------------------------------------------------------------===//

static void encodeValue(const OwnedAttributeValue &value, otlp_common::AnyValue *out) {
  std::visit(
      [&](const auto &v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          out->set_bool_value(v);
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
                             std::is_same_v<T, uint32_t>) {
          out->set_int_value(static_cast<int64_t>(v));
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          // OTLP integers are signed 64-bit; larger values keep their bits.
          out->set_int_value(static_cast<int64_t>(v));
        } else if constexpr (std::is_same_v<T, double>) {
          out->set_double_value(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out->set_string_value(v);
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          out->set_bytes_value(std::string(v.begin(), v.end()));
        } else {
          otlp_common::ArrayValue *array = out->mutable_array_value();
          for (const auto &element : v) {
            using E = std::decay_t<decltype(element)>;
            if constexpr (std::is_same_v<T, std::vector<bool>>)
              encodeValue(OwnedAttributeValue(static_cast<bool>(element)),
                          array->add_values());
            else
              encodeValue(OwnedAttributeValue(static_cast<E>(element)),
                          array->add_values());
          }
        }
      },
      value);
}

template <typename Message>
static void encodeAttributes(const OwnedAttributeMap &attributes, Message *out) {
  for (const auto &[key, value] : attributes) {
    otlp_common::KeyValue *entry = out->add_attributes();
    entry->set_key(key);
    encodeValue(value, entry->mutable_value());
  }
}

static void encodeResource(const Resource *resource, otlp_resource::Resource *out) {
  if (resource)
    encodeAttributes(resource->getAttributes(), out);
}

static void encodeScope(const InstrumentationScope *scope,
                        otlp_common::InstrumentationScope *out) {
  if (!scope)
    return;
  out->set_name(scope->name);
  out->set_version(scope->version);
  encodeAttributes(scope->attributes, out);
}

static std::string encodeMetrics(const ResourceMetrics &metrics) {
  otlp_collector_metrics::ExportMetricsServiceRequest request;
  otlp_metrics::ResourceMetrics *resourceMetrics = request.add_resource_metrics();
  encodeResource(metrics.resource.get(), resourceMetrics->mutable_resource());
  if (metrics.resource)
    resourceMetrics->set_schema_url(metrics.resource->getSchemaUrl());
  for (const ScopeMetrics &scopeMetrics : metrics.scopeMetrics) {
    otlp_metrics::ScopeMetrics *scopeOut = resourceMetrics->add_scope_metrics();
    encodeScope(scopeMetrics.scope.get(), scopeOut->mutable_scope());
    if (scopeMetrics.scope)
      scopeOut->set_schema_url(scopeMetrics.scope->schemaUrl);
    for (const MetricData &metric : scopeMetrics.metrics) {
      otlp_metrics::Metric *metricOut = scopeOut->add_metrics();
      metricOut->set_name(metric.name);
      metricOut->set_description(metric.description);
      metricOut->set_unit(metric.unit);
      otlp_metrics::Histogram *histogram = metricOut->mutable_histogram();
      histogram->set_aggregation_temporality(
          static_cast<otlp_metrics::AggregationTemporality>(metric.temporality));
      for (const MetricPoint &point : metric.points) {
        otlp_metrics::HistogramDataPoint *pointOut = histogram->add_data_points();
        encodeAttributes(point.attributes, pointOut);
        pointOut->set_start_time_unix_nano(metric.startTimeUnixNanos);
        pointOut->set_time_unix_nano(metric.endTimeUnixNanos);
        pointOut->set_count(point.point.count);
        pointOut->set_sum(point.point.sum);
        for (uint64_t count : point.point.counts)
          pointOut->add_bucket_counts(count);
        for (double bound : point.point.boundaries)
          pointOut->add_explicit_bounds(bound);
        if (point.point.recordMinMax) {
          pointOut->set_min(point.point.min);
          pointOut->set_max(point.point.max);
        }
      }
    }
  }
  return request.SerializeAsString();
}

static std::string encodeLogs(const LogRecordBatch &records) {
  otlp_collector_logs::ExportLogsServiceRequest request;
  // Records of one resource and scope share one entry each, in the order in
  // which they first appear.
  std::vector<std::pair<const Resource *, otlp_logs::ResourceLogs *>> resources;
  std::vector<std::pair<std::pair<const Resource *, const InstrumentationScope *>,
                        otlp_logs::ScopeLogs *>>
      scopes;
  for (const std::unique_ptr<LogRecord> &record : records) {
    if (!record)
      continue;
    const Resource *resource = record->resource.get();
    const InstrumentationScope *scope = record->scope.get();
    otlp_logs::ResourceLogs *resourceLogs = nullptr;
    for (auto &[known, out] : resources)
      if (known == resource)
        resourceLogs = out;
    if (!resourceLogs) {
      resourceLogs = request.add_resource_logs();
      encodeResource(resource, resourceLogs->mutable_resource());
      if (resource)
        resourceLogs->set_schema_url(resource->getSchemaUrl());
      resources.emplace_back(resource, resourceLogs);
    }
    otlp_logs::ScopeLogs *scopeLogs = nullptr;
    for (auto &[known, out] : scopes)
      if (known.first == resource && known.second == scope)
        scopeLogs = out;
    if (!scopeLogs) {
      scopeLogs = resourceLogs->add_scope_logs();
      encodeScope(scope, scopeLogs->mutable_scope());
      if (scope)
        scopeLogs->set_schema_url(scope->schemaUrl);
      scopes.push_back({{resource, scope}, scopeLogs});
    }

    otlp_logs::LogRecord *out = scopeLogs->add_log_records();
    out->set_time_unix_nano(record->timestampUnixNanos);
    out->set_observed_time_unix_nano(record->observedTimestampUnixNanos);
    out->set_severity_number(static_cast<otlp_logs::SeverityNumber>(record->severity));
    out->set_severity_text(record->severityText);
    out->mutable_body()->set_string_value(record->body);
    encodeAttributes(record->attributes, out);
    out->set_flags(record->traceFlags);
    bool hasTrace = llvm::any_of(record->traceId, [](uint8_t b) { return b != 0; });
    if (hasTrace) {
      out->set_trace_id(std::string(record->traceId.begin(), record->traceId.end()));
      out->set_span_id(std::string(record->spanId.begin(), record->spanId.end()));
    }
  }
  return request.SerializeAsString();
}

//===----------------------------------------------------------------------===//
// Posting
//===----------------------------------------------------------------------===//

namespace {
/// A response body is read only to be discarded; keep at most this much.
constexpr size_t kMaxResponseBytes = 64 * 1024;

size_t discardResponse(char *data, size_t size, size_t count, void *sink) {
  auto *body = static_cast<std::string *>(sink);
  size_t bytes = size * count;
  if (body->size() < kMaxResponseBytes)
    body->append(data, std::min(bytes, kMaxResponseBytes - body->size()));
  return bytes;
}

int abortWhenCancelled(void *flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool> *>(flag)->load() ? 1 : 0;
}

/// Posts one request; each has its own curl handle, so that several
/// threads may post at once.
bool post(const OtlpHttpPost &request, const std::string &body, std::string &error) {
  static std::once_flag curlReady;
  std::call_once(curlReady, [] {
    // A request may still be in flight, on an exporter's detached thread,
    // when the process exits. The TLS library's own exit handler would free
    // the per-thread state of every thread that used it, and that thread
    // would free its own again when it ends: the library is initialised
    // here, before curl does it, without that handler. The process's end
    // releases the library's memory.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
  if (request.cancelled && request.cancelled->load())
    return false;
  CURL *curl = curl_easy_init();
  if (!curl) {
    error = "OTLP HTTP: cannot create a request";
    return false;
  }
  curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/x-protobuf");
  headers = curl_slist_append(headers, "Expect:");
  std::string response;
  static const std::atomic<bool> never{false};
  const std::atomic<bool> *cancelled = request.cancelled ? request.cancelled : &never;

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, request.timeoutMilliseconds));
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardResponse);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(cancelled));

  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  if (code != CURLE_OK) {
    error = std::string("OTLP HTTP request failed: ") + curl_easy_strerror(code);
    return false;
  }
  if (status < 200 || status >= 300) {
    error = "OTLP HTTP request rejected with status " + std::to_string(status);
    return false;
  }
  return true;
}
} // namespace

extern "C" __attribute__((visibility("default"))) const OtlpHttpTransport *
zelk_otlp_http_transport() {
  static const OtlpHttpTransport transport = {kOtlpHttpTransportVersion,
                                              encodeMetrics, encodeLogs, post};
  return &transport;
}
