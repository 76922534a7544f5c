//===- RunSharedLibraries.h - Shared libraries of `zelk run` ----*- C++ -*-===//
//
// `zelk run` has no linker: of the -Xlinker arguments a program's build
// would pass, it honours those that name shared libraries (directly, or as
// -l names on -L/-rpath directories) by loading them into the JIT, and
// warns about the rest.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_RUNSHAREDLIBRARIES_H
#define ZADO_TOOLS_ZELK_RUNSHAREDLIBRARIES_H

#include "ZADO/support/cli/CommandRegistry.h"

#include "llvm/ADT/ArrayRef.h"

#include <string>
#include <vector>

namespace V {

/// The shared libraries that the -Xlinker \p values name: existing direct
/// paths in command-line order, then each -l name found on the search
/// directories. Everything else is reported as a warning of \p invocation.
std::vector<std::string>
resolveRunSharedLibraries(const CommandInvocation &invocation,
                          llvm::ArrayRef<std::string> values);

} // namespace V

#endif // ZADO_TOOLS_ZELK_RUNSHAREDLIBRARIES_H
