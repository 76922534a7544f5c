//===- CoreGroups.h - Physical cores and processor order ------------------===//
//
// The host description records which logical processors the compiler may
// run on, grouped into physical cores and packages, and an order of
// processors that puts one thread on every distinct core before the second
// hardware thread of any core. The grouping comes from the process's CPU
// affinity mask and the processor, physical id and core id lines of
// /proc/cpuinfo.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_COREGROUPS_H
#define ZADO_SUPPORT_COREGROUPS_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <bitset>
#include <cstdint>
#include <vector>

namespace V {

/// Processors 0 to 1023 the process may run on.
using AffinityMask = std::bitset<1024>;

/// Packages in ascending physical id; in each, cores in ascending core id;
/// in each core, its processor numbers in ascending order.
using CoreProcessors = llvm::SmallVector<uint64_t, 2>;
using PackageCores = llvm::SmallVector<CoreProcessors, 16>;
using CoreGroups = llvm::SmallVector<PackageCores, 1>;

/// An entry of the processor order that names no particular processor.
inline constexpr uint64_t NoProcessor = ~uint64_t(0);

/// The processors this process's main thread may run on.
ErrorOrValue<AffinityMask> readAffinityMask();
/// The core groups of this process's affinity mask and /proc/cpuinfo (under
/// \p root).
ErrorOrValue<CoreGroups> readPhysicalCoreGroups(llvm::StringRef root = "");
ErrorOrValue<CoreGroups> parseCoreGroups(const AffinityMask &mask,
                                         llvm::StringRef cpuinfo);
/// \p n processors, first threads of every core first; entries that cannot
/// be filled are NoProcessor.
std::vector<uint64_t> orderProcessorsForPinning(const CoreGroups &groups,
                                                size_t n);

} // namespace V

#endif // ZADO_SUPPORT_COREGROUPS_H
