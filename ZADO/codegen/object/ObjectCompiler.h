//===- ObjectCompiler.h - The back end of one compilation -------*- C++ -*-===//
//
// The object compiler turns a post-elaboration module into machine code: it
// lowers the module to the `llvm` dialect, translates it to LLVM IR, links
// bitcode libraries, optimises and emits one object file or assembly text,
// memoising every emitted archive in the transform cache. The `build` and
// `run` commands (and the JIT behind `run`) create one per compilation.
//
// Heavy MLIR and LLVM headers stay out of this header: the object compiler
// is seen by the driver, which needs only its operations.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_OBJECT_OBJECTCOMPILER_H
#define ZADO_CODEGEN_OBJECT_OBJECTCOMPILER_H

#include "ZADO/support/async/AsyncValue.h"
#include "ZADO/support/async/Buffer.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/async/EmitAs.h"
#include "ZADO/support/async/ErrorOr.h"
#include "ZADO/support/async/RCRef.h"
#include "ZADO/support/cache/CachedTransform.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringSet.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace llvm {
class LLVMContext;
class Module;
class TargetMachine;
class TargetSubtargetInfo;
class raw_ostream;
class raw_pwrite_stream;
} // namespace llvm

namespace mlir {
class Attribute;
class DialectRegistry;
class Location;
class MLIRContext;
class ModuleOp;
class OpPassManager;
class PassManager;
namespace LLVM {
class CallOp;
} // namespace LLVM
} // namespace mlir

namespace V {
class CacheBackend;
class PluginManager;
namespace VLRT {
class CPUDevice;
} // namespace VLRT
} // namespace V

namespace V::ZADO {

//===----------------------------------------------------------------------===//
// Pass-manager configuration
//===----------------------------------------------------------------------===//

/// How a pass manager of the compiler is set up: crash reproducers, timing,
/// IR printing and MLIR's pass-manager command-line options. A
/// value-initialised record only switches the verifier between passes off.
struct PassManagerConfig {
  bool enableCrashReproducer = false;
  /// Reproduce with the smallest failing pipeline instead of the whole one.
  bool localReproducer = false;
  /// The reproducer goes to this base followed by ".repro.mlir".
  std::string reproducerBase;
  bool enableTiming = false;
  bool enableIRPrinting = false;
  /// The name of the pass before which the IR is printed.
  std::string printBeforePass;
  bool printAfterAll = false;
  bool printModuleScope = false;
  bool printAfterOnlyOnChange = false;
  bool printAfterOnlyOnFailure = false;
  /// Not owned; standard error when null.
  llvm::raw_ostream *printStream = nullptr;
  mlir::OpPrintingFlags printingFlags;
  bool applyCommandLineOptions = false;
  std::optional<std::string> anchorOpName;
};

/// Configures \p pm from \p config. Fails only when MLIR's command-line
/// options cannot be applied, with "applyPassManagerCLOptions failed during
/// configuring".
ErrorOrSuccess configurePassManager(const PassManagerConfig &config,
                                    mlir::PassManager &pm);

//===----------------------------------------------------------------------===//
// Target machines
//===----------------------------------------------------------------------===//

/// A new target machine for the target settings of \p options. Apple GPU
/// targets get an arm64 machine of the same operating system.
ErrorOr<std::unique_ptr<llvm::TargetMachine>>
createTargetMachine(const CompilationOptions &options, bool isJIT);

/// What createTargetMachine says of \p options when no target exists for
/// their triple; success when one does.
ErrorOrSuccess checkTargetMachineTarget(const CompilationOptions &options);

/// The processor, features and tuning that the functions of a module name
/// (`target-cpu`, `target-features`, `tune-cpu`), each unset where they name
/// none. A machine keeps one subtarget per such triple of names; they are
/// not the machine's own where the features given on the command line are
/// completed with the processor's.
struct FunctionTarget {
  std::optional<std::string> cpu, features, tuneCPU;
};
/// What the lowering names on each function of \p module: its target's
/// processor and features, and its tuning when it has one; nothing without a
/// target.
FunctionTarget getFunctionTarget(mlir::ModuleOp module);
/// What the first function \p module defines names.
FunctionTarget getFunctionTarget(const llvm::Module &module);

/// Builds the subtarget \p machine gives the functions that name \p target
/// when that is the machine's own (its processor and features, no tuning of
/// their own), and returns it; null, building nothing, for any other. The
/// first function the machine generates code for would otherwise build it
/// (the parse of the whole feature string, some 5 M instructions on x86), so
/// a caller that has a worker to spare builds it there before the machine is
/// used. No other thread may use \p machine meanwhile.
const llvm::TargetSubtargetInfo *
buildDefaultSubtarget(llvm::TargetMachine &machine, const FunctionTarget &target);

/// A target machine made once, by whichever thread comes to it first: one
/// that asks for it, or a worker that makeAhead set on it. One that asks while
/// another thread makes it waits for that one. Its holders share it; the
/// last of them destroys it.
class FirstComerMachine {
public:
  using Machine = ErrorOr<std::unique_ptr<llvm::TargetMachine>>;

