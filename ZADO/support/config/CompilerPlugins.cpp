//===- CompilerPlugins.cpp - Finding, opening and selecting plug-ins ------===//

#include "ZADO/support/config/CompilerPlugins.h"

#include "ZADO/support/config/InstallConfig.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <dlfcn.h>

using namespace V;

static constexpr const char *kDefaultPluginName = "libzelk-compiler-plugin.so";

CompilerPlugin::~CompilerPlugin() {
  if (handle)
    ::dlclose(handle);
}

ErrorOr<void *> V::resolvePluginSymbol(void *handle, const char *name) {
  ::dlerror();
  if (void *address = ::dlsym(handle, name))
    return address;
  const char *reason = ::dlerror();
  return ErrorOrSuccess("failed to resolve " + llvm::Twine(name) +
                        (reason ? reason : ""));
}

/// The default plug-in in the installation's library folder: "lib" under the
/// configured package root, else beside the running executable's folder. It
/// is never looked up on the loader's search path, so that a library planted
/// on LD_LIBRARY_PATH is not loaded into the compiler by accident.
static std::string getInstalledPluginPath(InstallConfig *config) {
  llvm::SmallString<256> path;
  if (config)
    path = getConfigString(config->getConfig(), "zelk-qeb.package_root");
  if (path.empty()) {
    std::string executable = llvm::sys::fs::getMainExecutable(
        nullptr, reinterpret_cast<void *>(&getInstalledPluginPath));
    path = llvm::sys::path::parent_path(llvm::sys::path::parent_path(executable));
  }
  llvm::sys::path::append(path, "lib", kDefaultPluginName);
  return std::string(path);
}

std::vector<std::string> PluginManager::getCandidatePaths() {
  std::vector<std::string> candidates;
  ErrorOr<InstallConfig> config = InstallConfig::load();
  if (!config.isError())
    candidates = config->getPluginPaths();
  if (!candidates.empty())
    return candidates;

  const char *fromEnvironment = std::getenv("VANTREL_COMPILER_PLUGINS");
  if (!fromEnvironment)
    return {getInstalledPluginPath(config.isError() ? nullptr : &*config)};
  llvm::SmallVector<llvm::StringRef> pieces;
  llvm::StringRef(fromEnvironment).split(pieces, ';', -1, /*KeepEmpty=*/false);
  for (llvm::StringRef piece : pieces)
    candidates.push_back(piece.str());
  return candidates;
}

void PluginManager::open(llvm::ArrayRef<std::string> candidates) {
  for (const std::string &candidate : candidates)
    if (void *handle = ::dlopen(candidate.c_str(), RTLD_NOW))
      plugins.push_back(std::make_unique<CompilerPlugin>(handle, candidate));
}

PluginManager::PluginManager() { open(getCandidatePaths()); }

std::unique_ptr<PluginManager>
PluginManager::createForTarget(llvm::StringRef triple) {
  auto manager = std::make_unique<PluginManager>();
  manager->selectPluginForTarget(triple);
  return manager;
}

std::unique_ptr<PluginManager> PluginManager::copy(const PluginManager &source) {
  std::unique_ptr<PluginManager> result(new PluginManager(Empty{}));
  for (const auto &plugin : source.plugins) {
    void *handle = ::dlopen(plugin->getPath().c_str(), RTLD_NOW);
    if (!handle)
      continue;
    result->plugins.push_back(
        std::make_unique<CompilerPlugin>(handle, plugin->getPath()));
    if (source.selected == plugin.get())
      result->selected = result->plugins.back().get();
  }
  return result;
}

/// Asks \p plugin whether it serves \p triple; a missing entry point or an
/// error answer counts as no.
static bool servesTarget(const CompilerPlugin &plugin, llvm::StringRef triple) {
  ErrorOr<void *> symbol =
      resolvePluginSymbol(plugin.getHandle(), "V_ZADO_isPluginForTarget");
  if (symbol.isError())
    return false;
  ErrorOrValue<bool> answer(false);
  reinterpret_cast<IsPluginForTargetFn>(*symbol)(&answer, triple.data(),
                                                 triple.size());
  return answer.hasValue() && *answer;
}

void PluginManager::selectPluginForTarget(llvm::StringRef triple) {
  selected = nullptr;
  std::vector<llvm::StringRef> serving;
  for (const auto &plugin : plugins) {
    if (!servesTarget(*plugin, triple))
      continue;
    selected = plugin.get();
    serving.push_back(plugin->getPath());
  }
  if (serving.size() < 2)
    return;
  llvm::raw_ostream &os = llvm::errs();
  os << "warning: found multiple plugin for " << triple << "in: \n";
  for (llvm::StringRef path : serving)
    os << path << "\n";
}

bool PluginManager::hasPluginForTarget(llvm::StringRef triple) const {
  for (const auto &plugin : plugins)
    if (servesTarget(*plugin, triple))
      return true;
  return false;
}
