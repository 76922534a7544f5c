//===- CompilerLibraries.h - Libraries of the compiler loaded on use ------===//
//
// Parts of the compiler whose dependencies are large (Clang's target
// information, the network transport of telemetry) live in shared libraries
// of their own, which the compiler loads the first time it needs them rather
// than at every start. They are taken from the compiler's library folder only:
// "lib" beside the folder of the running executable, where its run path
// finds the compiler's other libraries too.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_COMPILERLIBRARIES_H
#define ZADO_SUPPORT_COMPILERLIBRARIES_H

#include "llvm/ADT/StringRef.h"

#include <string>

namespace V {

/// The path of the compiler library \p fileName.
std::string getCompilerLibraryPath(llvm::StringRef fileName);

/// Loads the compiler library \p fileName (never from the loader's search
/// path) and returns the address of its function \p entry, or null with the
/// reason in \p error. The library stays loaded.
void *loadCompilerLibraryEntry(llvm::StringRef fileName, const char *entry,
                               std::string &error);

} // namespace V

#endif // ZADO_SUPPORT_COMPILERLIBRARIES_H