  /// \p make runs at most once, on the first comer's thread, and never once
  /// get or cancel has returned on any thread: what it reads need only live
  /// until then.
  explicit FirstComerMachine(llvm::unique_function<Machine()> make);
  FirstComerMachine(const FirstComerMachine &) = delete;
  FirstComerMachine &operator=(const FirstComerMachine &) = delete;
  ~FirstComerMachine();

  /// The machine, made on this thread unless another has begun it. Not to
  /// be asked for after cancel.
  Machine &get();
  /// The machine is no longer wanted: one that nobody has begun is never
  /// made, and one being made is waited for.
  void cancel();

  /// Queues on \p device a task that makes \p machine unless another
  /// thread has come to it first; nothing without a device. The task keeps
  /// no hold on it: once its holders are gone, the task does nothing.
  static void makeAhead(const std::shared_ptr<FirstComerMachine> &machine,
                        VLRT::CPUDevice *device);

private:
  void makeOnce();

  llvm::unique_function<Machine()> make;
  std::once_flag once;
  std::optional<Machine> machine;
};

//===----------------------------------------------------------------------===//
// Emission kinds and module units
//===----------------------------------------------------------------------===//


/// "asm", "llvm", "llvm-opt", "object", "llvm-bitcode", "llvm-opt-bitcode";
/// empty for any other value.
llvm::StringRef stringifyEmitAs(EmitAs kind);
/// The form used in cache keys: asm, llvm and object as they are, the other
/// names between double quotes, an unknown value as "".
llvm::raw_ostream &operator<<(llvm::raw_ostream &os, EmitAs kind);

/// An LLVM module with the context that owns it, as it travels between the
/// steps of code generation.
struct LLVMModuleAndContext {
  /// Functions of this module that an earlier module of the same object
  /// compiler already defined.
  llvm::StringSet<> definedElsewhere;
  std::unique_ptr<llvm::LLVMContext> context;
  std::unique_ptr<llvm::Module> module;

  LLVMModuleAndContext();
  LLVMModuleAndContext(LLVMModuleAndContext &&);
  LLVMModuleAndContext &operator=(LLVMModuleAndContext &&);
  ~LLVMModuleAndContext();

  /// Replaces the module by what \p producer makes in this unit's context;
  /// on error the unit keeps its module.
  ErrorOrSuccess produceModule(
      llvm::function_ref<ErrorOr<std::unique_ptr<llvm::Module>>(llvm::LLVMContext &)>
          producer);
  /// Destroys the module, then the context; the name set stays.
  void releaseModule();
};

//===----------------------------------------------------------------------===//
// The object compiler
//===----------------------------------------------------------------------===//

class ObjectCompiler {
public:
  /// The transform cache under \p basePath, the linker and the compiler
  /// plug-ins of the target. Callers pass ".zelk_cache".
  static ErrorOr<std::unique_ptr<ObjectCompiler>>
  create(llvm::StringRef basePath, CompilationOptions options, bool isJIT,
         mlir::MLIRContext *mlirContext, PassManagerConfig passManagerConfig);
  ~ObjectCompiler();

