//===- WarmBuild.cpp - The warm road of `build` and `run` -----------------===//

#include "WarmBuild.h"

#include "ZADO/support/cache/CacheEntryFiles.h"
#include "ZADO/support/cache/CacheLog.h"
#include "ZADO/support/config/CompilerPlugins.h"
#include "ZADO/support/config/Config.h"
#include "ZADO/support/diagnostics/SourceDiagnostic.h"
#include "ZADO/support/host/FileLock.h"
#include "ZADO/support/profiling/Profiler.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <chrono>

using namespace V;
namespace fs = llvm::sys::fs;

/// The most threads that read a build's files at once for their digests.
static constexpr unsigned kDigestThreads = 4;

std::unique_ptr<WarmBuild> WarmBuild::open(const CommandInvocation &command,
                                           llvm::StringRef commandName,
                                           const ParsedCompileArgs &parsed,
                                           const SharedOptionIds &ids,
                                           const llvm::SourceMgr &sourceMgr) {
  if (parsed.args.hasArg(ids.experimentalFixit) ||
      parsed.args.hasArg(ids.experimentalExportFixit) ||
      !parsed.options.intermediateOutputPrefix.empty() ||
      !sourceMgr.getNumBuffers())
    return nullptr;
  // The arguments the compiler parsed: those of `run` after its source file
  // are the program's, which the stored object code does not depend on.
  uint64_t count = std::min<uint64_t>(command.argCount,
                                      parsed.args.getNumInputArgStrings());
  std::optional<std::string> material = makeWarmKeyMaterial(
      commandName, llvm::ArrayRef<const char *>(command.args, count));
  if (!material)
    return nullptr;
  ErrorOr<RCRef<CacheBackend>> cache =
      createTransformCache(parsed.options.cacheBaseExtra);
  if (cache.isError())
    return nullptr;
  std::unique_ptr<WarmBuild> warm(new WarmBuild());
  warm->cache = std::move(*cache);
  warm->key =
      getWarmBuildKey(*material, sourceMgr.getMemoryBuffer(1)->getBuffer());
  warm->launchKey = getWarmLaunchKey(*material);
  return warm;
}

WarmBuild::~WarmBuild() { stopRecording(); }

std::optional<RCRef<Buffer>> WarmBuild::find(mlir::MLIRContext &context,
                                             std::vector<std::string> &inputs) {
  ProfileRegion region("Warm build check");
  // A cache that cannot be read costs this build its warm road, never the
  // build: the compile step says so when it meets the same cache.
  ErrorOrValue<OptionalBuffer> found = cache->findThroughChain(key);
  if (found.isError() || !*found) {
    cacheLog("zelk") << "warm build: miss: " << key << "\n";
    return std::nullopt;
  }
  ErrorOr<WarmManifest> manifest = readWarmManifest((**found)->getBytes());
  CachedDiagnosticList stored;
  bool damaged = manifest.isError();
  if (!damaged) {
    const char *cursor = manifest->diagnostics.data();
    damaged = readCachedDiagnostics(cursor,
                                    cursor + manifest->diagnostics.size(),
                                    &context, stored)
                  .isError();
  }
  if (damaged) {
    // Written whole but unreadable: dropped, so that this build's result
    // takes its place.
    cacheLog("zelk") << "warm build: damaged entry: " << key << "\n";
    cache->removeThroughChain(key);
    return std::nullopt;
  }
  std::string changed = findChangedDependency(*manifest);
  if (!changed.empty()) {
    cacheLog("zelk") << "warm build: changed: " << changed << "\n";
    return std::nullopt;
  }
  cacheLog("zelk") << "warm build: hit: " << key << "\n";
  for (const CachedDiagnostic &diagnostic : stored)
    emitCachedDiagnostic(&context, diagnostic);
  for (const WarmDependency &dependency : manifest->dependencies)
    if (dependency.isInput)
      inputs.push_back(dependency.path);
  return Buffer::createView(manifest->output, RCRef<RCObject>(**found));
}

