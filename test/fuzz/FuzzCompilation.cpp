//===- FuzzCompilation.cpp - A whole compilation inside a fuzz target -----===//

#include "FuzzCompilation.h"

#include "ZADO/codegen/object/CompilationPipeline.h"
#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/frontend/session/ParseEntry.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/cache/CompilationCache.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/tools/zelk/CPUDeviceSettings.h"
#include "ZADO/tools/zelk/ProcessContext.h"
#include "ZADO/support/ir/LLVMBackends.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using namespace V;
using namespace V::ZADO;

namespace {
/// A cache layer that holds nothing: every input compiles, and millions of
/// them leave no entries behind.
class NoCacheBackend final : public CacheBackend {
public:
  // Reports success while dropping the buffer, so the code that stores a result goes on as if it
  // were cached.
  ErrorOrSuccess insertSyncImpl(llvm::StringRef, const RCRef<Buffer> &) override {
    return ErrorOrSuccess::success();
  }
  ErrorOrValue<bool> containsSyncImpl(llvm::StringRef) override { return false; }
  // An empty optional inside a successful result is a plain miss rather than an error.
  ErrorOrValue<OptionalBuffer> findSyncImpl(llvm::StringRef) override {
    return OptionalBuffer();
  }
  void removeSyncImpl(llvm::StringRef) override {}
};

// One per process: initializeCompilation fills it in and each compilation reads the diagnostics
// flag from it.
struct ProcessState {
  std::string scratch;
  bool diagnostics = false;

  // The scratch folder goes when the process ends (a crash keeps it).
  ~ProcessState() {
    // The error code overload keeps a failed removal from throwing out of the destructor. An empty
    // path means no folder was made.
    std::error_code ignored;
    if (!scratch.empty())
      std::filesystem::remove_all(scratch, ignored);
  }
};
} // namespace

// A local static is built on first use and destroyed at normal exit, which is when the scratch
// folder is removed.
static ProcessState &getProcessState() {
  static ProcessState state;
  return state;
}

// Empty until initializeCompilation has run. The reference points into the process state, which
// owns the characters.
llvm::StringRef zelk::fuzz::getScratchFolder() {
  return getProcessState().scratch;
}

