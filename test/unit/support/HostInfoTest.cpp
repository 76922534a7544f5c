//===- HostInfoTest.cpp - Host facts, cores and processor order -----------===//

#include "ZADO/support/host/CoreGroups.h"
#include "ZADO/support/host/HostInfo.h"

#include "FakeHostRoot.h"

#include <array>
#include <string>
#include <thread>
#include <vector>

using namespace V;

namespace {
// Checks how facts about a Linux host are read from text: processors grouped by package and core,
// the order in which they are pinned, model names, memory, cache sizes, and the description built
// from them. The text goes straight to a parser or into a FakeHostRoot, whose get() the readers
// take as the place to look, so an absent file is tested by not writing it. A few checks also ask
// the running machine; these compare answers with each other or test their form, because the
// values differ between machines.
AffinityMask allProcessors() {
  AffinityMask mask;
  mask.set();
  return mask;
}

// Builds one cpuinfo record, closed by a blank line. The physical id stands before the core id
// because parseCoreGroups refuses the opposite order.
std::string block(int processor, int physical, int core) {
  return "processor\t: " + std::to_string(processor) +
         "\nmodel name\t: Test CPU\nphysical id\t: " + std::to_string(physical) +
         "\ncore id\t\t: " + std::to_string(core) + "\n\n";
}

/// Two packages of two cores of two threads, numbered (package, core, thread).
CoreGroups twoByTwoByTwo() {
  // A processor's number is 4 * package + 2 * core + thread, so 6 is package 1, core 1, thread 0.
  // The even numbers are thus the first threads of their cores.
  return CoreGroups{PackageCores{{0, 1}, {2, 3}}, PackageCores{{4, 5}, {6, 7}}};
}
} // namespace

TEST(CoreGroups, ParsesAndGroups) {
  // Listed out of order: package 1 before package 0, threads apart.
  std::string cpuinfo = block(3, 1, 0) + block(0, 0, 0) + block(2, 0, 0) +
                        block(1, 0, 1) + block(4, 1, 0);
  // Processors 0 and 2 share package 0, core 0, and 1 sits alone on core 1; 3 and 4 share package
  // 1, core 0. The result follows the package ids, so package 0 comes first although a record of
  // package 1 was read first.
  ErrorOrValue<CoreGroups> groups = parseCoreGroups(allProcessors(), cpuinfo);
  ASSERT_TRUE(groups.hasValue()) << groups.getMessage().str();
  EXPECT_EQ(*groups, (CoreGroups{PackageCores{{0, 2}, {1}},
                                 PackageCores{{3, 4}}}));

  // A processor outside the mask is left out; its ids stay current until
  // overwritten by the next block.
  AffinityMask mask = allProcessors();
  mask.reset(2);
  // Processor 2 was the second thread of core 0 in package 0, so that core shrinks from {0, 2} to
  // {0} while the other cores stay as they were.
  groups = parseCoreGroups(mask, cpuinfo);
  ASSERT_TRUE(groups.hasValue());
  EXPECT_EQ(*groups, (CoreGroups{PackageCores{{0}, {1}}, PackageCores{{3, 4}}}));

  // A record without physical and core ids is no error: the parse succeeds with no groups, and
  // callers have to cope with an empty result.
  groups = parseCoreGroups(allProcessors(), "processor : 0\nmodel name : x\n");
  ASSERT_TRUE(groups.hasValue());
  EXPECT_TRUE(groups->empty());

  // The last three are number failures: a letter, a value beyond 32 bits and a negative id. All
  // five inputs end in the same message, so a caller can't tell them apart by it.
  for (const char *bad :
       {"processor : 0\ncore id : 0\nphysical id : 0\n", // core id first
        "physical id : 0\ncore id : 0\n",                 // no processor
        "processor : x\n", "processor : 99999999999\n",
        "processor : 0\nphysical id : -1\ncore id : 0\n"}) {
    ErrorOrValue<CoreGroups> result = parseCoreGroups(allProcessors(), bad);
    ASSERT_TRUE(result.isError()) << bad;
    EXPECT_EQ(result.getMessage(), "ill-formed /proc/cpuinfo output");
  }
}

