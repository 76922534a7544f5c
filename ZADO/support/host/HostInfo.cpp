//===- HostInfo.cpp - Host CPU, memory and OS facts -----------------------===//

#include "ZADO/support/host/HostInfo.h"
#include "ZADO/support/host/CoreGroups.h"
#include "ZADO/support/host/HostCPU.h"
#include "ZADO/support/host/HostFiles.h"
#include "ZADO/support/ir/TargetDescription.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Threading.h"
#include "llvm/TargetParser/Host.h"
#include "llvm/TargetParser/Triple.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace V;

namespace {
/// Key and value of a line split at the first \p separator, both trimmed.
std::pair<llvm::StringRef, llvm::StringRef> keyValue(llvm::StringRef line,
                                                     char separator) {
  // Only the first separator splits, so later ones stay in the value; a line without one becomes
  // the key with an empty value. "model name\t: X" gives "model name" and "X". Both parts point
  // into the caller's text, which must outlive them.
  auto [key, value] = line.split(separator);
  return {key.trim(HostBlanks), value.trim(HostBlanks)};
}

std::string systemText(int error) {
  return std::error_code(error, std::generic_category()).message();
}
} // namespace

/// /proc/cpuinfo under \p root, or why it cannot be read.
static ErrorOrValue<std::string> readCPUInfo(llvm::StringRef root) {
  ErrorOrValue<std::string> cpuinfo = readHostFile(root, "/proc/cpuinfo");
  // The message names the plain path even when root leads to another folder.
  if (cpuinfo.isError())
    return ErrorOrSuccess("Can't open /proc/cpuinfo: " + cpuinfo.getMessage());
  return cpuinfo;
}

/// The distinct "model name" values of \p cpuinfo, sorted, joined ", ".
static std::string parseCPUModelNames(llvm::StringRef cpuinfo) {
  // The file repeats the name for each processor, so duplicates are expected here. With no "model
  // name" line the result is an empty string, not an error.
  std::vector<std::string> models;
  for (llvm::StringRef line : nonEmptyLines(cpuinfo)) {
    auto [key, value] = keyValue(line, ':');
    if (key == "model name")
      models.push_back(value.str());
  }
  // std::unique drops only adjacent duplicates, so the sort must come first; it also makes the
  // joined text independent of processor order.
  llvm::sort(models);
  models.erase(std::unique(models.begin(), models.end()), models.end());
  return llvm::join(models, ", ");
}

ErrorOrValue<std::string> V::readCPUModelNames(llvm::StringRef root) {
  ErrorOrValue<std::string> cpuinfo = readCPUInfo(root);
  if (cpuinfo.isError())
    return cpuinfo.takeError();
  return parseCPUModelNames(*cpuinfo);
}

