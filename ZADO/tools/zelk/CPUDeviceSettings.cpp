//===- CPUDeviceSettings.cpp - The worker pool the commands want ----------===//

#include "CPUDeviceSettings.h"

#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/config/Config.h"

#include "llvm/ADT/StringRef.h"

#include <cstdlib>

using namespace V;

VLRT::CPUDeviceOptions V::getDefaultCPUDeviceOptions() {
  VLRT::CPUDeviceOptions settings;
  if (const char *busyWait = std::getenv("VANTREL_THREAD_BUSY_WAIT_US")) {
    uint64_t microseconds;
    llvm::StringRef text(busyWait);
    // Base 10, every character used; anything else keeps the default.
    if (!text.empty() && llvm::all_of(text, [](char c) { return c >= '0' && c <= '9'; }) &&
        !text.getAsInteger(10, microseconds))
      settings.busyWaitMicroseconds = microseconds;
  }
  if (const char *affinity = std::getenv("VANTREL_ENABLE_AFFINITY"))
    settings.enableAffinity = isTruthyText(affinity);
  // A device made with a profile name records a profile and writes it under
  // that name when it goes away.
  if (const char *profile = std::getenv("VANTREL_PROFILE_FILENAME"))
    settings.profileFileName = profile;
  return settings;
}

void V::updateRuntimeThreadCount(VLRT::CPUDeviceOptions &settings,
                                 const CompilationOptions &options) {
  if (!options.numThreads)
    return;
  settings.numThreads = options.numThreads;
  settings.leadingWord = 0;
}
