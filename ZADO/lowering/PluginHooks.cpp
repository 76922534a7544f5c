//===- PluginHooks.cpp - Entry points of compiler plug-ins ----------------===//

#include "ZADO/lowering/PluginHooks.h"
#include "ZADO/support/config/CompilerPlugins.h"

using namespace V;
using namespace V::ZADO;

PluginManagerHandle::PluginManagerHandle(PluginManager *given)
    : lock(std::make_shared<std::mutex>()) {
  if (!given) {
    owned = std::make_shared<PluginManager>();
    given = owned.get();
  }
  inUse = given;
}

bool PluginManagerHandle::selectAndCheck(llvm::StringRef triple) const {
  // A manager the caller gave is used as the caller left it.
  if (owned)
    owned->selectPluginForTarget(triple);
  return inUse->hasPluginForTarget(triple);
}

bool PluginManagerHandle::servesTarget(llvm::StringRef triple) const {
  std::lock_guard<std::mutex> guard(*lock);
  return selectAndCheck(triple);
}

void *PluginManagerHandle::findEntryPoint(llvm::StringRef triple,
                                          const char *symbol) const {
  std::lock_guard<std::mutex> guard(*lock);
  if (!selectAndCheck(triple))
    return nullptr;
  const CompilerPlugin *plugin = inUse->getSelected();
  if (!plugin)
    return nullptr;
  ErrorOr<void *> entry = resolvePluginSymbol(plugin->getHandle(), symbol);
  if (entry.isError())
    return nullptr;
  return *entry;
}
