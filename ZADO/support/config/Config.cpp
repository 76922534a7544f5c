//===- Config.cpp - The compiler's settings and where they come from -----===//

#include "ZADO/support/config/Config.h"

#include "ZADO/support/host/FileLock.h"
#include "ZADO/support/config/Folders.h"
#include "ZADO/support/globals/Globals.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace V;

//===----------------------------------------------------------------------===//
// The file format
//===----------------------------------------------------------------------===//

static constexpr llvm::StringLiteral kBlanks = " \t\n\v\f\r";
static constexpr llvm::StringLiteral kLineEnds = "\n\r\f\v";

static ErrorOrSuccess malformedLine(llvm::StringRef trimmedLine,
                                    llvm::SourceMgr *sourceMgr) {
  static constexpr const char *message =
      "malformed line: expected `key = value`";
  if (!sourceMgr)
    return ErrorOrSuccess::staticError(message);
  std::string rendered;
  llvm::raw_string_ostream os(rendered);
  sourceMgr->PrintMessage(os, llvm::SMLoc::getFromPointer(trimmedLine.data()),
                          llvm::SourceMgr::DK_Error, message,
                          /*Ranges=*/{}, /*FixIts=*/{}, /*ShowColors=*/false);
  return ErrorOrSuccess(rendered);
}

ErrorOrSuccess V::parseConfigText(Config &config, llvm::StringRef text,
                                  llvm::SourceMgr *sourceMgr) {
  std::string section;
  while (!text.empty()) {
    size_t end = text.find_first_of(kLineEnds);
    llvm::StringRef line = text.substr(0, end);
    text = end == llvm::StringRef::npos ? llvm::StringRef() : text.substr(end + 1);

    line = line.trim(kBlanks);
    if (line.empty())
      continue;
    if (line.front() == '[') {
      // Headers keep ";" and "#": they are never stripped of comments.
      section = line.drop_front().split(']').first.trim(kBlanks).str();
      continue;
    }
    llvm::StringRef setting = line.substr(0, line.find_first_of(";#"));
    setting = setting.trim(kBlanks);
    if (setting.empty())
      continue;
    size_t equals = setting.find('=');
    if (equals == llvm::StringRef::npos || equals + 1 == setting.size())
      return malformedLine(line, sourceMgr);
    llvm::StringRef key = setting.substr(0, equals).trim(kBlanks);
    llvm::StringRef value = setting.substr(equals + 1).trim(kBlanks);
    std::string fullKey = section.empty() ? key.str() : section + "." + key.str();
    config[fullKey] = value.str();
  }
  return ErrorOrSuccess::success();
}

//===----------------------------------------------------------------------===//
// Overrides and VANTREL_DEBUG
//===----------------------------------------------------------------------===//

void V::setConfigOverride(llvm::StringRef key, const char *value) {
  std::lock_guard<std::mutex> lock(Globals::getConfigOverridesMutex());
  Globals::getConfigOverrides()[key] = value ? value : "";
}

void V::applyDebugEnvironment() {
  const char *variable = std::getenv("VANTREL_DEBUG");
  if (!variable || !*variable)
    return;
  llvm::SmallVector<llvm::StringRef, 8> items;
  llvm::StringRef(variable).split(items, ',');
  for (llvm::StringRef item : items) {
    item = item.trim(" \t");
    if (item.empty())
      continue;
    auto [name, value] = item.split('=');
    bool hasValue = name.size() != item.size();
    if (hasValue) {
      if (name == "print-style" || name == "ir-output-dir" ||
          name == "assert-level" || name == "op-log-level") {
        setConfigOverride(("qeb-debug." + name).str(), value.str().c_str());
        continue;
      }
    } else if (name == "nan-check" || name == "device-sync-mode" ||
               name == "source-tracebacks" || name == "stack-trace-on-error" ||
               name == "stack-trace-on-crash" ||
               name == "uninitialized-read-check") {
      setConfigOverride(("qeb-debug." + name).str(), "true");
      continue;
    } else if (name == "sensible") {
      setConfigOverride("qeb-debug.sensible-mode", "true");
      setConfigOverride("qeb-debug.nan-check", "true");
      setConfigOverride("qeb-debug.assert-level", "all");
      setConfigOverride("qeb-debug.device-sync-mode", "true");
      setConfigOverride("qeb-debug.stack-trace-on-error", "true");
      setConfigOverride("qeb-debug.stack-trace-on-crash", "true");
      setConfigOverride("qeb-debug.source-tracebacks", "true");
      continue;
    }
    llvm::errs() << "VANTREL_DEBUG: unknown option '" << name
                 << "'; ignoring\n";
  }
}