void zelk::fuzz::initializeCompilation(const char *argv0) {
  ProcessState &state = getProcessState();
  llvm::SmallString<128> scratch;
  if (std::error_code ec =
          llvm::sys::fs::createUniqueDirectory("zelk-fuzz", scratch)) {
    llvm::errs() << "cannot make a scratch folder: " << ec.message() << "\n";
    std::abort();
  }
  state.scratch = std::string(scratch);
  // The user's own settings and cache stay out of it.
  llvm::SmallString<128> home(scratch);
  llvm::sys::path::append(home, "home");
  llvm::sys::fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  // Variables that could still lead to the user's folders despite the new HOME are cleared.
  for (const char *name : {"VANTREL_HOME", "VANTREL_DERIVED_PATH", "TEST_TMPDIR",
                           "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
    ::unsetenv(name);
  llvm::SmallString<128> cache(scratch);
  llvm::sys::path::append(cache, "cache");
  ::setenv("VANTREL_CACHE_DIR", cache.c_str(), 1);
  ::setenv("VANTREL_TELEMETRY_ENABLED", "0", 1);
  ::setenv("VANTREL_CRASH_REPORTING_ENABLED", "0", 1);

  // The standard library: the build tree's, beside the targets' folder.
  std::string importPath;
  // Copied into a string because a later setenv may invalidate the pointer getenv returned.
  if (const char *explicitPath = std::getenv("ZELK_FUZZ_IMPORT_PATH")) {
    importPath = explicitPath;
  } else {
    std::string executable = llvm::sys::fs::getMainExecutable(
        argv0, reinterpret_cast<void *>(&initializeCompilation));
    // Two steps up leave the targets' folder: /build/fuzz/target gives /build, and so
    // /build/lib/zelk.
    llvm::SmallString<256> path(llvm::sys::path::parent_path(
        llvm::sys::path::parent_path(executable)));
    llvm::sys::path::append(path, "lib", "zelk");
    importPath = std::string(path);
  }
  ::setenv("VANTREL_ZELK_QEB_IMPORT_PATH", importPath.c_str(), 1);
  // Only presence counts: even a value of 0 turns the diagnostics on.
  state.diagnostics = std::getenv("ZELK_FUZZ_DIAGNOSTICS");

  initializeCompilerTargets();
}

/// The process context of one input's compilation.
static ContextRef createProcessContext() {
  Init::Options options;
  options.runtimeOptions = getDefaultCPUDeviceOptions();
  // The machine is shared: two workers, which do not spin when idle.
  options.runtimeOptions->numThreads = 2;
  options.runtimeOptions->busyWaitMicroseconds = 0;
  ErrorOr<ContextRef> context = Init::createContext("zelk", options, "build");
  // This failure does not depend on the fuzzed input, so it stops the process instead of passing
  // as a rejected program.
  if (context.isError()) {
    llvm::errs() << "cannot make the process context: " << context.getMessage()
                 << "\n";
    std::abort();
  }
  return std::move(*context);
}

/// The options of `zelk build -O2` for a fixed x86-64 target, the same on
/// every machine.
static CompilationOptions getFuzzOptions() {
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  options.optimizationLevel = 2;
  options.targetTriple = "x86_64-unknown-linux-gnu";
  options.targetCPU = "x86-64";
  options.targetFeatures = "";
  return options;
}

mlir::OwningOpRef<mlir::ModuleOp>
zelk::fuzz::parseWithCommandFrontEnd(Context &context, llvm::SourceMgr &sourceMgr,
                                     const CompilationOptions &options,
                                     mlir::MLIRContext &mlirContext) {
  // The request borrows both pointers, so the MLIR context and the options must outlive the parse.
  ParseRequest request;
  request.context = &mlirContext;
  request.options = &options;
  request.routeToMLIR = true;
  return parseSourceModule(context, sourceMgr, request);
}

// Takes one input through the front end, elaboration and lowering in turn. A step that refuses the
// program just returns, while a failed setup aborts, which the fuzzer sees as a crash. Locals are
// destroyed in reverse order, and that order matters: the module goes before the MLIR context that
// owns its types and attributes, and that context before the process context attached to it by raw
// pointer.
void zelk::fuzz::compileSource(llvm::StringRef name, llvm::StringRef text,
                               FrontEnd frontEnd) {
  ProcessState &state = getProcessState();
  ContextRef processContext = createProcessContext();
  mlir::DialectRegistry registry;
  registerCompilerDialects(registry);
  registerLLVMIRTranslations(registry);
  mlir::MLIRContext mlirContext(registry, mlir::MLIRContext::Threading::DISABLED);
  mlirContext.loadAllAvailableDialects();
  attachRuntimeContext(&mlirContext, processContext.get(), /*installPool=*/true);
  // Declared outside the branch so that the handler stays registered until the function returns.
  // Returning success marks a diagnostic as handled, so MLIR does not print it.
  std::optional<mlir::ScopedDiagnosticHandler> quiet;
  if (!state.diagnostics)
    quiet.emplace(&mlirContext, [](mlir::Diagnostic &) { return mlir::success(); });

  llvm::SourceMgr sourceMgr;
  sourceMgr.AddNewSourceBuffer(llvm::MemoryBuffer::getMemBufferCopy(text, name),
                               llvm::SMLoc());
  // Source manager messages do not pass through MLIR's diagnostic engine and need a handler of
  // their own.
  if (!state.diagnostics)
    sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});

  CompilationOptions options = getFuzzOptions();
  ErrorOr<TargetInfoAttr> targetInfo = createTargetInfo(
      &mlirContext, options.targetTriple, options.targetCPU,
      options.targetFeatures, "", "", llvm::Reloc::PIC_);
  // Triple, CPU and features are constants here, so a failure is not the input's doing.
  if (targetInfo.isError())
    std::abort();

  mlir::OwningOpRef<mlir::ModuleOp> module =
      frontEnd(*processContext, sourceMgr, options, mlirContext);
  if (!module)
    return;

  OffloadCompileCallbacks callbacks(&mlirContext, CompilationOptions(options),
                                    PassManagerConfig());
  VLRT::CPUDevice *device = getDialectCPUDevice(&mlirContext);
  RCRef<CacheChainHolder> holder =
      makeRCRef<CacheChainHolder>(makeRCRef<NoCacheBackend>());
  auto nothing = [](mlir::ModuleOp) {};
  // The chain is available from the start, so there is nothing to wait for, and the two empty
  // callbacks ignore the modules handed to them.
  ErrorOrSuccess compiled = runElaborationPipelines(
      callbacks, *module, *targetInfo, std::move(holder),
      makeAvailableAsyncValue<VLRT::Chain>(device->getIndex()), nothing, nothing);
  if (compiled.isError())
    return;

  ErrorOr<std::unique_ptr<ObjectCompiler>> compiler = ObjectCompiler::create(
      ".zelk_cache", options, /*isJIT=*/false, &mlirContext, PassManagerConfig());
  if (compiler.isError())
    return;
  (*compiler)->setBitcodeLibrariesFromModule(*module);
  // Both the LLVM context and the lowering result end here: a reported error is acceptable, as the
  // target looks for crashes.
  llvm::LLVMContext llvmContext;
  (void)runLowerToLLVMPipeline(**compiler, llvmContext, *module);
}
