//===- LITFuncOps.td - Functions and aliases -------------*- tablegen -*-===//
//
// The function declaration of the front end, the end of its body, and named
// compile-time values of declaration scopes.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_FUNC_OPS_TD
#define LIT_FUNC_OPS_TD

include "ZADO/dialects/lit/LITOpBase.td"
include "mlir/Interfaces/CallInterfaces.td"
include "mlir/Interfaces/FunctionInterfaces.td"

def LIT_FnOp : LIT_Op<"fn", [
    SingleBlock, SymbolTable, FunctionOpInterface,
    DeclareOpInterfaceMethods<OpAsmOpInterface,
                              ["getAsmBlockArgumentNames",
                               "getDefaultDialect"]>,
    ScopedLocation, SubprogramScoped, FunctionLike,
    DeclareOpInterfaceMethods<ZADO_ParamOpInterface,
                              ["walkParamDecls", "walkParamDefinitions",
                               "setParamDecls"]>,
    ZADO_DeclInterface, ZADO_FuncInterface, ZADO_ExportInterface,
    DeclareOpInterfaceMethods<LIT_ASTDeclInterface, ["isSynthetic"]>,
    LIT_StabilityDecoratorInterface]> {
  let summary = "a function declaration of the source program";
  let arguments = (ins
    OptionalAttr<StrAttr>:$sym_name,
    OptionalAttr<ZADO_ParamDeclAttrConstraint>:$paramDecl,
    LIT_FnGeneratorTypeAttr:$funcTypeGenerator,
    ZADO_FunctionTypeAttr:$functionType,
    ZADO_ParamDeclArrayAttrConstraint:$params,
    ZADO_DecoratorsAttrConstraint:$decorators,
    UnitAttr:$isStatic,
    UnitAttr:$synthetic,
    DefaultValuedAttr<LIT_ImplicitConversionKindAttrConstraint,
                      "::V::ZADO::LIT::ImplicitConversionKind::none">:$implicitConversion,
    UnitAttr:$external,
    UnitAttr:$defaultedTraitFn,
    ZADO_ExportKindAttrConstraint:$exportKind,
    ZADO_InlineLevelAttrConstraint:$inlineLevel,
    OptionalAttr<I8Attr>:$specialFnKind,
    OptionalAttr<ZADO_LinkageNameAttrConstraint>:$linkageName,
    OptionalAttr<StrAttr>:$sourceName,
    OptionalAttr<SymbolRefAttr>:$inheritedFrom,
    OptionalAttr<StrAttr>:$namedResult,
    OptionalAttr<LIT_DocStringAttrConstraint>:$docString,
    OptionalAttr<LIT_DeprecationInfoAttrConstraint>:$deprecationInfo,
    OptionalAttr<LIT_UnavailableInfoAttrConstraint>:$unavailableInfo,
    UnitAttr:$hasStableDecorator,
    OptionalAttr<StrAttr>:$stableSinceVersion,
    DefaultValuedAttr<ArrayAttr, "{}">:$LLVMMetadataArray,
    DefaultValuedAttr<ArrayAttr, "{}">:$LLVMArgMetadataArray,
    OptionalAttr<AnyAttr>:$thunkKey,
    UnitAttr:$noDocRequired);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$symName,
      "::V::ZADO::ParamDeclAttr":$paramDecl,
      "::mlir::Type":$funcTypeGenerator, "::mlir::FunctionType":$functionType,
      "::V::ZADO::ParamDeclArrayAttr":$params,
      "::V::ZADO::DecoratorsAttr":$decorators, "bool":$isStatic,
      "bool":$synthetic,
      "::V::ZADO::LIT::ImplicitConversionKindAttr":$implicitConversion,
      "bool":$external, "bool":$defaultedTraitFn,
      "::V::ZADO::ExportKind":$exportKind,
      "::V::ZADO::InlineLevel":$inlineLevel,
      "::mlir::IntegerAttr":$specialFnKind,
      "::V::ZADO::LinkageNameAttr":$linkageName,
      "::mlir::StringAttr":$sourceName,
      "::mlir::SymbolRefAttr":$inheritedFrom,
      "::mlir::StringAttr":$namedResult,
      "::V::ZADO::LIT::DocStringAttr":$docString,
      "::V::ZADO::LIT::DeprecationInfoAttr":$deprecationInfo,
      "::V::ZADO::LIT::UnavailableInfoAttr":$unavailableInfo,
      "bool":$hasStableDecorator, "::mlir::StringAttr":$stableSinceVersion,
      "::mlir::ArrayAttr":$LLVMMetadataArray,
      "::mlir::ArrayAttr":$LLVMArgMetadataArray,
      "::mlir::Attribute":$thunkKey, "bool":$noDocRequired)>,
  ];
  let extraClassDeclaration = [{
    /// The convenience builder: a named function of `funcTypeGenerator`
    /// with empty parameter and decorator lists and one empty block.
    static void buildFromGenerator(::mlir::OpBuilder &builder,
                                   ::mlir::OperationState &state,
                                   ::mlir::StringAttr symName,
                                   ::mlir::StringAttr sourceName,
                                   ::mlir::Type funcTypeGenerator);
    static FnOp createFromGenerator(::mlir::OpBuilder &builder,
                                    ::mlir::Location loc,
                                    ::mlir::StringAttr symName,
                                    ::mlir::StringAttr sourceName,
                                    ::mlir::Type funcTypeGenerator);

    std::optional<::llvm::StringRef> getOptionalSymName() {
      return getSymName();
    }
    /// The type the function produces: the referenced type of a trailing
    /// by-reference result slot, else the first result.
    ::mlir::Type getResultType();
    /// The function's role as a special method; 0 when it has none.
    uint8_t getSpecialFnKindValue();
    const ::V::ZADO::LIT::SpecialFnInfo &getSpecialFnInfo();
    void setSpecialFnKindValue(std::optional<uint8_t> kind);

    // Function interfaces: the body, the builtin signature.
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
    bool isExternal() { return getExternal(); }
    ::llvm::LogicalResult verifyType() { return ::mlir::success(); }
    ::llvm::LogicalResult verifyBody();
    ::V::DebugInfo::DIScopeAttr getDebugScope();
    ::V::DebugInfo::DISubprogramAttr getSubprogram();

    // zado declaration interfaces.
    ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> getParamDecls() {
      return getParams().getValue();
    }
    // Symbol: named by a parameter declaration instead, when it has one.
    bool isOptionalSymbol() { return bool(getParamDeclAttr()); }
    bool isDeclaration() { return false; }
    bool canDiscardOnUseEmpty() { return !isPublic(); }

    /// The function's generator extended by the parameters of the
    /// declarations around it.
    ::V::ZADO::FuncTypeGeneratorType getFullFuncTypeGenerator();
    /// The parameter declarations visible in the body, those of the
    /// enclosing declarations first; implicit origins only when asked.
    ::llvm::SmallVector<::V::ZADO::ParamDeclAttr>
    collectVisibleParamDecls(bool includeImplicitOrigins);
  }];
}

