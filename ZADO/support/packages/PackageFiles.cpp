//===- PackageFiles.cpp - Recognising Zelk source packages ----------------===//

#include "ZADO/support/packages/PackageFiles.h"

#include "ZADO/support/cache/BuildInputs.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

// Notes each path with BuildInputRecorder before querying it, so a probe that finds nothing is
// noted too; the root module is probed only inside a confirmed directory.
bool V::isPackageDirectory(const llvm::Twine &path) {
  llvm::SmallString<256> init;
  path.toVector(init);
  BuildInputRecorder::notePathProbed(init);
  if (!llvm::sys::fs::is_directory(init))
    return false;
  llvm::sys::path::append(init, "__init__.zelk");
  BuildInputRecorder::notePathProbed(init);
  llvm::sys::fs::file_status status;
  // A set error code converts to true, so a missing entry already returns here.
  if (llvm::sys::fs::status(init, status))
    return false;
  return llvm::sys::fs::exists(status) && !llvm::sys::fs::is_directory(status);
}
