//===- InstallConfig.cpp - Tool and library paths of the installation -----===//

#include "ZADO/support/config/InstallConfig.h"

using namespace V;

llvm::StringRef V::getConfigSectionName() { return "zelk-qeb"; }

ErrorOr<InstallConfig> InstallConfig::load() {
  ErrorOr<Config> config = loadConfig();
  if (config.isError())
    return config.takeError();
  return InstallConfig(std::make_unique<Config>(std::move(*config)));
}

InstallConfig::InstallConfig(InstallConfig &&other)
    : owned(std::move(other.owned)), config(other.config) {}

InstallConfig &InstallConfig::operator=(InstallConfig &&other) {
  owned = std::move(other.owned);
  config = other.config;
  return *this;
}

/// Splits at \p separator, dropping empty pieces and keeping spaces.
static void appendSplit(llvm::StringRef value, char separator,
                        std::vector<std::string> &out) {
  llvm::SmallVector<llvm::StringRef> pieces;
  value.split(pieces, separator, /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  for (llvm::StringRef piece : pieces)
    out.push_back(piece.str());
}

std::vector<std::string> InstallConfig::getImportPaths() {
  std::vector<std::string> paths;
  appendSplit(getConfigString(*config, "zelk-qeb.import_path"), ',', paths);
  return paths;
}

std::vector<std::string> InstallConfig::getPluginPaths() {
  std::vector<std::string> paths;
  appendSplit(getConfigString(*config, "zelk-qeb.zelk_plugin_paths"), ';',
              paths);
  return paths;
}

std::string InstallConfig::getLLDBPluginPath() {
  return getConfigPath(*config, "zelk-qeb.lldb_plugin_path",
                       "lib/libZelkLLDB.so");
}

std::string InstallConfig::getLLDBPath() {
  return getConfigPath(*config, "zelk-qeb.lldb_path", "bin/zelk-lldb");
}

std::string InstallConfig::getCompilerRTPath() {
  return getConfigPath(*config, "zelk-qeb.compilerrt_path",
                       "lib/libZADOCompilerRTShared.so");
}

std::string InstallConfig::getDriverPath() {
  return getConfigPath(*config, "zelk-qeb.driver_path", "bin/zelk");
}

std::string InstallConfig::getFormatterPath() {
  return getConfigPath(*config, "zelk-qeb.zelkfmt_path", "bin/zelkfmt");
}

std::string InstallConfig::getLinkerDriver() {
  return getConfigString(*config, "zelk-qeb.linker_driver");
}

std::string InstallConfig::getLLDPath() {
  return getConfigPath(*config, "zelk-qeb.lld_path", "bin/lld");
}

void InstallConfig::getSystemLibs(std::vector<std::string> &libs) {
  if (std::optional<llvm::StringRef> value =
          getConfigValue(*config, "zelk-qeb.system_libs"))
    appendSplit(*value, ',', libs);
}

void InstallConfig::getSharedLibs(std::vector<std::string> &libs) {
  std::string value = getConfigString(*config, "zelk-qeb.shared_libs");
  if (!value.empty()) {
    appendSplit(value, ',', libs);
    return;
  }
  libs.push_back(getConfigPath(*config, "zelk-qeb.shared_libs_fzb",
                               "lib/libFibrelZelkBindings.so"));
  libs.insert(libs.end(), {"-Xlinker", "-rpath", "-Xlinker"});
  libs.push_back(getConfigPath(*config, "zelk-qeb.shared_libs_lib", "lib"));
}
