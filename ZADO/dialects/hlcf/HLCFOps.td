//===- HLCFOps.td - Operations of hlcf ---------------------*- tablegen -*-===//
//
// Five control-flow nodes (hlcf.if, hlcf.elif, hlcf.switch, hlcf.loop,
// hlcf.for) and the five terminators that end their blocks. Control flow is
// described only through ControlFlowNode and ControlFlowTerminator; no
// operation implements MLIR's region-branch interfaces, and no terminator is
// return-like. The nodes declare no memory effects, so that only
// canonicalisation removes them.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_HLCF_OPS_TD
#define ZADO_DIALECTS_HLCF_OPS_TD

include "ZADO/dialects/hlcf/HLCFAttributes.td"
include "ZADO/interfaces/ControlFlowInterfaces.td"
include "ZADO/interfaces/InterpreterDelegateInterfaces.td"
include "ZADO/interfaces/InterpreterInterfaces.td"
include "mlir/IR/OpBase.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

// The unroll level of hlcf.loop: an unroll level or any typed attribute,
// read as a signed integer (0 when absent or of another kind).
def HLCF_LoopUnrollLevelAttr
    : Attr<Or<[HLCF_UnrollLevelAttr.predicate, TypedAttrInterface.predicate]>,
           "loop unroll level or TypedAttr instance"> {
  let storageType = "::mlir::Attribute";
  let returnType = "int64_t";
  let convertFromStorage = "::V::HLCF::readLoopUnrollLevel($_self)";
  let isOptional = 1;
}

// Interpreted through a run hook of the operation's own, the same in both
// interpreters.
def HLCF_InterpreterDelegate
    : TraitList<[InterpreterDelegateOpInterface, BytecodeInterpreterOpInterface]>;

// An operation that the compile-time interpreter runs through `interpret`.
class HLCF_InterpretedOp<string mnemonic, list<Trait> traits = []>
    : HLCF_Op<mnemonic, traits> {
  code interpretDecl = [{
    /// Runs the operation at compile time: tells the interpreter where
    /// control goes, given the compile-time values of the operands.
    ::V::InterpretResult interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                   ::V::InterpreterBase &interpreter);
    ::V::InterpreterOpHandlers getInterpreterHandlers() {
      return ::V::HLCF::getDelegateHandlers<
          std::remove_pointer_t<decltype(this)>>();
    }
  }];
  let extraClassDeclaration = interpretDecl;
}

//===----------------------------------------------------------------------===//
// Loops and their terminators
//===----------------------------------------------------------------------===//

def HLCF_BreakOp : HLCF_InterpretedOp<"break", [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>,
    DeclareOpInterfaceMethods<ConditionallySpeculatable>,
    HLCF_InterpreterDelegate, Terminator,
    DeclareOpInterfaceMethods<ControlFlowTerminator,
                              ["isTarget", "getSuccessors"]>]> {
  let summary = "leaves the target loop; its operands become the loop's results";
  let arguments = (ins Variadic<HLCF_NonTokenType>:$operands,
                       OptionalAttr<StrAttr>:$label);
  let assemblyFormat = "attr-dict ($label^)? ($operands^ `:` type($operands))?";
}

def HLCF_ContinueOp : HLCF_InterpretedOp<"continue", [
    HLCF_InterpreterDelegate, Terminator,
    DeclareOpInterfaceMethods<ControlFlowTerminator,
                              ["isTarget", "getSuccessors"]>]> {
  let summary = "starts the next iteration of the target loop";
  let arguments = (ins Variadic<HLCF_NonTokenType>:$operands,
                       OptionalAttr<StrAttr>:$label);
  let assemblyFormat = "attr-dict ($label^)? ($operands^ `:` type($operands))?";
}

