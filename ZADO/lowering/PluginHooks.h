//===- PluginHooks.h - Entry points of compiler plug-ins --------*- C++ -*-===//
//
// How the lowering passes reach the plug-ins that serve a target: through
// the caller's plug-in manager, or one the pass made itself. A manager the
// pass made selects the plug-in for each target it is asked about; the
// pass's clones share it, since MLIR runs clones of nested passes on other
// threads. Selection and lookups happen under one lock the clones share.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_PLUGINHOOKS_H
#define ZADO_LOWERING_PLUGINHOOKS_H

#include "llvm/ADT/StringRef.h"

#include <memory>
#include <mutex>

namespace V {
class PluginManager;
} // namespace V

namespace V::ZADO {

/// The hook through which the plug-in serving a target adds patterns of its
/// own to lower-pop-to-llvm. lower-zado-to-llvm looks it up too: where a
/// plug-in has it, index arithmetic is left to lower-pop-to-llvm, where
/// those patterns may match it, so both passes must ask for the same name.
inline constexpr const char *populateLowerPOPToLLVMPatternsHook =
    "V_ZADO_populateLowerPOPToLLVMPatterns";

class PluginManagerHandle {
public:
  /// Uses \p given, or (null) a manager of its own that loads the plug-ins
  /// the configuration or the environment names.
  explicit PluginManagerHandle(PluginManager *given);

  /// Whether a plug-in serves \p triple, selecting it first when the
  /// manager is the handle's own.
  bool servesTarget(llvm::StringRef triple) const;

  /// The address of \p symbol in the plug-in serving \p triple, or null when
  /// no plug-in serves it, none is selected or it lacks the symbol.
  void *findEntryPoint(llvm::StringRef triple, const char *symbol) const;

  PluginManager &getManager() const { return *inUse; }

private:
  bool selectAndCheck(llvm::StringRef triple) const;

  std::shared_ptr<PluginManager> owned;
  PluginManager *inUse = nullptr;
  std::shared_ptr<std::mutex> lock;
};

} // namespace V::ZADO

#endif // ZADO_LOWERING_PLUGINHOOKS_H
