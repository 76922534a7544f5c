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
  // The stores of a built array are split into stores at index constants.
  let dependentDialects = ["::mlir::LLVM::LLVMDialect",
                           "::mlir::index::IndexDialect"];
  let options = [
    Option<"lifetimeMarkers", "lifetime-markers", "bool", /*default=*/"true",
           "Bracket stack slots with llvm lifetime markers; code generated "
           "without optimisation makes nothing of them unless a sanitizer "
           "reads them.">,
  ];
}

def LowerGlobalPOPToLLVM : Pass<"lower-global-pop-to-llvm", "::mlir::ModuleOp"> {
  let summary = "Lower global `pop` dialect operations to the `llvm` dialect.";
  let constructor = "::V::ZADO::createLowerGlobalPOPToLLVMPass()";
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
}

def LowerSuspensionPoints : Pass<"lower-suspension-points", "::mlir::LLVM::LLVMFuncOp"> {
  let summary = "Lower suspension points in resume functions";
  let constructor = "::V::ZADO::createLowerSuspensionPointsPass()";
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
}

def PluginSpecificLLVMLowering : Pass<"plugin-specific-llvm-lowering", "::mlir::ModuleOp"> {
  let summary = "Apply plugin-contributed late MLIR passes on LLVM-dialect IR.";
  let constructor = "::V::ZADO::createPluginSpecificLLVMLoweringPass()";
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
}

def LowerZADOToLLVM : Pass<"lower-zado-to-llvm", "::mlir::ModuleOp"> {
  let summary = "Lower the `zado` dialect to the `llvm` dialect.";
  let constructor = "::V::ZADO::createLowerZADOToLLVMPass()";
  let dependentDialects = [
    "::V::VDialect", "::mlir::LLVM::LLVMDialect", "::mlir::index::IndexDialect",
    "::mlir::ub::UBDialect", "::V::DebugInfo::DebugInfoDialect"];
  // The two names are kept for the JIT's constructor and destructor
  // functions; no step of the lowering reads them.
  let options = [
    Option<"globalCtorFnName", "global-ctor-fn-name", "std::string",
           /*default=*/"\"zadoGlobalCtor\"",
           "The name of the global init function in JIT mode.">,
    Option<"globalDtorFnName", "global-dtor-fn-name", "std::string",
           /*default=*/"\"zadoGlobalDtor\"",
           "The name of the global deinit function in JIT mode.">,
    Option<"lifetimeMarkers", "lifetime-markers", "bool", /*default=*/"true",
           "Bracket stack slots with llvm lifetime markers; code generated "
           "without optimisation makes nothing of them unless a sanitizer "
           "reads them.">,
  ];
}

def LowerRuntimeClosures
    : Pass<"lower-runtime-closures", "::mlir::ModuleOp"> {
  let summary = "Lowers closure types into struct of two pointers";
  let constructor = "::V::ZADO::createLowerRuntimeClosuresPass()";
  let dependentDialects = ["::V::ZADO::ZADODialect",
                           "::V::ZADO::POP::POPDialect"];
  let options = [
    Option<"lifetimeMarkers", "lifetime-markers", "bool", /*default=*/"true",
           "Bracket stack slots with llvm lifetime markers; code generated "
           "without optimisation makes nothing of them unless a sanitizer "
           "reads them.">,
  ];
}

def LegalizePOPOperations : Pass<"legalize-pop-operations"> {
  let summary = "Legalize `pop` operations";
  let constructor = "::V::ZADO::createLegalizePOPOperationsPass()";
  let dependentDialects = ["::V::ZADO::POP::POPDialect"];
}

def LowerControlFlow : Pass<"lower-control-flow", "::mlir::LLVM::LLVMFuncOp"> {
  let summary = "Lower structured control flow to LLVM and CFGs.";
  let constructor = "::V::ZADO::createLowerControlFlowPass()";
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
}

#endif // ZADO_LOWERING_LOWERINGPASSES_TD
