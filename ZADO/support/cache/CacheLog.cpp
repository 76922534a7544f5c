//===- CacheLog.cpp - The compilation-cache trace on standard error ------===//

#include "ZADO/support/cache/CacheLog.h"

#include <cstdlib>

bool V::isCacheLoggingEnabled() {
  static const bool enabled = [] {
    const char *value = std::getenv("VANTREL_ENABLE_CACHE_LOGGING");
    return value && *value && llvm::StringRef(value) != "0";
  }();
  return enabled;
}

llvm::raw_ostream &V::cacheLog(llvm::StringRef channel) {
  if (!isCacheLoggingEnabled())
    return llvm::nulls();
  llvm::raw_ostream &os = llvm::errs();
  os << "[vantrel-cache][" << channel << "] ";
  return os;
}
