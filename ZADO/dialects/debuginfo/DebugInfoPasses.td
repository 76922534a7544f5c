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

#endif