void WarmBuild::record(mlir::MLIRContext &mlirContext) {
  context = &mlirContext;
  // Registered after the printer and the warning policy, so it sees each
  // diagnostic first, as emitted, and leaves it to them.
  handler = mlirContext.getDiagEngine().registerHandler(
      [this](mlir::Diagnostic &diagnostic) {
        std::lock_guard<std::mutex> lock(mutex);
        return captureDiagnostic(diagnostics, diagnostic);
      });
  inputs = std::make_unique<BuildInputRecorder>();
  compileTimeOutputs = getCompileTimeOutputCount();
  sourceManagerDiagnostics = getSourceManagerDiagnosticCount();
  started = std::chrono::system_clock::now();
  // A compiler plug-in is code of its own: the one found, or its absence.
  for (const std::string &plugin : PluginManager::getCandidatePaths())
    addDependency(WarmDependency::File, plugin);
}

void WarmBuild::stopRecording() {
  if (handler)
    context->getDiagEngine().eraseHandler(*handler);
  handler.reset();
}

void WarmBuild::addDependency(WarmDependency::Kind kind, llvm::StringRef path,
                              bool isInput) {
  for (WarmDependency &dependency : dependencies)
    if (dependency.kind == kind && dependency.path == path) {
      dependency.isInput |= isInput;
      return;
    }
  WarmDependency dependency;
  dependency.kind = kind;
  dependency.isInput = isInput;
  dependency.path = path.str();
  dependencies.push_back(std::move(dependency));
}

void WarmBuild::addBitcodeLibraries(
    llvm::ArrayRef<std::pair<bool, mlir::Attribute>> libraries) {
  for (const auto &[used, library] : libraries)
    if (auto path = llvm::dyn_cast_or_null<mlir::StringAttr>(library))
      addDependency(WarmDependency::File, path.getValue());
}

void WarmBuild::giveUp(llvm::StringRef why) {
  if (unrepeatable.empty())
    unrepeatable = why.str();
}

/// The digest memo of the user's cache folder. It lies beside the compile
/// cache's folders, not in them: the digests it keeps are of files outside
/// the cache, whatever compiler build took them, and emptying the compiled
/// entries leaves them true.
struct V::StoredDigestMemo {
  std::string path;
  DigestMemo memo;

  /// The memo, empty when there is none yet or it cannot be trusted (damaged,
  /// of another format); nothing when the cache folder cannot be found.
  static std::optional<StoredDigestMemo> open() {
    ErrorOrValue<std::string> base =
        resolveCacheBasePath(".zelk_cache", /*create=*/false);
    if (base.isError())
      return std::nullopt;
    StoredDigestMemo stored;
    llvm::SmallString<256> path(*base);
    llvm::sys::path::append(path, "digest-memo");
    stored.path = std::string(path);
    llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
        llvm::MemoryBuffer::getFile(stored.path, /*IsText=*/false,
                                    /*RequiresNullTerminator=*/false);
    if (!file)
      return stored;
    const char *why = "";
    std::optional<llvm::StringRef> payload =
        checkCacheEntry((*file)->getBuffer(), why);
    ErrorOr<DigestMemo> read = payload ? DigestMemo::read(*payload)
                                       : ErrorOr<DigestMemo>(ErrorOrSuccess::staticError(why));
    if (read.isError()) {
      cacheLog("zelk") << "warm build: digest memo ignored: "
                       << read.getMessage() << "\n";
      return stored;
    }
    stored.memo = std::move(*read);
    return stored;
  }

  /// Writes the memo back whole, when it remembered something new; a memo
  /// that cannot be written costs the next build its digests, nothing else.
  void save() {
    if (!memo.isChanged())
      return;
    llvm::StringRef parent = llvm::sys::path::parent_path(path);
    if (fs::create_directories(parent, /*IgnoreExisting=*/true, fs::owner_all))
      return;
    std::string payload = memo.write();
    ErrorOrValue<std::string> written = writeFileUnderLock(
        path, [&](llvm::raw_ostream &out) { writeCacheEntry(out, payload); });
    if (written.isError())
      cacheLog("zelk") << "warm build: digest memo not written: "
                       << written.getMessage() << "\n";
  }
};

