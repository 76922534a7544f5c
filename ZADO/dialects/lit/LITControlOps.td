//===- LITControlOps.td - Loops, try and raise --------------*- tablegen -*-===//
//
// Structured control flow of the source until the lowering of lexical
// control flow: loops with an else region, try statements with their
// handler regions, and the raising of errors to a handler or out of a
// raising function.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_CONTROL_OPS_TD
#define LIT_CONTROL_OPS_TD

include "ZADO/dialects/lit/LITOpBase.td"
include "ZADO/interfaces/InterpreterDelegateInterfaces.td"
include "ZADO/interfaces/InterpreterInterfaces.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

//===----------------------------------------------------------------------===//
// Loops
//===----------------------------------------------------------------------===//

def LIT_LoopOp : LIT_Op<"loop"> {
  let summary = "a loop whose body runs until it breaks, then its else region";
  let regions = (region SizedRegion<1>:$bodyRegion, SizedRegion<1>:$elseRegion);
  let assemblyFormat = "$bodyRegion `else` $elseRegion attr-dict";
  let skipDefaultBuilders = 1;
  let builders = [OpBuilder<(ins), [{
    $_state.addRegion();
    $_state.addRegion();
  }]>];
}

class LIT_LoopTerminator<string mnemonic, string summaryText,
                         list<Trait> traits = []>
    : LIT_Op<mnemonic, traits # [Terminator]> {
  let summary = summaryText;
  let assemblyFormat = "attr-dict";
}

def LIT_LoopYieldOp : LIT_LoopTerminator<"loop.yield",
    "the end of a loop's else region", [HasParent<"::V::ZADO::LIT::LoopOp">]>;
def LIT_LoopContinueOp : LIT_LoopTerminator<"loop.continue",
    "the end of one iteration of a loop body", [HasParent<"::V::ZADO::LIT::LoopOp">]>;
def LIT_LoopBreakElseOp : LIT_LoopTerminator<"loop.break.else",
    "leaves a loop body for its else region">;

//===----------------------------------------------------------------------===//
// Try and raise
//===----------------------------------------------------------------------===//

defvar LIT_InterpretDecl = [{
    /// Runs the operation at compile time: tells the interpreter where
    /// control goes.
    ::V::InterpretResult interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                   ::V::InterpreterBase &interpreter);
    ::V::InterpreterOpHandlers getInterpreterHandlers();
}];

def LIT_TryOp : LIT_Op<"try", [
    DeclareOpInterfaceMethods<ControlFlowNode,
                              ["getEntrySuccessors", "getSuccessorInputs"]>,
    InterpreterDelegateOpInterface, BytecodeInterpreterOpInterface]> {
  let summary = "a try statement: its body, handler, else and finally regions";
  let arguments = (ins Optional<LIT_RefTypeConstraint>:$errorRef,
                       OptionalAttr<StrAttr>:$label,
                       OptionalAttr<BoolAttr>:$suppressWarnings);
  let results = (outs Variadic<ZADO_AnyNonTokenType>:$results);
  let regions = (region SizedRegion<1>:$tryRegion, SizedRegion<1>:$exceptRegion,
                        SizedRegion<1>:$elseRegion,
                        VariadicRegion<SizedRegion<1>>:$finallyRegions);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::mlir::StringAttr":$label, "::mlir::Value":$errorRef,
                   "bool":$suppressWarnings, "unsigned":$numFinallyRegions)>,
    // No results, no label and one finally region.
    OpBuilder<(ins "::mlir::Value":$errorRef, "bool":$suppressWarnings), [{
      build($_builder, $_state, ::mlir::TypeRange(), ::mlir::StringAttr(),
            errorRef, suppressWarnings, 1);
    }]>
  ];
  let extraClassDeclaration = LIT_InterpretDecl;
}

def LIT_TryRaiseOp : LIT_Op<"try.raise", [
    Terminator,
    DeclareOpInterfaceMethods<ControlFlowTerminator, ["isTarget", "getSuccessors"]>,
    InterpreterDelegateOpInterface, BytecodeInterpreterOpInterface]> {
  let summary = "raises to the handler of the try statement of a label";
  let arguments = (ins StrAttr:$label, Variadic<ZADO_AnyNonTokenType>:$operands);
  let assemblyFormat = "$label ($operands^ `:` type($operands))? attr-dict";
  let extraClassDeclaration = LIT_InterpretDecl;
}

def LIT_TryYieldOp : LIT_Op<"try.yield", [
    Pure, HasParent<"::V::ZADO::LIT::TryOp">, Terminator,
    DeclareOpInterfaceMethods<ControlFlowTerminator, ["isTarget", "getSuccessors"]>,
    InterpreterDelegateOpInterface, BytecodeInterpreterOpInterface]> {
  let summary = "the end of a block of a try statement";
  let arguments = (ins Variadic<ZADO_AnyNonTokenType>:$operands);
  let assemblyFormat = "($operands^ `:` type($operands))? attr-dict";
  let builders = [OpBuilder<(ins), [{ (void)$_state; }]>];
  let extraClassDeclaration = LIT_InterpretDecl;
}

// Not a terminator: the lowering of lexical exits turns it into a raise to
// the handler or an error return.
def LIT_RaiseOp : LIT_Op<"raise"> {
  let summary = "raises the current error";
  let assemblyFormat = "attr-dict";
  let hasVerifier = 1;
}

#endif // LIT_CONTROL_OPS_TD
