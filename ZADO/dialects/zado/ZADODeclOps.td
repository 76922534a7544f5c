//===- ZADODeclOps.td - Struct declarations and conformances -*- tablegen -*-===//
//
// The declarations of structs at the level of the core dialects (parametric
// generators and their concrete instances) and the conformances of structs
// to traits with their witness tables.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DECL_OPS_TD
#define ZADO_DECL_OPS_TD

include "ZADO/dialects/zado/ZADOOpBase.td"

def ZADO_StructGeneratorOp : ZADO_Op<"struct.generator", [
    SingleBlock, NoTerminator, Symbol, SymbolTable, ZADO_DeclInterface,
    ZADO_GeneratorOpInterface, ZADO_ExportInterface,
    ZADO_StructDeclInterface]> {
  let summary = "a struct over compile-time parameters";
  let arguments = (ins SymbolNameAttr:$sym_name,
                       ZADO_ParamDeclArrayAttrConstraint:$inputParams,
                       TypeAttr:$valueDomainType, TypeAttr:$metaType);
  let regions = (region SizedRegion<1>:$body);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::llvm::StringRef":$symName,
      "::llvm::ArrayRef<::V::ZADO::ParamDeclAttr>":$inputParams,
      "::mlir::Type":$valueDomainType, "::mlir::Type":$metaType)>,
  ];
  let extraClassDeclaration = [{
    ::mlir::Region &getBodyRegion() { return getBody(); }
    ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> getParamDecls() {
      return getInputParams().getValue();
    }
    void setInputParams(::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> decls);
    // A struct generator links under its symbol name and is never exported.
    ::mlir::TypedAttr getLinkageNameAttr() { return getSymNameAttr(); }
    ::V::ZADO::ExportKind getExportKind() {
      return ::V::ZADO::ExportKind::not_exported;
    }
    void setExportKind(::V::ZADO::ExportKind) {}
    std::optional<unsigned> getFieldIndex(::llvm::StringRef name);
    ::mlir::TypedAttr getFieldTypeValue(::llvm::StringRef name);
    void getFieldNames(::llvm::SmallVectorImpl<::mlir::StringAttr> &names);
    void getFieldTypeValues(::llvm::SmallVectorImpl<::mlir::TypedAttr> &values,
                            ::mlir::Type type);
  }];
}

def ZADO_StructInstanceOp : ZADO_Op<"struct.instance", [
    HasParent<"::mlir::ModuleOp">, SingleBlock, NoTerminator, Symbol,
    SymbolTable, ZADO_InstantiatedOpInterface]> {
  let summary = "a concrete struct, an instance of a struct generator";
  let arguments = (ins SymbolNameAttr:$sym_name, TypeAttr:$valueDomainType,
                       TypeAttr:$metaType);
  let regions = (region SizedRegion<1>:$body);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::llvm::StringRef":$symName,
      "::mlir::Type":$valueDomainType, "::mlir::Type":$metaType)>,
  ];
  let extraClassDeclaration = [{
    ::mlir::Region &getBodyRegion() { return getBody(); }
  }];
}

def ZADO_ConformanceOp : ZADO_Op<"conformance", [
    SingleBlock, NoTerminator, Symbol, SymbolTable]> {
  let summary = "the conformance of a type to a trait, with its witnesses";
  let arguments = (ins
    SymbolNameAttr:$sym_name,
    OptionalAttr<SymbolRefAttr>:$traitRef,
    DefaultValuedAttr<ZADO_SymbolRefArrayAttrConstraint,
        "::V::SymbolRefArrayAttr::get($_builder.getContext(), {})">
        :$immediateParents,
    ZADO_ConstraintAttrConstraint:$constraint);
  let regions = (region SizedRegion<1>:$body);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$symName,
      "::mlir::SymbolRefAttr":$traitRef,
      "::V::SymbolRefArrayAttr":$immediateParents,
      "::V::ZADO::ConstraintAttr":$constraint)>,
    OpBuilder<(ins "::mlir::StringAttr":$symName,
      "::mlir::SymbolRefAttr":$traitRef,
      "::V::SymbolRefArrayAttr":$immediateParents), [{
      build($_builder, $_state, symName, traitRef, immediateParents,
            ::V::ZADO::ConstraintAttr());
    }]>,
  ];
}

def ZADO_WitnessOp : ZADO_Op<"witness", [
    HasParent<"::V::ZADO::ConformanceOp">, Symbol]> {
  let summary = "the value that satisfies one requirement of a trait";
  let arguments = (ins SymbolNameAttr:$sym_name,
                       ZADO_TypedAttrConstraint:$value);
  let assemblyFormat = [{
    custom<WitnessEntry>($sym_name, $value) attr-dict-with-keyword
  }];
  let builders = [
    OpBuilder<(ins "::llvm::StringRef":$symName, "::mlir::TypedAttr":$value), [{
      build($_builder, $_state, $_builder.getStringAttr(symName), value);
    }]>,
  ];
}

#endif // ZADO_DECL_OPS_TD