def HLCF_LoopOp : HLCF_InterpretedOp<"loop", [
    DeclareOpInterfaceMethods<ControlFlowNode,
                              ["getEntrySuccessors", "getSuccessorInputs"]>,
    HLCF_InterpreterDelegate]> {
  let summary = "an unconditional loop, left through hlcf.break";
  let arguments = (ins Variadic<HLCF_NonTokenType>:$initArgs,
                       OptionalAttr<StrAttr>:$label,
                       HLCF_LoopUnrollLevelAttr:$unrollLevel);
  let results = (outs Variadic<HLCF_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$body);
  let hasCustomAssemblyFormat = 1;
  let hasCanonicalizer = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::mlir::ValueRange":$initArgs,
                   "::mlir::StringAttr":$label), [{
      build($_builder, $_state, resultTypes, initArgs, label,
            ::mlir::Attribute());
    }]>,
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::mlir::StringAttr":$label), [{
      build($_builder, $_state, resultTypes, ::mlir::ValueRange(), label,
            ::mlir::Attribute());
    }]>,
    OpBuilder<(ins "::mlir::Attribute":$unrollLevel), [{
      build($_builder, $_state, ::mlir::TypeRange(), ::mlir::ValueRange(),
            ::mlir::StringAttr(), unrollLevel);
    }]>
  ];
}

def HLCF_ForOp : HLCF_InterpretedOp<"for", [
    DeclareOpInterfaceMethods<ControlFlowNode,
                              ["getEntrySuccessors", "getSuccessorInputs",
                               "appendOperands", "addRegionArgument"]>,
    HLCF_InterpreterDelegate]> {
  let summary = "a counted loop";
  let arguments = (ins HLCF_BoundType:$lowerBound, HLCF_BoundType:$upperBound,
                       HLCF_BoundType:$step,
                       Variadic<HLCF_NonTokenType>:$initArgs,
                       HLCF_ForLoopBoundCmpPredicateAttr:$cmpPredicateType,
                       HLCF_ForLoopIndVarComputeAttr:$indVarComputeType,
                       DefaultValuedAttr<HLCF_UnrollLevelAttr, "0">:$unrollLevel);
  let results = (outs Variadic<HLCF_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$body);
  let hasCustomAssemblyFormat = 1;
  let hasCanonicalizer = 1;
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::mlir::Value":$lowerBound, "::mlir::Value":$upperBound,
                   "::mlir::Value":$step, "::mlir::ValueRange":$initArgs,
                   "int32_t":$unrollLevel,
                   "::V::HLCF::ForLoopBoundCmpPredicate":$cmpPredicate,
                   "::V::HLCF::ForLoopIndVarCompute":$indVarCompute)>
  ];
  let extraClassDeclaration = interpretDecl # [{
    /// The lower bound or the step when a constant-like operation produces
    /// it as an integer.
    std::optional<int64_t> getConstantLowerBound();
    std::optional<int64_t> getConstantUpperBound();
    std::optional<int64_t> getConstantStep();
    ::V::HLCF::ForLoopBoundCmpPredicate getCmpPredicate() {
      return getCmpPredicateType();
    }
    ::V::HLCF::ForLoopIndVarCompute getIndVarCompute() {
      return getIndVarComputeType();
    }
    bool isFullUnroll() { return getUnrollLevel().getValue() == -1; }
    /// The unroll factor when the loop is unrolled by one; empty otherwise.
    std::optional<int32_t> getUnrollFactor();
    /// The number of iterations when the bounds and the step are constant.
    std::optional<uint64_t> getTripCount();
  }];
}

def HLCF_ForYieldOp : HLCF_Op<"for.yield", [
    HasParent<"ForOp">, AttrSizedOperandSegments, Terminator,
    DeclareOpInterfaceMethods<ControlFlowTerminator,
                              ["isTarget", "getSuccessors", "appendOperands"]>]> {
  let summary = "ends an hlcf.for body: the next induction value, the values "
                "returned when the loop ends, the other carried values";
  let arguments = (ins HLCF_BoundType:$induction_var,
                       Variadic<HLCF_NonTokenType>:$retvals,
                       Variadic<HLCF_NonTokenType>:$iterargs);
  let assemblyFormat = [{
    ` ` `[` `induction_var` ` ` `(` $induction_var `:` type($induction_var) `)` `]`
    `[` `retvals` ` ` `(` ($retvals^ `:` type($retvals))? `)` `]`
    `[` `iterargs` ` ` `(` ($iterargs^ `:` type($iterargs))? `)` `]` attr-dict
  }];
  let hasVerifier = 1;
}

