//===- Offload.h - Compiling offload kernels per emission kind --*- C++ -*-===//
//
// Device code of a host program is compiled kernel by kernel: an offload
// module is lowered, split so that every kernel stands alone, and each
// kernel is compiled once per requested emission kind (bitcode, LLVM IR,
// assembly or the target's loadable binary), each compilation memoised in
// the transform cache. Emission options change process-wide LLVM options
// for the duration of one device compilation.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_OBJECT_OFFLOAD_H
#define ZADO_CODEGEN_OBJECT_OFFLOAD_H

#include "ZADO/codegen/object/ObjectCompiler.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallSet.h"
#include "llvm/ADT/StringMap.h"
#include "mlir/IR/Location.h"

#include <mutex>

namespace llvm {
namespace cl {
class Option;
} // namespace cl

template <> struct DenseMapInfo<V::ZADO::EmitAs> {
  static V::ZADO::EmitAs getEmptyKey() { return V::ZADO::EmitAs(~0u); }
  static V::ZADO::EmitAs getTombstoneKey() { return V::ZADO::EmitAs(~0u - 1); }
  static unsigned getHashValue(V::ZADO::EmitAs kind) { return unsigned(kind) * 37u; }
  static bool isEqual(V::ZADO::EmitAs a, V::ZADO::EmitAs b) { return a == b; }
};
} // namespace llvm

namespace V::ZADO {

/// The artefacts of one kernel by emission kind.
using KindResultMap = llvm::DenseMap<EmitAs, RCRef<Buffer>>;
/// The artefacts of every kernel of an offload module by kernel id.
using KernelResultMap = llvm::DenseMap<uint64_t, KindResultMap>;
/// The kinds requested per kernel id.
using RequestedKinds = llvm::DenseMap<uint64_t, llvm::SmallSet<EmitAs, 4>>;

/// The function attribute that names a kernel of a split offload module.
inline constexpr llvm::StringLiteral kOffloadKernelIdAttrName = "zado.offload.kernelid";

//===----------------------------------------------------------------------===//
// Emission options
//===----------------------------------------------------------------------===//

/// LLVM's registry of command-line options by name.
using CommandLineOptionRegistry = llvm::DenseMap<llvm::StringRef, llvm::cl::Option *>;

/// Applies one "option=value" text to the process-wide LLVM option
/// \p registry (the top-level subcommand's options), or with \p reset puts
/// the named option back to its default. Only boolean and integer values
/// are accepted, except for the options that take free text.
ErrorOrSuccess parseEmissionOptions(
    CommandLineOptionRegistry &registry, llvm::StringRef option,
    bool reset);

/// The emission options of one device compilation, applied for the guard's
/// lifetime: they are applied in order under one process-wide lock, held
/// until the guard is destroyed, and every applied option is reset on every
/// exit, so that compilations never see each other's options.
class ScopedEmissionOptions {
public:
  ScopedEmissionOptions();
  ~ScopedEmissionOptions();
  ScopedEmissionOptions(const ScopedEmissionOptions &) = delete;
  ScopedEmissionOptions &operator=(const ScopedEmissionOptions &) = delete;

  /// Applies the ","-separated pieces of \p options (empty pieces dropped),
  /// in order; the first failure is returned, the options applied before it
  /// stay applied until the guard goes.
  ErrorOrSuccess apply(llvm::StringRef options);

private:
  std::unique_lock<std::mutex> lock;
  llvm::SmallVector<std::string> applied;
};

//===----------------------------------------------------------------------===//
// Kernels
//===----------------------------------------------------------------------===//

/// The header of the cache key of one kernel compilation (the module's
/// bitcode follows it).
void printObjectKeyHeader(llvm::raw_ostream &os, const CompilationOptions &options,
                          EmitAs emitAs, bool isJIT);

/// The architecture of NVPTX cubins for \p accelerator ("vendor:sm_NN"):
/// the text after the first ":" when it names an "sm_" architecture,
/// else "sm_60".
std::string getCubinArchitecture(llvm::StringRef accelerator);
/// The file name of the first file location in \p location ("zelk-object"
/// when there is none) followed by \p kernelId.
std::string getKernelObjectBaseName(mlir::LocationAttr location, uint64_t kernelId);

/// What one compilation of a kernel module into one kind needs besides the
/// module.
struct KindCompileRequest {
  EmitAs emitAs = EmitAs::Object;
  CompilationOptions options;
  bool isJIT = false;
  uint64_t kernelId = 0;
  /// Where errors are reported; names shared objects after its file.
  mlir::LocationAttr location;
  std::string linkerPath;
  PluginManager *plugins = nullptr;
};

/// Compiles \p module into the bytes of one kind (the per-kind step that a
/// cache miss runs); \p module is changed by the optimisation.
ErrorOr<RCRef<Buffer>> compileForAcceleratorTarget(llvm::Module &module,
                                                   const KindCompileRequest &request);

/// Compiles \p module into one kind through the transform cache of
/// \p compiler, as a task on its CPU device. With \p severalKinds the task
/// works on its own copy of the module (read back from the key); otherwise
/// it compiles \p module itself, which must outlive the result. The result
/// is an asynchronous value holding an RCRef<Buffer>, or the error.
AsyncValueRef compileLLVMModuleToObject(ObjectCompiler &compiler, llvm::Module &module,
                                        KindCompileRequest request,
                                        bool severalKinds);

/// The map of one kernel from its per-kind results (in the order of
/// \p kinds, a trailing extra assembly result ignored): the first error, or
/// each kind with its first buffer.
ErrorOr<KindResultMap> mergeKindResults(llvm::ArrayRef<EmitAs> kinds, bool extraAsm,
                                        llvm::MutableArrayRef<ErrorOr<RCRef<Buffer>>> results);

/// One kernel's outcome: its artefacts and its id, each possibly an error.
struct KernelOutcome {
  ErrorOr<KindResultMap> artefacts = ErrorOrSuccess::staticError("");
  ErrorOr<uint64_t> kernelId = ErrorOrSuccess::staticError("");
};

/// The artefacts of all kernels by id; a kernel whose id is missing fails
/// the whole on GPU targets and is left out elsewhere.
ErrorOr<KernelResultMap> mergeKernelResults(llvm::MutableArrayRef<KernelOutcome> kernels,
                                            const CompilationOptions &options);

/// Lowers the offload \p module, splits it into one part per kernel and
/// compiles every kernel into the kinds \p requested for its id.
ErrorOr<KernelResultMap> compileOffloadModule(ObjectCompiler &compiler,
                                              mlir::OwningOpRef<mlir::ModuleOp> module,
                                              const RequestedKinds &requested);

//===----------------------------------------------------------------------===//
// Apple GPU binaries
//===----------------------------------------------------------------------===//

/// The metallib of an optimised Apple GPU module, made by Apple's `metal`
/// tool.
ErrorOr<RCRef<Buffer>> compileMetallib(const llvm::Module &module,
                                       const CompilationOptions &options);
/// The message for a failed `metal` run from its error log.
std::string describeMetallibFailure(llvm::StringRef log, const llvm::Module &module);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_OBJECT_OFFLOAD_H
