//===- CacheLog.cpp - The compilation-cache trace on standard error ------===//

#include "ZADO/support/cache/CacheLog.h"

#include <cstdlib>
#include <string>

// Sends each trace line to standard error, to a null stream when logging is off, or to one
// process-wide string while a HeldCacheLog lives, whose destructor then prints or drops the text.
bool V::isCacheLoggingEnabled() {
  static const bool enabled = [] {
    const char *value = std::getenv("VANTREL_ENABLE_CACHE_LOGGING");
    return value && *value && llvm::StringRef(value) != "0";
  }();
  return enabled;
}

/// The lines held back while a HeldCacheLog lives (the executable traces
/// from one thread then).
static bool holding = false;
static std::string &getHeldLines() {
  // Allocated once and not deleted, so the string outlives static destructors that may still
  // trace.
  static std::string *lines = new std::string();
  return *lines;
}
static llvm::raw_string_ostream &getHeldStream() {
  static auto *stream = new llvm::raw_string_ostream(getHeldLines());
  return *stream;
}

llvm::raw_ostream &V::cacheLog(llvm::StringRef channel) {
  if (!isCacheLoggingEnabled())
    return llvm::nulls();
  llvm::raw_ostream &os =
      holding ? static_cast<llvm::raw_ostream &>(getHeldStream()) : llvm::errs();
  os << "[vantrel-cache][" << channel << "] ";
  return os;
}

V::HeldCacheLog::HeldCacheLog() { holding = isCacheLoggingEnabled(); }

V::HeldCacheLog::~HeldCacheLog() {
  // With logging off the constructor left this false, so nothing was collected.
  if (!holding)
    return;
  holding = false;
  getHeldStream().flush();
  if (shown)
    llvm::errs() << getHeldLines();
  // The string outlives this object; without clearing, a later holder would print these lines
  // again.
  getHeldLines().clear();
}
