//===- ZADOParamOps.td - Parameter value operations --------*- tablegen -*-===//
//
// The operations that bring a compile-time parameter value into the IR: the
// dialect's constant, a fresh materialisation, and a named declaration.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_PARAM_OPS_TD
#define ZADO_PARAM_OPS_TD

include "ZADO/dialects/zado/ZADOBase.td"
include "ZADO/dialects/zado/ZADOInterfaces.td"
include "ZADO/interfaces/InterpreterDelegateInterfaces.td"
include "mlir/IR/OpBase.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

class ZADO_Op<string mnemonic, list<Trait> traits = []>
    : Op<ZADO_Dialect, mnemonic, traits>;

def ZADO_TypedAttrConstraint
    : Attr<CPred<"::llvm::isa<::mlir::TypedAttr>($_self)">, "TypedAttr instance"> {
  let storageType = "::mlir::TypedAttr";
  let returnType = "::mlir::TypedAttr";
  let convertFromStorage = "$_self";
}

def ZADO_ParamDeclAttrConstraint
    : Attr<CPred<"::llvm::isa<::V::ZADO::ParamDeclAttr>($_self)">,
           "Parameter declaration"> {
  let storageType = "::V::ZADO::ParamDeclAttr";
  let returnType = "::V::ZADO::ParamDeclAttr";
  let convertFromStorage = "$_self";
}

def ZADO_ParamConstantOp : ZADO_Op<"param.constant", [
    ConstantLike, BytecodeDelegateOpInterface,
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
    BytecodeDelegateOpInterface,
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
    InterpreterDelegateOpInterface]> {
  let summary = "declares a named parameter bound to an expression";
  let arguments = (ins ZADO_ParamDeclAttrConstraint:$paramDecl,
                       ZADO_TypedAttrConstraint:$value);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
}

#endif // ZADO_PARAM_OPS_TD