void WarmBuild::recordDependenciesSoFar() {
  if (!inputs)
    return;
  // Files keep what they are now, unless they changed too recently to be
  // sure the compilation read that.
  if (!memoOpened) {
    memoOpened = true;
    if (std::optional<StoredDigestMemo> opened = StoredDigestMemo::open())
      memo = std::make_unique<StoredDigestMemo>(std::move(*opened));
  }
  // The files are read a few at once: the last of these calls, after the
  // link, is on the build's way out, and reads the linker's inputs and the C
  // driver (about 10 MB for a hello program, with an empty memo).
  llvm::MutableArrayRef<WarmDependency> pending =
      llvm::MutableArrayRef<WarmDependency>(dependencies)
          .drop_front(recordedDependencies);
  llvm::SmallVector<bool, 0> late(pending.size(), false);
  recordDependencies(pending, late, std::chrono::system_clock::now(),
                     memo ? &memo->memo : nullptr, started, kDigestThreads);
  for (size_t index = 0; index < pending.size(); ++index)
    if (late[index] && changedDependency.empty())
      changedDependency = "changed during the build: " + pending[index].path;
  recordedDependencies = dependencies.size();
}

void WarmBuild::store(llvm::StringRef output) {
  stopRecording();
  if (!inputs)
    return;
  ProfileRegion region("Warm build store");
  if (getCompileTimeOutputCount() != compileTimeOutputs)
    giveUp("compile-time code wrote output");
  // The front end prints its diagnostics itself, past the handler that
  // records them: a hit would lose them.
  if (getSourceManagerDiagnosticCount() != sourceManagerDiagnostics)
    giveUp("the front end reported diagnostics");
  for (const CachedDiagnostic &diagnostic : diagnostics)
    if (diagnostic.severity == mlir::DiagnosticSeverity::Error)
      giveUp("the build reported an error");
  recordDependenciesSoFar();
  if (!changedDependency.empty())
    giveUp(changedDependency);
  if (memo)
    memo->save();
  // Folders and probed paths keep what the search saw: the folders may be
  // where the build writes its output, so their times say nothing.
  for (std::vector<WarmDependency> observed :
       {inputs->getDirectoriesListed(), inputs->getPathsProbed()})
    for (WarmDependency &dependency : observed) {
      if (digestDependency(dependency.kind, dependency.path) != dependency.digest)
        giveUp("changed during the build: " + dependency.path);
      dependencies.push_back(std::move(dependency));
    }
  inputs.reset();

  WarmManifest manifest;
  if (!unrepeatable.empty()) {
    cacheLog("zelk") << "warm build: not stored: " << unrepeatable << "\n";
    return;
  }
  manifest.dependencies = std::move(dependencies);
  std::string diagnosticBytes;
  llvm::raw_string_ostream diagnosticStream(diagnosticBytes);
  writeCachedDiagnostics(diagnosticStream, diagnostics);
  diagnosticStream.flush();
  manifest.diagnostics = diagnosticBytes;
  manifest.output = output;
  RCRef<BufferOutputStream> payload = BufferOutputStream::create();
  writeWarmManifest(*payload, manifest);

  // The entry of a build whose dependencies changed is replaced: the
  // filesystem layer keeps an existing file.
  cache->removeThroughChain(key);
  ErrorOrSuccess inserted =
      cache->insertThroughChain(key, RCRef<Buffer>(std::move(payload)));
  if (inserted.isError()) {
    cacheLog("zelk") << "warm build: not stored: " << inserted.getMessage() << "\n";
    return;
  }
  cacheLog("zelk") << "warm build: stored: " << key << "\n";
  if (launch) {
    cache->removeThroughChain(launchKey);
    (void)cache->insertThroughChain(
        launchKey, Buffer::createCopy(writeWarmLaunch(*launch)));
  }
}
