//===- ZADOFuncOps.td - Generators and functions -----------*- tablegen -*-===//
//
// The module-level function symbols of the zado dialect: parametric
// generators, their concrete instances, and generators defined outside the
// module.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FUNC_OPS_TD
#define ZADO_FUNC_OPS_TD

include "ZADO/dialects/zado/ZADOOpBase.td"
include "ZADO/interfaces/DebugScopeInterfaces.td"
include "mlir/Interfaces/FunctionInterfaces.td"

// The interfaces and accessors the three function symbols answer alike.
defvar ZADO_FunctionSymbolDecls = [{
    // Callable: the body, and the builtin signature's inputs and results.
    ::mlir::Region *getCallableRegion() { return &(*this)->getRegion(0); }
    ::llvm::ArrayRef<::mlir::Type> getArgumentTypes() {
      return getFunctionType().getInputs();
    }
    ::llvm::ArrayRef<::mlir::Type> getResultTypes() {
      return getFunctionType().getResults();
    }
    // No per-argument or per-result attribute dictionaries are kept.
    ::mlir::ArrayAttr getArgAttrsAttr() { return {}; }
    ::mlir::ArrayAttr getResAttrsAttr() { return {}; }
    void setArgAttrsAttr(::mlir::ArrayAttr) {}
    void setResAttrsAttr(::mlir::ArrayAttr) {}
    ::mlir::Attribute removeArgAttrsAttr() { return {}; }
    ::mlir::Attribute removeResAttrsAttr() { return {}; }
    /// The body check of the function interface: skipped for an external
    /// function and for one without a body.
    ::llvm::LogicalResult verifyBody();
    // Debug scopes: the subprogram the location carries.
    ::V::DebugInfo::DIScopeAttr getDebugScope();
    ::V::DebugInfo::DISubprogramAttr getSubprogram();
}];

def ZADO_GeneratorOp : ZADO_Op<"generator", [
    HasParent<"::mlir::ModuleOp">, SingleBlock, FunctionOpInterface,
    IsolatedFromAbove,
    ZADO_DeclInterface, ZADO_FuncInterface,
    ScopedLocation, SubprogramScoped, FunctionLike,
    ZADO_ExportInterface, ZADO_GeneratorOpInterface]> {
  let summary = "a parametric function over compile-time input parameters";
  let arguments = (ins
    SymbolNameAttr:$sym_name,
    OptionalAttr<StrAttr>:$sourceName,
    ZADO_FuncGeneratorTypeAttr:$funcTypeGenerator,
    ZADO_FunctionTypeAttr:$functionType,
    ZADO_ParamDeclArrayAttrConstraint:$inputParams,
    ZADO_DecoratorsAttrConstraint:$decorators,
    ZADO_InlineLevelAttrConstraint:$inlineLevel,
    ZADO_ExportKindAttrConstraint:$exportKind,
    UnitAttr:$external,
    OptionalAttr<ZADO_TypedAttrConstraint>:$inlinedForm,
    OptionalAttr<ZADO_LinkageNameAttrConstraint>:$linkageName,
    DefaultValuedAttr<ArrayAttr, "{}">:$LLVMMetadataArray,
    DefaultValuedAttr<ArrayAttr, "{}">:$LLVMArgMetadataArray,
    OptionalAttr<ZADO_PogListAttrConstraint>:$sourceParamList);
  let regions = (region MaxSizedRegion<1>:$bodyRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::llvm::StringRef":$symName, "::mlir::StringAttr":$sourceName,
      "::mlir::Type":$funcTypeGenerator, "::mlir::Type":$functionType,
      "::llvm::ArrayRef<::V::ZADO::ParamDeclAttr>":$inputParams,
      "::llvm::ArrayRef<::mlir::TypedAttr>":$decorators,
      "::V::ZADO::InlineLevel":$inlineLevel, "::V::ZADO::ExportKind":$exportKind,
      "bool":$external, "::mlir::TypedAttr":$inlinedForm,
      "::V::ZADO::LinkageNameAttr":$linkageName,
      "::mlir::ArrayAttr":$LLVMMetadataArray,
      "::mlir::ArrayAttr":$LLVMArgMetadataArray,
      "::V::ZADO::PogListAttr":$sourceParamList)>,
    OpBuilder<(ins "::mlir::StringAttr":$symName, "::mlir::StringAttr":$sourceName,
      "::mlir::TypeAttr":$funcTypeGenerator, "::mlir::TypeAttr":$functionType,
      "::V::ZADO::ParamDeclArrayAttr":$inputParams,
      "::V::ZADO::DecoratorsAttr":$decorators,
      "::V::ZADO::InlineLevelAttr":$inlineLevel,
      "::V::ZADO::ExportKindAttr":$exportKind, "::mlir::UnitAttr":$external,
      "::mlir::TypedAttr":$inlinedForm, "::V::ZADO::LinkageNameAttr":$linkageName,
      "::mlir::ArrayAttr":$LLVMMetadataArray,
      "::mlir::ArrayAttr":$LLVMArgMetadataArray,
      "::V::ZADO::PogListAttr":$sourceParamList)>,
    OpBuilder<(ins "::mlir::StringAttr":$symName,
      "::V::ZADO::GeneratorType":$funcTypeGenerator)>,
    OpBuilder<(ins "::mlir::StringAttr":$symName, "::mlir::StringAttr":$sourceName,
      "::V::ZADO::GeneratorType":$funcTypeGenerator,
      "::mlir::FunctionType":$functionType,
      "::llvm::ArrayRef<::V::ZADO::ParamDeclAttr>":$inputParams,
      "::V::ZADO::InlineLevel":$inlineLevel, "::mlir::TypedAttr":$inlinedForm,
      "::V::ZADO::LinkageNameAttr":$linkageName,
      "::mlir::ArrayAttr":$LLVMMetadataArray,
      "::mlir::ArrayAttr":$LLVMArgMetadataArray)>,
  ];
  let extraClassDeclaration = ZADO_FunctionSymbolDecls # [{
    ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> getParamDecls() {
      return getInputParams().getValue();
    }
    void setInputParams(::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> decls);
  }];
}

