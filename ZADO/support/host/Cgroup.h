//===- Cgroup.h - Container detection and cgroup CPU limits ---------------===//
//
// Telemetry reports whether the compiler runs in a container and how many
// CPUs it may really use. Both come from the control-group files of the
// current process: the cgroup path and mount table for containers, and the
// CPU bandwidth settings (cgroup v2's cpu.max when its cpu controller is
// enabled, v1's cfs quota and period otherwise) for the limit.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CGROUP_H
#define ZADO_SUPPORT_CGROUP_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace V {

/// CPU time per period, in microseconds; quota -1 is no limit.
struct CPUQuota {
  int32_t quota = -1;
  int32_t period = 100000;

  friend bool operator==(const CPUQuota &a, const CPUQuota &b) {
    return a.quota == b.quota && a.period == b.period;
  }
};

/// Whether the process runs in a container; an error when /proc/self/cgroup
/// or /proc/self/mountinfo cannot be read. \p root prefixes the host paths.
ErrorOrValue<bool> isRunningInContainer(llvm::StringRef root = "");

/// The CPU bandwidth limit of the process's cgroup; never fails: anything
/// missing or invalid gives the default (no limit, period 100000).
CPUQuota readCgroupCPULimit(llvm::StringRef root = "");

/// quota x 1000 / period when there is a limit.
std::optional<uint64_t> getCgroupMilliCPULimit(llvm::StringRef root = "");

/// The v1 cgroup path of the "cpu,cpuacct" hierarchy.
ErrorOrValue<std::string> findV1CPUCgroupPath(llvm::StringRef cgroupContent);
ErrorOrValue<CPUQuota> parseV1CPUQuota(llvm::StringRef quotaContent,
                                       llvm::StringRef periodContent);
/// The v2 cgroup path, or the nearest ancestor, whose cpu.max exists;
/// \p exists tests a path such as "/sys/fs/cgroup/<path>/cpu.max".
ErrorOrValue<std::string>
findV2CPUMaxPath(llvm::StringRef cgroupContent,
                 llvm::function_ref<bool(llvm::StringRef)> exists);
/// Parses cpu.max: "max" or a quota, optionally followed by the period.
ErrorOrValue<CPUQuota> parseV2CPUMax(llvm::StringRef content);

} // namespace V

#endif // ZADO_SUPPORT_CGROUP_H
