//===- InstallConfig.h - Tool and library paths of the installation -------===//
//
// The `zelk-qeb` section of vantrel.cfg says where the tools and libraries
// the driver starts or links live. Each key has a typed getter with its
// default; every value can be overridden through the process-wide overrides
// or a VANTREL_ environment variable.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_INSTALLCONFIG_H
#define ZADO_SUPPORT_INSTALLCONFIG_H

#include "ZADO/support/config/Config.h"

#include "llvm/ADT/SmallVector.h"

#include <string>
#include <vector>

namespace V {

/// "zelk-qeb".
llvm::StringRef getConfigSectionName();

class InstallConfig {
public:
  /// A handle owning a copy of the process configuration, or the loader's
  /// error text unchanged.
  static ErrorOr<InstallConfig> load();
  /// A handle on a map owned elsewhere.
  explicit InstallConfig(Config &config) : config(&config) {}

  InstallConfig(InstallConfig &&other);
  InstallConfig &operator=(InstallConfig &&other);

  std::vector<std::string> getImportPaths();
  std::vector<std::string> getPluginPaths();
  std::string getLLDBPluginPath();
  std::string getLLDBPath();
  std::string getCompilerRTPath();
  std::string getDriverPath();
  std::string getFormatterPath();
  /// Empty when unset: the link step then looks for `cc`.
  std::string getLinkerDriver();
  std::string getLLDPath();
  /// Appends the items of zelk-qeb.system_libs (nothing when absent).
  void getSystemLibs(std::vector<std::string> &libs);
  /// Appends zelk-qeb.shared_libs' items, or the default runtime bindings
  /// with an rpath to the installation's library folder.
  void getSharedLibs(std::vector<std::string> &libs);

  Config &getConfig() { return *config; }

private:
  explicit InstallConfig(std::unique_ptr<Config> owned)
      : owned(std::move(owned)), config(this->owned.get()) {}

  std::unique_ptr<Config> owned;
  Config *config;
};

} // namespace V

#endif // ZADO_SUPPORT_INSTALLCONFIG_H
