//===- DebugInfoPasses.td - Passes over debug information --*- tablegen -*-===//

#ifndef ZADO_DIALECTS_DEBUGINFO_PASSES_TD
#define ZADO_DIALECTS_DEBUGINFO_PASSES_TD

include "mlir/Pass/PassBase.td"

def DebugInfoStrip : Pass<"debuginfo-strip"> {
  let summary = "Strip debug information for the current IR.";
  let options = [
    Option<"preserveLineTables", "preserveLineTables", "bool", "false",
           "Don't strip information used for line table generation.">
  ];
}

def DebugInfoToLLVM : Pass<"convert-debuginfo-to-llvm", "::mlir::ModuleOp"> {
  let summary = "Lower the `debuginfo` dialect to the `llvm` dialect.";
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
  let options = [
    Option<"tradeoffPerf", "tradeoff-perf", "bool", "false",
           "If true, pass will attempt to maximally preserve debuginfo for "
           "variables at the expense of runtime performance.">
  ];
}


#endif
