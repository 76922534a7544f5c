//===- Globals.h - Process-wide state shared by every library ------------===//
//
// The compiler, the runtime libraries it loads and the plug-ins it opens must
// see one configuration-override map, one type-info table, one profiler
// context and one current process context per process. That state lives in
// this small shared library, which every one of them links, rather than in
// any executable or static library (each of which would get a copy).
//
// Only the accessors are fixed; the objects they return are created on first
// use and live until the process ends.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_GLOBALS_GLOBALS_H
#define ZADO_SUPPORT_GLOBALS_GLOBALS_H

#include "llvm/ADT/StringMap.h"

#include <mutex>
#include <string>

namespace V {
class Context;

namespace Detail {
class TypeInfoTable;
} // namespace Detail

namespace ProfilingDetail {
struct GlobalProfilerContext;
} // namespace ProfilingDetail

namespace Globals {
/// The process-wide configuration overrides; guard every access with
/// getConfigOverridesMutex().
llvm::StringMap<std::string> &getConfigOverrides();
std::mutex &getConfigOverridesMutex();

/// The type-info table of the process: the first call builds it with
/// \p factory, every call returns that same table.
Detail::TypeInfoTable *
getTypeInfoTableSingleton(Detail::TypeInfoTable *(*factory)());

/// The installed profiler context, or null.
ProfilingDetail::GlobalProfilerContext *getGlobalProfilerContext();
/// Installs \p context (null uninstalls) and returns the previous one.
ProfilingDetail::GlobalProfilerContext *
exchangeGlobalProfilerContext(ProfilingDetail::GlobalProfilerContext *context);
} // namespace Globals

/// Guards the registration of the current process context.
std::mutex &getGlobalContextMutex();
/// Records \p context as the current process context.
void durIzereroVudEvuderiZoruvav(Context *context);
/// The current process context, or null.
Context *durOrizeroZivEvozazeRidurovOdOrer();
/// Clears the current process context when it is \p context.
void clearGlobalContextPointerIfEquals(Context *context);

} // namespace V

#endif // ZADO_SUPPORT_GLOBALS_GLOBALS_H
