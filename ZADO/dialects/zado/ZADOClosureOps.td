//===- ZADOClosureOps.td - Closures and function values ----*- tablegen -*-===//
//
// Closures where they are created (their body, captures and capture
// symbols), staged closure bodies, function values formed from a callee with
// bound leading arguments, and register stubs that forward to a callee.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CLOSURE_OPS_TD
#define ZADO_CLOSURE_OPS_TD

include "ZADO/dialects/zado/ZADOOpBase.td"
include "ZADO/interfaces/DebugScopeInterfaces.td"
include "mlir/Interfaces/InferTypeOpInterface.td"

def ZADO_ClosureInitOp : ZADO_Op<"closure.init", [
    SingleBlock, ScopedLocation, SubprogramScoped, FunctionLike,
    ZADO_DeclInterface]> {
  let summary = "a closure of a nested function, where it is created";
  let arguments = (ins
    ZADO_FuncGeneratorTypeAttr:$funcTypeGenerator,
    ZADO_FunctionTypeAttr:$functionType,
    ArrayAttr:$moveOrCopyCaptureSymbols,
    ZADO_ParamDeclArrayAttrConstraint:$inputParams,
    ZADO_InlineLevelAttrConstraint:$inlineLevel,
    DefaultValuedAttr<ArrayAttr, "{}">:$captureTypes,
    DefaultValuedAttr<ArrayAttr, "{}">:$captureNames,
    OptionalAttr<ZADO_TypedAttrConstraint>:$typeValue,
    OptionalAttr<AnyAttr>:$nestedFnScope,
    DefaultValuedAttr<ArrayAttr, "{}">:$LLVMMetadataArray,
    DefaultValuedAttr<ArrayAttr, "{}">:$LLVMArgMetadataArray,
    OptionalAttr<ZADO_ParamDeclArrayAttrConstraint>:$hoistedCaptures,
    OptionalAttr<ZADO_LinkageNameAttrConstraint>:$linkageName,
    Variadic<ZADO_AnyNonTokenType>:$captures);
  let results = (outs ZADO_AnyNonTokenType:$result);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType,
      "::mlir::Type":$funcTypeGenerator, "::mlir::Type":$functionType,
      "::mlir::ArrayAttr":$moveOrCopyCaptureSymbols,
      "::mlir::ValueRange":$captures,
      "::llvm::ArrayRef<::V::ZADO::ParamDeclAttr>":$inputParams,
      "::V::ZADO::InlineLevel":$inlineLevel, "::mlir::ArrayAttr":$captureTypes,
      "::mlir::ArrayAttr":$captureNames, "::mlir::TypedAttr":$typeValue,
      "::mlir::Attribute":$nestedFnScope,
      "::mlir::ArrayAttr":$LLVMMetadataArray,
      "::mlir::ArrayAttr":$LLVMArgMetadataArray,
      "::V::ZADO::ParamDeclArrayAttr":$hoistedCaptures,
      "::V::ZADO::LinkageNameAttr":$linkageName)>,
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

def ZADO_StageClosureOp : ZADO_Op<"stage_closure", [
    Pure, ScopedLocation, SubprogramScoped, FunctionLike,
    InlinedSubprogramScoped]> {
  let summary = "a closure body staged with its own signature";
  let results = (outs ZADO_FuncTypeGeneratorType:$result);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [OpBuilder<(ins "::mlir::Type":$resultType)>];
  let extraClassDeclaration = [{
    ::llvm::ArrayRef<::mlir::Type> getResultTypes();
    ::V::DebugInfo::DIScopeAttr getDebugScope();
    ::V::DebugInfo::DISubprogramAttr getSubprogram();
  }];
}

def ZADO_CreateClosureOp : ZADO_Op<"create_closure", [
    Pure, InferTypeOpAdaptor, ZADO_InterpreterDelegate,
    ZADO_ZADOCallOpInterface,
    ZADO_GeneratorUserOpInterface]> {
  let summary = "a function value of a callee with its leading arguments bound";
  let arguments = (ins ZADO_TypedFuncGeneratorAttr:$callee,
                       Variadic<ZADO_AnyNonTokenType>:$operands);
  let results = (outs ZADO_FuncTypeGeneratorType:$result);
  // The directive after the operands prints nothing: the blank written before
  // it stays in the text, as the printed form has always had it.
  let assemblyFormat = [{
    `` custom<Callee>($callee) `(` $operands `)`
    custom<BoundArguments>(ref($operands), type($operands), ref($callee))
    attr-dict
  }];
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypedAttr":$callee), [{
      build($_builder, $_state, callee, ::mlir::ValueRange());
    }]>,
  ];
  let extraClassDeclaration = [{
    void setCallee(::mlir::TypedAttr callee) { setCalleeAttr(callee); }
    ::mlir::OperandRange getArgOperands() { return getOperands(); }
    ::V::ZADO::InlinedScope createInlinedScope(::mlir::RewriterBase &rewriter);
    ::mlir::TypedAttr getGenerator() { return getCalleeAttr(); }
    ::mlir::Operation *replaceGenerator(::mlir::RewriterBase &rewriter,
                                        ::mlir::TypedAttr generator);
  }];
}

def ZADO_CreateRegStubOp : ZADO_Op<"create_reg_stub", [
    Pure, ZADO_GeneratorUserOpInterface]> {
  let summary = "a function value that forwards every call to a callee";
  let arguments = (ins ZADO_TypedFuncGeneratorAttr:$callee);
  let results = (outs ZADO_FuncTypeGeneratorType:$result);
  let assemblyFormat = "custom<Callee>($callee) attr-dict `:` type($result)";
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::mlir::TypedAttr getGenerator() { return getCalleeAttr(); }
    ::mlir::Operation *replaceGenerator(::mlir::RewriterBase &rewriter,
                                        ::mlir::TypedAttr generator);
    /// The type of stub argument `index` as compared with the callee: a
    /// pointer to a memory-only struct of one element counts as a pointer
    /// to that element.
    ::mlir::Type getStubArgumentType(unsigned index);
    /// The callee type that stub argument `index` stands for: the callee's
    /// first result for a `byref_result` argument the callee lacks.
    ::mlir::Type getCalleeArgumentType(unsigned index);
  }];
}

#endif // ZADO_CLOSURE_OPS_TD
