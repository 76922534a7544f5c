//===- ZADOParamRegionOps.td - Parameter operations with regions -*- tablegen -*-===//
//
// The parameter operations that hold code: nested function declarations,
// compile-time branches and loops, and the terminators that end their
// regions.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_PARAM_REGION_OPS_TD
#define ZADO_PARAM_REGION_OPS_TD

include "ZADO/dialects/zado/ZADOOpBase.td"
include "ZADO/interfaces/ControlFlowInterfaces.td"
include "ZADO/interfaces/DebugScopeInterfaces.td"
include "mlir/Interfaces/FunctionInterfaces.td"

def ZADO_ParamDeclareRegionOp : ZADO_Op<"param.declare.region", [
    SingleBlock, ZADO_DeclInterface, ZADO_FuncInterface, FunctionOpInterface,
    ScopedLocation, SubprogramScoped, FunctionLike,
    DeclareOpInterfaceMethods<ZADO_ParamOpInterface,
        ["walkParamDecls", "walkParamDefinitions", "setParamDecls",
         "walkParamUses"]>]> {
  let summary = "a nested function, declared as a parameter that stands for it";
  let arguments = (ins
    ZADO_ParamDeclAttrConstraint:$paramDecl,
    StrAttr:$sourceName,
    ZADO_FuncGeneratorTypeAttr:$funcTypeGenerator,
    ZADO_FunctionTypeAttr:$functionType,
    ZADO_ParamDeclArrayAttrConstraint:$inputParams,
    ZADO_InlineLevelAttrConstraint:$inlineLevel,
    OptionalAttr<ZADO_LinkageNameAttrConstraint>:$linkageName,
    DefaultValuedAttr<ArrayAttr, "{}">:$LLVMMetadataArray,
    DefaultValuedAttr<ArrayAttr, "{}">:$LLVMArgMetadataArray,
    UnitAttr:$isolated);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::V::ZADO::ParamDeclAttr":$paramDecl,
      "::llvm::StringRef":$sourceName, "::mlir::Type":$funcTypeGenerator,
      "::mlir::Type":$functionType,
      "::llvm::ArrayRef<::V::ZADO::ParamDeclAttr>":$inputParams,
      "::V::ZADO::InlineLevel":$inlineLevel,
      "::V::ZADO::LinkageNameAttr":$linkageName,
      "::mlir::ArrayAttr":$LLVMMetadataArray,
      "::mlir::ArrayAttr":$LLVMArgMetadataArray, "bool":$isolated)>,
  ];
  let extraClassDeclaration = [{
    ::mlir::Region *getCallableRegion() { return &getBodyRegion(); }
    ::llvm::ArrayRef<::mlir::Type> getArgumentTypes() {
      return getFunctionType().getInputs();
    }
    ::llvm::ArrayRef<::mlir::Type> getResultTypes() {
      return getFunctionType().getResults();
    }
    ::mlir::ArrayAttr getArgAttrsAttr() { return {}; }
    ::mlir::ArrayAttr getResAttrsAttr() { return {}; }
    void setArgAttrsAttr(::mlir::ArrayAttr) {}
    void setResAttrsAttr(::mlir::ArrayAttr) {}
    ::mlir::Attribute removeArgAttrsAttr() { return {}; }
    ::mlir::Attribute removeResAttrsAttr() { return {}; }
    /// The operation has no symbol property; a name given as an attribute
    /// is an ordinary one.
    bool isOptionalSymbol() { return true; }
    ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> getParamDecls() {
      return getInputParams().getValue();
    }
    void setInputParams(::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> decls);
    bool isRegionIsolated(unsigned) { return getIsolated(); }
    ::mlir::UnitAttr setRegionIsolated(unsigned);
    ::llvm::ArrayRef<::mlir::TypedAttr> getDecorators() { return {}; }
    ::V::DebugInfo::DIScopeAttr getDebugScope();
    ::V::DebugInfo::DISubprogramAttr getSubprogram();
  }];
}

def ZADO_ParamYieldOp : ZADO_Op<"param.yield", [
    HasParent<"::V::ZADO::ParamIfOp, ::V::ZADO::ParamForOp">, Pure,
    Terminator, ZADO_InterpreterDelegate,
    DeclareOpInterfaceMethods<ControlFlowTerminator, ["getSuccessors"]>]> {
  let summary = "ends a region of a compile-time branch or loop";
  let arguments = (ins Variadic<ZADO_AnyNonTokenType>:$operands);
  let assemblyFormat = "attr-dict ($operands^ `:` type($operands))?";
  let builders = [OpBuilder<(ins), [{
    build($_builder, $_state, ::mlir::ValueRange());
  }]>];
}