def ZADO_FuncOp : ZADO_Op<"func", [
    HasParent<"::mlir::ModuleOp">, SingleBlock, FunctionOpInterface,
    IsolatedFromAbove,
    ZADO_DeclInterface, ZADO_FuncInterface,
    ScopedLocation, SubprogramScoped, FunctionLike,
    ZADO_ExportInterface, ZADO_InstantiatedOpInterface]> {
  let summary = "a concrete function";
  let arguments = (ins
    SymbolNameAttr:$sym_name,
    ZADO_FuncGeneratorTypeAttr:$funcTypeGenerator,
    ZADO_DecoratorsAttrConstraint:$decorators,
    ZADO_InlineLevelAttrConstraint:$inlineLevel,
    ZADO_ExportKindAttrConstraint:$exportKind,
    UnitAttr:$external,
    UnitAttr:$convergent,
    DefaultValuedAttr<DictionaryAttr, "{}">:$LLVMMetadata,
    DefaultValuedAttr<DictArrayAttr, "{}">:$LLVMArgMetadata,
    DefaultValuedAttr<ZADO_StringArrayAttrConstraint, "{}">:$crossDeviceCaptures,
    OptionalAttr<TypeAttr>:$coroutineType,
    OptionalAttr<ZADO_LinkageNameAttrConstraint>:$linkageName);
  let regions = (region MaxSizedRegion<1>:$bodyRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::llvm::StringRef":$symName,
      "::mlir::Type":$funcTypeGenerator,
      "::llvm::ArrayRef<::mlir::TypedAttr>":$decorators,
      "::V::ZADO::InlineLevel":$inlineLevel, "::V::ZADO::ExportKind":$exportKind,
      "bool":$external, "bool":$convergent,
      "::mlir::DictionaryAttr":$LLVMMetadata,
      "::mlir::ArrayAttr":$LLVMArgMetadata,
      "::llvm::ArrayRef<::llvm::StringRef>":$crossDeviceCaptures,
      "::mlir::TypeAttr":$coroutineType,
      "::V::ZADO::LinkageNameAttr":$linkageName)>,
    OpBuilder<(ins "::mlir::StringAttr":$symName, "::V::ZADO::FuncType":$funcType,
      "::V::ZADO::InlineLevel":$inlineLevel, "::V::ZADO::ExportKind":$exportKind,
      "bool":$external, "bool":$convergent,
      "::V::ZADO::LinkageNameAttr":$linkageName,
      "::llvm::ArrayRef<::mlir::TypedAttr>":$decorators,
      CArg<"::mlir::DictionaryAttr", "{}">:$LLVMMetadata,
      CArg<"::mlir::ArrayAttr", "{}">:$LLVMArgMetadata)>,
  ];
  let extraClassDeclaration = ZADO_FunctionSymbolDecls # [{
    /// The builtin signature inside the generated zado function type.
    ::mlir::FunctionType getFunctionType();
    /// The type changes only through the function-type generator.
    void setFunctionTypeAttr(::mlir::TypeAttr) {}
    ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> getParamDecls() { return {}; }
    bool isExternal() { return getExternal(); }
    void setCrossDeviceCaptures(::llvm::ArrayRef<::llvm::StringRef> names);
  }];
}

def ZADO_ExternGeneratorOp : ZADO_Op<"extern.generator", [
    HasParent<"::mlir::ModuleOp">,
    ZADO_DeclInterface, ZADO_FuncInterface,
    ZADO_ExportInterface, FunctionOpInterface]> {
  let summary = "a generator defined outside the module";
  let arguments = (ins
    SymbolNameAttr:$sym_name,
    ZADO_FuncGeneratorTypeAttr:$funcTypeGenerator,
    ZADO_FunctionTypeAttr:$functionType,
    ZADO_ParamDeclArrayAttrConstraint:$inputParams,
    ZADO_ExportKindAttrConstraint:$exportKind);
  let regions = (region SizedRegion<0>:$body);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Region *getCallableRegion() { return &getBody(); }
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
    ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> getParamDecls() {
      return getInputParams().getValue();
    }
    ::V::ZADO::InlineLevel getInlineLevel() {
      return ::V::ZADO::InlineLevel::no_inline;
    }
    ::llvm::ArrayRef<::mlir::TypedAttr> getDecorators() { return {}; }
    ::mlir::TypedAttr getLinkageNameAttr() { return getSymNameAttr(); }
  }];
}

#endif // ZADO_FUNC_OPS_TD