//===----------------------------------------------------------------------===//
// Development-tree defaults
//===----------------------------------------------------------------------===//

static bool existsAt(llvm::StringRef path) {
  return !path.empty() && llvm::sys::fs::exists(path);
}

std::optional<Runfiles>
Runfiles::create(std::optional<std::string> (*getEnv)(const char *),
                 llvm::StringRef executablePath) {
  auto fromManifest = [](llvm::StringRef path) -> std::optional<Runfiles> {
    if (!llvm::sys::fs::is_regular_file(path))
      return std::nullopt;
    auto buffer = llvm::MemoryBuffer::getFile(path, /*IsText=*/true);
    if (!buffer)
      return std::nullopt;
    Runfiles runfiles;
    llvm::SmallVector<llvm::StringRef, 64> lines;
    (*buffer)->getBuffer().split(lines, '\n', -1, /*KeepEmpty=*/false);
    for (llvm::StringRef line : lines) {
      auto [location, target] = line.split(' ');
      runfiles.manifest[location] = target.str();
    }
    return runfiles;
  };
  auto fromDirectory = [](llvm::StringRef path) -> std::optional<Runfiles> {
    if (!llvm::sys::fs::is_directory(path))
      return std::nullopt;
    Runfiles runfiles;
    runfiles.directory = path.str();
    return runfiles;
  };

  // As a test run sees it.
  std::optional<std::string> manifestFile = getEnv("RUNFILES_MANIFEST_FILE");
  if (manifestFile)
    if (auto runfiles = fromManifest(*manifestFile))
      return runfiles;
  if (std::optional<std::string> testSrcDir = getEnv("TEST_SRCDIR"))
    if (auto runfiles = fromDirectory(*testSrcDir))
      return runfiles;
  // As the running program sees it.
  if (std::optional<std::string> runfilesDir = getEnv("RUNFILES_DIR"))
    if (auto runfiles = fromDirectory(*runfilesDir))
      return runfiles;
  if (!executablePath.empty()) {
    if (auto runfiles = fromManifest((executablePath + ".runfiles/MANIFEST").str()))
      return runfiles;
    if (auto runfiles = fromDirectory((executablePath + ".runfiles").str()))
      return runfiles;
  }
  return std::nullopt;
}

std::string Runfiles::resolve(llvm::StringRef location) const {
  if (!directory.empty())
    return directory + "/" + location.str();
  auto it = manifest.find(location);
  return it == manifest.end() ? std::string() : it->second;
}

namespace {
struct RunfilesKey {
  const char *key;
  const char *repository; // null for the main repository
  const char *path;
  const char *library; // null unless the default is a shared library
};
} // namespace

static constexpr RunfilesKey kRunfilesKeys[] = {
    {"crash_reporting.handler_path", "crashpad", "vantrel-crashpad-handler",
     nullptr},
    {"zelk-qeb.driver_path", nullptr, "ZADO/tools/zelk/zelk", nullptr},
    {"zelk-qeb.lld_path", "llvm-project", "lld/lld", nullptr},
    {"zelk-qeb.lldb_path", "llvm-project", "lldb/lldb", nullptr},
    {"zelk-qeb.lsp_server_path", nullptr,
     "ZADO/tools/zelk-lsp-server/zelk-lsp-server", nullptr},
    {"zelk-qeb.repl_entry_point", nullptr,
     "ZADO/tools/zelk-repl-entry-point/zelk-repl-entry-point", nullptr},
    {"zelk-qeb.vgprt_path", nullptr, "Tessel", "VGPRT"},
    {"zelk-qeb.compilerrt_path", nullptr, "ZADO", "ZADOCompilerRTShared"},
    {"zelk-qeb.lldb_plugin_path", nullptr, "ZADO", "ZelkLLDB"},
    {"nixl_plugin_dir", nullptr, "VLRT/Driver", nullptr},
};

static std::optional<std::string> readEnvironment(const char *name) {
  if (const char *value = std::getenv(name))
    return std::string(value);
  return std::nullopt;
}

std::optional<std::string> V::getRunfilesDefault(llvm::StringRef key) {
  const RunfilesKey *entry = nullptr;
  for (const RunfilesKey &candidate : kRunfilesKeys)
    if (key == candidate.key)
      entry = &candidate;
  if (!entry)
    return std::nullopt;

  static const std::optional<Runfiles> runfiles = [] {
    std::string executable = llvm::sys::fs::getMainExecutable(nullptr, nullptr);
    return Runfiles::create(readEnvironment, executable);
  }();
  if (!runfiles)
    return std::nullopt;

  std::string location = entry->repository ? entry->repository : "_main";
  location += "/";
  location += entry->path;
  if (entry->library) {
    location += "/lib";
    location += entry->library;
    location += ".so";
  }
  std::string resolved = runfiles->resolve(location);
  if (!existsAt(resolved))
    return std::nullopt;
  return resolved;
}

