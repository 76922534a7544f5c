//===- TelemetryIds.h - Machine, session and web user identifiers ---------===//
//
// Telemetry records let one machine, one process run and one web user be
// recognised without sending what identifies them: the machine id is a
// BLAKE3 digest of the host's network hardware addresses, the session id the
// same digest continued with random bytes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_TELEMETRY_TELEMETRYIDS_H
#define ZADO_SUPPORT_TELEMETRY_TELEMETRYIDS_H

#include "ZADO/support/telemetry/TelemetryAttributes.h"

#include "llvm/ADT/ArrayRef.h"

#include <array>
#include <optional>
#include <string>

namespace V {
namespace Telemetry {

struct TelemetryIds {
  std::string machineId;
  std::string sessionId;
};

/// The process-wide identifiers, computed at the first call (thread-safely)
/// and the same for the rest of the process.
const TelemetryIds &getTelemetryIds();

/// The identifiers of a host with these hardware addresses (in any order)
/// and these random bytes.
TelemetryIds computeTelemetryIds(std::vector<std::string> hardwareAddresses,
                                 const std::array<uint8_t, 32> &randomBytes);

/// The web user id: the configuration key `web.id` when it is not empty,
/// else the first line of $HOME/.vantrel/webUserId when that is not empty.
std::optional<std::string> readWebUserId(const ConfigMap &config);

/// True when $HOME/.vantrel-internal exists (file or folder).
bool isStaffMachine();

} // namespace Telemetry
} // namespace V

#endif // ZADO_SUPPORT_TELEMETRY_TELEMETRYIDS_H
