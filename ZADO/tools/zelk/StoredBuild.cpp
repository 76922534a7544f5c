//===- StoredBuild.cpp - A stored build taken without the compiler --------===//

#include "StoredBuild.h"

#include "ZADO/support/cache/CacheEntryFiles.h"
#include "ZADO/support/cache/CacheLog.h"
#include "ZADO/support/cache/WarmKey.h"
#include "ZADO/support/cache/WarmManifest.h"
#include "ZADO/support/config/CompilerIdentity.h"
#include "ZADO/support/config/Config.h"
#include "ZADO/support/host/OutputFiles.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include <unistd.h>

using namespace V;
namespace fs = llvm::sys::fs;

namespace {
/// An entry file read whole, and its checked payload.
struct StoredEntry {
  std::unique_ptr<llvm::MemoryBuffer> file;
  llvm::StringRef payload;
};
} // namespace

/// The entry of \p key in \p directory, when it is there and whole. A
/// damaged entry is left for the compiler, which drops it.
static std::optional<StoredEntry> readEntry(llvm::StringRef directory,
                                            llvm::StringRef key) {
  ErrorOrValue<std::string> path = getCacheEntryPath(directory, key);
  if (path.isError())
    return std::nullopt;
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
      llvm::MemoryBuffer::getFile(*path, /*IsText=*/false,
                                  /*RequiresNullTerminator=*/false);
  if (!file)
    return std::nullopt;
  const char *why = "";
  std::optional<llvm::StringRef> payload = checkCacheEntry((*file)->getBuffer(), why);
  if (!payload)
    return std::nullopt;
  return StoredEntry{std::move(*file), *payload};
}

namespace {
/// Where the stored builds of one compiler are.
struct StoreDirectory {
  /// The base folder, which holds a version folder per compiler build.
  std::string base;
  /// The name of this compiler's version folder.
  std::string version;
  /// The version folder.
  std::string path;
};
} // namespace

/// The version folder of the stored builds of the compiler at
/// \p compilerLibrary, when the compiler would use it as it is: a base it
/// cannot write makes the compiler warn on every build.
static std::optional<StoreDirectory> getStoreDirectory(const char *compilerLibrary) {
  std::string buildId = findBuildIdInFile(compilerLibrary);
  if (buildId.empty())
    return std::nullopt;
  ErrorOrValue<std::string> base = resolveCacheBasePath(
      getTransformCacheBasePath(kZelkCacheComponent), /*create=*/false);
  if (base.isError() || !fs::is_directory(*base) ||
      ::access(base->c_str(), W_OK) != 0)
    return std::nullopt;
  StoreDirectory directory{*base, getCompilationCacheVersion(buildId), ""};
  llvm::SmallString<256> path(directory.base);
  llvm::sys::path::append(path, directory.version);
  directory.path = std::string(path);
  return directory;
}

/// The settings, read as the compiler reads them. The compiler takes them
/// and does not search for them again, so their trace is shown here;
/// settings that cannot be read it reads and reports itself, with their
/// trace.
static ErrorOr<Config> loadSettings() {
  HeldCacheLog search;
  ErrorOr<Config> config = loadConfig();
  if (!config.isError())
    search.show();
  return config;
}

bool V::runStoredBuild(int argc, char **argv, const char *compilerLibrary,
                       std::optional<Config> &settings) {
  if (argc < 3 || std::strcmp(argv[1], "build") != 0)
    return false;
  // A time trace is the compiler's record of the command; crash reporting it
  // starts (and says when it cannot) for every command, and with it sends the
  // one telemetry event of a command that compiles nothing. Telemetry alone
  // is no reason to load the compiler: on a stored build the compiler
  // measures nothing (its one measurement is the front end's parse time) and
  // so sends nothing, which is what this road sends too.
  const char *profile = std::getenv("VANTREL_PROFILE_FILENAME");
  if (profile && *profile)
    return false;
  // Debug settings are the compiler's too; reading them here would also print
  // their warnings a second time, beside the compiler's.
  const char *debug = std::getenv("VANTREL_DEBUG");
  if (debug && *debug)
    return false;
  ErrorOr<Config> config = loadSettings();
  if (config.isError())
    return false;
  settings = *config;
  if (getConfigBool(*config, "crash_reporting.enabled", true))
    return false;

  // What else a command handed to the compiler does here, the compiler does
  // again and traces there.
  HeldCacheLog log;

  std::optional<std::string> material = makeWarmKeyMaterial(
      "build", llvm::ArrayRef<const char *>(argv + 2, argc - 2));
  if (!material)
    return false;
  std::optional<StoreDirectory> directory = getStoreDirectory(compilerLibrary);
  if (!directory)
    return false;
  std::optional<StoredEntry> launchEntry =
      readEntry(directory->path, getWarmLaunchKey(*material));
  if (!launchEntry)
    return false;
  ErrorOr<WarmLaunch> launch = readWarmLaunch(launchEntry->payload);
  if (launch.isError() || !fs::is_regular_file(launch->mainInput))
    return false;
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> mainInput =
      llvm::MemoryBuffer::getFile(launch->mainInput, /*IsText=*/false,
                                  /*RequiresNullTerminator=*/false);
  if (!mainInput)
    return false;

  std::string key = getWarmBuildKey(*material, (*mainInput)->getBuffer());
  // The manifest's output is a view into the entry's bytes, which stay read
  // until the output is written.
  std::optional<StoredEntry> manifestEntry = readEntry(directory->path, key);
  if (!manifestEntry)
    return false;
  ErrorOr<WarmManifest> manifest = readWarmManifest(manifestEntry->payload);
  if (manifest.isError() || hasStoredDiagnostics(*manifest) ||
      !findChangedDependency(*manifest).empty())
    return false;

  // The output as the link step writes a stored one; a folder that is not
  // there, or an output that cannot be written, the compiler reports.
  if (launch->output == "-")
    return false;
  llvm::SmallString<256> absolute(launch->output);
  if (fs::make_absolute(absolute) ||
      !fs::is_directory(llvm::sys::path::parent_path(absolute)))
    return false;
  std::vector<std::string> inputs{launch->mainInput};
  for (const WarmDependency &dependency : manifest->dependencies)
    if (dependency.isInput)
      inputs.push_back(dependency.path);
  std::optional<OutputError> error =
      launch->kind == WarmLaunch::Object
          ? writeOutputFile(launch->output, manifest->output, inputs)
          : writeExecutableOutputFile(launch->output, manifest->output, inputs);
  if (error)
    return false;
  cacheLog("zelk") << "warm build: hit: " << key << "\n";
  // What the compiler does whenever it opens the cache, so that a compiler
  // rebuilt and then answered here alone does not keep its old entries.
  pruneStaleVersionDirectories(directory->base, directory->version);
  log.show();
  return true;
}
