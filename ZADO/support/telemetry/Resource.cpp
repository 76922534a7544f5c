//===- Resource.cpp - Telemetry resource and the SDK's own diagnostics ----===//

#include "ZADO/support/telemetry/TelemetrySDK.h"
#include "ZADO/support/config/Version.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/Twine.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

using namespace V::Telemetry;

// Supplies the telemetry SDK with clock helpers, the resource that describes the sender, and its
// own diagnostics on standard error. A resource is layered through merge, later sources over
// earlier ones: the SDK defaults, then the OpenTelemetry environment variables, then the caller's
// attributes. A deferred resource holds a maker function instead, and merge resolves both sides
// before it reads them. Diagnostics go through logInternal, which checks two process-wide atomics
// before it writes anything.
uint64_t V::Telemetry::nowUnixNanos() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now().time_since_epoch())
          .count());
}

std::chrono::steady_clock::time_point
V::Telemetry::deadlineAfter(std::chrono::microseconds timeout) {
  // Negative timeouts count as zero, which makes the deadline now. The cap below matters for
  // callers that pass microseconds::max(), as the tear-down of the telemetry context does: added
  // to the clock uncapped, that value would overflow the time point.
  if (timeout < std::chrono::microseconds::zero())
    timeout = std::chrono::microseconds::zero();
  return std::chrono::steady_clock::now() + std::min(timeout, kMaxTelemetryWait);
}

//===----------------------------------------------------------------------===//
// Resource
//===----------------------------------------------------------------------===//

Resource Resource::getDefault() {
  OwnedAttributeMap attributes;
  // The explicit std::string matters because the value is a variant with a bool alternative, to
  // which a bare char pointer can convert under C++17 rules.
  attributes["telemetry.sdk.language"] = std::string("cpp");
  attributes["telemetry.sdk.name"] = std::string("zelk");
  attributes["telemetry.sdk.version"] = std::string(getReleaseVersionString());
  return Resource(std::move(attributes));
}

/// Percent-decodes one text of OTEL_RESOURCE_ATTRIBUTES; a malformed escape
/// stays as written.
static std::string percentDecode(llvm::StringRef text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned value;
    // Both hex digits must lie inside the text, so "a%2Cb" becomes "a,b" while "50%" and "%zz" are
    // copied through character by character.
    if (text[i] == '%' && i + 2 < text.size() &&
        !text.substr(i + 1, 2).getAsInteger(16, value)) {
      decoded.push_back(static_cast<char>(value));
      i += 2;
      continue;
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

/// What the standard OpenTelemetry environment variables say about the
/// resource.
static Resource getEnvironmentResource() {
  OwnedAttributeMap attributes;
  if (const char *list = std::getenv("OTEL_RESOURCE_ATTRIBUTES")) {
    llvm::SmallVector<llvm::StringRef, 8> entries;
    // Splits without a limit and drops empty entries, so a trailing or doubled comma does no harm.
    llvm::StringRef(list).split(entries, ',', -1, false);
    for (llvm::StringRef entry : entries) {
      // Only the first '=' separates, so "a=b=c" gives key "a" and value "b=c". Decoding comes
      // after splitting and trimming, which lets an escaped comma, '=' or space survive as data. A
      // repeated key keeps its last value.
      auto [key, value] = entry.split('=');
      key = key.trim();
      if (key.empty() || !entry.contains('='))
        continue;
      attributes[percentDecode(key)] = percentDecode(value.trim());
    }
  }
  // Read after the list, so a non-empty OTEL_SERVICE_NAME replaces a service.name given there.
  if (const char *serviceName = std::getenv("OTEL_SERVICE_NAME"))
    if (*serviceName)
      attributes["service.name"] = std::string(serviceName);
  return Resource(std::move(attributes));
}

Resource Resource::create(const OwnedAttributeMap &attributes,
                          std::string schemaUrl) {
  Resource resource = getDefault()
                          .merge(getEnvironmentResource())
                          .merge(Resource(attributes, std::move(schemaUrl)));
  // The fallback applies only when neither the environment nor the caller named the service.
  if (!resource.attributes.count("service.name"))
    resource.attributes["service.name"] = std::string("unknown_service");
  return resource;
}

Resource Resource::createDeferred(std::function<Resource()> make) {
  // Only the maker is stored here; it is not run. The shared_ptr lets copies of this resource
  // refer to the same deferred state.
  Resource resource;
  resource.deferred = std::make_shared<Deferred>();
  resource.deferred->make = std::move(make);
  return resource;
}

Resource Resource::merge(const Resource &other) const {
  const Resource &base = resolve(), &update = other.resolve();
  OwnedAttributeMap merged = base.attributes;
  for (const auto &[key, value] : update.attributes)
    merged[key] = value;
  // The schema of the updating resource wins unless it has none.
  return Resource(std::move(merged), update.schemaUrl.empty() ? base.schemaUrl
                                                               : update.schemaUrl);
}

//===----------------------------------------------------------------------===//
// The SDK's own diagnostics
//===----------------------------------------------------------------------===//

static std::atomic<InternalLogLevel> internalLogLevel{InternalLogLevel::Warning};
// Silences logInternal at every level while true; direct calls of writeToStandardError are not
// affected.
static std::atomic<bool> internalLogDiscarded{false};

void V::Telemetry::setInternalLogLevel(InternalLogLevel level) {
  internalLogLevel = level;
}
InternalLogLevel V::Telemetry::getInternalLogLevel() { return internalLogLevel; }
void V::Telemetry::setInternalLogDiscarded(bool discard) {
  internalLogDiscarded = discard;
}
bool V::Telemetry::isInternalLogDiscarded() { return internalLogDiscarded; }

void V::Telemetry::logInternal(InternalLogLevel level, llvm::StringRef message) {
  // A higher number means more detail: at the default Warning level, errors and warnings pass and
  // Info is dropped. The level also indexes the names below, so their order must follow the
  // enumeration.
  if (internalLogDiscarded || level == InternalLogLevel::None ||
      static_cast<int>(level) > static_cast<int>(internalLogLevel.load()))
    return;
  static const char *const names[] = {"", "Error", "Warning", "Info", "Debug"};
  writeToStandardError((llvm::Twine("[Telemetry ") + names[static_cast<int>(level)] +
                        "] " + message + "\n")
                           .str());
}

void V::Telemetry::writeToStandardError(llvm::StringRef text) {
  while (!text.empty()) {
    // A write may take only part of the text, so the loop continues with the rest. An interrupted
    // call is retried; any other error drops the remaining text silently, as there is nowhere left
    // to report it.
    ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    text = text.drop_front(static_cast<size_t>(written));
  }
}
