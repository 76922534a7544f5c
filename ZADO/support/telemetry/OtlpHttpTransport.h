//===- OtlpHttpTransport.h - The loadable OTLP/HTTP transport -------------===//
//
// Sending telemetry over the network needs protobuf and libcurl, whose
// libraries (curl's TLS, LDAP and Kerberos chain among them) would otherwise
// be loaded by every start of the compiler. They live in a shared library of
// their own, libZADOTelemetryHTTP.so, which the HTTP exporters load the first
// time they send. This header is the contract between the two sides; the
// library's one entry point hands out the table below.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_TELEMETRY_OTLPHTTPTRANSPORT_H
#define ZADO_SUPPORT_TELEMETRY_OTLPHTTPTRANSPORT_H

#include "ZADO/support/telemetry/TelemetrySDK.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace V {
namespace Telemetry {

/// One request of the transport.
struct OtlpHttpPost {
  /// The full address, path included.
  std::string url;
  std::string userAgent;
  /// The bound on the whole request, in milliseconds (at least 1).
  long timeoutMilliseconds = 10000;
  /// A request in flight stops when this becomes true.
  const std::atomic<bool> *cancelled = nullptr;
};

/// What the library offers. Every function takes and returns only types that
/// are defined in headers, so that the library needs nothing of the
/// compiler's own code.
struct OtlpHttpTransport {
  /// kOtlpHttpTransportVersion of the library's build.
  uint32_t version;
  /// The records as an OTLP export request in protobuf.
  std::string (*encodeMetrics)(const ResourceMetrics &metrics);
  std::string (*encodeLogs)(const LogRecordBatch &records);
  /// Posts \p body (an encoded request); true when the receiver answered
  /// with a 2xx status, else false with the reason in \p error.
  bool (*post)(const OtlpHttpPost &request, const std::string &body,
               std::string &error);
};

/// Changes whenever the table or the types it passes change.
constexpr uint32_t kOtlpHttpTransportVersion = 1;

/// The file name of the library, in the compiler's library folder.
constexpr const char *kOtlpHttpTransportLibrary = "libZADOTelemetryHTTP.so";
/// Its entry point: `const OtlpHttpTransport *zelk_otlp_http_transport()`.
constexpr const char *kOtlpHttpTransportEntry = "zelk_otlp_http_transport";

} // namespace Telemetry
} // namespace V

#endif // ZADO_SUPPORT_TELEMETRY_OTLPHTTPTRANSPORT_H
