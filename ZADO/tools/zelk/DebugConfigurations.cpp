//===- DebugConfigurations.cpp - Launch and attach requests for editors ---===//
//
// The debug configurations that an editor window receives: a launch
// configuration when a program is given, an attach configuration when a
// process is named. Both start from the same base members, which tell the
// editor's extension where the installation and its driver live.
//
//===----------------------------------------------------------------------===//

#include "DebugLaunch.h"
#include "DebugRPC.h"

#include "ZADO/support/config/Folders.h"
#include "ZADO/support/config/InstallConfig.h"
#include "ZADO/support/host/Process.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"

using namespace V;

/// A JSON string of \p text; invalid UTF-8 becomes U+FFFD.
static llvm::json::Value jsonText(llvm::StringRef text) {
  if (llvm::json::isUTF8(text))
    return text.str();
  return llvm::json::fixUTF8(text);
}

static llvm::json::Array jsonTexts(llvm::ArrayRef<std::string> texts) {
  llvm::json::Array array;
  for (const std::string &text : texts)
    array.push_back(jsonText(text));
  return array;
}

static ErrorOr<std::string> getWorkingDirectory() {
  llvm::SmallString<256> directory;
  if (std::error_code ec = llvm::sys::fs::current_path(directory))
    return ErrorOrSuccess("failed to get the current working path: " +
                          ec.message());
  return std::string(directory);
}

ErrorOr<llvm::json::Object>
V::createDebugConfiguration(bool cudaGdb,
                            llvm::ArrayRef<std::string> initCommands) {
  ErrorOr<std::filesystem::path> home =
      findBestPathForType(ConfigFolder, /*create=*/true);
  if (home.isError())
    return home.takeError();
  ErrorOr<InstallConfig> config = InstallConfig::load();
  if (config.isError())
    return ErrorOrSuccess("failed to parse 'vantrel.cfg': " +
                          config.getMessage());
  ErrorOr<std::string> workingDirectory = getWorkingDirectory();
  if (workingDirectory.isError())
    return workingDirectory.takeError();

  llvm::json::Object configuration{
      {"vantrelHomePath", jsonText(home->string())},
      {"vantrelConfigZelkSection", getConfigSectionName()},
      {"zelkDriverPath", jsonText(config->getDriverPath())},
      {"debuggerRoot", jsonText(*workingDirectory)},
      {"type", cudaGdb ? "zelk-cuda-gdb" : "zelk-lldb"},
  };
  if (!initCommands.empty())
    configuration["initCommands"] = jsonTexts(initCommands);
  return std::move(configuration);
}

ErrorOrSuccess V::attachViaRPC(bool dryRun, bool cudaGdb, bool breakOnLaunch,
                               llvm::ArrayRef<int32_t> ports,
                               const std::optional<std::string> &pid,
                               const std::optional<std::string> &processName,
                               llvm::ArrayRef<std::string> initCommands) {
  ErrorOr<llvm::json::Object> configuration =
      createDebugConfiguration(cudaGdb, initCommands);
  if (configuration.isError())
    return configuration.takeError();
  (*configuration)["request"] = "attach";
  // The pid stays text, exactly as typed.
  if (pid)
    (*configuration)["pid"] = jsonText(*pid);
  if (processName)
    (*configuration)["program"] = jsonText(*processName);
  if (breakOnLaunch)
    (*configuration)["breakOnLaunch"] = true;
  return sendDebugRequestToEditor(dryRun, ports, std::move(*configuration));
}

ErrorOrSuccess V::launchViaRPC(bool dryRun, bool cudaGdb, bool breakOnLaunch,
                               llvm::ArrayRef<int32_t> ports,
                               llvm::StringRef program,
                               llvm::ArrayRef<std::string> runtimeArguments,
                               llvm::StringRef terminal, bool stopOnEntry,
                               llvm::ArrayRef<std::string> initCommands) {
  ErrorOr<llvm::json::Object> base =
      createDebugConfiguration(cudaGdb, initCommands);
  if (base.isError())
    return base.takeError();
  llvm::json::Object &configuration = *base;

  llvm::SmallString<256> absolute(program);
  if (std::error_code ec = llvm::sys::fs::make_absolute(absolute))
    return ErrorOrSuccess("failed to get absolute path to the target '" +
                          program + "': " + ec.message());
  ErrorOr<std::string> workingDirectory = getWorkingDirectory();
  if (workingDirectory.isError())
    return workingDirectory.takeError();

  if (cudaGdb) {
    configuration["name"] = "Zelk debug with cuda-gdb";
    if (breakOnLaunch)
      configuration["breakOnLaunch"] = true;
  }
  configuration["program"] = jsonText(absolute);
  configuration["request"] = "launch";
  configuration["cwd"] = jsonText(*workingDirectory);
  configuration["debuggerRoot"] = jsonText(*workingDirectory);
  configuration[cudaGdb ? "stopAtEntry" : "stopOnEntry"] = stopOnEntry;
  llvm::json::Array environment;
  for (llvm::StringRef entry : getEnvironmentEntries())
    environment.push_back(jsonText(entry));
  configuration["env"] = std::move(environment);
  configuration["args"] = jsonTexts(runtimeArguments);
  configuration["runInTerminal"] = terminal == "dedicated";
  return sendDebugRequestToEditor(dryRun, ports, std::move(configuration));
}
