//===- BuildInputs.h - What a compilation observed of the file system -*- C++ -*-===//
//
// A stored build result may be taken again only while everything the
// compilation looked at is as it was, and only when it did not change while
// the compilation ran (each observation keeps a digest of what it saw). Besides the files it read, the front
// end decides which module an import names by listing folders and probing
// paths: a file created in a search folder can make the same source import
// another module. The module search notes those observations here while a
// recorder is installed, so that the warm build can check them again.
//
// Compile-time code may also write to the compiler's own output; such a
// build is one whose result cannot be replayed, so those writes are counted.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CACHE_BUILDINPUTS_H
#define ZADO_SUPPORT_CACHE_BUILDINPUTS_H

#include "ZADO/support/cache/WarmManifest.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/StringSet.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace V {

/// Collects, while it lives, the folders listed and the paths probed by
/// any thread. Recorders nest: the innermost one receives the notes.
class BuildInputRecorder {
public:
  BuildInputRecorder();
  ~BuildInputRecorder();
  BuildInputRecorder(const BuildInputRecorder &) = delete;
  BuildInputRecorder &operator=(const BuildInputRecorder &) = delete;

  /// Noted by the code that lists \p directory or looks at what \p path is
  /// (a file, a folder, nothing); no-ops without a recorder.
  static void noteDirectoryListed(llvm::StringRef directory);
  static void notePathProbed(llvm::StringRef path);

  /// What was noted so far, each path once, in the order first noted, with
  /// the digest of what the path was when first noted (WarmManifest.h).
  std::vector<WarmDependency> getDirectoriesListed() const;
  std::vector<WarmDependency> getPathsProbed() const;

private:
  struct PathList {
    std::vector<WarmDependency> paths;
    llvm::StringSet<> seen;
  };
  void add(PathList &list, WarmDependency::Kind kind, llvm::StringRef path);

  BuildInputRecorder *previous;
  mutable std::mutex mutex;
  PathList listed, probed;
};

/// Counts a write of compile-time code to standard output or error.
void noteCompileTimeOutput();
/// How many such writes this process made.
uint64_t getCompileTimeOutputCount();

} // namespace V

#endif // ZADO_SUPPORT_CACHE_BUILDINPUTS_H
