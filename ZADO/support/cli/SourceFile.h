//===- SourceFile.h - Opening the source file a command compiles ----------===//
//
// Commands check a source path's extension before reading it, and make the
// path absolute first: the name under which a file is loaded is the name
// that every diagnostic about it prints.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_SOURCEFILE_H
#define ZADO_SUPPORT_SOURCEFILE_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/Support/MemoryBuffer.h"

#include <filesystem>
#include <memory>

namespace V {

/// Reads a Zelk source file (a name ending in ".zelk") whole. The buffer's
/// identifier is the absolute path. Nothing is printed on failure.
ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> openSourceFile(llvm::StringRef name);

/// Makes \p name absolute when it names a Zelk source file, a precompiled
/// file or package (".zelkc", ".zelkpkg"), or a source package directory.
/// The file is not opened.
ErrorOr<std::filesystem::path> resolveSourcePath(llvm::StringRef name);

} // namespace V

#endif // ZADO_SUPPORT_SOURCEFILE_H
