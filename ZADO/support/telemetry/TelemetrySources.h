//===- TelemetrySources.h - What telemetry reads from the rest of support -===//
//
// Telemetry reads configuration keys, host facts, random bytes and shared
// files through these few calls. Keeping them in one place lets telemetry
// stay a leaf over the support library: each call is a thin forward to the
// support service that owns the behaviour.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_TELEMETRY_TELEMETRYSOURCES_H
#define ZADO_SUPPORT_TELEMETRY_TELEMETRYSOURCES_H

#include "ZADO/support/async/ErrorOr.h"
#include "ZADO/support/telemetry/TelemetryAttributes.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace V {
namespace Telemetry {
namespace sources {

/// The value of a configuration key after its `VANTREL_` environment
/// override; the empty text when absent.
std::string getConfigString(const ConfigMap &config, llvm::StringRef key);
/// A configuration flag: absent or empty gives \p defaultValue; "0", "false",
/// "no" and "1", "true", "yes" (any letter case) read as false and true.
bool getConfigBool(const ConfigMap &config, llvm::StringRef key,
                   bool defaultValue);

/// The host facts that travel as resource attributes. Facts that cannot be
/// gathered are absent.
struct HostFacts {
  std::string cpuModel;
  std::string cpuName;
  std::vector<std::string> cpuFeatures;
  uint64_t cores = 1;
  std::string osType;
  std::string osVersion;
};
std::optional<HostFacts> getHostFacts();
/// The cgroup CPU limit in thousandths of a CPU, when one is set.
std::optional<uint64_t> getCgroupMilliCPULimit();
/// Total memory in kilobytes as text.
std::optional<std::string> readMemTotal();
std::optional<bool> isRunningInContainer();
/// One "AA:BB:CC:DD:EE:FF" text per link-layer interface entry.
std::vector<std::string> getNetworkHardwareAddresses();

/// Fills \p buffer with random bytes.
ErrorOrSuccess readRandomBytes(llvm::MutableArrayRef<uint8_t> buffer);
/// Base64url without padding.
std::string encodeBase64Url(llvm::ArrayRef<uint8_t> bytes);

/// Appends what \p writer writes to the file at \p path, under the lock file
/// that processes sharing the file agree on; creates the file when missing.
/// The writer does not run when the lock cannot be taken or the file cannot
/// be opened.
ErrorOrSuccess appendUnderFileLock(llvm::StringRef path,
                                   llvm::function_ref<void(llvm::raw_ostream &)> writer);

} // namespace sources
} // namespace Telemetry
} // namespace V

#endif // ZADO_SUPPORT_TELEMETRY_TELEMETRYSOURCES_H
