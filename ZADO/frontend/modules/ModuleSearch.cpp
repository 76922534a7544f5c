//===- ModuleSearch.cpp - Finding imported modules on disk ----------------===//

#include "ZADO/frontend/modules/ModuleSearch.h"

#include "ZADO/support/cache/BuildInputs.h"
#include "ZADO/support/packages/PackageFiles.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <algorithm>

using namespace V;
using namespace V::ZADO;
namespace fs = llvm::sys::fs;
namespace path = llvm::sys::path;

std::string V::ZADO::getPackageInitPath(llvm::StringRef dir) {
  llvm::SmallString<256> init(dir);
  path::append(init, "__init__.zelk");
  return std::string(init);
}

/// The entries of \p dir, sorted by name; empty when it cannot be listed.
static llvm::SmallVector<std::string, 16> listSorted(llvm::StringRef dir) {
  BuildInputRecorder::noteDirectoryListed(dir);
  llvm::SmallVector<std::string, 16> entries;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error))
    entries.push_back(it->path());
  llvm::sort(entries);
  return entries;
}

/// \p dir, known to be a directory, holds an `__init__.zelk` that is no
/// directory.
static bool hasPackageInit(llvm::StringRef dir) {
  std::string init = getPackageInitPath(dir);
  BuildInputRecorder::notePathProbed(init);
  fs::file_status status;
  return !fs::status(init, status, /*follow=*/true) &&
         status.type() != fs::file_type::directory_file;
}

static bool isRegularFile(llvm::StringRef file) {
  BuildInputRecorder::notePathProbed(file);
  fs::file_status status;
  return !fs::status(file, status, /*follow=*/true) &&
         status.type() == fs::file_type::regular_file;
}

static std::string makeAbsolute(llvm::StringRef file) {
  llvm::SmallString<256> absolute(file);
  fs::make_absolute(absolute);
  return std::string(absolute);
}

std::optional<std::string>
V::ZADO::findModuleInDirectory(llvm::StringRef name, llvm::StringRef dir,
                               bool ignorePrecompiled) {
  std::optional<std::string> packageFile;
  for (const std::string &entry : listSorted(dir)) {
    if (path::stem(entry) != name)
      continue;
    if (isPackageDirectory(entry))
      return makeAbsolute(entry);
    llvm::StringRef extension = path::extension(entry);
    bool precompiled = extension == ".zelkc" || extension == ".zelkpkg";
    if ((precompiled && ignorePrecompiled) ||
        (!precompiled && extension != ".zelk") || !isRegularFile(entry))
      continue;
    if (extension == ".zelkpkg") {
      packageFile = entry;
      continue;
    }
    return makeAbsolute(entry);
  }
  return packageFile;
}

namespace {
/// The walk below one import directory: pre-order over sorted entries,
/// each directory once however many links lead to it.
class SearchDirWalk {
public:
  explicit SearchDirWalk(llvm::function_ref<bool(llvm::StringRef)> visit)
      : visit(visit) {}

  /// False once the visitor asked to stop.
  bool walk(llvm::StringRef dir) {
    return !enter(dir) || walkBelow(dir, 1);
  }

private:
  bool walkBelow(llvm::StringRef dir, unsigned depth) {
    if (depth >= kMaxModuleSearchDepth)
      return true;
    for (const std::string &entry : listSorted(dir)) {
      BuildInputRecorder::notePathProbed(entry);
      fs::file_status status;
      if (fs::status(entry, status, /*follow=*/true) ||
          status.type() != fs::file_type::directory_file ||
          !visited.insert(status.getUniqueID()).second)
        continue;
      if (!hasPackageInit(entry) && !visit(entry))
        return false;
      if (!walkBelow(entry, depth + 1))
        return false;
    }
    return true;
  }

  /// True the first time the directory itself (not the path to it) is met.
  bool enter(llvm::StringRef dir) {
    BuildInputRecorder::notePathProbed(dir);
    fs::file_status status;
    if (fs::status(dir, status, /*follow=*/true))
      return false;
    return visited.insert(status.getUniqueID()).second;
  }

  llvm::function_ref<bool(llvm::StringRef)> visit;
  llvm::DenseSet<fs::UniqueID> visited;
};
} // namespace

void V::ZADO::forEachModuleSearchDir(
    llvm::ArrayRef<std::string> importPaths, llvm::StringRef importingFile,
    llvm::ArrayRef<std::string> includeDirs,
    llvm::function_ref<bool(llvm::StringRef)> visit) {
  for (const std::string &dir : importPaths) {
    if (!visit(dir))
      return;
    if (!SearchDirWalk(visit).walk(dir))
      return;
  }
  if (!importingFile.empty()) {
    llvm::SmallString<256> dir(makeAbsolute(importingFile));
    path::remove_filename(dir);
    // parent_path is a prefix of the path, so moving up is a truncation.
    while (isPackageDirectory(dir) && path::has_parent_path(dir) &&
           path::parent_path(dir).size() < dir.size())
      dir.resize(path::parent_path(dir).size());
    if (!visit(dir))
      return;
  }
  for (const std::string &dir : includeDirs)
    if (!visit(dir))
      return;
}
