//===- DebugInfoOps.td - Operations of debuginfo -----------*- tablegen -*-===//
//
// debuginfo.value binds a source variable to an IR value, debuginfo.kill ends
// its visibility, debuginfo.line_table_loc keeps a source position in the line
// table. They compute nothing.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_OPS_TD
#define ZADO_DIALECTS_DEBUGINFO_OPS_TD

include "ZADO/dialects/debuginfo/DebugInfoAttributes.td"
include "mlir/IR/OpBase.td"
include "mlir/Bytecode/BytecodeOpInterface.td"

def DebugInfo_AnyNonTokenType
    : Type<CPred<"!::V::DebugInfo::isTokenType($_self)">, "any non-token type">;

class DebugInfo_Op<string mnemonic, list<Trait> traits = []>
    : Op<DebugInfo_Dialect, mnemonic, traits>;

def DebugInfo_KillOp : DebugInfo_Op<"kill"> {
  let summary = "Ends the visibility of a source variable's value.";
  let arguments = (ins DebugInfo_DILocalVariableAttr:$valueInfo);
  let assemblyFormat = "custom<Variable>($valueInfo) attr-dict";
}

def DebugInfo_LineTableLocOp : DebugInfo_Op<"line_table_loc"> {
  let summary = "Keeps its own location in the line table.";
  let assemblyFormat = "attr-dict";
}

def DebugInfo_ValueOp : DebugInfo_Op<"value"> {
  let summary = "From here on, a source variable is found through a value.";
  let arguments = (ins DebugInfo_AnyNonTokenType:$value,
                       DebugInfo_DIExprAttr:$conversionExpr,
                       DebugInfo_DILocalVariableAttr:$valueInfo);
  let builders = [
    OpBuilder<(ins "::mlir::Value":$value, "DILocalVariableAttr":$valueInfo,
                   "DIExprAttr":$conversionExpr), [{
      $_state.addOperands(value);
      $_state.getOrAddProperties<Properties>().conversionExpr = conversionExpr;
      $_state.getOrAddProperties<Properties>().valueInfo = valueInfo;
    }]>
  ];
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
}

#endif
