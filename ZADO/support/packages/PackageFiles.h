//===- PackageFiles.h - Recognising Zelk source packages ------------------===//
//
// A source package is a directory whose "__init__.zelk" is its root module.
// The driver, the documentation generator and the front end all ask the same
// question of a path, so it is answered once here.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_PACKAGEFILES_H
#define ZADO_SUPPORT_PACKAGEFILES_H

#include "llvm/ADT/Twine.h"

namespace V {

/// True when \p path is a directory (symbolic links followed) holding an
/// entry "__init__.zelk" that exists and is not a directory. A failing status
/// query counts as false.
bool isPackageDirectory(const llvm::Twine &path);

} // namespace V

#endif // ZADO_SUPPORT_PACKAGEFILES_H
