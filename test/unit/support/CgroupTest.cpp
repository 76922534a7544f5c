//===- CgroupTest.cpp - Containers and cgroup CPU limits on fake roots ----===//

#include "ZADO/support/host/Cgroup.h"

#include "FakeHostRoot.h"

using namespace V;

namespace {
// Builds small fake host roots and checks the CPU limit and the container verdict worked out from
// them. Most rows and cases write cgroup files into a new FakeHostRoot, pass host.get() to the
// function under test and compare the answer. The parsers and the version 2 path search are also
// called directly, to pin their messages and the order in which paths are tried. A missing limit
// is a normal result here, seen as nullopt or as a default CPUQuota, while the container check
// reports an unreadable file as an error.
const char *const V2Controllers = "cpuset cpu io memory hugetlb pids\n";
// The double slash is the spelling the path search produces: "/sys/fs/cgroup/" followed by a
// cgroup path that itself starts with a slash.
const char *const MaxFile = "/sys/fs/cgroup//user.slice/job/cpu.max";

/// A cgroup v2 machine whose process sits in /user.slice/job.
void writeV2(FakeHostRoot &host, const char *cpuMax) {
  host.write("/sys/fs/cgroup/cgroup.controllers", V2Controllers)
      .write("/proc/self/cgroup", "0::/user.slice/job\n");
  // Null leaves cpu.max out altogether, while "" creates an empty file. Both mean no limit, but
  // they reach that answer in different ways.
  if (cpuMax)
    host.write(MaxFile, cpuMax);
}
} // namespace

