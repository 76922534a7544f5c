//===- ModuleSearch.h - Finding imported modules on disk --------*- C++ -*-===//
//
// An import names a module; these functions find where it lies. The search
// order is: each import directory and every directory below it, the
// directory of the importing file (moved up out of its package), then the
// include directories. Inside one directory a package directory, a `.zelkc`
// or a `.zelk` file named like the module wins, and a `.zelkpkg` only counts
// when none of them is there.
//
// The walks are deterministic and bounded: directory entries are visited in
// sorted order, a directory reached twice through symbolic links is walked
// once, the depth below an import directory is limited, and only regular
// files are taken as module files.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_MODULESEARCH_H
#define ZADO_FRONTEND_MODULESEARCH_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <optional>
#include <string>

namespace V::ZADO {

/// How many levels of folders, the import directory included, are searched.
constexpr unsigned kMaxModuleSearchDepth = 32;

/// `dir`/__init__.zelk.
std::string getPackageInitPath(llvm::StringRef dir);

/// The path of module \p name inside \p dir: an absolute path for a package
/// directory, a `.zelkc` or a `.zelk` file, the path as listed for a
/// `.zelkpkg`. Precompiled files are not considered when \p ignorePrecompiled
/// is set.
std::optional<std::string> findModuleInDirectory(llvm::StringRef name,
                                                 llvm::StringRef dir,
                                                 bool ignorePrecompiled);

/// Offers \p visit every directory of the search order until it answers
/// false. \p importingFile is the file of the importing module, empty when
/// there is none.
void forEachModuleSearchDir(llvm::ArrayRef<std::string> importPaths,
                            llvm::StringRef importingFile,
                            llvm::ArrayRef<std::string> includeDirs,
                            llvm::function_ref<bool(llvm::StringRef)> visit);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_MODULESEARCH_H