TEST(CoreGroups, ProcessorOrder) {
  const uint64_t none = NoProcessor;
  CoreGroups groups = twoByTwoByTwo();
  // One pass takes one thread from each core, so four entries fill four different cores before any
  // core gets a second thread.
  EXPECT_EQ(orderProcessorsForPinning(groups, 4),
            (std::vector<uint64_t>{0, 2, 4, 6}));
  // After the first pass two entries remain, but a second pass needs four. They stay unpinned
  // instead of doubling the load on just some of the cores.
  EXPECT_EQ(orderProcessorsForPinning(groups, 6),
            (std::vector<uint64_t>{0, 2, 4, 6, none, none}));
  // Eight entries make two full passes: the first threads 0, 2, 4, 6, then their siblings 1, 3, 5,
  // 7.
  EXPECT_EQ(orderProcessorsForPinning(groups, 8),
            (std::vector<uint64_t>{0, 2, 4, 6, 1, 3, 5, 7}));
  // The first pass may be cut short: with fewer entries than cores each entry still gets a core of
  // its own.
  EXPECT_EQ(orderProcessorsForPinning(groups, 3),
            (std::vector<uint64_t>{0, 2, 4}));
  EXPECT_EQ(orderProcessorsForPinning(groups, 0), std::vector<uint64_t>{});
  // More entries than processors: the passes start over.
  EXPECT_EQ(orderProcessorsForPinning(CoreGroups{PackageCores{{0}, {1}}}, 5),
            (std::vector<uint64_t>{0, 1, 0, 1, none}));
  // No processor at all ends with entries that name none.
  EXPECT_EQ(orderProcessorsForPinning(CoreGroups{}, 3),
            (std::vector<uint64_t>{none, none, none}));
  // One package without cores must end like no package at all; passes that add nothing must not go
  // on forever.
  EXPECT_EQ(orderProcessorsForPinning(CoreGroups{PackageCores{}}, 2),
            (std::vector<uint64_t>{none, none}));
}

TEST(HostFiles, ModelsOSAndMemory) {
  FakeHostRoot host;
  host.write("/proc/cpuinfo", "model name\t: B CPU\nmodel name\t: A CPU\n"
                              "model name\t: B CPU\nflags : fpu\n")
      .write("/etc/os-release", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 13\"\n"
                                "PRETTY_NAME=\"second\"\n")
      .write("/proc/meminfo", "MemFree: 1 kB\nMemTotal:     512 kB\n");
  // The names come out sorted and without duplicates, so the text doesn't depend on the order of
  // the processors.
  EXPECT_EQ(*readCPUModelNames(host.get()), "A CPU, B CPU");
  // The first PRETTY_NAME counts and loses its quotes; the later "second" is ignored.
  EXPECT_EQ(*readOSPrettyName(host.get()), "Debian GNU/Linux 13");
  // MemTotal is a string of digits with padding and unit removed. The number isn't converted, so
  // 512 still means kB here.
  EXPECT_EQ(*readMemTotal(host.get()), "512");

  FakeHostRoot odd;
  odd.write("/proc/cpuinfo", "model name : Same\nmodel name : Same\n")
      .write("/etc/os-release", "PRETTY_NAME=Plain Name\n")
      .write("/proc/meminfo", "MemTotal: 12\n");
  EXPECT_EQ(*readCPUModelNames(odd.get()), "Same");
  // Without quotes the value runs to the end of the line, space included.
  EXPECT_EQ(*readOSPrettyName(odd.get()), "Plain Name");
  EXPECT_EQ(*readMemTotal(odd.get()), "12");

  FakeHostRoot bare;
  bare.write("/etc/os-release", "NAME=x\n").write("/proc/meminfo", "MemFree: 1 kB\n");
  // A file that lacks the field and a file that can't be opened give different messages. For the
  // latter just the start is compared, leaving the reason after the colon open.
  EXPECT_EQ(readOSPrettyName(bare.get()).getMessage(),
            "Failed to find PRETTY_NAME field in /etc/os-release.");
  EXPECT_EQ(readMemTotal(bare.get()).getMessage(),
            "Failed to find MemTotal field in /proc/meminfo.");
  EXPECT_TRUE(readCPUModelNames(bare.get())
                  .getMessage()
                  .starts_with("Can't open /proc/cpuinfo: "));
}

