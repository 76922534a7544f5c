//===- OffloadCallbacks.h - Offload compilation during elaboration -*- C++ -*-===//
//
// Accelerator code is compiled while the host program is elaborated: the
// elaborator asks for one function compiled for a target (the compile-time
// `compile_assembly`), or hands over the kernels its `zado.compile_offload`
// operations collected, grouped by target and emission options. Each
// request builds a device module from the host's symbols, elaborates and
// lowers it with a nested pipeline that carries the same services, compiles
// it through an object compiler of its own and returns the artefacts as
// `!zado.string` attributes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_OBJECT_OFFLOADCALLBACKS_H
#define ZADO_CODEGEN_OBJECT_OFFLOADCALLBACKS_H

#include "ZADO/codegen/object/AsmStubs.h"
#include "ZADO/codegen/object/Offload.h"

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/transforms/elaborator/Pipelines.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"

#include <map>

namespace V::ZADO {

//===----------------------------------------------------------------------===//
// Requests
//===----------------------------------------------------------------------===//

/// One requested instance of a kernel.
struct OffloadKernelInstance {
  /// The kernel with its compile-time values.
  SymbolConstantAttr symbol;
  /// The symbol name of the instance.
  mlir::StringAttr name;
  uint64_t kernelId = 0;
  llvm::SmallSet<EmitAs, 4> emitKinds;
};

struct OffloadKernelRequest {
  llvm::SmallVector<OffloadKernelInstance, 1> instances;
};

/// The kernels of one target compiled with the same emission options.
struct OffloadRequestGroup {
  /// The host symbols the device module starts from; the flag is 1 for the
  /// functions compiled themselves, 0 for symbols their values name.
  llvm::SetVector<std::pair<mlir::SymbolRefAttr, unsigned>> rootSymbols;
  /// The host `zado.generator` of each kernel, with its instances.
  llvm::MapVector<mlir::Operation *, OffloadKernelRequest> kernels;
  std::string emissionOptions;
  std::string emissionLinkOptions;
};

/// Groups by target, then by emission-options text.
using OffloadRequests =
    llvm::MapVector<TargetInfoAttr,
                    llvm::MapVector<mlir::StringAttr, OffloadRequestGroup>>;

//===----------------------------------------------------------------------===//
// Results
//===----------------------------------------------------------------------===//

/// A compiled kernel and what the host needs to launch it.
struct OffloadKernelResult {
  /// The detached populate-captures function.
  mlir::OwningOpRef<mlir::Operation *> populateFunction;
  mlir::IntegerAttr captureCount;
  mlir::DenseI64ArrayAttr captureSizes;
  /// Names populateFunction, with its type and no parameter values.
  SymbolConstantAttr populateSymbol;
  /// The artefacts as `!zado.string` attributes, and their digests.
  llvm::DenseMap<EmitAs, mlir::StringAttr> artefacts;
  llvm::DenseMap<EmitAs, mlir::StringAttr> digests;
};

using OffloadKernelResults = std::map<uint64_t, OffloadKernelResult>;
/// Every (target, options text) of the requests has an entry, possibly
/// empty.
using OffloadBundleResults =
    llvm::MapVector<TargetInfoAttr,
                    llvm::MapVector<mlir::StringAttr, OffloadKernelResults>>;

/// The kernels collected by one elaboration.
struct OffloadBundleRequest {
  /// Its attributes `zado.llvm.bitcode.libs` and `zado.offload_debug_files`
  /// are read and written.
  mlir::ModuleOp hostModule;
  const OffloadRequests *requests = nullptr;
  mlir::SymbolTable *hostSymbols = nullptr;
  /// A private copy; the target settings are overwritten per group.
  CompilationOptions options;
  /// Filled on success.
  OffloadBundleResults results;
};

/// One function compiled for a target during elaboration.
struct OffloadFunctionsRequest {
  explicit OffloadFunctionsRequest(CompilationOptions options)
      : options(std::move(options)) {}

  /// The host `zado.generator` to compile.
  mlir::Operation *generator = nullptr;
  SymbolConstantAttr symbol;
  /// The symbol name the compiled function carries.
  mlir::StringAttr symbolName;
  mlir::SymbolTable *hostSymbols = nullptr;
  TargetInfoAttr target;
  EmitAs emitAs = EmitAs::Asm;
  /// Already split at ",".
  llvm::SmallVector<std::string> emissionOptions;
  /// A private copy, changed by the call.
  CompilationOptions options;

  /// Filled on success: the artefact, the capture count and the populate
  /// function.
  mlir::StringAttr artefact;
  uint32_t captureCount = 0;
  mlir::OwningOpRef<mlir::Operation *> populateFunction;
};

//===----------------------------------------------------------------------===//
// The services
//===----------------------------------------------------------------------===//

ErrorOrSuccess compileOffloadFunctionsCallback(OffloadFunctionsRequest &request);
ErrorOrSuccess compileOffloadBundleCallback(OffloadBundleRequest &request);

/// Both services, as the main pipeline hands them to the elaborator.
inline OffloadCallbacks getOffloadCallbacks() {
  return {compileOffloadFunctionsCallback, compileOffloadBundleCallback};
}

/// The 32 lowercase hexadecimal digits of the XXH3-128 digest of \p bytes:
/// the low half, then the high half, each from its least significant byte.
std::string getArtefactDigest(llvm::StringRef bytes);

/// Copies the target settings of \p target into \p options.
void applyTargetSettings(CompilationOptions &options, TargetInfoAttr target);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_OBJECT_OFFLOADCALLBACKS_H
