//===- PluginHooks.cpp - Entry points of compiler plug-ins ----------------===//

#include "ZADO/lowering/PluginHooks.h"
#include "ZADO/support/CompilerPlugins.h"

using namespace V;

void *V::ZADO::findPluginEntryPoint(PluginManager *ownedManager,
                                    const PluginManager &managerInUse,
                                    llvm::StringRef triple, const char *symbol,
                                    std::mutex &lock) {
  std::lock_guard<std::mutex> guard(lock);
  if (ownedManager)
    ownedManager->selectPluginForTarget(triple);
  if (!managerInUse.hasPluginForTarget(triple))
    return nullptr;
  const CompilerPlugin *plugin = managerInUse.getSelected();
  if (!plugin)
    return nullptr;
  ErrorOr<void *> entry = resolvePluginSymbol(plugin->getHandle(), symbol);
  if (entry.isError())
    return nullptr;
  return *entry;
}
