//===- LoweringPasses.td - Passes that lower to the LLVM dialect -*- tablegen -*-===//
//
// Every pass takes its target from the module's `V.target_info`. The
// constructors are hand-written where a pass takes state from its creator
// (the plug-in manager, the global constructor names).
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_LOWERINGPASSES_TD
#define ZADO_LOWERING_LOWERINGPASSES_TD

include "mlir/Pass/PassBase.td"

def LowerPOPToLLVM : Pass<"lower-pop-to-llvm"> {
  let summary = "Lower the `pop` dialect to the `llvm` dialect.";
  let constructor = "::V::ZADO::createLowerPOPToLLVMPass()";
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
}

def LowerControlFlow : Pass<"lower-control-flow", "::mlir::LLVM::LLVMFuncOp"> {
  let summary = "Lower structured control flow to LLVM and CFGs.";
  let constructor = "::V::ZADO::createLowerControlFlowPass()";
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
}

#endif // ZADO_LOWERING_LOWERINGPASSES_TD
