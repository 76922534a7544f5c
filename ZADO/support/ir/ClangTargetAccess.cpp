//===- ClangTargetAccess.cpp - Loading the library over Clang -------------===//

#include "ZADO/support/ir/ClangTargetAccess.h"

#include "ZADO/support/config/CompilerLibraries.h"

#include <mutex>

using namespace V;

// Loads the library once per process, also when several threads ask at the same time, and keeps
// the outcome in statics. A failure is not retried: later calls return the same null and text.
const ClangTargetAccess *V::getClangTargetAccess(std::string &error) {
  static std::once_flag loaded;
  static const ClangTargetAccess *access = nullptr;
  static std::string loadError;
  std::call_once(loaded, [] {
    using Entry = const ClangTargetAccess *(*)();
    auto entry = reinterpret_cast<Entry>(loadCompilerLibraryEntry(
        "libZADOClangTarget.so", "zelk_clang_target_access", loadError));
    if (!entry)
      return;
    const ClangTargetAccess *offered = entry();
    // The version is compared before any function pointer of the table is used.
    if (!offered || offered->version != kClangTargetAccessVersion) {
      loadError = getCompilerLibraryPath("libZADOClangTarget.so") +
                  " is not the one of this compiler";
      return;
    }
    access = offered;
  });
  error = loadError;
  return access;
}