//===----------------------------------------------------------------------===//
// Lookups
//===----------------------------------------------------------------------===//

std::string V::getConfigEnvironmentVariable(llvm::StringRef key) {
  std::string name = "VANTREL_";
  for (char c : key)
    name += (c == '-' || c == '.') ? '_' : llvm::toUpper(c);
  return name;
}

std::optional<llvm::StringRef> V::getConfigValue(Config &config,
                                                 llvm::StringRef key) {
  {
    std::lock_guard<std::mutex> lock(Globals::getConfigOverridesMutex());
    llvm::StringMap<std::string> &overrides = Globals::getConfigOverrides();
    auto it = overrides.find(key);
    if (it != overrides.end()) {
      std::string &value = config[key];
      value = it->second;
      return llvm::StringRef(value);
    }
  }
  if (const char *value = std::getenv(getConfigEnvironmentVariable(key).c_str()))
    config[key] = value;
  else if (std::optional<std::string> path = getRunfilesDefault(key))
    config[key] = *path;

  auto it = config.find(key);
  if (it == config.end())
    return std::nullopt;
  return llvm::StringRef(it->second);
}

std::string V::getConfigString(Config &config, llvm::StringRef key) {
  std::optional<llvm::StringRef> value = getConfigValue(config, key);
  return value ? value->str() : std::string();
}

bool V::getConfigBool(Config &config, llvm::StringRef key, bool defaultValue) {
  std::optional<llvm::StringRef> value = getConfigValue(config, key);
  if (!value || value->empty())
    return defaultValue;
  if (value->equals_insensitive("1") || value->equals_insensitive("true") ||
      value->equals_insensitive("yes"))
    return true;
  if (value->equals_insensitive("0") || value->equals_insensitive("false") ||
      value->equals_insensitive("no"))
    return false;
  return defaultValue;
}

std::string V::getConfigPath(Config &config, llvm::StringRef key,
                             llvm::StringRef defaultPath) {
  std::optional<llvm::StringRef> value = getConfigValue(config, key);
  if (value && !value->empty())
    return value->str();
  std::string rootKey = (key.split('.').first + ".package_root").str();
  std::optional<llvm::StringRef> root = getConfigValue(config, rootKey);
  std::string path = (root ? root->str() : std::string()) + "/" + defaultPath.str();
  config[key] = path;
  return path;
}

//===----------------------------------------------------------------------===//
// Loading vantrel.cfg once per process
//===----------------------------------------------------------------------===//

namespace {
struct LoadedConfig {
  Config config;
  std::optional<ErrorOrSuccess> error;
};

struct FileReadRequest {
  llvm::SourceMgr *sourceMgr;
  std::optional<ErrorOrSuccess> error;
};
} // namespace

static LoadedConfig &getLoadedConfig() {
  static auto *loaded = new LoadedConfig();
  return *loaded;
}

/// The largest vantrel.cfg read: a few hundred settings take a few kilobytes.
static constexpr uint64_t kMaxConfigFileSize = 1 << 20;

