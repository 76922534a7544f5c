//===- TelemetrySources.cpp - Facts and files telemetry reads -------------===//

#include "ZADO/support/telemetry/TelemetrySources.h"

#include "ZADO/support/host/Cgroup.h"
#include "ZADO/support/host/FileLock.h"
#include "ZADO/support/host/HostInfo.h"
#include "ZADO/support/cache/CacheKey.h"
#include "ZADO/support/host/Process.h"

#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::Telemetry;

//===----------------------------------------------------------------------===//
// Configuration
//===----------------------------------------------------------------------===//

// Lookups record what they resolved in the map they are given; telemetry
// reads a few keys and leaves the caller's map as it was.

std::string sources::getConfigString(const ConfigMap &config, llvm::StringRef key) {
  ConfigMap copy = config;
  return V::getConfigString(copy, key);
}

bool sources::getConfigBool(const ConfigMap &config, llvm::StringRef key,
                            bool defaultValue) {
  ConfigMap copy = config;
  return V::getConfigBool(copy, key, defaultValue);
}

//===----------------------------------------------------------------------===//
// Host facts
//===----------------------------------------------------------------------===//

// Facts that cannot be read are left out of the telemetry records.

std::optional<sources::HostFacts> sources::getHostFacts() {
  ErrorOrValue<HostInfo> info = getHostInfo();
  if (info.isError())
    return std::nullopt;
  HostFacts facts;
  facts.cpuModel = info->cpuModel;
  facts.cpuName = info->hostCPUName;
  facts.cpuFeatures = info->features;
  facts.cores = info->coreCount;
  facts.osType = info->osType;
  facts.osVersion = info->osVersion;
  return facts;
}

std::optional<uint64_t> sources::getCgroupMilliCPULimit() {
  return V::getCgroupMilliCPULimit();
}

std::optional<std::string> sources::readMemTotal() {
  ErrorOrValue<std::string> total = V::readMemTotal();
  if (total.isError())
    return std::nullopt;
  return *total;
}

std::optional<bool> sources::isRunningInContainer() {
  ErrorOrValue<bool> inContainer = V::isRunningInContainer();
  if (inContainer.isError())
    return std::nullopt;
  return *inContainer;
}

std::vector<std::string> sources::getNetworkHardwareAddresses() {
  return V::getNetworkHardwareAddresses();
}

//===----------------------------------------------------------------------===//
// Random bytes and base64url
//===----------------------------------------------------------------------===//

ErrorOrSuccess sources::readRandomBytes(llvm::MutableArrayRef<uint8_t> buffer) {
  return RandomSource().read(buffer.data(), buffer.size());
}

std::string sources::encodeBase64Url(llvm::ArrayRef<uint8_t> bytes) {
  return V::encodeBase64Url(bytes);
}

//===----------------------------------------------------------------------===//
// Shared files
//===----------------------------------------------------------------------===//

ErrorOrSuccess
sources::appendUnderFileLock(llvm::StringRef path,
                             llvm::function_ref<void(llvm::raw_ostream &)> writer) {
  return V::appendUnderFileLock(path, writer);
}