def LIT_EndFnOp : LIT_Op<"end_fn", [Terminator]> {
  let summary = "the end of a function body";
  let arguments = (ins UnitAttr:$unresolved);
  let assemblyFormat = "(`unresolved` $unresolved^)? attr-dict";
  let hasVerifier = 1;
}

def LIT_AliasDeclOp : LIT_Op<"alias.decl", [
    DeclareOpInterfaceMethods<ZADO_ParamOpInterface,
                              ["walkParamDecls", "walkParamDefinitions",
                               "setParamDecls"]>,
    DeclareOpInterfaceMethods<LIT_ASTDeclInterface>,
    LIT_StabilityDecoratorInterface]> {
  let summary = "a named compile-time value of a declaration scope";
  let arguments = (ins
    ZADO_ParamDeclAttrConstraint:$paramDecl,
    OptionalAttr<ZADO_TypedAttrConstraint>:$value,
    OptionalAttr<LIT_DocStringAttrConstraint>:$docString,
    OptionalAttr<LIT_DeprecationInfoAttrConstraint>:$deprecationInfo,
    OptionalAttr<LIT_UnavailableInfoAttrConstraint>:$unavailableInfo,
    OptionalAttr<SymbolRefAttr>:$inheritedFrom,
    UnitAttr:$defaultedAssociatedAlias,
    UnitAttr:$hasStableDecorator,
    OptionalAttr<StrAttr>:$stableSinceVersion,
    UnitAttr:$hasDocHiddenDecorator);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::V::ZADO::ParamDeclAttr":$paramDecl,
                   "::mlir::TypedAttr":$value), [{
      build($_builder, $_state, paramDecl, value, {}, {}, {}, {}, false,
            false, {}, false);
    }]>
  ];
  let extraClassDeclaration = [{
    /// The declared name.
    ::mlir::StringAttr getNameAttr();
  }];
}

#endif // LIT_FUNC_OPS_TD
