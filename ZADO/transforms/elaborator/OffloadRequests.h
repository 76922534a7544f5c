//===- OffloadRequests.h - What elaboration asks of offload compilation -*- C++ -*-===//
//
// The records that pass between the elaborator and the object compiler's
// offload services: the kernels one elaboration collected, grouped by target
// and emission options, a single function compiled while compile-time code
// runs, and what comes back. The elaborator fills the requests and reads the
// results; the services, in a later library, do the compiling.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_ELABORATOR_OFFLOADREQUESTS_H
#define ZADO_TRANSFORMS_ELABORATOR_OFFLOADREQUESTS_H

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/async/EmitAs.h"
#include "ZADO/transforms/elaborator/Pipelines.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallSet.h"

#include <map>
#include <string>

namespace mlir {
class SymbolTable;
} // namespace mlir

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

/// Groups by target, then by a key that stands for one pair of emission
/// option texts (the results use the same keys).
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
  /// An `index` attribute: the number of captureSizes.
  mlir::IntegerAttr captureCount;
  mlir::DenseI64ArrayAttr captureSizes;
  /// Names populateFunction, with its type and no parameter values.
  SymbolConstantAttr populateSymbol;
  /// The artefacts as `!zado.string` attributes, and their digests.
  llvm::DenseMap<EmitAs, mlir::StringAttr> artefacts;
  llvm::DenseMap<EmitAs, mlir::StringAttr> digests;
};

using OffloadKernelResults = std::map<uint64_t, OffloadKernelResult>;
/// Every (target, options key) of the requests has an entry, possibly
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
  /// The settings of the elaboration that asks, which the device modules'
  /// elaboration takes over.
  ElaborateGeneratorsOptions settings;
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
  /// The settings of the elaboration that asks, which the device module's
  /// elaboration takes over.
  ElaborateGeneratorsOptions settings;

  /// Filled on success: the artefact, the capture count and the populate
  /// function.
  mlir::StringAttr artefact;
  uint32_t captureCount = 0;
  mlir::OwningOpRef<mlir::Operation *> populateFunction;
};

} // namespace V::ZADO

#endif // ZADO_TRANSFORMS_ELABORATOR_OFFLOADREQUESTS_H
