//===- Cgroup.cpp - Container detection and cgroup CPU limits -------------===//

#include "ZADO/support/host/Cgroup.h"
#include "ZADO/support/host/HostFiles.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/FileSystem.h"

using namespace V;

namespace {
/// Up to three pieces split at " ": the first two words and the rest.
llvm::SmallVector<llvm::StringRef> firstWords(llvm::StringRef content) {
  llvm::SmallVector<llvm::StringRef> pieces;
  // Dropping empty pieces makes a run of spaces count as one separator. "cpuset cpu io memory"
  // becomes "cpuset", "cpu" and "io memory".
  content.split(pieces, ' ', /*MaxSplit=*/2, /*KeepEmpty=*/false);
  return pieces;
}

// getAsInteger returns true on failure, which covers empty text, trailing characters and values
// outside int32_t, so value is read only once it has been set.
std::optional<int32_t> parseInt32(llvm::StringRef text) {
  int32_t value;
  if (text.getAsInteger(10, value))
    return std::nullopt;
  return value;
}

// The numbers are microseconds: apart from -1, a quota must be at least 1 ms, and the period must
// lie between 1 ms and 1 s. A quota of 0 is rejected. The lower bound on the period also keeps
// getCgroupMilliCPULimit from dividing by zero.
bool isValidQuota(const CPUQuota &quota) {
  return (quota.quota == -1 || quota.quota >= 1000) && quota.period >= 1000 &&
         quota.period <= 1000000;
}
} // namespace

// A cgroup path below the root answers true before mountinfo is even opened. drop_back removes the
// last character of a line, so "0::/" has no slash left while "0::/user.slice" still has one.
ErrorOrValue<bool> V::isRunningInContainer(llvm::StringRef root) {
  ErrorOrValue<std::string> cgroup = readHostFile(root, "/proc/self/cgroup");
  if (cgroup.isError())
    return ErrorOrSuccess("Can't open /proc/self/cgroup: " + cgroup.getMessage());
  // A cgroup path below the root (12:memory:/docker/3f2a, 0::/user.slice).
  for (llvm::StringRef line : nonEmptyLines(*cgroup))
    if (line.drop_back().contains('/'))
      return true;

  ErrorOrValue<std::string> mounts = readHostFile(root, "/proc/self/mountinfo");
  if (mounts.isError())
    return ErrorOrSuccess("Can't open /proc/self/mountinfo: " +
                          mounts.getMessage());
  for (llvm::StringRef line : nonEmptyLines(*mounts))
    if (line.contains("/docker/containers/"))
      return true;
  return false;
}

ErrorOrValue<std::string> V::findV1CPUCgroupPath(llvm::StringRef content) {
  for (llvm::StringRef line : nonEmptyLines(content)) {
    llvm::SmallVector<llvm::StringRef> fields;
    // Empty fields are kept so that the path stays at index 2: "0::/a" gives "0", "" and "/a", and
    // is passed over because its middle field does not match.
    line.split(fields, ':', /*MaxSplit=*/-1, /*KeepEmpty=*/true);
    if (fields.size() < 3 || fields[1].trim(HostBlanks) != "cpu,cpuacct")
      continue;
    llvm::StringRef path = fields[2].trim(HostBlanks);
    // An empty path ends the search with the error below; later lines are not tried.
    if (path.empty())
      break;
    return path.str();
  }
  return ErrorOrSuccess::staticError("could not parse v1 CPU cgroup");
}

ErrorOrValue<CPUQuota> V::parseV1CPUQuota(llvm::StringRef quotaContent,
                                          llvm::StringRef periodContent) {
  std::optional<int32_t> quota = parseInt32(quotaContent.trim(HostBlanks));
  if (!quota)
    return ErrorOrSuccess::staticError("can't parse CPU quota as an int");
  std::optional<int32_t> period = parseInt32(periodContent.trim(HostBlanks));
  if (!period)
    return ErrorOrSuccess::staticError("can't parse CPU period as an int");
  return CPUQuota{*quota, *period};
}

// Walks from the process's own cgroup up to the top. For "0::/a/b" the candidates are "/a/b", "/a"
// and the empty path, hence one attempt more than there are slashes. The result is relative to
// /sys/fs/cgroup and is empty when only the top level has the file.
ErrorOrValue<std::string>
V::findV2CPUMaxPath(llvm::StringRef content,
                    llvm::function_ref<bool(llvm::StringRef)> exists) {
  std::optional<llvm::StringRef> unified;
  for (llvm::StringRef line : nonEmptyLines(content))
    if (line.starts_with("0::")) {
      unified = line;
      break;
    }
  if (!unified || *unified == "0::")
    return ErrorOrSuccess::staticError("could not parse v2 CPU cgroup");

  llvm::StringRef path = unified->drop_front(3).trim(HostBlanks);
  size_t attempts = path.count('/') + 1;
  for (size_t i = 0; i < attempts; ++i) {
    // The tested string is a temporary that ends with this statement, so exists must not keep a
    // reference to it.
    if (exists(("/sys/fs/cgroup/" + path + "/cpu.max").str()))
      return path.str();
    size_t slash = path.rfind('/');
    if (slash == llvm::StringRef::npos)
      break;
    path = path.take_front(slash);
  }
  return ErrorOrSuccess::staticError("could not resolve CPU max file");
}