//===----------------------------------------------------------------------===//
// Conditionals and their terminators
//===----------------------------------------------------------------------===//

def HLCF_IfOp : HLCF_InterpretedOp<"if", [
    DeclareOpInterfaceMethods<ControlFlowNode,
                              ["getEntrySuccessors", "getSuccessorInputs"]>,
    HLCF_InterpreterDelegate]> {
  let summary = "a two-way conditional";
  let arguments = (ins HLCF_ScalarBoolType:$condition);
  let results = (outs Variadic<HLCF_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$thenRegion,
                        SizedRegion<1>:$elseRegion);
  let assemblyFormat = [{
    $condition (`->` type($results)^)? $thenRegion `else` $elseRegion attr-dict
  }];
  let hasCanonicalizer = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Value":$condition), [{
      build($_builder, $_state, ::mlir::TypeRange(), condition);
    }]>
  ];
  let extraClassDeclaration = interpretDecl # [{
    ::mlir::Block *thenBlock() { return &getThenRegion().front(); }
    ::mlir::Block *elseBlock() { return &getElseRegion().front(); }
    ::mlir::Operation *getThenTerminator() { return &thenBlock()->back(); }
    ::mlir::Operation *getElseTerminator() { return &elseBlock()->back(); }
    /// Builders that insert at the end of the then and else blocks.
    ::mlir::OpBuilder getThenBodyBuilder();
    ::mlir::OpBuilder getElseBodyBuilder();
  }];
}

def HLCF_ElifOp : HLCF_InterpretedOp<"elif", [
    DeclareOpInterfaceMethods<ControlFlowNode,
                              ["getEntrySuccessors", "getSuccessorInputs"]>,
    HLCF_InterpreterDelegate]> {
  let summary = "a chain of conditions, each computed by a region of its own";
  let results = (outs Variadic<HLCF_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$elseRegion,
                        VariadicRegion<SizedRegion<1>>:$elifRegions);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = interpretDecl # [{
    /// Replaces the chain by nested hlcf.if operations and returns the
    /// outermost one.
    IfOp convertToNestedIfs();
  }];
}

def HLCF_ElifYieldOp : HLCF_InterpretedOp<"elif.yield", [
    HasParent<"ElifOp">, HLCF_InterpreterDelegate, Terminator,
    DeclareOpInterfaceMethods<ControlFlowTerminator,
                              ["isTarget", "getSuccessors"]>]> {
  let summary = "ends a condition region of hlcf.elif: the condition, then the "
                "values forwarded to the region that runs next";
  let arguments = (ins HLCF_ScalarBoolType:$condition,
                       Variadic<HLCF_NonTokenType>:$args);
  let assemblyFormat = "$condition (`,` $args^ `:` type($args))? attr-dict";
}

def HLCF_SwitchOp : HLCF_InterpretedOp<"switch", [
    HLCF_InterpreterDelegate,
    DeclareOpInterfaceMethods<ControlFlowNode,
                              ["getEntrySuccessors", "getSuccessorInputs"]>]> {
  let summary = "a multi-way branch on an index";
  let arguments = (ins Index:$index, DenseI32ArrayAttr:$caseValues);
  let results = (outs Variadic<HLCF_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$defaultRegion,
                        VariadicRegion<SizedRegion<1>>:$caseRegions);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
}

def HLCF_YieldOp : HLCF_InterpretedOp<"yield", [
    HasParent<"IfOp, SwitchOp, ElifOp">, Pure, HLCF_InterpreterDelegate,
    Terminator,
    DeclareOpInterfaceMethods<ControlFlowTerminator,
                              ["isTarget", "getSuccessors"]>]> {
  let summary = "ends a branch; its operands become the parent's results";
  let arguments = (ins Variadic<HLCF_NonTokenType>:$operands);
  let assemblyFormat = "attr-dict ($operands^ `:` type($operands))?";
  let builders = [
    OpBuilder<(ins), [{ build($_builder, $_state, ::mlir::ValueRange()); }]>
  ];
}

#endif // ZADO_DIALECTS_HLCF_OPS_TD
