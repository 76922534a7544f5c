//===- ZADOParamOps.td - Parameter value operations --------*- tablegen -*-===//
//
// The operations that bring a compile-time parameter value into the IR: the
// dialect's constant, a fresh materialisation, and a named declaration.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_PARAM_OPS_TD
#define ZADO_PARAM_OPS_TD

include "ZADO/dialects/zado/ZADOOpBase.td"

def ZADO_ParamConstantOp : ZADO_Op<"param.constant", [
    ConstantLike, ZADO_BytecodeDelegate,
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>,
    ConditionallySpeculatable, AlwaysSpeculatableImplTrait,
    DeclareOpInterfaceMethods<ZADO_ParamOpInterface, ["referencesSymbols"]>,
    DeclareOpInterfaceMethods<OpAsmOpInterface, ["getAsmResultNames"]>]> {
  let summary = "a compile-time parameter value as an SSA value";
  let arguments = (ins ZADO_TypedAttrConstraint:$value);
  let results = (outs AnyType:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasFolder = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypedAttr":$value), [{
      build($_builder, $_state, value.getType(), value);
    }]>,
  ];
}

def ZADO_ParamMaterializeOp : ZADO_Op<"param.materialize", [
    DeclareOpInterfaceMethods<ZADO_ParamOpInterface, ["referencesSymbols"]>,
    ZADO_BytecodeDelegate,
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>]> {
  let summary = "a fresh run-time copy of a compile-time parameter value";
  let arguments = (ins ZADO_TypedAttrConstraint:$value);
  let results = (outs AnyType:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasCanonicalizeMethod = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypedAttr":$value), [{
      build($_builder, $_state, value.getType(), value);
    }]>,
  ];
}

def ZADO_ParamDeclareOp : ZADO_Op<"param.declare", [
    DeclareOpInterfaceMethods<ZADO_ParamOpInterface,
        ["walkParamDecls", "walkParamDefinitions", "setParamDecls"]>,
    ZADO_InterpreterDelegate]> {
  let summary = "declares a named parameter bound to an expression";
  let arguments = (ins ZADO_ParamDeclAttrConstraint:$paramDecl,
                       ZADO_TypedAttrConstraint:$value);
  let assemblyFormat = [{
    custom<DeclaredParam>($paramDecl) `=` `<`
    custom<DeclaredValue>($value, ref($paramDecl)) `>` attr-dict
  }];
  let hasVerifier = 1;
}

def ZADO_ParamApplyOp : ZADO_Op<"param.apply", [
    ZADO_GeneratorUserOpInterface,
    DeclareOpInterfaceMethods<ZADO_ParamOpInterface,
        ["walkParamDecls", "walkParamDefinitions", "setParamDecls"]>,
    ZADO_InterpreterDelegate]> {
  let summary = "declares a parameter bound to a compile-time call's result";
  let arguments = (ins ZADO_TypedFuncGeneratorAttr:$callee,
                       ZADO_ParameterExprArrayAttrConstraint:$operands,
                       ZADO_ParamDeclAttrConstraint:$paramDecl);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::V::ZADO::ParamDeclAttr":$paramDecl,
                   "::mlir::TypedAttr":$callee,
                   "::llvm::ArrayRef<::mlir::TypedAttr>":$operands), [{
      auto &props = $_state.getOrAddProperties<Properties>();
      props.paramDecl = paramDecl;
      props.callee = callee;
      props.operands = ::V::ZADO::ParameterExprArrayAttr::get(
          $_builder.getContext(), operands);
    }]>,
  ];
  let extraClassDeclaration = [{
    ::mlir::TypedAttr getGenerator() { return getCalleeAttr(); }
    ::mlir::Operation *replaceGenerator(::mlir::RewriterBase &rewriter,
                                        ::mlir::TypedAttr generator);
  }];
}

def ZADO_ParamAssertOp : ZADO_Op<"param.assert", [
    DeclareOpInterfaceMethods<ZADO_ParamOpInterface, ["referencesSymbols"]>,
    ZADO_InterpreterDelegate]> {
  let summary = "a compile-time condition that must hold";
  let arguments = (ins ZADO_TypedScalarBoolAttr:$cond,
                       ZADO_TypedStringAttr:$message);
  let assemblyFormat = [{
    ` ` `<` custom<BoolParamExpr>($cond) `>` `,` custom<StringParamExpr>($message)
    attr-dict
  }];
  let hasCanonicalizeMethod = 1;
}

#endif // ZADO_PARAM_OPS_TD
