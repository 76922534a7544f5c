//===- CoreGroups.cpp - Physical cores and processor order ----------------===//

#include "ZADO/support/host/CoreGroups.h"
#include "ZADO/support/host/HostFiles.h"

#include "llvm/ADT/STLExtras.h"

#include <sched.h>
#include <tuple>

using namespace V;

ErrorOrValue<AffinityMask> V::readAffinityMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // 128 bytes are 1024 bits, the size of AffinityMask, so mask.size() is a valid bound for
  // CPU_ISSET in the loop below.
  static_assert(sizeof(set) == 128, "the affinity mask covers 1024 processors");
  // Pid 0 means the calling thread, so the mask describes whichever thread makes this call.
  int status = sched_getaffinity(0, sizeof(set), &set);
  if (status != 0)
    return ErrorOrSuccess("can't retrieve schedule affinity for main thread: " +
                          llvm::Twine(status));
  AffinityMask mask;
  for (unsigned cpu = 0; cpu < mask.size(); ++cpu)
    mask[cpu] = CPU_ISSET(cpu, &set);
  return mask;
}

ErrorOrValue<CoreGroups> V::readPhysicalCoreGroups(llvm::StringRef root) {
  ErrorOrValue<AffinityMask> mask = readAffinityMask();
  if (mask.isError())
    return mask.takeError();
  ErrorOrValue<std::string> cpuinfo = readHostFile(root, "/proc/cpuinfo");
  if (cpuinfo.isError())
    return ErrorOrSuccess("can't open /proc/cpuinfo: " + cpuinfo.getMessage());
  return parseCoreGroups(*mask, *cpuinfo);
}

// A "core id" line closes a record and needs the processor and physical id read before it. Text
// without such lines gives empty groups, not an error.
ErrorOrValue<CoreGroups> V::parseCoreGroups(const AffinityMask &mask,
                                            llvm::StringRef cpuinfo) {
  auto illFormed = [] {
    return ErrorOrSuccess::staticError("ill-formed /proc/cpuinfo output");
  };
  int32_t processor = -1, physicalId = -1, coreId = -1;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> triples;

  llvm::SmallVector<llvm::StringRef> lines;
  cpuinfo.split(lines, '\n', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  for (llvm::StringRef line : lines) {
    auto [rawKey, rawValue] = line.split(':');
    llvm::StringRef key = rawKey.trim(HostBlanks);
    llvm::StringRef value = rawValue.trim(HostBlanks);
    int32_t *field = key == "processor"     ? &processor
                     : key == "physical id" ? &physicalId
                     : key == "core id"     ? &coreId
                                            : nullptr;
    if (!field)
      continue;
    if (value.getAsInteger(10, *field))
      return illFormed();
    if (field != &coreId)
      continue;
    if (physicalId < 0 || coreId < 0 || processor == -1)
      return illFormed();
    // Processors outside the mask are dropped here, so a core or package with no permitted
    // processor does not appear in the groups.
    if (processor >= 0 && processor <= 1023 && mask[processor]) {
      triples.emplace_back(physicalId, coreId, processor);
      processor = physicalId = coreId = -1;
    }
  }

  // Sorting brings equal packages and cores together, which the grouping loop relies on. The
  // sorted triples (0,0,0), (0,0,4), (0,1,1), (1,1,2) become package {0,4},{1} and package {2}.
  llvm::sort(triples);
  CoreGroups groups;
  for (size_t i = 0; i < triples.size(); ++i) {
    auto [package, core, cpu] = triples[i];
    // The package is compared first because core ids may repeat across packages: core 1 of package
    // 1 above must not join core 1 of package 0.
    if (i == 0 || std::get<0>(triples[i - 1]) != package) {
      groups.emplace_back();
      groups.back().emplace_back();
    } else if (std::get<1>(triples[i - 1]) != core) {
      groups.back().emplace_back();
    }
    groups.back().back().push_back(uint64_t(cpu));
  }
  return groups;
}

// Round k collects the k-th processor of each core that has one. Cores {0,4} and {1,5} with n = 4
// give 0, 1, 4, 5.
std::vector<uint64_t> V::orderProcessorsForPinning(const CoreGroups &groups,
                                                   size_t n) {
  std::vector<uint64_t> order;
  order.reserve(n);
  size_t k = 0;
  while (order.size() < n) {
    std::vector<uint64_t> collected;
    for (const PackageCores &package : groups)
      for (const CoreProcessors &core : package)
        if (core.size() > k && collected.size() < n)
          collected.push_back(core[k]);
    if (collected.empty()) {
      // With no processor at all, starting over would collect nothing
      // forever; the rest of the order names no processor.
      if (k == 0)
        break;
      // Once the deepest core is used up, the order starts again with first threads, so n = 6
      // continues the example with 0, 1.
      k = 0;
      continue;
    }
    // A round is appended whole or not at all: with n = 3 the example gives 0, 1 and then
    // NoProcessor.
    if (order.size() + collected.size() > n)
      break;
    order.insert(order.end(), collected.begin(), collected.end());
    ++k;
  }
  order.resize(n, NoProcessor);
  return order;
}
