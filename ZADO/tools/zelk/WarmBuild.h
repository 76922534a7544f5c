//===- WarmBuild.h - The warm road of `build` and `run` ---------*- C++ -*-===//
//
// A rebuild of an unchanged file does only what the cache's key needs: the
// key is computed before the front end runs (WarmKey.h). Under it a cold
// build stores a manifest of everything else it depended on (the files,
// folders and paths the front end looked at, the libraries and programs the
// link used), its diagnostics and its final output. When every dependency
// still holds, the diagnostics are emitted again and the stored output is
// used; on any change or doubt the command takes its whole road and stores
// anew. A build also stores what it made of its command line, so that the
// `zelk` executable can take a stored build without the compiler.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_WARMBUILD_H
#define ZADO_TOOLS_ZELK_WARMBUILD_H

#include "SharedOptions.h"

#include "ZADO/support/cache/BuildInputs.h"
#include "ZADO/support/cache/CachedTransform.h"
#include "ZADO/support/cache/WarmKey.h"
#include "ZADO/support/cache/WarmManifest.h"
#include "ZADO/support/diagnostics/CachedDiagnostics.h"

#include "mlir/IR/Diagnostics.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace V {

struct StoredDigestMemo;

class WarmBuild {
public:
  /// The warm road of \p commandName for \p parsed, whose main input is
  /// the first buffer of \p sourceMgr; null when the cache cannot be opened
  /// or the command line must take the whole road: fix-its change the
  /// sources and intermediate outputs are files of their own. \p ids are
  /// those of the command's option table.
  static std::unique_ptr<WarmBuild> open(const CommandInvocation &command,
                                         llvm::StringRef commandName,
                                         const ParsedCompileArgs &parsed,
                                         const SharedOptionIds &ids,
                                         const llvm::SourceMgr &sourceMgr);
  ~WarmBuild();

  /// Stores \p launch with the recorded build: the `zelk` executable can
  /// then take it without the compiler.
  void setLaunch(WarmLaunch launch) { this->launch = std::move(launch); }

  /// The stored output when every dependency of the stored build holds (a
  /// view into the cache's entry); its diagnostics have then been emitted
  /// through \p context. The inputs of the stored build (no output may
  /// replace them) go to \p inputs.
  std::optional<RCRef<Buffer>> find(mlir::MLIRContext &context,
                                    std::vector<std::string> &inputs);

  /// Records the compilation from here on: the diagnostics of \p context
  /// and the folders and paths the front end looks at.
  void record(mlir::MLIRContext &context);
  /// Adds a dependency of the recorded build.
  void addDependency(WarmDependency::Kind kind, llvm::StringRef path,
                     bool isInput = false);
  /// Adds the bitcode libraries that code generation links, given as the
  /// object compiler holds them (a path in a string attribute each).
  void addBitcodeLibraries(
      llvm::ArrayRef<std::pair<bool, mlir::Attribute>> libraries);
  /// The recorded build cannot be repeated from a stored output (its link
  /// could not say what it read, it wrote what it did not record).
  void giveUp(llvm::StringRef why);
  /// Takes now the status and digest of each dependency added so far, as
  /// store() would, so that this work can be done while the link runs;
  /// store() takes those of the dependencies added after.
  void recordDependenciesSoFar();
  /// Stores \p output as the result of the recorded build.
  void store(llvm::StringRef output);

private:
  WarmBuild() = default;
  void stopRecording();

  RCRef<CacheBackend> cache;
  std::string key;
  std::string launchKey;
  std::optional<WarmLaunch> launch;
  mlir::MLIRContext *context = nullptr;
  std::optional<mlir::DiagnosticEngine::HandlerID> handler;
  std::mutex mutex;
  CachedDiagnosticList diagnostics;
  std::unique_ptr<BuildInputRecorder> inputs;
  uint64_t compileTimeOutputs = 0;
  uint64_t sourceManagerDiagnostics = 0;
  std::chrono::system_clock::time_point started;
  std::vector<WarmDependency> dependencies;
  std::string unrepeatable;
  /// The dependencies whose status and digest are taken, from the first.
  size_t recordedDependencies = 0;
  /// The first of them that changed during the build, given up on in store()
  /// after its own reasons, as when they are all taken there.
  std::string changedDependency;
  bool memoOpened = false;
  std::unique_ptr<StoredDigestMemo> memo;
};

} // namespace V

#endif // ZADO_TOOLS_ZELK_WARMBUILD_H
