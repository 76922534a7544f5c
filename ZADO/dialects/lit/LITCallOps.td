//===- LITCallOps.td - Calls, closures and function exits -*- tablegen -*-===//
//
// Calls of a known callee, of a function value and of an async function,
// closures with their body and captures, and the ways out of a function
// body. Every call carries the origins it binds to the callee's implicit
// origin parameters, so that the callee's signature can be instantiated.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_CALL_OPS_TD
#define LIT_CALL_OPS_TD

include "ZADO/dialects/lit/LITOpBase.td"
include "mlir/Interfaces/ControlFlowInterfaces.td"

def LIT_TailKindProperty
    : DefaultValuedAttr<ZADO_TailKindAttrConstraint, "::V::ZADO::TailKind::none">;

defvar LIT_CallInterfaceDecls = [{
    void setCallee(::mlir::TypedAttr callee) { setCalleeAttr(callee); }
    ::mlir::OperandRange getArgOperands() { return getArgs(); }
    /// Calls in lit offer no scope to inline the callee's body into.
    ::V::ZADO::InlinedScope createInlinedScope(::mlir::RewriterBase &) {
      return {};
    }
    /// The symbol of a callee that is a symbol constant; null otherwise.
    ::mlir::SymbolRefAttr getCalleeSymbol();
    void setImplicitOrigins(::llvm::ArrayRef<::mlir::TypedAttr> origins);
}];

def LIT_CallOp : LIT_Op<"call", [ZADO_ZADOCallOpInterface]> {
  let summary = "a call of a function named by a compile-time value";
  let arguments = (ins LIT_TypedFnGeneratorAttr:$callee,
                       ZADO_ParameterExprArrayAttrConstraint:$implicitOrigins,
                       Variadic<ZADO_AnyNonTokenType>:$args,
                       LIT_TailKindProperty:$tailKind);
  let results = (outs Variadic<ZADO_AnyNonTokenType>:$results);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
      "::mlir::TypedAttr":$callee,
      "::llvm::ArrayRef<::mlir::TypedAttr>":$implicitOrigins,
      "::mlir::ValueRange":$args,
      CArg<"::V::ZADO::TailKind", "::V::ZADO::TailKind::none">:$tailKind)>
  ];
  let extraClassDeclaration = LIT_CallInterfaceDecls;
}

def LIT_CallIndirectOp : LIT_Op<"call_indirect"> {
  let summary = "a call of a function value";
  let arguments = (ins LIT_FnTypeGeneratorType:$callee,
                       ZADO_ParameterExprArrayAttrConstraint:$implicitOrigins,
                       Variadic<ZADO_AnyNonTokenType>:$args,
                       LIT_TailKindProperty:$tailKind);
  let results = (outs Variadic<ZADO_AnyNonTokenType>:$results);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes, "::mlir::Value":$callee,
      "::llvm::ArrayRef<::mlir::TypedAttr>":$implicitOrigins,
      "::mlir::ValueRange":$args,
      CArg<"::V::ZADO::TailKind", "::V::ZADO::TailKind::none">:$tailKind)>
  ];
  let extraClassDeclaration = [{
    void setImplicitOrigins(::llvm::ArrayRef<::mlir::TypedAttr> origins);
  }];
}

def LIT_AsyncCallOp : LIT_Op<"async.call", [
    ZADO_ZADOCallOpInterface, DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "the start of an async function, yielding its coroutine";
  let arguments = (ins ZADO_TypedFuncGeneratorAttr:$callee,
                       ZADO_ParameterExprArrayAttrConstraint:$implicitOrigins,
                       Variadic<ZADO_AnyNonTokenType>:$args);
  let results = (outs LIT_CoroutineType:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypedAttr":$callee,
      "::llvm::ArrayRef<::mlir::TypedAttr>":$implicitOrigins,
      "::mlir::ValueRange":$args)>
  ];
  let extraClassDeclaration = LIT_CallInterfaceDecls;
}