namespace {
// Writes one cache entry of cpu0 as sysfs lays it out. A null size leaves the size file out, which
// is how a test makes it unreadable.
void writeCacheIndex(FakeHostRoot &host, unsigned index, const char *level,
                     const char *type, const char *size) {
  std::string dir =
      "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index);
  host.write(dir + "/level", level).write(dir + "/type", type);
  if (size)
    host.write(dir + "/size", size);
}
} // namespace

TEST(HostFiles, CacheSizes) {
  FakeHostRoot host;
  writeCacheIndex(host, 0, "1\n", "Data\n", "32K\n");
  writeCacheIndex(host, 1, "1\n", "Instruction\n", "64K\n");
  writeCacheIndex(host, 2, "2\n", "Unified\n", nullptr); // unreadable: skipped
  writeCacheIndex(host, 3, "2\n", "Unified\n", "1024K\n");
  writeCacheIndex(host, 4, "3\n", "Unified\n", "32768K\n");
  EXPECT_EQ(*readCacheSize(1, host.get()), 32u * 1024);
  // Index 2 is also a level 2 unified cache but has no size file, so the search goes on to index
  // 3: 1024K is 1024 * 1024 = 1048576 bytes.
  EXPECT_EQ(*readCacheSize(2, host.get()), 1024u * 1024);
  EXPECT_EQ(*readCacheSize(3, host.get()), 33554432u);
  // A level without a cache is the value 0, not an error, and so is a host with no cache entries
  // at all.
  EXPECT_EQ(*readCacheSize(4, host.get()), 0u);

  FakeHostRoot none;
  EXPECT_EQ(*readCacheSize(1, none.get()), 0u);

  FakeHostRoot megabytes;
  writeCacheIndex(megabytes, 0, "1\n", "Data\n", "32M\n");
  // Units other than K are refused, not converted, so 32M can't be mistaken for 32 bytes or 32K.
  EXPECT_EQ(readCacheSize(1, megabytes.get()).getMessage(),
            "Cache size at index 0 is not specified in K");
  FakeHostRoot junk;
  writeCacheIndex(junk, 0, "one\n", "Data\n", "32K\n");
  EXPECT_EQ(readCacheSize(1, junk.get()).getMessage(),
            "Could not parse cache index 0 level");
  FakeHostRoot big;
  writeCacheIndex(big, 0, "1\n", std::string(40, 'x').c_str(), "32K\n");
  EXPECT_EQ(readCacheSize(1, big.get()).getMessage(),
            "File for cache index 0 type too large to read into fixed-size buffer");
  FakeHostRoot noType;
  noType.write("/sys/devices/system/cpu/cpu0/cache/index0/level", "1\n");
  // Unlike a missing size, a missing type is an error once the level has been read.
  EXPECT_TRUE(readCacheSize(1, noType.get())
                  .getMessage()
                  .starts_with("Could not open cache index 0 type: "));
}

TEST(HostFiles, CacheSizesOfSeveralLevelsInOneWalk) {
  // Each level gets what a walk of its own gives: its first unified or data
  // cache, or the first failure met before it.
  struct Case {
    const char *name;
    std::vector<std::array<const char *, 3>> indexes; // level, type, size
    // Slot 0 belongs to level 1, so the slots line up with the levels {1, 2, 3, 4} asked for
    // below.
    std::array<const char *, 4> expected;             // a size, or a message
  } cases[] = {
      {"all levels",
       {{"1\n", "Data\n", "32K\n"},
        {"1\n", "Instruction\n", "64K\n"},
        {"2\n", "Unified\n", "1024K\n"},
        {"3\n", "Unified\n", "32768K\n"}},
       {"32768", "1048576", "33554432", "0"}},
      {"a bad size fails its own level only",
       {{"1\n", "Data\n", "32K\n"},
        {"2\n", "Unified\n", "1M\n"},
        {"3\n", "Unified\n", "8K\n"}},
       {"32768", "Cache size at index 1 is not specified in K", "8192", "0"}},
      {"a bad level fails the levels not yet found",
       {{"1\n", "Data\n", "32K\n"}, {"x\n", "Unified\n", "8K\n"}},
       {"32768", "Could not parse cache index 1 level",
        "Could not parse cache index 1 level", "Could not parse cache index 1 level"}},
      {"the first cache of a level is taken",
       {{"1\n", "Data\n", "64K\n"}, {"1\n", "Data\n", "oops\n"}},
       {"65536", "0", "0", "0"}},
  };
  for (const Case &c : cases) {
    FakeHostRoot host;
    for (unsigned i = 0; i < c.indexes.size(); ++i)
      writeCacheIndex(host, i, c.indexes[i][0], c.indexes[i][1], c.indexes[i][2]);
    std::vector<ErrorOrValue<uint64_t>> sizes = readCacheSizes({1, 2, 3, 4}, host.get());
    ASSERT_EQ(sizes.size(), 4u) << c.name;
    for (unsigned level = 0; level < 4; ++level) {
      // Sizes and messages are both turned into text, so one table can hold either outcome. In the
      // last case "oops" never shows up, since level 1 was already settled by 64K = 65536.
      std::string got = sizes[level].hasValue() ? std::to_string(*sizes[level])
                                                : sizes[level].getMessage().str();
      EXPECT_EQ(got, c.expected[level]) << c.name << ", level " << level + 1;
    }
  }
}