  const CompilationOptions &getOptions() const { return options; }
  bool getIsJIT() const { return isJIT; }
  const PassManagerConfig &getPassManagerConfig() const { return passManagerConfig; }
  mlir::MLIRContext *getMLIRContext() const { return mlirContext; }
  VLRT::CPUDevice *getCPUDevice() const { return cpuDevice; }
  CacheBackend *getTransformCache() const { return transformCache.get(); }
  /// Replaces the transform cache (tools and tests that bring their own).
  void setTransformCache(RCRef<CacheBackend> cache);
  const std::string &getLinkerPath() const { return linkerPath; }
  PluginManager *getPlugins() const { return plugins.get(); }

  /// The bitcode libraries to link: a `used` flag and a path (string) or
  /// blob (dense resource) attribute each.
  llvm::SmallVector<std::pair<bool, mlir::Attribute>, 3> bitcodeLibraries;
  /// Fills bitcodeLibraries from the module's `zado.llvm.bitcode.libs`.
  void setBitcodeLibrariesFromModule(mlir::ModuleOp module);

  /// Names of the functions already code-generated through this compiler.
  std::mutex definedSymbolsLock;
  llvm::StringSet<> definedSymbols;

  /// The key-buffer header of emitArchive for \p emitAssembly (the module's
  /// bytecode follows it).
  void printArchiveKeyHeader(llvm::raw_ostream &os, bool emitAssembly) const;

  /// Runs \p destroy, which frees what the build no longer reads (a module
  /// once its code is made), on a worker of the CPU device, at once without
  /// one: the thread that makes the code goes on meanwhile. The compiler
  /// waits for it before it goes, unless takeDestruction took it.
  void destroyOnWorker(llvm::unique_function<void()> destroy);
  /// The values that become available once what destroyOnWorker handed to
  /// a worker so far is destroyed; the caller waits for them instead of the
  /// compiler (a build waits after its link).
  std::vector<AsyncValueRef> takeDestruction();

private:
  explicit ObjectCompiler(CompilationOptions options);