def LIT_ClosureInitOp : LIT_Op<"closure.init", [
    SingleBlock, ScopedLocation, SubprogramScoped, FunctionLike,
    ZADO_DeclInterface,
    DeclareOpInterfaceMethods<ZADO_ParamOpInterface,
                              ["walkParamDecls", "walkParamDefinitions",
                               "setParamDecls"]>]> {
  let summary = "a closure: a nested function's body with its captures";
  let arguments = (ins
    LIT_FnGeneratorTypeAttr:$funcTypeGenerator,
    ZADO_FunctionTypeAttr:$functionType,
    ArrayAttr:$captureConventions,
    ZADO_ParamDeclArrayAttrConstraint:$inputParams,
    ZADO_InlineLevelAttrConstraint:$inlineLevel,
    ZADO_ParamDeclAttrConstraint:$paramDecl,
    ZADO_TypedAttrConstraint:$typeValue,
    DefaultValuedAttr<ArrayAttr, "{}">:$captureTypes,
    DefaultValuedAttr<ArrayAttr, "{}">:$captureNames,
    OptionalAttr<AnyAttr>:$nestedFnScope,
    DefaultValuedAttr<ArrayAttr, "{}">:$LLVMMetadataArray,
    DefaultValuedAttr<ArrayAttr, "{}">:$LLVMArgMetadataArray,
    OptionalAttr<ZADO_ParamDeclArrayAttrConstraint>:$hoistedCaptures,
    OptionalAttr<ZADO_LinkageNameAttrConstraint>:$linkageName,
    Variadic<ZADO_AnyNonTokenType>:$captures);
  let results = (outs LIT_RefTypeConstraint:$result);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType,
      "::mlir::Type":$funcTypeGenerator, "::mlir::Type":$functionType,
      "::mlir::ArrayAttr":$captureConventions, "::mlir::ValueRange":$captures,
      "::llvm::ArrayRef<::V::ZADO::ParamDeclAttr>":$inputParams,
      "::V::ZADO::InlineLevel":$inlineLevel,
      "::V::ZADO::ParamDeclAttr":$paramDecl, "::mlir::TypedAttr":$typeValue,
      "::mlir::ArrayAttr":$captureTypes, "::mlir::ArrayAttr":$captureNames,
      CArg<"::mlir::Attribute", "{}">:$nestedFnScope,
      CArg<"::mlir::ArrayAttr", "{}">:$LLVMMetadataArray,
      CArg<"::mlir::ArrayAttr", "{}">:$LLVMArgMetadataArray,
      CArg<"::V::ZADO::ParamDeclArrayAttr", "{}">:$hoistedCaptures,
      CArg<"::V::ZADO::LinkageNameAttr", "{}">:$linkageName)>
  ];
  let extraClassDeclaration = [{
    ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> getParamDecls() {
      return getInputParams().getValue();
    }
    ::llvm::ArrayRef<::mlir::Type> getResultTypes() {
      return getFunctionType().getResults();
    }
    ::V::DebugInfo::DIScopeAttr getDebugScope();
    ::V::DebugInfo::DISubprogramAttr getSubprogram();
  }];
}

//===----------------------------------------------------------------------===//
// Function exits
//===----------------------------------------------------------------------===//

// Not a terminator: the front end writes it before the body's lit.end_fn,
// and the lowering of lexical exits turns it into the real exit.
def LIT_ReturnOp : LIT_Op<"return"> {
  let summary = "the values the enclosing function or closure returns";
  let arguments = (ins Variadic<ZADO_AnyNonTokenType>:$operands);
  let assemblyFormat = "$operands attr-dict (`:` qualified(type($operands))^)?";
  let hasVerifier = 1;
}

def LIT_ErrorReturnOp : LIT_Op<"error_return", [
    Terminator, ReturnLike,
    DeclareOpInterfaceMethods<ControlFlowTerminator,
                              ["isTarget", "getSuccessors"]>]> {
  let summary = "leaves the enclosing function on its error path";
  let arguments = (ins ZADO_AnyNonTokenType:$value);
  let assemblyFormat = "$value attr-dict `:` qualified(type($value))";
  let hasVerifier = 1;
}

#endif // LIT_CALL_OPS_TD