ErrorOrValue<CPUQuota> V::parseV2CPUMax(llvm::StringRef content) {
  llvm::SmallVector<llvm::StringRef> pieces = firstWords(content);
  if (pieces.empty())
    return ErrorOrSuccess::staticError("can't parse empty CPU max and period");
  // The defaults cover what the text leaves out: "max 50000" keeps quota at -1 and sets the
  // period, while "50000" alone sets the quota and keeps the period at 100000.
  CPUQuota result;
  if (pieces[0] != "max") {
    std::optional<int32_t> quota = parseInt32(pieces[0].trim(HostBlanks));
    if (!quota)
      return ErrorOrSuccess::staticError("can't parse CPU max as an int");
    result.quota = *quota;
  }
  if (pieces.size() == 2) {
    std::optional<int32_t> period = parseInt32(pieces[1].trim(HostBlanks));
    if (!period)
      return ErrorOrSuccess::staticError("can't parse CPU period as an int");
    result.period = *period;
  }
  return result;
}

namespace {
/// cgroup v2 is used when its cpu controller is enabled. Only the first two
/// words of cgroup.controllers are looked at.
bool usesCgroupV2(llvm::StringRef root) {
  ErrorOrValue<std::string> controllers =
      readHostFile(root, "/sys/fs/cgroup/cgroup.controllers");
  // An unreadable controllers file selects v1 instead of reporting an error.
  if (controllers.isError())
    return false;
  llvm::SmallVector<llvm::StringRef> pieces = firstWords(*controllers);
  for (size_t i = 0; i < pieces.size() && i < 2; ++i)
    if (pieces[i].trim(HostBlanks) == "cpu")
      return true;
  return false;
}

std::optional<CPUQuota> readV2Limit(llvm::StringRef root,
                                    llvm::StringRef cgroup) {
  // Candidates come without the root prefix; the callback adds it, so the file tested here is the
  // one that is read below.
  ErrorOrValue<std::string> path =
      findV2CPUMaxPath(cgroup, [&](llvm::StringRef candidate) {
        return llvm::sys::fs::exists(hostPath(root, candidate));
      });
  if (path.isError())
    return std::nullopt;
  ErrorOrValue<std::string> content =
      readHostFile(root, "/sys/fs/cgroup/" + *path + "/cpu.max");
  if (content.isError())
    return std::nullopt;
  ErrorOrValue<CPUQuota> quota = parseV2CPUMax(*content);
  if (quota.isError())
    return std::nullopt;
  return *quota;
}

std::optional<CPUQuota> readV1Limit(llvm::StringRef root,
                                    llvm::StringRef cgroup) {
  ErrorOrValue<std::string> path = findV1CPUCgroupPath(cgroup);
  if (path.isError())
    return std::nullopt;
  std::string directory = "/sys/fs/cgroup/cpu/" + *path;
  ErrorOrValue<std::string> quota =
      readHostFile(root, directory + "/cpu.cfs_quota_us");
  if (quota.isError())
    return std::nullopt;
  ErrorOrValue<std::string> period =
      readHostFile(root, directory + "/cpu.cfs_period_us");
  if (period.isError())
    return std::nullopt;
  ErrorOrValue<CPUQuota> parsed = parseV1CPUQuota(*quota, *period);
  if (parsed.isError())
    return std::nullopt;
  return *parsed;
}
} // namespace

// The hierarchy is chosen once: when v2 is in use but yields nothing, v1 is not tried. A failure
// on either path, or a value that isValidQuota rejects, ends in the default CPUQuota.
CPUQuota V::readCgroupCPULimit(llvm::StringRef root) {
  bool v2 = usesCgroupV2(root);
  ErrorOrValue<std::string> cgroup = readHostFile(root, "/proc/self/cgroup");
  if (cgroup.isError())
    return CPUQuota();
  std::optional<CPUQuota> quota =
      v2 ? readV2Limit(root, *cgroup) : readV1Limit(root, *cgroup);
  if (!quota || !isValidQuota(*quota))
    return CPUQuota();
  return *quota;
}

std::optional<uint64_t> V::getCgroupMilliCPULimit(llvm::StringRef root) {
  CPUQuota quota = readCgroupCPULimit(root);
  if (quota.quota < 0)
    return std::nullopt;
  // Widening before the multiplication keeps a large quota from overflowing 32 bits. 150000 over
  // 100000 gives 1500; the division rounds down, so 1000 over 300000 gives 3.
  return uint64_t(quota.quota) * 1000 / uint64_t(quota.period);
}
