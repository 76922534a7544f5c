//===- Folders.cpp - Per-user configuration, data and cache folders ------===//

#include "ZADO/support/config/Folders.h"

#include "ZADO/support/cache/CacheLog.h"

#include "llvm/Support/FileSystem.h"

#include <cstdlib>
#include <system_error>

using namespace V;
namespace fs = std::filesystem;

/// Any kind of file counts; a status that cannot be read counts as absent.
static bool existsAt(const fs::path &path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  return status.type() != fs::file_type::none &&
         status.type() != fs::file_type::not_found;
}

static const char *readLoggedVariable(const char *name) {
  const char *value = std::getenv(name);
  cacheLog("config") << "getSearchPaths: " << name << "="
                     << (value ? value : "<unset>") << "\n";
  return value;
}

void V::getSearchPaths(std::vector<fs::path> &paths, int kind) {
  // An explicit home for all of Vantrel's files wins over everything else.
  for (const char *name : {"VANTREL_HOME", "VANTREL_DERIVED_PATH"}) {
    if (const char *value = readLoggedVariable(name)) {
      fs::path base(value);
      paths.push_back(kind == CacheFolder ? base / "cache" : base);
      return;
    }
  }
  if (const char *testDir = readLoggedVariable("TEST_TMPDIR")) {
    paths.push_back(fs::path(testDir) / ".vantrel");
    return;
  }

  const char *home = std::getenv("HOME");
  bool usedHome = false;
  if (home && existsAt(fs::path(home) / ".vantrel")) {
    fs::path dotVantrel = fs::path(home) / ".vantrel";
    paths.push_back(kind == CacheFolder ? dotVantrel / ".cache" / "vantrel"
                                        : dotVantrel);
    paths.push_back(dotVantrel);
    usedHome = true;
  }

  static constexpr const char *xdgNames[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                             "XDG_CACHE_HOME"};
  static constexpr const char *xdgDefaults[] = {".config", ".local/share",
                                                ".cache"};
  std::string xdg;
  if (const char *value = std::getenv(xdgNames[kind]))
    xdg = value;
  else if (home)
    xdg = (fs::path(home) / xdgDefaults[kind]).string();
  if (!xdg.empty())
    paths.push_back(fs::path(xdg) / "vantrel");

  if (home && !usedHome) {
    fs::path dotVantrel = fs::path(home) / ".vantrel";
    paths.push_back(kind == CacheFolder ? dotVantrel / "cache" : dotVantrel);
  }

  paths.push_back("/opt/vantrel");
  cacheLog("config") << "getSearchPaths: " << paths.size() << " candidate paths\n";
  for (const fs::path &path : paths)
    cacheLog("config") << "  " << path.string() << "\n";
}

/// The first of \p candidates that exists; else, with \p create, the first
/// that can be made, or without it the first.
static ErrorOr<fs::path> findBestPathAmong(const std::vector<fs::path> &candidates,
                                           bool create) {
  for (const fs::path &candidate : candidates) {
    if (existsAt(candidate)) {
      cacheLog("config") << "findBestPathForType: found existing: "
                         << candidate.string() << "\n";
      return candidate;
    }
  }
  if (!create) {
    if (candidates.empty())
      return ErrorOrSuccess::staticError("no candidates for directory");
    return candidates.front();
  }

  std::optional<ErrorOrSuccess> firstFailure;
  for (const fs::path &candidate : candidates) {
    std::error_code ec;
    fs::create_directories(candidate, ec);
    if (!ec) {
      cacheLog("config") << "findBestPathForType: created new: "
                         << candidate.string() << "\n";
      return candidate;
    }
    if (!firstFailure)
      firstFailure.emplace(candidate.string() + " could not be created: " +
                           ec.message());
  }
  cacheLog("config") << "findBestPathForType: all candidates failed\n";
  if (firstFailure)
    return std::move(*firstFailure);
  return ErrorOrSuccess::staticError("no candidates for directory");
}

ErrorOr<fs::path> V::findBestPathForType(int kind, bool create) {
  std::vector<fs::path> candidates;
  getSearchPaths(candidates, kind);
  return findBestPathAmong(candidates, create);
}

ErrorOr<fs::path> V::getVantrelCacheFolderPath(Config &config, bool create) {
  std::optional<llvm::StringRef> explicitDir =
      getConfigValue(config, "cache_dir");
  if (explicitDir && !explicitDir->empty()) {
    cacheLog("config") << "getVantrelCacheFolderPath: explicit cache_dir="
                       << *explicitDir << "\n";
    return fs::path(explicitDir->str());
  }
  ErrorOr<fs::path> folder = findBestPathForType(CacheFolder, create);
  if (folder.hasValue())
    cacheLog("config") << "getVantrelCacheFolderPath: default path="
                       << folder->string() << "\n";
  return folder;
}

/// The file \p name in the first of the configuration folders \p folders,
/// or "/etc/vantrel", that has one.
static std::optional<fs::path>
findConfigFileAmong(const std::vector<fs::path> &folders, llvm::StringRef name) {
  std::vector<fs::path> candidates = folders;
  candidates.emplace_back("/etc/vantrel");
  for (const fs::path &candidate : candidates) {
    fs::path file = candidate / name.str();
    // A link counts even when it leads nowhere or in a loop: the user made
    // that file, and reading it says what is wrong with it, instead of the
    // settings going missing without a word.
    std::error_code ec;
    if (existsAt(file) ||
        fs::symlink_status(file, ec).type() == fs::file_type::symlink)
      return file;
  }
  return std::nullopt;
}

std::optional<fs::path> V::findConfigFile(llvm::StringRef name) {
  std::vector<fs::path> folders;
  getSearchPaths(folders, ConfigFolder);
  return findConfigFileAmong(folders, name);
}

std::optional<fs::path> V::findInstallationConfigFile() {
  std::string executable = llvm::sys::fs::getMainExecutable(nullptr, nullptr);
  if (executable.empty())
    return std::nullopt;
  fs::path file = fs::path(executable).parent_path() / "vantrel.cfg";
  if (!existsAt(file))
    return std::nullopt;
  return file;
}

ErrorOr<fs::path> V::getConfigFilePath(bool create) {
  // One search serves both questions (and the cache trace shows it once).
  std::vector<fs::path> folders;
  getSearchPaths(folders, ConfigFolder);
  if (std::optional<fs::path> file = findConfigFileAmong(folders, "vantrel.cfg"))
    return *file;
  ErrorOr<fs::path> folder = findBestPathAmong(folders, create);
  if (folder.isError())
    return folder;
  return *folder / "vantrel.cfg";
}
