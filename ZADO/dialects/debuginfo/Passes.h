//===- Passes.h - Passes over debug information -----------------*- C++ -*-===//

#ifndef ZADO_DIALECTS_DEBUGINFO_PASSES_H
#define ZADO_DIALECTS_DEBUGINFO_PASSES_H

#include "mlir/Pass/Pass.h"

#include <memory>

namespace mlir {
class ModuleOp;
namespace LLVM {
class LLVMDialect;
} // namespace LLVM
} // namespace mlir

namespace V::DebugInfo {

std::unique_ptr<mlir::Pass> createDebugInfoStripPass();
std::unique_ptr<mlir::Pass> createDebugInfoStripPass(bool preserveLineTables);
std::unique_ptr<mlir::Pass> createDebugInfoToLLVMPass();
std::unique_ptr<mlir::Pass> createDebugInfoToLLVMPass(bool tradeoffPerf);

/// Removes the debug-info operations and, unless line tables are kept, the
/// scoped locations and call-site markers under \p op.
void stripDebugInfo(mlir::Operation *op, bool preserveLineTables);

#define GEN_PASS_DECL
#define GEN_PASS_REGISTRATION
#include "ZADO/dialects/debuginfo/DebugInfoPasses.h.inc"

} // namespace V::DebugInfo

#endif
