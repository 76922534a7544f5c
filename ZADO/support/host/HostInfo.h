//===- HostInfo.h - Host CPU, memory and OS facts -------------------------===//
//
// The compiler describes the machine it runs on: the CPU (LLVM's name, the
// marketing model name, its supported features and SIMD width, cores and
// cache sizes), the operating system, the installed memory and the hardware
// addresses of its network interfaces. Telemetry reports these facts; they
// are gathered once per process.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_HOSTINFO_H
#define ZADO_SUPPORT_HOSTINFO_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace V {

struct HostInfo {
  std::string hostTriple;
  std::string osType;
  std::string hostCPUName;
  std::string cpuModel;
  std::string osVersion;
  uint64_t simdBitWidth = 128;
  std::vector<std::string> features;
  uint64_t coreCount = 1;
  /// L1 to L4, in bytes; 0 for a level the machine does not have.
  uint64_t cacheSizes[4] = {0, 0, 0, 0};
  std::optional<std::vector<uint64_t>> processorOrder;
};

/// A copy of the process-wide host description, or of the error that its
/// first computation met.
ErrorOrValue<HostInfo> getHostInfo();
/// Computes the host description afresh, with host files under \p root.
ErrorOrValue<HostInfo> computeHostInfo(llvm::StringRef root = "");

/// The distinct "model name" values of /proc/cpuinfo, sorted, joined ", ".
ErrorOrValue<std::string> readCPUModelNames(llvm::StringRef root = "");
/// PRETTY_NAME of /etc/os-release without its quotes.
ErrorOrValue<std::string> readOSPrettyName(llvm::StringRef root = "");
/// MemTotal of /proc/meminfo without its " kB" unit.
ErrorOrValue<std::string> readMemTotal(llvm::StringRef root = "");
/// Bytes of the unified or data cache of \p level seen by cpu0; 0 when the
/// machine has no such cache.
ErrorOrValue<uint64_t> readCacheSize(unsigned level, llvm::StringRef root = "");
/// readCacheSize for each of \p levels, from one walk of cpu0's caches.
std::vector<ErrorOrValue<uint64_t>>
readCacheSizes(llvm::ArrayRef<unsigned> levels, llvm::StringRef root = "");
/// 512 with any avx512 feature, 256 with avx2, 128 otherwise.
uint64_t getSIMDBitWidth(llvm::ArrayRef<std::string> features);
/// Physical cores of the processors in the affinity mask, at least 1.
uint64_t getUsableCoreCount();
/// "AA:BB:CC:DD:EE:FF" per link-layer interface address, in system order.
std::vector<std::string> getNetworkHardwareAddresses();

} // namespace V

#endif // ZADO_SUPPORT_HOSTINFO_H