ErrorOrValue<std::string> V::readOSPrettyName(llvm::StringRef root) {
  ErrorOrValue<std::string> release = readHostFile(root, "/etc/os-release");
  if (release.isError())
    return ErrorOrSuccess("Can't open /etc/os-release: " + release.getMessage());
  // The first PRETTY_NAME line decides and later ones are not looked at.
  for (llvm::StringRef line : nonEmptyLines(*release)) {
    auto [key, value] = keyValue(line, '=');
    if (key != "PRETTY_NAME")
      continue;
    // Handles values too short to hold a pair of quotes: an empty or one-character value gives an
    // empty string. An empty quoted value has size 2 and ends up empty through the quote check
    // below.
    if (value.size() < 2)
      return std::string();
    // The value is normally quoted; an unquoted one is taken whole rather
    // than losing its first and last characters.
    if ((value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      return value.drop_front().drop_back().str();
    return value.str();
  }
  return ErrorOrSuccess::staticError(
      "Failed to find PRETTY_NAME field in /etc/os-release.");
}

ErrorOrValue<std::string> V::readMemTotal(llvm::StringRef root) {
  ErrorOrValue<std::string> meminfo = readHostFile(root, "/proc/meminfo");
  if (meminfo.isError())
    return ErrorOrSuccess("Can't open /proc/meminfo: " + meminfo.getMessage());
  for (llvm::StringRef line : nonEmptyLines(*meminfo)) {
    auto [key, value] = keyValue(line, ':');
    if (key != "MemTotal")
      continue;
    // A value under three characters cannot carry the " kB" suffix, and drop_back needs at least
    // that many characters. "16314552 kB" becomes "16314552"; the suffix is cut by length, not
    // compared.
    if (value.size() < 3)
      return value.str();
    return value.drop_back(3).str();
  }
  return ErrorOrSuccess::staticError(
      "Failed to find MemTotal field in /proc/meminfo.");
}

//===----------------------------------------------------------------------===//
// Cache sizes
//===----------------------------------------------------------------------===//

namespace {
/// A directory or file descriptor closed on every path.
struct Descriptor {
  // Negative after a failed open; the destructor then has nothing to close.
  int fd;
  explicit Descriptor(int fd) : fd(fd) {}
  // One object owns the descriptor. A copy would close the same number twice, perhaps after it had
  // been reused for another file.
  Descriptor(const Descriptor &) = delete;
  ~Descriptor() {
    if (fd >= 0)
      ::close(fd);
  }
};

// Repeats the open when a signal interrupts it. O_CLOEXEC keeps the descriptor out of programs
// started later. On failure errno still holds the reason, which callers read straight away.
int openRetrying(int directory, const char *path, int flags) {
  int fd;
  do
    fd = ::openat(directory, path, flags | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

/// At most 31 bytes of a small sysfs file; \p description names it in
/// messages.
ErrorOrValue<std::string> readSmallSysfsFile(int directory, const char *name,
                                             const llvm::Twine &description) {
  Descriptor file(openRetrying(directory, name, O_RDONLY));
  if (file.fd < 0)
    return ErrorOrSuccess("Could not open " + description + ": " +
                          systemText(errno));
  char buffer[32];
  ssize_t count;
  do
    count = ::read(file.fd, buffer, sizeof(buffer));
  while (count < 0 && errno == EINTR);
  if (count < 0)
    return ErrorOrSuccess("Could not read " + description + ": " +
                          systemText(errno));
  // A full buffer cannot be told from a longer file cut short, so exactly 32 bytes is already
  // refused. That leaves 31 as the longest accepted content.
  if (size_t(count) == sizeof(buffer))
    return ErrorOrSuccess("File for " + description +
                          " too large to read into fixed-size buffer");
  return std::string(buffer, count);
}
} // namespace

std::vector<ErrorOrValue<uint64_t>>
V::readCacheSizes(llvm::ArrayRef<unsigned> levels, llvm::StringRef root) {
  // One walk answers every level: each level's answer is what a walk of its
  // own would give, which stops at the level's first unified or data cache
  // and fails at the first index it cannot read before it. The walk ends
  // once every level has its answer.
  std::vector<std::optional<ErrorOrValue<uint64_t>>> found(levels.size());
  // Gives one answer, a size or an error, to each level that has none yet; answers already found
  // are kept. Each slot gets its own newly built value or error.
  auto answerRest = [&](const ErrorOrValue<uint64_t> &answer) {
    for (std::optional<ErrorOrValue<uint64_t>> &slot : found)
      if (!slot)
        slot = answer.hasValue() ? ErrorOrValue<uint64_t>(*answer)
                                 : ErrorOrValue<uint64_t>(ErrorOrSuccess(
                                       answer.getMessage()));
  };
  // Dereferences every slot, so it may run only when all are filled: either the loop ended because
  // nothing was unanswered, or answerRest ran just before.
  auto finish = [&] {
    std::vector<ErrorOrValue<uint64_t>> sizes;
    for (std::optional<ErrorOrValue<uint64_t>> &slot : found)
      sizes.push_back(std::move(*slot));
    return sizes;
  };
  auto unanswered = [&] {
    return llvm::any_of(found, [](const auto &slot) { return !slot; });
  };

  std::string cacheDirectory =
      hostPath(root, "/sys/devices/system/cpu/cpu0/cache");
  // O_PATH gives a descriptor that serves only as the base for the openat calls on the index
  // folders below.
  Descriptor cache(
      openRetrying(AT_FDCWD, cacheDirectory.c_str(), O_PATH | O_DIRECTORY));
  if (cache.fd < 0) {
    // A missing cache folder means that no cache is described, which counts as size 0. Other
    // failures are errors for every level.
    if (errno == ENOENT) {
      answerRest(uint64_t(0));
      return finish();
    }
    // Saved at once, since building the message strings may change errno.
    int error = errno;
    std::string text = systemText(error);
    answerRest(ErrorOrSuccess("Could not open CPU0 cache directory: " + text));
    return finish();
  }
  // Index folders are numbered from 0 without a known count, so the walk goes on until every level
  // is answered or an index is missing. With no levels requested it does not run at all.
  for (unsigned i = 0; unanswered(); ++i) {
    std::string name = "index" + std::to_string(i);
    Descriptor index(openRetrying(cache.fd, name.c_str(), O_RDONLY | O_DIRECTORY));
    if (index.fd < 0) {
      // The first missing index marks the end of the list: levels not met by then have no cache
      // and get 0.
      if (errno == ENOENT)
        answerRest(uint64_t(0));
      else
        answerRest(ErrorOrSuccess("Could not open cache index directory at index " +
                                  llvm::Twine(i) + ": " + systemText(errno)));
      break;
    }
    std::string described = "cache index " + std::to_string(i);
    ErrorOrValue<std::string> levelText =
        readSmallSysfsFile(index.fd, "level", described + " level");
    // An unreadable level or type ends the walk, because this index might have been the one that a
    // pending level wants. Levels answered earlier keep their sizes.
    if (levelText.isError()) {
      answerRest(levelText.takeError());
      break;
    }
    ErrorOrValue<std::string> typeText =
        readSmallSysfsFile(index.fd, "type", described + " type");
    if (typeText.isError()) {
      answerRest(typeText.takeError());
      break;
    }
    ErrorOrValue<std::string> sizeText =
        readSmallSysfsFile(index.fd, "size", described + " size");
    // Unlike level and type, an unreadable size only skips this index; a later one may still
    // answer the level.
    if (sizeText.isError())
      continue;

    unsigned indexLevel;
    // getAsInteger returns true on failure. The file's trailing newline has to be trimmed first,
    // or the parse would fail.
    if (llvm::StringRef(*levelText).rtrim(HostBlanks).getAsInteger(10, indexLevel)) {
      answerRest(ErrorOrSuccess("Could not parse cache index " + llvm::Twine(i) +
                                " level"));
      break;
    }
    llvm::StringRef type = llvm::StringRef(*typeText).rtrim(HostBlanks);
    // Instruction caches are passed over. If index0 is a level 1 Data cache and index1 a level 1
    // Instruction cache, level 1 gets the size of index0.
    if (type != "Unified" && type != "Data")
      continue;
    // Every slot is checked, so a level listed twice in the request is answered twice. A filled
    // slot is skipped, which lets the first matching cache win.
    for (size_t slot = 0; slot < levels.size(); ++slot) {
      if (found[slot] || levels[slot] != indexLevel)
        continue;
      // "48K\n" is trimmed to "48K", loses its K, parses as 48 and is stored as 48 * 1024 = 49152
      // bytes. A bad size is an error for this level alone, and the walk goes on for the others.
      llvm::StringRef size = llvm::StringRef(*sizeText).rtrim(HostBlanks);
      uint64_t kilobytes;
      if (!size.consume_back("K"))
        found[slot] = ErrorOrSuccess("Cache size at index " + llvm::Twine(i) +
                                     " is not specified in K");
      else if (size.getAsInteger(10, kilobytes))
        found[slot] = ErrorOrSuccess("Could not parse cache index " +
                                     llvm::Twine(i) + " size");
      else
        found[slot] = kilobytes * 1024;
    }
  }
  return finish();
}

ErrorOrValue<uint64_t> V::readCacheSize(unsigned level, llvm::StringRef root) {
  // The single level converts to a one-element list, so the result has exactly one entry and
  // front() is valid.
  return std::move(readCacheSizes(level, root).front());
}

//===----------------------------------------------------------------------===//
// CPU, cores and interfaces
//===----------------------------------------------------------------------===//

uint64_t V::getSIMDBitWidth(llvm::ArrayRef<std::string> features) {
  uint64_t width = 128;
  // Matches by substring, so "avx512f" counts as avx512. That returns at once, while avx2 is only
  // noted because an avx512 name may still follow.
  for (const std::string &name : features) {
    if (llvm::StringRef(name).contains("avx512"))
      return 512;
    if (llvm::StringRef(name).contains("avx2"))
      width = 256;
  }
  return width;
}

uint64_t V::getUsableCoreCount() {
  // The lower bound keeps the count usable as a divisor or thread count even if LLVM reports 0.
  return std::max(
      1u, llvm::heavyweight_hardware_concurrency().compute_thread_count());
}

std::vector<std::string> V::getNetworkHardwareAddresses() {
  std::vector<std::string> addresses;
  struct ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0)
    return addresses;
  for (struct ifaddrs *entry = list; entry; entry = entry->ifa_next) {
    // An interface may have no address at all, so the null check must precede the family check.
    // AF_PACKET entries are the ones that carry link-layer addresses.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
      continue;
    auto *link = reinterpret_cast<const struct sockaddr_ll *>(entry->ifa_addr);
    std::string text;
    // Two digits per byte keep the text at a fixed length: 0x0A is written "0A", not "A".
    for (unsigned i = 0; i < 6; ++i) {
      if (i)
        text += ':';
      text += llvm::utohexstr(link->sll_addr[i], /*LowerCase=*/false,
                              /*Width=*/2);
    }
    addresses.push_back(std::move(text));
  }
  // The list is released only after the loop; the collected strings are copies and do not point
  // into it.
  freeifaddrs(list);
  return addresses;
}

ErrorOrValue<HostInfo> V::computeHostInfo(llvm::StringRef root) {
  HostInfo info;
  info.hostTriple = llvm::sys::getDefaultTargetTriple();
  info.osType = llvm::Triple(info.hostTriple).getOSName().str();
  info.hostCPUName = V::getHostCPUName().str();

  // One read of /proc/cpuinfo gives the model names and the core groups.
  ErrorOrValue<std::string> cpuinfo = readCPUInfo(root);
  // Without cpuinfo there is no description at all, and the error is passed on.
  if (cpuinfo.isError())
    return cpuinfo.takeError();
  info.cpuModel = parseCPUModelNames(*cpuinfo);

  ErrorOrValue<std::string> osVersion = readOSPrettyName(root);
  // An unknown OS version is tolerated: the field stays empty and the error is dropped.
  if (osVersion.hasValue())
    info.osVersion = std::move(*osVersion);

  ErrorOr<CPUTargetInfo> target = getHostTargetInfo();
  if (target.isError())
    return target.takeError();
  info.features = std::move(target->supportedFeatures);
  info.simdBitWidth = getSIMDBitWidth(info.features);
  info.coreCount = getUsableCoreCount();

  std::vector<ErrorOrValue<uint64_t>> sizes =
      readCacheSizes({1, 2, 3, 4}, root);
  // sizes follows the order of the request, so level N is at position N - 1. An error for one
  // level fails the whole description, while a level without a cache is stored as 0.
  for (unsigned level = 1; level <= 4; ++level) {
    if (sizes[level - 1].isError())
      return sizes[level - 1].takeError();
    info.cacheSizes[level - 1] = *sizes[level - 1];
  }

  // The pinning order is optional: if the mask or the groups cannot be had, processorOrder stays
  // unset and the description still succeeds. The mask is read without root, so under a test
  // folder it is still the running process's own.
  if (ErrorOrValue<AffinityMask> mask = readAffinityMask(); mask.hasValue())
    if (ErrorOrValue<CoreGroups> groups = parseCoreGroups(*mask, *cpuinfo);
        groups.hasValue())
      info.processorOrder = orderProcessorsForPinning(*groups, info.coreCount);
  return info;
}

ErrorOrValue<HostInfo> V::getHostInfo() {
  // Initialised once, even when several threads arrive together. A failure is kept too: later
  // calls return the same message without another attempt.
  static const ErrorOrValue<HostInfo> computed = computeHostInfo();
  if (computed.hasValue())
    return HostInfo(*computed);
  return ErrorOrSuccess(computed.getMessage());
}
