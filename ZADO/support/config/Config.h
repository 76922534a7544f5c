//===- Config.h - The compiler's settings and where they come from -------===//
//
// Settings are texts under dotted keys ("telemetry.enabled"). A lookup takes,
// in this order, a process-wide override (from VANTREL_DEBUG or
// setConfigOverride), the key's VANTREL_ environment variable, a default from
// a development tree's runfiles, then the value read from vantrel.cfg: the
// user's or the system's file, read over the installation's own beside the
// driver. The files are read once per process; each process context keeps its
// own copy of the map, into which lookups write what they resolved.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CONFIG_H
#define ZADO_SUPPORT_CONFIG_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"

#include <memory>
#include <optional>
#include <string>

namespace llvm {
class MemoryBuffer;
} // namespace llvm

namespace llvm {
class SourceMgr;
} // namespace llvm

namespace V {

/// The configuration map: full key -> value text. One thread at a time.
using Config = llvm::StringMap<std::string>;

/// Applies VANTREL_DEBUG and reads vantrel.cfg, each once per process; a
/// copy of the loaded map, or the load error (the same on every call).
ErrorOr<Config> loadConfig();

/// Takes \p config as what loadConfig reads from the settings files, when
/// nothing has read them yet in this process; false when they were read
/// already. For a compiler loaded by an executable that has just read the
/// same files with the same code: its map, not the files read again.
bool adoptLoadedConfig(Config config);

/// Reads the settings files \p paths into \p config, in order, each over
/// the ones before it key by key (a missing file adds nothing). On failure
/// \p config is unchanged and the error holds every failing file's error.
ErrorOrSuccess readConfigLayers(Config &config,
                                llvm::ArrayRef<std::string> paths);

/// Parses vantrel.cfg text into \p config. With \p sourceMgr (holding the
/// text as a buffer), the error is rendered with the file and line.
ErrorOrSuccess parseConfigText(Config &config, llvm::StringRef text,
                               llvm::SourceMgr *sourceMgr = nullptr);

/// The value of \p key after overrides, environment and development-tree
/// defaults, which are written into \p config. Points into \p config.
std::optional<llvm::StringRef> getConfigValue(Config &config,
                                              llvm::StringRef key);
/// The value, or "" when absent.
std::string getConfigString(Config &config, llvm::StringRef key);
/// "1"/"true"/"yes" and "0"/"false"/"no" in any case; \p defaultValue for an
/// absent, empty or other value.
bool getConfigBool(Config &config, llvm::StringRef key, bool defaultValue);
/// The value when present and not empty; otherwise the section's
/// package_root + "/" + \p defaultPath, stored under \p key.
std::string getConfigPath(Config &config, llvm::StringRef key,
                          llvm::StringRef defaultPath);

/// Sets the process-wide override of \p key (null stores "").
void setConfigOverride(llvm::StringRef key, const char *value);
/// Turns the items of VANTREL_DEBUG into overrides.
void applyDebugEnvironment();

/// "VANTREL_" + the key upper-cased with "-" and "." turned into "_".
std::string getConfigEnvironmentVariable(llvm::StringRef key);

/// The development tree's file for one of the tool-path keys, when a
/// runfiles tree is found and the file exists there.
std::optional<std::string> getRunfilesDefault(llvm::StringRef key);

/// A runfiles tree of a development build: a manifest ("location path"
/// lines) or a directory.
class Runfiles {
public:
  /// Follows the runfiles protocol with \p getEnv for the environment and
  /// \p executablePath for the running program; none when nothing is found.
  static std::optional<Runfiles>
  create(std::optional<std::string> (*getEnv)(const char *name),
         llvm::StringRef executablePath);
  /// The path of \p location, or "" when it is unknown.
  std::string resolve(llvm::StringRef location) const;

private:
  llvm::StringMap<std::string> manifest;
  std::string directory;
};

/// The reading of on/off settings such as VANTREL_ENABLE_AFFINITY: true for
/// "1", and for "on" or "true" in any letter case.
bool isTruthyText(llvm::StringRef text);

/// The contents of \p path when it is a regular file of at most \p maxSize
/// bytes; null with the reason in \p error otherwise. The file is opened
/// without blocking and checked as opened, so that a FIFO cannot stop the
/// command and a link to a device cannot feed it without end.
std::unique_ptr<llvm::MemoryBuffer>
readBoundedRegularFile(llvm::StringRef path, uint64_t maxSize, std::string &error);

} // namespace V

#endif // ZADO_SUPPORT_CONFIG_H