TEST(CgroupV2, CPUMaxContents) {
  struct Case {
    const char *content;
    // The limit is quota * 1000 / period, so 150000 over 100000 gives 1500 and 100000 over 1000000
    // gives 100. A lone 200000 gives 2000 because the period then defaults to 100000.
    std::optional<uint64_t> milliCPUs;
  } cases[] = {
      {"max 100000\n", std::nullopt},
      {"150000 100000\n", 1500},
      {"200000\n", 2000},
      {"500 100000\n", std::nullopt},      // quota below 1000
      {"100000 999\n", std::nullopt},      // period below 1000
      {"100000 1000000\n", 100},
      {"100000 1000001\n", std::nullopt},  // period above a second
      {"5000000000 100000\n", std::nullopt}, // does not fit 32 bits
      {"lots 100000\n", std::nullopt},
      {"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    // A new root for each row keeps one row's files from answering for the next.
    FakeHostRoot host;
    writeV2(host, c.content);
    EXPECT_EQ(getCgroupMilliCPULimit(host.get()), c.milliCPUs);
  }
}

TEST(CgroupV2, MaxTokenAndParserMessages) {
  // "max" becomes a quota of -1, and the period beside it is still read instead of falling back to
  // the default.
  ErrorOrValue<CPUQuota> unlimited = parseV2CPUMax("max 50000\n");
  ASSERT_TRUE(unlimited.hasValue());
  EXPECT_EQ(unlimited->quota, -1);
  EXPECT_EQ(unlimited->period, 50000);
  EXPECT_EQ(parseV2CPUMax("").getMessage(),
            "can't parse empty CPU max and period");
  EXPECT_EQ(parseV2CPUMax("x 1").getMessage(), "can't parse CPU max as an int");
  EXPECT_EQ(parseV2CPUMax("1 x").getMessage(),
            "can't parse CPU period as an int");
  // Three pieces: the period stays at its default.
  EXPECT_EQ(parseV2CPUMax("2000 3000 4000")->period, 100000);
}

TEST(CgroupV2, AncestorAndRootPaths) {
  FakeHostRoot host;
  // Only the parent group /a has a cpu.max, so the search has to climb from /a/b. 300000 over
  // 100000 is three CPUs, or 3000.
  host.write("/sys/fs/cgroup/cgroup.controllers", V2Controllers)
      .write("/proc/self/cgroup", "0::/a/b\n")
      .write("/sys/fs/cgroup//a/cpu.max", "300000 100000\n");
  EXPECT_EQ(getCgroupMilliCPULimit(host.get()), 3000u);

  FakeHostRoot top;
  top.write("/sys/fs/cgroup/cgroup.controllers", V2Controllers)
      .write("/proc/self/cgroup", "0::/\n");
  // A process in the root group with no cpu.max there gets the default quota, not an error.
  EXPECT_EQ(readCgroupCPULimit(top.get()), CPUQuota());

  // This predicate rejects every path, yet both calls end in the parse message and not the "could
  // not resolve" one. An empty path and a line without the "0::" prefix are therefore refused as
  // malformed.
  auto never = [](llvm::StringRef) { return false; };
  EXPECT_EQ(findV2CPUMaxPath("0::\n", never).getMessage(),
            "could not parse v2 CPU cgroup");
  EXPECT_EQ(findV2CPUMaxPath("1:cpu:/x\n", never).getMessage(),
            "could not parse v2 CPU cgroup");
  std::vector<std::string> tried;
  ErrorOrValue<std::string> none =
      findV2CPUMaxPath("0::/a/b\n", [&](llvm::StringRef path) {
        // Recording each path while rejecting it makes the search run to its end, which pins the
        // order: own group, parent, then the mount root.
        tried.push_back(path.str());
        return false;
      });
  EXPECT_EQ(none.getMessage(), "could not resolve CPU max file");
  EXPECT_EQ(tried, (std::vector<std::string>{"/sys/fs/cgroup//a/b/cpu.max",
                                             "/sys/fs/cgroup//a/cpu.max",
                                             "/sys/fs/cgroup//cpu.max"}));
}

TEST(CgroupV1, QuotaAndPeriodFiles) {
  struct Case {
    const char *controllers; // null: no cgroup.controllers file
    const char *cgroup;
    const char *quota;
    // With the fixed period of 100000, a quota of 250000 gives 2500. A quota of -1 means
    // unlimited, and one that does not fit 32 bits is dropped.
    std::optional<uint64_t> milliCPUs;
  } cases[] = {
      {nullptr, "4:cpu,cpuacct:/docker/abc\n", "250000\n", 2500},
      {"io memory\n", "4:cpu,cpuacct:/docker/abc\n", "250000\n", 2500},
      // "cpu" only after the second word is not seen: still version 1.
      {"io memory cpu\n", "4:cpu,cpuacct:/docker/abc\n", "250000\n", 2500},
      {nullptr, "4:cpu,cpuacct:/docker/abc\n", "-1\n", std::nullopt},
      {nullptr, "4:cpuacct,cpu:/docker/abc\n", "250000\n", std::nullopt},
      {nullptr, "4:cpu,cpuacct:\n", "250000\n", std::nullopt},
      {nullptr, "4:cpu,cpuacct:/docker/abc\n", "5000000000\n", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.cgroup) + " / " + c.quota);
    FakeHostRoot host;
    if (c.controllers)
      host.write("/sys/fs/cgroup/cgroup.controllers", c.controllers);
    // The quota and period files sit at the same place in each row, even where the cgroup line
    // lists "cpuacct,cpu" or has no path. No limit in those rows thus comes from the line itself,
    // not from absent files.
    host.write("/proc/self/cgroup", c.cgroup)
        .write("/sys/fs/cgroup/cpu//docker/abc/cpu.cfs_quota_us", c.quota)
        .write("/sys/fs/cgroup/cpu//docker/abc/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(getCgroupMilliCPULimit(host.get()), c.milliCPUs);
  }

  // Version 2 selected but only v1 files present: no limit.
  FakeHostRoot mixed;
  // Here "cpu" is the second word, which selects version 2. The cgroup file has no "0::" line, and
  // the readable version 1 files are not used as a fallback.
  mixed.write("/sys/fs/cgroup/cgroup.controllers", "cpuset cpu io\n")
      .write("/proc/self/cgroup", "4:cpu,cpuacct:/docker/abc\n")
      .write("/sys/fs/cgroup/cpu//docker/abc/cpu.cfs_quota_us", "250000\n")
      .write("/sys/fs/cgroup/cpu//docker/abc/cpu.cfs_period_us", "100000\n");
  EXPECT_FALSE(getCgroupMilliCPULimit(mixed.get()));

  EXPECT_EQ(parseV1CPUQuota("x", "1").getMessage(),
            "can't parse CPU quota as an int");
  EXPECT_EQ(parseV1CPUQuota("1", "").getMessage(),
            "can't parse CPU period as an int");
}

TEST(CgroupLimits, MissingFilesGiveNoLimit) {
  FakeHostRoot empty;
  EXPECT_EQ(readCgroupCPULimit(empty.get()), CPUQuota());
  FakeHostRoot noMax;
  writeV2(noMax, nullptr);
  EXPECT_FALSE(getCgroupMilliCPULimit(noMax.get()));
}

TEST(Container, CgroupPathsAndMounts) {
  struct Case {
    const char *cgroup;
    const char *mountinfo; // null: no mountinfo file
    // A cgroup path other than "/" settles the answer as true, even with no mountinfo file. With
    // "/" the mounts decide: an overlay root alone is not enough, but a mount source under
    // /docker/containers/ is. Blank lines are tolerated in both files.
    bool inContainer;
  } cases[] = {
      {"12:memory:/docker/3f2a\n", nullptr, true},
      {"0::/user.slice\n", nullptr, true},
      {"0::/\n", "22 1 0:21 / / rw - overlay overlay rw\n", false},
      {"0::/\n",
       "612 590 8:1 /var/lib/docker/containers/3f2a/hostname /etc/hostname rw\n",
       true},
      {"0::/\n1:name=systemd:/\n\n", "\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cgroup);
    FakeHostRoot host;
    host.write("/proc/self/cgroup", c.cgroup);
    if (c.mountinfo)
      host.write("/proc/self/mountinfo", c.mountinfo);
    ErrorOrValue<bool> result = isRunningInContainer(host.get());
    ASSERT_TRUE(result.hasValue()) << result.getMessage().str();
    EXPECT_EQ(*result, c.inContainer);
  }

  FakeHostRoot none;
  ErrorOrValue<bool> missing = isRunningInContainer(none.get());
  ASSERT_TRUE(missing.isError());
  EXPECT_TRUE(missing.getMessage().starts_with("Can't open /proc/self/cgroup: "));
  // Adding the cgroup file to the same root moves the failure one step on: "/" decides nothing, so
  // mountinfo must now be opened.
  none.write("/proc/self/cgroup", "0::/\n");
  ErrorOrValue<bool> noMounts = isRunningInContainer(none.get());
  ASSERT_TRUE(noMounts.isError());
  EXPECT_TRUE(
      noMounts.getMessage().starts_with("Can't open /proc/self/mountinfo: "));
}
