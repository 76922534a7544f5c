//===- TargetInfo.h - Building and finding target descriptions -*- C++ -*-===//
//
// The module attribute "V.target_info" and the construction of a complete
// target description through an LLVM target machine.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_TARGET_TARGETINFO_H
#define ZADO_DIALECTS_TARGET_TARGETINFO_H

#include "ZADO/dialects/target/VDialect.h"

namespace mlir {
class ModuleOp;
class Operation;
} // namespace mlir

namespace V {

/// The module attribute under which a module names its compilation target.
constexpr llvm::StringLiteral kTargetInfoAttrName = "V.target_info";

TargetInfoAttr getModuleTargetInfo(mlir::ModuleOp module);
void setModuleTargetInfo(mlir::ModuleOp module, TargetInfoAttr targetInfo);
void removeModuleTargetInfo(mlir::ModuleOp module);
/// The target of the nearest enclosing module (the operation itself when it
/// is a module); null when that module has none or there is no module.
TargetInfoAttr getEnclosingTargetInfo(mlir::Operation *op);

/// Builds a complete target description: the data layout and effective
/// relocation model come from an LLVM target machine, the feature string is
/// completed with the CPU's default features.
ErrorOr<TargetInfoAttr> createTargetInfo(mlir::MLIRContext *context,
                                         llvm::StringRef triple, llvm::StringRef cpu,
                                         llvm::StringRef features,
                                         llvm::StringRef tuneCPU,
                                         llvm::StringRef acceleratorArch,
                                         llvm::Reloc::Model relocationModel);

} // namespace V

#endif // ZADO_DIALECTS_TARGET_TARGETINFO_H
