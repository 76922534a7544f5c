//===- ZADOCallOps.td - Calls and cost queries -------------*- tablegen -*-===//
//
// The three ways to call a function (a constant symbol, a parameter
// expression, a function value) and the compile-time query of the cost of a
// callee's body.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CALL_OPS_TD
#define ZADO_CALL_OPS_TD

include "ZADO/dialects/zado/ZADOOpBase.td"
include "mlir/Interfaces/InferTypeOpInterface.td"

def ZADO_TailKindProperty
    : DefaultValuedAttr<ZADO_TailKindAttrConstraint, "::V::ZADO::TailKind::none">;

// The arguments and results of a call whose callee's signature is known
// from its type must match that signature exactly.
def ZADO_CallOperandsMatch : PredOpTrait<"operands match callee argument types",
    CPred<"::V::ZADO::detail::callOperandsMatchCallee($_op)">>;
def ZADO_CallResultsMatch : PredOpTrait<"results match callee result types",
    CPred<"::V::ZADO::detail::callResultsMatchCallee($_op)">>;

// The interpreter, call and generator-user answers a call operation gives.
defvar ZADO_CallDecls = [{
    void setCallee(::mlir::TypedAttr callee);
    ::mlir::OperandRange getArgOperands() { return getOperands(); }
    ::V::ZADO::InlinedScope createInlinedScope(::mlir::RewriterBase &rewriter);
    ::mlir::TypedAttr getGenerator() { return getCalleeAttr(); }
    ::mlir::Operation *replaceGenerator(::mlir::RewriterBase &rewriter,
                                        ::mlir::TypedAttr generator);
}];

def ZADO_CallOp : ZADO_Op<"call", [
    ZADO_InterpreterDelegate, ZADO_ZADOCallOpInterface, ZADO_GeneratorUserOpInterface]> {
  let summary = "a call of a function named by a constant symbol";
  let arguments = (ins ZADO_SymbolConstantAttrConstraint:$callee,
                       ZADO_TailKindProperty:$tailKind,
                       Variadic<ZADO_AnyNonTokenType>:$operands);
  let results = (outs Variadic<ZADO_AnyNonTokenType>:$results);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
      "::V::ZADO::SymbolConstantAttr":$callee,
      "::V::ZADO::TailKindAttr":$tailKind, "::mlir::ValueRange":$operands)>,
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
      "::V::ZADO::SymbolConstantAttr":$callee, "::V::ZADO::TailKind":$tailKind,
      "::mlir::ValueRange":$operands)>,
    OpBuilder<(ins "::V::ZADO::SymbolConstantAttr":$callee,
      "::mlir::ValueRange":$operands)>,
  ];
  let extraClassDeclaration = ZADO_CallDecls;
}

def ZADO_CallParamOp : ZADO_Op<"call_param", [
    ZADO_InterpreterDelegate, ZADO_ZADOCallOpInterface, ZADO_GeneratorUserOpInterface,
    ZADO_CallOperandsMatch, ZADO_CallResultsMatch]> {
  let summary = "a call of a function named by a parameter expression";
  let arguments = (ins ZADO_TypedFuncGeneratorAttr:$callee,
                       ZADO_TailKindProperty:$tailKind,
                       Variadic<ZADO_AnyNonTokenType>:$operands);
  let results = (outs Variadic<ZADO_AnyNonTokenType>:$results);
  let assemblyFormat = [{
    `` custom<TailKind>($tailKind) `` custom<Callee>($callee)
    `` custom<CalleeSignature>(type($operands), type($results), ref($callee))
    `(` $operands `)` attr-dict
  }];
  let hasCanonicalizeMethod = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes, "::mlir::TypedAttr":$callee,
      "::mlir::ValueRange":$operands, "::V::ZADO::TailKindAttr":$tailKind)>,
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes, "::mlir::TypedAttr":$callee,
      "::mlir::ValueRange":$operands, "::V::ZADO::TailKind":$tailKind)>,
  ];
  let extraClassDeclaration = ZADO_CallDecls # [{
    bool isAllowedPostElaboration() { return false; }
  }];
}

def ZADO_CallIndirectOp : ZADO_Op<"call_indirect", [
    ZADO_InterpreterDelegate, ZADO_CallOperandsMatch, ZADO_CallResultsMatch]> {
  let summary = "a call of a function value";
  let arguments = (ins ZADO_TailKindProperty:$tailKind,
                       ZADO_FuncTypeGeneratorType:$callee,
                       Variadic<ZADO_AnyNonTokenType>:$args);
  let results = (outs Variadic<ZADO_AnyNonTokenType>:$results);
  let assemblyFormat = [{
    `` custom<TailKind>($tailKind) $callee `(` $args `)` `:`
    custom<CalleeValueType>(type($callee), type($args), type($results))
    attr-dict
  }];
  let hasCanonicalizeMethod = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes, "::mlir::Value":$callee,
      "::V::ZADO::TailKindAttr":$tailKind, "::mlir::ValueRange":$args)>,
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes, "::mlir::Value":$callee,
      "::V::ZADO::TailKind":$tailKind, "::mlir::ValueRange":$args)>,
  ];
  let extraClassDeclaration = [{
  }];
}

def ZADO_CostOfOp : ZADO_Op<"cost_of", [
    ZADO_InterpreterDelegate, ZADO_GeneratorUserOpInterface,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    DeclareOpInterfaceMethods<OpAsmOpInterface, ["getAsmResultNames"]>]> {
  let summary = "the cost of a callee's body, counted by kind of operation";
  let arguments = (ins ZADO_TypedAttrConstraint:$callee);
  let results = (outs Index:$loads, Index:$stores, Index:$additions,
                      Index:$comparisons, Index:$divisions,
                      Index:$multiplications, Index:$multiplyAdds,
                      Index:$other);
  let assemblyFormat = "`` custom<Callee>($callee) attr-dict";
  let extraClassDeclaration = [{
    ::mlir::TypedAttr getGenerator() { return getCalleeAttr(); }
    ::mlir::Operation *replaceGenerator(::mlir::RewriterBase &rewriter,
                                        ::mlir::TypedAttr generator);
  }];
}

#endif // ZADO_CALL_OPS_TD
