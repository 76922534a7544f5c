//===- RunSharedLibraries.cpp - Shared libraries of `zelk run` ------------===//

#include "RunSharedLibraries.h"

#include "ZADO/support/diagnostics/DiagnosticOutput.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <optional>

using namespace V;

// Sorts linker-style arguments into search directories, library names and direct library paths,
// and returns the paths of the libraries that exist. One pass classifies the values, with some
// options taking the following value as their argument; a second pass then looks up the collected
// names in the directories. Arguments without effect and libraries that are not found produce
// warnings and leave the rest of the result intact.
static bool isSharedLibraryPath(llvm::StringRef value) {
  return value.ends_with(".so") || value.ends_with(".dylib") ||
         value.contains(".so.");
}

std::vector<std::string>
V::resolveRunSharedLibraries(const CommandInvocation &invocation,
                             llvm::ArrayRef<std::string> values) {
  std::vector<std::string> searchDirs, names, result;
  for (size_t i = 0; i < values.size(); ++i) {
    llvm::StringRef value = values[i];
    // The next value, consumed as the argument of this one (none at the end).
    auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= values.size())
        return std::nullopt;
      // Moves the outer loop's index, so the consumed value is not classified again: for -L, /opt,
      // -lm the loop goes from index 0 to 2.
      return values[++i];
    };
    auto addDir = [&](std::optional<std::string> dir) {
      if (dir)
        searchDirs.push_back(*dir);
    };
    // Exact spellings come before the prefix tests, since consume_front("-L") would also accept a
    // bare -L and record an empty directory.
    if (value == "-L" || value == "--library-path" || value == "-rpath" ||
        value == "--rpath") {
      addDir(next());
    } else if (value.consume_front("--library-path=")) {
      addDir(value.empty() ? next() : std::optional<std::string>(value.str()));
    } else if (value.consume_front("-rpath=") ||
               value.consume_front("--rpath=") || value.consume_front("-L")) {
      searchDirs.push_back(value.str());
    } else if (value == "-l") {
      if (std::optional<std::string> name = next())
        names.push_back(*name);
    } else if (value.consume_front("-l")) {
      names.push_back(value.str());
    } else if (isSharedLibraryPath(value)) {
      if (llvm::sys::fs::exists(value))
        result.push_back(value.str());
      else
        reportCommandWarning(invocation,
                             "shared library does not exist for `-Xlinker` "
                             "argument: '" +
                                 value + "'");
    } else {
      reportCommandWarning(invocation,
                           "-Xlinker argument has no effect on `zelk run`: '" +
                               value + "'");
    }
  }
  // Names wait until every directory is known, so a -l may precede its -L. The first directory
  // with a match wins: name m in /opt/lib is tried as /opt/lib/libm.so.
  for (const std::string &name : names) {
    bool found = false;
    for (const std::string &dir : searchDirs) {
      llvm::SmallString<256> path(dir);
      llvm::sys::path::append(path, "lib" + name + ".so");
      if (llvm::sys::fs::exists(path)) {
        result.push_back(std::string(path));
        found = true;
        break;
      }
    }
    if (!found)
      reportCommandWarning(invocation, "could not locate shared library for '-l" +
                                           name +
                                           "' on the linker search path");
  }
  return result;
}

