//===- HostFiles.h - Reading host facts under a root folder ---------------===//
//
// Host facts come from Linux files under /proc, /sys and /etc. Every reader
// takes a root folder that is prefixed to those paths: the empty root is the
// real machine, and tests pass a folder holding fake layouts so that each
// branch runs on any machine.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_HOSTFILES_H
#define ZADO_SUPPORT_HOSTFILES_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <string>

namespace V {

/// \p path (absolute) under \p root.
inline std::string hostPath(llvm::StringRef root, llvm::StringRef path) {
  return (root + path).str();
}

/// The whole content of the host file \p path under \p root, read as a
/// stream (files under /proc report a size of 0). An error holds the
/// system's text for the failure.
ErrorOrValue<std::string> readHostFile(llvm::StringRef root,
                                       llvm::StringRef path);

/// The lines of a host file's \p content that are not empty.
inline llvm::SmallVector<llvm::StringRef> nonEmptyLines(llvm::StringRef content) {
  llvm::SmallVector<llvm::StringRef> lines;
  content.split(lines, '\n', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  return lines;
}

/// The characters trimmed around keys and values of host files.
inline constexpr llvm::StringLiteral HostBlanks = " \t\n\v\f\r";

} // namespace V

#endif // ZADO_SUPPORT_HOSTFILES_H
