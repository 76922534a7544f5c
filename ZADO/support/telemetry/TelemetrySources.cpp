//===- TelemetrySources.cpp - Facts and files telemetry reads -------------===//

#include "ZADO/support/telemetry/TelemetrySources.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Base64.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/LockFileManager.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <sys/random.h>

using namespace V;
using namespace V::Telemetry;

//===----------------------------------------------------------------------===//
// Configuration
//===----------------------------------------------------------------------===//

/// VANTREL_ followed by the key upper-cased, "-" and "." becoming "_".
static std::string environmentNameOf(llvm::StringRef key) {
  std::string name = "VANTREL_";
  for (char c : key)
    name.push_back(c == '-' || c == '.' ? '_' : llvm::toUpper(c));
  return name;
}

std::string sources::getConfigString(const ConfigMap &config, llvm::StringRef key) {
  if (const char *value = std::getenv(environmentNameOf(key).c_str()))
    return value;
  auto it = config.find(key);
  return it == config.end() ? std::string() : it->second;
}

bool sources::getConfigBool(const ConfigMap &config, llvm::StringRef key,
                            bool defaultValue) {
  std::string value = getConfigString(config, key);
  llvm::StringRef text(value);
  if (text.equals_insensitive("0") || text.equals_insensitive("false") ||
      text.equals_insensitive("no"))
    return false;
  if (text.equals_insensitive("1") || text.equals_insensitive("true") ||
      text.equals_insensitive("yes"))
    return true;
  return defaultValue;
}

//===----------------------------------------------------------------------===//
// Host facts
//===----------------------------------------------------------------------===//

std::optional<sources::HostFacts> sources::getHostFacts() { return std::nullopt; }
std::optional<uint64_t> sources::getCgroupMilliCPULimit() { return std::nullopt; }
std::optional<std::string> sources::readMemTotal() { return std::nullopt; }
std::optional<bool> sources::isRunningInContainer() { return std::nullopt; }
std::vector<std::string> sources::getNetworkHardwareAddresses() { return {}; }

//===----------------------------------------------------------------------===//
// Random bytes and base64url
//===----------------------------------------------------------------------===//

ErrorOrSuccess sources::readRandomBytes(llvm::MutableArrayRef<uint8_t> buffer) {
  size_t filled = 0;
  while (filled < buffer.size()) {
    ssize_t count = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
    if (count < 0)
      return ErrorOrSuccess(llvm::Twine("random read failed with ") +
                            llvm::Twine(static_cast<int64_t>(count)));
    filled += static_cast<size_t>(count);
  }
  return ErrorOrSuccess::success();
}

std::string sources::encodeBase64Url(llvm::ArrayRef<uint8_t> bytes) {
  std::string text = llvm::encodeBase64(bytes);
  for (char &c : text) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  while (!text.empty() && text.back() == '=')
    text.pop_back();
  return text;
}

//===----------------------------------------------------------------------===//
// Shared files
//===----------------------------------------------------------------------===//

static ErrorOrSuccess appendNow(llvm::StringRef path,
                                llvm::function_ref<void(llvm::raw_ostream &)> writer) {
  std::error_code error;
  llvm::raw_fd_ostream os(path, error, llvm::sys::fs::CD_OpenAlways,
                          llvm::sys::fs::FA_Write, llvm::sys::fs::OF_Append);
  if (error)
    return ErrorOrSuccess(error.message());
  writer(os);
  os.close();
  if (os.has_error()) {
    std::string message = os.error().message();
    os.clear_error();
    return ErrorOrSuccess(message);
  }
  return ErrorOrSuccess::success();
}

ErrorOrSuccess
sources::appendUnderFileLock(llvm::StringRef path,
                             llvm::function_ref<void(llvm::raw_ostream &)> writer) {
  for (unsigned failures = 0;;) {
    llvm::LockFileManager lock(path);
    llvm::Expected<bool> owned = lock.tryLock();
    if (!owned) {
      std::string message = llvm::toString(owned.takeError());
      if (++failures > 1001)
        return ErrorOrSuccess(llvm::Twine("unable to take lock file for '") + path +
                              "': " + message);
      continue;
    }
    if (*owned)
      return appendNow(path, writer);
    switch (lock.waitForUnlockFor(std::chrono::seconds(90))) {
    case llvm::WaitForUnlockResult::Success:
      return appendNow(path, writer);
    case llvm::WaitForUnlockResult::OwnerDied:
      continue;
    case llvm::WaitForUnlockResult::Timeout:
      return ErrorOrSuccess(llvm::Twine("timed out waiting for lock file for '") +
                            path + "'");
    }
  }
}
