//===- CacheLog.h - The compilation-cache trace on standard error --------===//
//
// The compilation cache, the folder search and the object compiler's set-up
// can trace their decisions, one line per event, when
// VANTREL_ENABLE_CACHE_LOGGING holds anything but "" or "0".
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CACHELOG_H
#define ZADO_SUPPORT_CACHELOG_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

namespace V {

/// Whether cache logging is on; the variable is read once per process.
bool isCacheLoggingEnabled();

/// Standard error after "[vantrel-cache][<channel>] " when logging is on, a
/// stream that drops everything otherwise. Write one line per call.
llvm::raw_ostream &cacheLog(llvm::StringRef channel);

/// Holds the trace back while it lives: when it ends, the lines are written
/// if `show()` was called and dropped otherwise. The `zelk` executable holds
/// what it traces while it tries a stored build, so that a command it hands
/// to the compiler, which looks at all of it again, shows the trace once.
class HeldCacheLog {
public:
  HeldCacheLog();
  ~HeldCacheLog();
  HeldCacheLog(const HeldCacheLog &) = delete;
  HeldCacheLog &operator=(const HeldCacheLog &) = delete;
  void show() { shown = true; }

private:
  bool shown = false;
};

} // namespace V

#endif // ZADO_SUPPORT_CACHELOG_H
