//===- PluginHooks.h - Entry points of compiler plug-ins --------*- C++ -*-===//
//
// How the lowering passes reach the plug-in that serves a target: the pass
// that owns its manager selects the plug-in first, then the entry point is
// resolved in the selected library. Selection and lookup happen under one
// lock, since clones of a function pass read the manager from other threads
// while the owning instance may be selecting.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_PLUGINHOOKS_H
#define ZADO_LOWERING_PLUGINHOOKS_H

#include "llvm/ADT/StringRef.h"

#include <mutex>

namespace V {
class PluginManager;
} // namespace V

namespace V::ZADO {

/// The address of \p symbol in the plug-in serving \p triple, or null when no
/// plug-in serves it, none is selected or it lacks the symbol. With
/// \p ownedManager (the manager in use, owned by the caller's pass) the
/// plug-in for \p triple is selected first.
void *findPluginEntryPoint(PluginManager *ownedManager,
                           const PluginManager &managerInUse,
                           llvm::StringRef triple, const char *symbol,
                           std::mutex &lock);

} // namespace V::ZADO

#endif // ZADO_LOWERING_PLUGINHOOKS_H
