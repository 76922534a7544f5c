//===- TelemetryIds.cpp - Machine, session and web user identifiers -------===//

#include "ZADO/support/telemetry/TelemetryIds.h"
#include "ZADO/support/config/Config.h"
#include "ZADO/support/telemetry/TelemetrySources.h"

#include "llvm/Support/BLAKE3.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"

#include <algorithm>
#include <cstdlib>

using namespace V::Telemetry;

TelemetryIds
V::Telemetry::computeTelemetryIds(std::vector<std::string> hardwareAddresses,
                                  const std::array<uint8_t, 32> &randomBytes) {
  // Sorting makes the machine id independent of the order in which the
  // system lists its interfaces.
  std::sort(hardwareAddresses.begin(), hardwareAddresses.end());
  llvm::BLAKE3 hasher;
  for (const std::string &address : hardwareAddresses)
    hasher.update(llvm::StringRef(address));
  // Finalising leaves the hasher as it was, so the session id continues the
  // same input.
  llvm::BLAKE3Result<32> machineDigest = hasher.final();
  hasher.update(llvm::ArrayRef<uint8_t>(randomBytes));
  llvm::BLAKE3Result<32> sessionDigest = hasher.final();
  return TelemetryIds{sources::encodeBase64Url(machineDigest),
                      sources::encodeBase64Url(sessionDigest)};
}

const TelemetryIds &V::Telemetry::getTelemetryIds() {
  static const TelemetryIds ids = [] {
    std::array<uint8_t, 32> randomBytes{};
    // A failing random source leaves the unfilled bytes zero.
    (void)sources::readRandomBytes(randomBytes);
    return computeTelemetryIds(sources::getNetworkHardwareAddresses(), randomBytes);
  }();
  return ids;
}

/// The web user id is one short line; a larger file is not one.
static constexpr uint64_t kMaxWebUserIdFileSize = 64 * 1024;

std::optional<std::string> V::Telemetry::readWebUserId(const ConfigMap &config) {
  std::string configured = sources::getConfigString(config, "web.id");
  if (!configured.empty())
    return configured;
  const char *home = std::getenv("HOME");
  if (!home)
    return std::nullopt;
  llvm::SmallString<256> path(home);
  llvm::sys::path::append(path, ".vantrel", "webUserId");
  if (!llvm::sys::fs::exists(path))
    return std::nullopt;
  // Read as the configuration files are: a FIFO or a link to a device there
  // must not stop every command.
  std::string error;
  std::unique_ptr<llvm::MemoryBuffer> buffer =
      readBoundedRegularFile(path, kMaxWebUserIdFileSize, error);
  if (!buffer)
    return std::nullopt;
  llvm::StringRef content = buffer->getBuffer();
  llvm::StringRef firstLine = content.take_until(
      [](char c) { return c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
  if (firstLine.empty())
    return std::nullopt;
  return firstLine.str();
}

bool V::Telemetry::isStaffMachine() {
  const char *home = std::getenv("HOME");
  if (!home)
    return false;
  llvm::SmallString<256> path(home);
  llvm::sys::path::append(path, ".vantrel-internal");
  return llvm::sys::fs::exists(path);
}
