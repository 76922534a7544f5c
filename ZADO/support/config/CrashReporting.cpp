//===- CrashReporting.cpp - Start-up of crash reporting -------------------===//
//
// The report database is the folder "crashdb" under the data folder. Its
// uploads setting is switched on when it has none; a setting the user turned
// off explicitly stays off, so uploads always follow the user's choice.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/config/CrashReporting.h"

#include "ZADO/support/config/Folders.h"
#include "ZADO/support/config/Version.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"

#ifndef ZELK_CRASH_REPORT_URL
#define ZELK_CRASH_REPORT_URL "https://crash-reports.vantrel.dev"
#endif

using namespace V;
namespace fs = llvm::sys::fs;

static constexpr const char *HandlerName = "vantrel-crashpad-handler";

ErrorOrValue<std::string> V::locateCrashHandler(Config *config) {
  if (config) {
    std::string configured = getConfigString(*config, "crash_reporting.handler_path");
    if (!configured.empty())
      return configured;
  }
  llvm::ErrorOr<std::string> found = llvm::sys::findProgramByName(HandlerName);
  if (!found)
    return ErrorOrSuccess::staticError("unable to locate crashpad handler executable");
  return *found;
}

std::string V::getCrashUploadAddress(llvm::StringRef programName, Config *config) {
  std::string base;
  if (config)
    base = getConfigString(*config, "crash_reporting.url");
  if (base.empty())
    base = ZELK_CRASH_REPORT_URL;
  return base + "/" + programName.str();
}

namespace {
/// The report database's settings: one "uploads_enabled=" line.
class ReportDatabase {
public:
  explicit ReportDatabase(llvm::StringRef folder) : folder(folder) {
    llvm::sys::path::append(settingsPath, folder, "settings");
  }
  bool open() {
    return !fs::create_directories(folder, /*IgnoreExisting=*/true, fs::owner_all);
  }
  /// The stored setting, or nothing when it cannot be read.
  std::optional<bool> getUploadsEnabled() {
    auto settings = llvm::MemoryBuffer::getFile(settingsPath);
    if (!settings)
      return std::nullopt;
    llvm::StringRef text = (*settings)->getBuffer().trim();
    if (text == "uploads_enabled=true")
      return true;
    if (text == "uploads_enabled=false")
      return false;
    return std::nullopt;
  }
  void setUploadsEnabled(bool enabled) {
    std::error_code error;
    llvm::raw_fd_ostream out(settingsPath, error, fs::OF_Text);
    if (!error)
      out << "uploads_enabled=" << (enabled ? "true" : "false") << "\n";
  }

private:
  std::string folder;
  llvm::SmallString<256> settingsPath;
};
} // namespace

static void reportFailure(const llvm::Twine &cause) {
  llvm::errs() << "Failed to initialize Crashpad.  Crash reporting will not be "
                  "available.  Cause: "
               << cause << "\n";
}

void V::startCrashReporting(llvm::StringRef programName, Config *config) {
  ErrorOr<std::filesystem::path> data = findBestPathForType(DataFolder, true);
  if (data.isError())
    return reportFailure(data.getMessage());
  llvm::SmallString<256> database(data->string());
  llvm::sys::path::append(database, "crashdb");

  ErrorOrValue<std::string> handler = locateCrashHandler(config);
  if (handler.isError())
    return reportFailure("while locating crashpad handler: " + handler.getMessage());
  std::string uploadAddress = getCrashUploadAddress(programName, config);

  ReportDatabase reports(database);
  if (reports.open()) {
    std::optional<bool> uploads = reports.getUploadsEnabled();
    if (!uploads)
      reports.setUploadsEnabled(true);
  }

  std::string databaseArgument = ("--database=" + database).str();
  std::string metricsArgument = ("--metrics-dir=" + database).str();
  std::string urlArgument = "--url=" + uploadAddress;
  std::string programAnnotation = ("--annotation=program=" + programName).str();
  std::string versionAnnotation =
      std::string("--annotation=version=") + getReleaseVersionString();
  llvm::StringRef arguments[] = {*handler,          databaseArgument,
                                 metricsArgument,   urlArgument,
                                 programAnnotation, versionAnnotation,
                                 "--no-rate-limit"};
  std::string message;
  bool failed = false;
  llvm::sys::ProcessInfo started = llvm::sys::ExecuteNoWait(
      *handler, arguments, std::nullopt, {}, 0, &message, &failed);
  if (failed || started.Pid == llvm::sys::ProcessInfo::InvalidPid)
    reportFailure("crashpad failed to start handler");
}