TEST(HostInfo, ComputedFromRootAndOnce) {
  FakeHostRoot host;
  host.write("/proc/cpuinfo", block(0, 0, 0) + block(1, 0, 1))
      .write("/etc/os-release", "PRETTY_NAME=\"Test OS\"\n");
  writeCacheIndex(host, 0, "2\n", "Unified\n", "512K\n");
  ErrorOrValue<HostInfo> info = computeHostInfo(host.get());
  ASSERT_TRUE(info.hasValue()) << info.getMessage().str();
  EXPECT_EQ(info->cpuModel, "Test CPU");
  EXPECT_EQ(info->osVersion, "Test OS");
  EXPECT_EQ(info->osType, "linux");
  // The cache array is indexed by level - 1: the single level 2 entry lands in slot 1 and slot 0
  // stays 0.
  EXPECT_EQ(info->cacheSizes[0], 0u);
  EXPECT_EQ(info->cacheSizes[1], 512u * 1024);
  EXPECT_GE(info->coreCount, 1u);
  EXPECT_TRUE(info->simdBitWidth == 128 || info->simdBitWidth == 256 ||
              info->simdBitWidth == 512);
  EXPECT_TRUE(std::is_sorted(info->features.begin(), info->features.end()));
  ASSERT_TRUE(info->processorOrder);
  // The pinning order has one entry per counted core, whatever that count is.
  EXPECT_EQ(info->processorOrder->size(), info->coreCount);

  // Without a cpuinfo the description fails; without os-release it does not.
  FakeHostRoot empty;
  EXPECT_TRUE(computeHostInfo(empty.get()).isError());
  FakeHostRoot noRelease;
  noRelease.write("/proc/cpuinfo", block(0, 0, 0));
  ErrorOrValue<HostInfo> partial = computeHostInfo(noRelease.get());
  ASSERT_TRUE(partial.hasValue());
  EXPECT_EQ(partial->osVersion, "");

  // Each thread writes its own string and both are joined before the comparison, so the test
  // itself has no data race. A failure is accepted too, provided both threads get the same
  // message.
  std::string first, second;
  std::thread a([&] {
    ErrorOrValue<HostInfo> r = getHostInfo();
    first = r.hasValue() ? r->hostCPUName + r->cpuModel : r.getMessage().str();
  });
  std::thread b([&] {
    ErrorOrValue<HostInfo> r = getHostInfo();
    second = r.hasValue() ? r->hostCPUName + r->cpuModel : r.getMessage().str();
  });
  a.join();
  b.join();
  EXPECT_EQ(first, second);
}

TEST(HostInfo, SIMDWidthAndInterfaces) {
  // The widest feature present decides, and 128 is the floor when none is listed.
  EXPECT_EQ(getSIMDBitWidth({"sse4.2", "avx2"}), 256u);
  EXPECT_EQ(getSIMDBitWidth({"avx2", "avx512bw"}), 512u);
  EXPECT_EQ(getSIMDBitWidth({}), 128u);
  for (const std::string &address : getNetworkHardwareAddresses()) {
    // Six pairs of hex digits and five separators make 6 * 2 + 5 = 17 characters. Without any
    // interface the loop doesn't run and the test passes.
    EXPECT_EQ(address.size(), 17u) << address;
    EXPECT_EQ(address, llvm::StringRef(address).upper()) << address;
  }
}
