//===- CompilerPlugins.h - Shared libraries that extend the compiler ------===//
//
// A compiler plug-in is a shared library exporting C entry points named
// V_ZADO_*. The compiler opens the candidates at run time, asks each whether
// it serves a target triple, and lets the serving one contribute lowering
// patterns, late passes and device shared objects.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_COMPILERPLUGINS_H
#define ZADO_SUPPORT_COMPILERPLUGINS_H

#include "ZADO/support/async/ErrorOr.h"

#include <memory>
#include <string>
#include <vector>

namespace V {

/// `V_ZADO_isPluginForTarget(result, triple, tripleLength)`.
using IsPluginForTargetFn = void (*)(ErrorOrValue<bool> *result,
                                     const char *triple, size_t tripleLength);

/// An opened plug-in library; destroying it closes the handle.
class CompilerPlugin {
public:
  CompilerPlugin(void *handle, std::string path)
      : handle(handle), path(std::move(path)) {}
  ~CompilerPlugin();
  CompilerPlugin(const CompilerPlugin &) = delete;
  CompilerPlugin &operator=(const CompilerPlugin &) = delete;

  void *getHandle() const { return handle; }
  const std::string &getPath() const { return path; }

private:
  void *handle;
  std::string path;
};

/// The address of \p name in \p handle, or "failed to resolve <name>" with
/// the loader's error text.
ErrorOr<void *> resolvePluginSymbol(void *handle, const char *name);

class PluginManager {
public:
  /// Opens the candidates: zelk-qeb.zelk_plugin_paths, else
  /// $VANTREL_COMPILER_PLUGINS, else the installation's default plug-in.
  PluginManager();
  static std::unique_ptr<PluginManager>
  createForTarget(llvm::StringRef triple);
  /// Reopens every library of \p source; the selection follows along.
  static std::unique_ptr<PluginManager> copy(const PluginManager &source);

  /// Selects the last plug-in that serves \p triple; warns when several do.
  void selectPluginForTarget(llvm::StringRef triple);
  bool hasPluginForTarget(llvm::StringRef triple) const;

  const CompilerPlugin *getSelected() const { return selected; }
  const std::vector<std::unique_ptr<CompilerPlugin>> &getPlugins() const {
    return plugins;
  }

  /// The candidate list the constructor opens, in order (exposed for tests).
  static std::vector<std::string> getCandidatePaths();

private:
  struct Empty {};
  explicit PluginManager(Empty) {}
  void open(llvm::ArrayRef<std::string> candidates);

  std::vector<std::unique_ptr<CompilerPlugin>> plugins;
  const CompilerPlugin *selected = nullptr;
};

} // namespace V

#endif // ZADO_SUPPORT_COMPILERPLUGINS_H