def ZADO_ParamIfOp : ZADO_Op<"param.if", [
    ZADO_InterpreterDelegate, ZADO_DeclInterface,
    DeclareOpInterfaceMethods<ControlFlowNode,
        ["getEntrySuccessors", "getSuccessorInputs"]>,
    DeclareOpInterfaceMethods<ZADO_ParamOpInterface,
        ["referencesSymbols", "walkRootParamUses"]>]> {
  let summary = "a compile-time choice between two regions";
  let arguments = (ins ZADO_TypedScalarBoolAttr:$cond, UnitAttr:$thenIsolated,
                       UnitAttr:$elseIsolated);
  let results = (outs Variadic<ZADO_AnyNonTokenType>:$results);
  let regions = (region SizedRegion<1>:$thenRegion,
                        SizedRegion<1>:$elseRegion);
  let assemblyFormat = [{
    ` ` `<` custom<BoolParamExpr>($cond) `>` (`->` type($results)^)?
    $thenRegion `else` $elseRegion attr-dict
  }];
  let hasCanonicalizeMethod = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes, "::mlir::TypedAttr":$cond,
                   CArg<"bool", "false">:$thenIsolated,
                   CArg<"bool", "false">:$elseIsolated)>,
    OpBuilder<(ins "::mlir::TypedAttr":$cond), [{
      build($_builder, $_state, ::mlir::TypeRange(), cond);
    }]>,
  ];
  let extraClassDeclaration = [{
    bool isRegionIsolated(unsigned index) {
      return index == 0 ? getThenIsolated() : getElseIsolated();
    }
    ::mlir::UnitAttr setRegionIsolated(unsigned index);
    ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> getParamDecls() { return {}; }
  }];
}

def ZADO_ParamForOp : ZADO_Op<"param.for", [
    ZADO_DeclInterface,
    DeclareOpInterfaceMethods<ControlFlowNode,
        ["getEntrySuccessors", "getSuccessorInputs"]>,
    DeclareOpInterfaceMethods<ZADO_ParamOpInterface,
        ["referencesSymbols", "walkRootParamUses"]>,
    ZADO_InterpreterDelegate]> {
  let summary = "a compile-time loop over an iterator parameter";
  let arguments = (ins ZADO_TypedAttrConstraint:$initial,
                       ZADO_TypedFuncGeneratorAttr:$hasNext,
                       ZADO_TypedFuncGeneratorAttr:$getNextIter,
                       ZADO_ParamDeclAttrConstraint:$paramDecl,
                       UnitAttr:$bodyIsolated, UnitAttr:$elseIsolated,
                       Variadic<ZADO_AnyNonTokenType>:$inits);
  let results = (outs Variadic<ZADO_AnyNonTokenType>:$results);
  let regions = (region SizedRegion<1>:$body, SizedRegion<1>:$elseRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
      "::mlir::TypedAttr":$initial, "::mlir::TypedAttr":$hasNext,
      "::mlir::TypedAttr":$getNextIter, "::V::ZADO::ParamDeclAttr":$paramDecl,
      "::mlir::ValueRange":$inits, "bool":$bodyIsolated, "bool":$elseIsolated)>,
    OpBuilder<(ins "::mlir::TypedAttr":$initial, "::mlir::TypedAttr":$hasNext,
      "::mlir::TypedAttr":$getNextIter, "::V::ZADO::ParamDeclAttr":$paramDecl), [{
      build($_builder, $_state, ::mlir::TypeRange(), initial, hasNext,
            getNextIter, paramDecl, ::mlir::ValueRange(), false, false);
    }]>,
  ];
  let extraClassDeclaration = [{
    bool isRegionIsolated(unsigned index) {
      return index == 0 ? getBodyIsolated() : getElseIsolated();
    }
    ::mlir::UnitAttr setRegionIsolated(unsigned index);
    /// The loop parameter, held in the operation.
    ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> getParamDecls() {
      return ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr>(
          getProperties().paramDecl);
    }
  }];
}

// The terminators of a loop body act on the nearest enclosing loop.
class ZADO_ParamForTerminator<string mnemonic, list<Trait> traits = []>
    : ZADO_Op<mnemonic, !listconcat([Terminator,
        DeclareOpInterfaceMethods<ControlFlowTerminator, ["getSuccessors"]>],
        traits)>;

def ZADO_ParamForBreakOp : ZADO_ParamForTerminator<"param.for.break",
    [ZADO_InterpreterDelegate]> {
  let summary = "leaves the loop with its operands as the results";
  let arguments = (ins Variadic<ZADO_AnyNonTokenType>:$operands);
  let assemblyFormat = "attr-dict ($operands^ `:` type($operands))?";
}

def ZADO_ParamForContinueOp : ZADO_ParamForTerminator<"param.for.continue",
    [ZADO_InterpreterDelegate]> {
  let summary = "goes on with the next element and new carried values";
  let arguments = (ins Variadic<ZADO_AnyNonTokenType>:$operands);
  let assemblyFormat = "attr-dict ($operands^ `:` type($operands))?";
}

def ZADO_ParamForGotoElseOp : ZADO_ParamForTerminator<"param.for.goto.else"> {
  let summary = "transfers control to the loop's else region";
  let assemblyFormat = "attr-dict";
}

#endif // ZADO_PARAM_REGION_OPS_TD