std::unique_ptr<llvm::MemoryBuffer>
V::readBoundedRegularFile(llvm::StringRef path, uint64_t maxSize,
                          std::string &error) {
  auto fail = [&](std::string reason) {
    error = std::move(reason);
    return nullptr;
  };
  int fd = ::open(path.str().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return fail(std::error_code(errno, std::generic_category()).message());
  auto closeFile = llvm::make_scope_exit([&] { ::close(fd); });
  struct stat status;
  if (::fstat(fd, &status) != 0)
    return fail(std::error_code(errno, std::generic_category()).message());
  if (S_ISDIR(status.st_mode))
    return fail(std::make_error_code(std::errc::is_a_directory).message());
  if (!S_ISREG(status.st_mode))
    return fail("not a regular file");
  if (uint64_t(status.st_size) > maxSize)
    return fail("larger than " + std::to_string(maxSize) + " bytes");
  auto buffer = llvm::MemoryBuffer::getOpenFile(fd, path, status.st_size);
  if (!buffer)
    return fail(buffer.getError().message());
  return std::move(*buffer);
}

/// Reads \p path into the request's source manager (or records the error).
static void readConfigFile(void *context, llvm::StringRef path) {
  auto *request = static_cast<FileReadRequest *>(context);
  std::string error;
  std::unique_ptr<llvm::MemoryBuffer> buffer =
      readBoundedRegularFile(path, kMaxConfigFileSize, error);
  if (!buffer) {
    request->error.emplace(error);
    return;
  }
  request->sourceMgr->AddNewSourceBuffer(std::move(buffer), llvm::SMLoc());
}

/// Reads the settings file at \p path into \p config, over what it holds.
/// A missing file adds nothing; the error of a file that cannot be read or
/// parsed otherwise.
static std::optional<ErrorOrSuccess> readConfigLayer(Config &config,
                                                     const std::string &path) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  std::error_code linkError;
  bool link = std::filesystem::symlink_status(path, linkError).type() ==
              std::filesystem::file_type::symlink;
  if (status.type() == std::filesystem::file_type::not_found) {
    if (link)
      return ErrorOrSuccess(path + ": a symbolic link to a file that does "
                                   "not exist");
    return std::nullopt;
  }
  if (ec)
    return ErrorOrSuccess(link ? path + ": " + ec.message() : ec.message());

  llvm::SourceMgr sourceMgr;
  FileReadRequest request{&sourceMgr, std::nullopt};
  std::string parent = llvm::sys::path::parent_path(path).str();
  if (parent.empty())
    parent = ".";
  if (::access(parent.c_str(), W_OK) != 0) {
    // No lock file can be made beside it; nobody can be writing it either.
    readConfigFile(&request, path);
  } else {
    ErrorOrSuccess locked = callWithFileLock(path, readConfigFile, &request);
    if (locked.isError())
      return locked;
  }
  if (request.error)
    return std::move(*request.error);

  llvm::StringRef text =
      sourceMgr.getMemoryBuffer(sourceMgr.getMainFileID())->getBuffer();
  ErrorOrSuccess parsed = parseConfigText(config, text, &sourceMgr);
  if (parsed.isError())
    return parsed;
  return std::nullopt;
}

ErrorOrSuccess V::readConfigLayers(Config &config,
                                   llvm::ArrayRef<std::string> paths) {
  Config layered;
  // Every layer that fails is reported, so that one run shows them all.
  llvm::SmallVector<ErrorOrSuccess, 2> errors;
  for (const std::string &path : paths)
    if (std::optional<ErrorOrSuccess> error = readConfigLayer(layered, path))
      errors.push_back(std::move(*error));
  if (errors.size() == 1)
    return std::move(errors.front());
  if (!errors.empty()) {
    std::string joined;
    for (const ErrorOrSuccess &error : errors) {
      if (!joined.empty() && joined.back() != '\n')
        joined += '\n';
      joined += error.getMessage();
    }
    return ErrorOrSuccess(joined);
  }
  config = std::move(layered);
  return ErrorOrSuccess::success();
}

static void loadConfigFile(LoadedConfig &loaded) {
  // The installation's own settings lie underneath; a user's or the
  // system's file found by the search is read over them, key by key.
  std::vector<std::string> layers;
  std::optional<std::filesystem::path> installed = findInstallationConfigFile();
  if (installed)
    layers.push_back(installed->string());
  ErrorOr<std::filesystem::path> found = getConfigFilePath(/*create=*/false);
  if (found.hasValue()) {
    std::error_code ec;
    if (!installed || !std::filesystem::equivalent(*installed, *found, ec))
      layers.push_back(found->string());
  }
  if (layers.empty())
    return;

  Config config;
  ErrorOrSuccess read = readConfigLayers(config, layers);
  if (read.isError()) {
    loaded.error.emplace(std::move(read));
    return;
  }
  loaded.config = std::move(config);
}

/// Set once the settings files were read, or their map adopted.
static std::once_flag configFileOnce;

bool V::adoptLoadedConfig(Config config) {
  bool adopted = false;
  std::call_once(configFileOnce, [&] {
    getLoadedConfig().config = std::move(config);
    adopted = true;
  });
  return adopted;
}

ErrorOr<Config> V::loadConfig() {
  static std::once_flag debugOnce;
  std::call_once(debugOnce, applyDebugEnvironment);
  LoadedConfig &loaded = getLoadedConfig();
  std::call_once(configFileOnce, [&] { loadConfigFile(loaded); });

  if (loaded.error) {
    const ErrorOrSuccess &error = *loaded.error;
    if (error.getState() == ErrorOrSuccess::StaticError)
      return ErrorOrSuccess::staticError(error.getMessagePointer());
    return ErrorOrSuccess(error.getMessage());
  }
  Config copy;
  for (const auto &entry : loaded.config)
    copy[entry.getKey()] = entry.getValue();
  return copy;
}

bool V::isTruthyText(llvm::StringRef text) {
  return text == "1" || text.equals_insensitive("on") ||
         text.equals_insensitive("true");
}