  RCRef<CacheBackend> transformCache;
  CompilationOptions options;
  bool isJIT = false;
  PassManagerConfig passManagerConfig;
  mlir::MLIRContext *mlirContext = nullptr;
  VLRT::CPUDevice *cpuDevice = nullptr;
  std::string linkerPath;
  std::unique_ptr<PluginManager> plugins;
  std::mutex destructionLock;
  std::vector<AsyncValueRef> pendingDestruction;
};

/// The folder of the transform cache: \p basePath, then \p cacheBaseExtra
/// when not empty, then "transform".
std::string getTransformCachePath(llvm::StringRef basePath,
                                  llvm::StringRef cacheBaseExtra);
/// The target settings that machine code depends on but the options'
/// printed form leaves out (triple, CPU, features, code model, large-data
/// threshold), for cache keys.
void printTargetKeyFields(llvm::raw_ostream &os, const CompilationOptions &options);
/// "ld64.lld" for Mach-O triples, "ld.lld" otherwise.
llvm::StringRef getLinkerName(llvm::StringRef triple);

//===----------------------------------------------------------------------===//
// Lowering to LLVM IR
//===----------------------------------------------------------------------===//

/// The names that the JIT gives the module's global constructor and
/// destructor functions (used for `build` too).
inline constexpr llvm::StringLiteral kJITGlobalCtorName = "ZADO_EE_JIT_GlobalConstructor";
inline constexpr llvm::StringLiteral kJITGlobalDtorName = "ZADO_EE_JIT_GlobalDestructor";

/// The settings of the LowerToLLVM pipeline taken from the compilation
/// options. Of these only the level, the sanitizers and the two function
/// names shape the pipeline; the debug settings travel with it for its
/// passes.
struct LowerToLLVMPipelineOptions {
  int32_t optimizationLevel = 3;
  /// The SanitizerBits of the compilation.
  uint32_t sanitizers = 0;
  /// 0 none, 1 full, 2 line-tables.
  unsigned debugLevel = 0;
  std::optional<unsigned> debugAt;
  int32_t debugInfoLanguage = kDebugInfoLangZelk;
  std::string globalCtorFnName = "zadoGlobalCtor";
  std::string globalDtorFnName = "zadoGlobalDtor";
};

/// Appends the passes that bring a post-elaboration module into the `llvm`
/// dialect to \p pm, which must be anchored on `builtin.module` or any
/// operation; the pop lowerings and the plug-ins' late lowering use
/// \p plugins (which must outlive the passes).
void buildLowerToLLVMPipeline(mlir::OpPassManager &pm,
                              const LowerToLLVMPipelineOptions &options,
                              PluginManager *plugins);

/// Runs the LowerToLLVM pipeline over \p module, which is then in the
/// `llvm` dialect.
ErrorOrSuccess runLowerToLLVMDialect(ObjectCompiler &compiler,
                                     mlir::ModuleOp module);

/// Translates \p module, lowered by runLowerToLLVMDialect, into
/// \p llvmContext.
ErrorOr<std::unique_ptr<llvm::Module>>
translateLoweredModule(ObjectCompiler &compiler, llvm::LLVMContext &llvmContext,
                       mlir::ModuleOp module);

/// Runs the LowerToLLVM pipeline over \p module and translates the result
/// into \p llvmContext.
ErrorOr<std::unique_ptr<llvm::Module>>
runLowerToLLVMPipeline(ObjectCompiler &compiler, llvm::LLVMContext &llvmContext,
                       mlir::ModuleOp module);

/// Registers the translations to LLVM IR of the builtin, llvm, nvvm and
/// rocdl dialects, so that any context of the compiler can translate, and
/// that of the declarations of pieces (registerPieceDeclarationTranslation).
void registerLLVMIRTranslations(mlir::DialectRegistry &registry);

/// Translates an `llvm`-dialect module; the LLVM module is named after the
/// module's source file and its defined functions carry the sanitizer
/// attributes of \p options. Null when translation fails.
///
/// A caller that has already seen every call and address of \p module name
/// a symbol of it passes the module's musttail calls in \p mustTailCalls:
/// the translation then checks only those instead of walking the module for
/// its references again.
std::unique_ptr<llvm::Module> translateToLLVMIR(
    mlir::ModuleOp module, llvm::LLVMContext &llvmContext,
    const CompilationOptions &options,
    std::optional<llvm::ArrayRef<mlir::LLVM::CallOp>> mustTailCalls = std::nullopt);

/// Where AMD GPU targets find the ROCm device libraries (in amdgcn/bitcode).
inline constexpr llvm::StringLiteral kROCmToolkitPath = "/opt/rocm";

/// For an AMD GPU \p module: defines the device libraries' control
/// variables and links in what it needs of the ROCm device libraries under
/// \p toolkitPath (ocml and ockl; with the address sanitizer its runtime,
/// ocml and ockl always). Fails with "failed to link AMD-specific bitcode
/// libraries" when a library it needs cannot be found, read or linked.
ErrorOrSuccess linkROCmDeviceLibraries(mlir::Location location,
                                       llvm::Module &module,
                                       const CompilationOptions &options,
                                       llvm::StringRef toolkitPath);

/// Links into \p module, for AMD GPU targets, the ROCm device libraries it
/// needs, then the object compiler's bitcode libraries where it needs them;
/// marks the entries it linked.
ErrorOrSuccess loadBitcodeLibraries(
    mlir::Location location, llvm::Module &module,
    const CompilationOptions &options,
    llvm::SmallVectorImpl<std::pair<bool, mlir::Attribute>> &libraries);

//===----------------------------------------------------------------------===//
// Optimisation and code generation
//===----------------------------------------------------------------------===//

/// Writes \p module's machine code (assembly or object) to \p output with
/// the target machine's own emission passes; "failed to add to ObjectFile
/// Print pass" when they cannot be set up.
ErrorOrSuccess generateMachineCode(llvm::Module &module,
                                   llvm::TargetMachine &targetMachine,
                                   llvm::raw_pwrite_stream &output, bool emitAssembly);

/// Runs the LLVM optimisation pipeline of \p options over \p module.
bool runLLVMOptimizationPipeline(llvm::Module &module,
                                 llvm::TargetMachine &targetMachine,
                                 const CompilationOptions &options);

/// Sets the data layout, optimises and writes the ".pre-opt"/".post-opt"
/// intermediate files when a save-temps prefix is set.
bool optimizeLLVMModule(llvm::Module &module, llvm::TargetMachine &targetMachine,
                        const CompilationOptions &options, unsigned partitionIndex,
                        bool isPartition);

/// The machine code (object or assembly) of one lowered, linked module,
/// optimised whole and emitted whole, or, with \p llcSplit and a module
/// large enough, split per function into pieces generated in parallel on
/// the CPU device's workers and joined into one relocatable object.
ErrorOr<RCRef<Buffer>> compileModuleToBuffer(ObjectCompiler &compiler,
                                             LLVMModuleAndContext unit,
                                             llvm::TargetMachine &targetMachine,
                                             bool emitAssembly,
                                             std::optional<unsigned> partIndex = {},
                                             bool llcSplit = false);

/// The machine code of \p unit: split by roots and generated part by part
/// on the CPU device's workers when it has several (ELF objects of CPU
/// targets only), the parts joined into one relocatable object; otherwise
/// generated whole, by \p wholeMachine when it is given (a machine not used
/// before) or by a new one.
ErrorOr<RCRef<Buffer>> compileModuleParts(ObjectCompiler &compiler,
                                          LLVMModuleAndContext unit,
                                          bool emitAssembly,
                                          llvm::TargetMachine *wholeMachine = nullptr);

//===----------------------------------------------------------------------===//
// Archive emission
//===----------------------------------------------------------------------===//

/// The object file (or assembly text) of the whole of \p module, through the
/// transform cache. Takes the module (the handle is emptied) unless the
/// target machine cannot be created. \p cacheKey receives the digest the
/// result was found or stored under. \p moduleBytecode, when given, is the
/// module's bytecode as writeModuleBytecode wrote it, or the bytecode the
/// module was read from, with nothing changed in the module since: the key
/// takes it instead of writing the module again. While it is still being
/// written, the module is compiled first and the key looked up after: a hit
/// then returns the stored result all the same, and a writing that failed
/// leaves the result unstored (the writer's holder reports the failure).
/// \p pendingStore, when given (and \p cacheKey is not), receives the
/// insertion of a result that was compiled instead of the call waiting for
/// it: its caller finishes it with finishArchiveStore.
ErrorOr<RCRef<Buffer>> emitArchive(ObjectCompiler &compiler,
                                   mlir::OwningOpRef<mlir::ModuleOp> &module,
                                   bool emitAssembly,
                                   std::string *cacheKey = nullptr,
                                   StoredModuleBytecode moduleBytecode = {},
                                   AsyncValueRef *pendingStore = nullptr);
/// Waits for the insertion that emitArchive handed over in \p pending, if
/// any, and reports a failure as emitArchive does: a warning, never an error
/// of the build. Leaves \p pending empty.
void finishArchiveStore(AsyncValueRef &pending);

//===----------------------------------------------------------------------===//
// Shared objects, assembly and bitcode
//===----------------------------------------------------------------------===//

/// Links \p object into a shared object with the lld at \p linkerPath.
ErrorOr<RCRef<Buffer>> linkSharedObjectWithLLD(const RCRef<Buffer> &object,
                                               const CompilationOptions &options,
                                               llvm::StringRef baseName,
                                               llvm::StringRef linkerPath);
/// One relocatable object made of \p objects by `lld -r`, run in a private
/// folder.
ErrorOr<RCRef<Buffer>> joinObjectsWithLLD(llvm::ArrayRef<RCRef<Buffer>> objects,
                                          llvm::StringRef linkerPath);
/// The archive of \p module linked into a shared object, written to \p output.
ErrorOrSuccess emitSharedObject(ObjectCompiler &compiler,
                                mlir::OwningOpRef<mlir::ModuleOp> module,
                                llvm::raw_ostream &output);
/// The assembly text of \p module, written to \p output.
ErrorOrSuccess emitModuleAssembly(ObjectCompiler &compiler,
                                  mlir::OwningOpRef<mlir::ModuleOp> module,
                                  llvm::raw_ostream &output);
/// \p module as bitcode: AIR for Apple GPU triples, LLVM's otherwise.
ErrorOrSuccess writeModuleBitcode(const llvm::Module &module, llvm::raw_ostream &output);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_OBJECT_OBJECTCOMPILER_H
