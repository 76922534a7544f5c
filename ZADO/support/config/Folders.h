//===- Folders.h - Per-user configuration, data and cache folders --------===//
//
// Each kind of folder has an ordered list of candidates built from the
// environment and the home directory; the first that exists is used,
// otherwise the most preferred one is used or created. The configuration
// file is searched the same way, with /etc/vantrel as a last resort.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_FOLDERS_H
#define ZADO_SUPPORT_FOLDERS_H

#include "ZADO/support/config/Config.h"
#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace V {

enum FolderKind : int { ConfigFolder = 0, DataFolder = 1, CacheFolder = 2 };

/// Fills \p paths with the candidates of \p kind, most preferred first.
void getSearchPaths(std::vector<std::filesystem::path> &paths, int kind);

/// The first existing candidate of \p kind; otherwise, with \p create, the
/// first candidate that could be created, and without it the first candidate.
ErrorOr<std::filesystem::path> findBestPathForType(int kind, bool create);

/// The configuration's cache_dir when present and not empty (unchecked),
/// otherwise the best cache folder.
ErrorOr<std::filesystem::path> getVantrelCacheFolderPath(Config &config,
                                                         bool create);

/// candidate/name for the first configuration candidate (then /etc/vantrel)
/// where it exists.
std::optional<std::filesystem::path> findConfigFile(llvm::StringRef name);

/// The installation's own vantrel.cfg, beside the running executable, when
/// it exists. It holds the installation's settings (its package root, the
/// standard library's folder, crash reporting off); the file that
/// getConfigFilePath finds is read over it.
std::optional<std::filesystem::path> findInstallationConfigFile();

/// The existing vantrel.cfg, else where it would go (it need not exist).
ErrorOr<std::filesystem::path> getConfigFilePath(bool create);

} // namespace V

#endif // ZADO_SUPPORT_FOLDERS_H
