//===- LITTypes.td - Types of the lit dialect --------------*- tablegen -*-===//
//
// The twenty lit types in registration order: nominal struct and trait types,
// references with origins, the types of compile-time values and the marker
// types of the name resolver. Builders that keep a type canonical are
// hand-written (LITTypes.cpp).
//
//===----------------------------------------------------------------------===//

#ifndef LIT_TYPES_TD
#define LIT_TYPES_TD

include "ZADO/dialects/lit/LITBase.td"

class LIT_SingletonType<string name, string typeMnemonic>
    : LIT_Type<name, typeMnemonic> {
  let assemblyFormat = "";
}

defvar LIT_ValueSyntax = DeclareTypeInterfaceMethods<ZADO_ParameterTypeInterface,
    ["printParamValue", "parseParamValue", "isTypeLike", "getTypeParamKind"]>;

def LIT_TypeCheckErrorType : LIT_SingletonType<"TypeCheckError",
                                               "typecheckerror">;
def LIT_UnresolvedType : LIT_SingletonType<"Unresolved", "unresolved">;
def LIT_EllipsisType : LIT_SingletonType<"Ellipsis", "ellipsis">;

def LIT_ModuleType : LIT_Type<"Module", "module", [LIT_ValueSyntax]> {
  let parameters = (ins "SymbolRefAttr":$symbol);
  let assemblyFormat = "`<` $symbol `>`";
}

def LIT_TypeSignatureType : LIT_Type<"TypeSignature", "type_signature",
    [DeclareTypeInterfaceMethods<ZADO_ParameterScopeTypeInterface,
      ["getScopeParamTypes"]>]> {
  let parameters = (ins OptionalArrayRefParameter<"::mlir::Type">:$paramTypes,
                        "::V::ZADO::PogListAttr":$paramListAttrs);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = LIT_CheckedTypeRebuildDecl # [{
    /// No parameters and the empty pog list.
    static TypeSignatureType getEmpty(::mlir::MLIRContext *context);
    /// The signature of `decls`, their references by name made positional.
    static TypeSignatureType
    getChecked(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
               ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> decls,
               ::V::ZADO::PogListAttr pogList);
    /// The signature of the parameters left unbound by `values` (an
    /// `#zado.unbound` keeps its parameter).
    TypeSignatureType bindParams(::llvm::ArrayRef<::mlir::TypedAttr> values) const;
    bool isEmpty() const;
  }];
}

def LIT_StructType : LIT_Type<"Struct", "struct",
    [LIT_ValueSyntax,
     DeclareTypeInterfaceMethods<ZADO_SugaredTypeInterface,
      ["getShownSugarKind", "getDesugaredType"]>,
     DeclareTypeInterfaceMethods<ZADO_StructTypeInterface>,
     DeclareTypeInterfaceMethods<OpAsmTypeInterface, ["getAlias"]>]> {
  let parameters = (ins "SymbolAttr":$symbolAttr,
                        LIT_TypedArrayParam:$params,
                        "TypeSignatureType":$signature,
                        OptionalParameter<"::mlir::Type">:$canonical);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // `canonical` is derived: the type with its values' sugar stripped.
    TypeBuilderWithInferredContext<(ins "SymbolRefAttr":$symbol,
        "::llvm::ArrayRef<::mlir::TypedAttr>":$params,
        "TypeSignatureType":$signature)>
  ];
  let extraClassDeclaration = LIT_CheckedTypeRebuildDecl # [{
    SymbolRefAttr getSymbol() const;
    /// The leaf name of the symbol.
    StringAttr getName() const;
    /// The type with the newly bound values of a full list bound; null when
    /// they do not fit the signature.
    StructType rebindParams(::llvm::ArrayRef<::mlir::TypedAttr> values) const;
    /// The type with the unbound parameters, in order, bound to `values`.
    StructType bindUnboundParams(::llvm::ArrayRef<::mlir::TypedAttr> values) const;
    /// The builder's result for the symbol already wrapped: a rebuild
    /// keeps its symbol, which need not be uniqued again.
    static StructType getWithSymbol(SymbolAttr symbol,
                                    ::llvm::ArrayRef<::mlir::TypedAttr> params,
                                    TypeSignatureType signature);
    /// Up to which sugar kind a value of this type already shows how it was
    /// written.
    static std::optional<unsigned> getValueSugarKind(StructType type,
                                                     ::mlir::TypedAttr value);
  }];
}

def LIT_TraitType : LIT_Type<"Trait", "trait",
    [LIT_ValueSyntax,
     DeclareTypeInterfaceMethods<OpAsmTypeInterface, ["getAlias"]>]> {
  let parameters = (ins OptionalArrayRefParameter<"SymbolRefAttr">:$traits,
      OptionalArrayRefParameter<"::V::ZADO::ConstraintAttr">:$constraints);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedTypeRebuildDecl # [{
    /// Keeps the constraints canonical: a constant-false constraint drops its
    /// trait, constant-true ones become the canonical true constraint, and
    /// a list without symbolic constraints is emptied.
    static TraitType getWithConstraints(::mlir::MLIRContext *context,
        ::llvm::ArrayRef<SymbolRefAttr> traits,
        ::llvm::ArrayRef<::V::ZADO::ConstraintAttr> constraints);
    static TraitType getSingle(SymbolRefAttr trait);
  }];
}

def LIT_AnyTraitType : LIT_Type<"AnyTrait", "anytrait", [LIT_ValueSyntax]> {
  let parameters = (ins "TraitType":$traitType);
  let assemblyFormat = "`<` $traitType `>`";
  let builders = [
    TypeBuilderWithInferredContext<(ins "TraitType":$traitType), [{
      return $_get(traitType.getContext(), traitType);
    }]>
  ];
}

def LIT_MetaType : LIT_Type<"Meta", "meta",
    [LIT_ValueSyntax,
     DeclareTypeInterfaceMethods<OpAsmTypeInterface, ["getAlias"]>]> {
  let parameters = (ins "Type":$type);
  let assemblyFormat = "`<` $type `>`";
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::Type":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
  let extraClassDeclaration = [{
    /// `meta` of this type, or null when the wrapped type is a meta type.
    ::mlir::Type getTypeOfTypeValue() const;
    SymbolRefAttr getStructSymbol() const;
    ::llvm::ArrayRef<::mlir::TypedAttr> getStructParams() const;
    TypeSignatureType getStructSignature() const;
    /// Null when the values do not fit the struct's signature.
    MetaType bindStructUnboundParams(::llvm::ArrayRef<::mlir::TypedAttr> values) const;
    SymbolRefAttr getNestedStructSymbol() const;
    TypeSignatureType getNestedStructSignature() const;
    ::llvm::ArrayRef<::mlir::TypedAttr> getNestedStructParams() const;
  }];
}

def LIT_OriginType : LIT_Type<"Origin", "origin",
    [LIT_ValueSyntax,
     DeclareTypeInterfaceMethods<ZADO_SugaredTypeInterface,
      ["getShownSugarKind", "getDesugaredType"]>]> {
  let parameters = (ins LIT_TypedParam:$isMutable);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilder<(ins "bool":$isMutable)>,
    TypeBuilderWithInferredContext<(ins "::mlir::TypedAttr":$isMutable), [{
      return $_get(isMutable.getContext(), isMutable);
    }]>
  ];
  let extraClassDeclaration = LIT_CheckedTypeRebuildDecl # [{
    static OriginType getWithValue(::mlir::TypedAttr isMutable) {
      return get(isMutable);
    }
    static OriginType getFromValue(::mlir::TypedAttr isMutable) {
      return get(isMutable);
    }
    /// Whether the mutability is the constant `isMutable`.
    bool hasMutability(bool isMutable) const;
    static std::optional<unsigned> getValueSugarKind(OriginType type,
                                                     ::mlir::TypedAttr value);
  }];
}

def LIT_OriginSetType : LIT_Type<"OriginSet", "origin.set", [LIT_ValueSyntax]> {
  let assemblyFormat = "";
}

def LIT_RefType : LIT_Type<"Ref", "ref", [LIT_ValueSyntax]> {
  let parameters = (ins "::mlir::Type":$elementType, LIT_TypedParam:$origin,
                        LIT_TypedParam:$addressSpace);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // A null address space is the default, the `index` constant 0.
    TypeBuilderWithInferredContext<(ins "::mlir::Type":$elementType,
        "::mlir::TypedAttr":$origin, "::mlir::TypedAttr":$addressSpace)>
  ];
  let extraClassDeclaration = LIT_CheckedTypeRebuildDecl # [{
    static RefType getWithAddressSpace(::mlir::Type elementType,
                                       ::mlir::TypedAttr origin,
                                       unsigned addressSpace);
    static RefType getWithAnyOrigin(::mlir::Type elementType, bool isMutable,
                                    ::mlir::TypedAttr addressSpace);
    static RefType getWithMutability(::mlir::Type elementType, bool isMutable,
                                     unsigned addressSpace);
    /// The origin's type, sugar stripped.
    OriginType getOriginType() const;
    ::mlir::TypedAttr getOriginMutability() const;
    RefType withElementType(::mlir::Type elementType) const;
    RefType withOrigin(::mlir::TypedAttr origin) const;
    RefType withAddressSpace(::mlir::TypedAttr addressSpace) const;
    /// The origin cast to a constant mutability.
    RefType withMutability(bool isMutable) const;
    bool hasMutability(bool isMutable) const;
    /// 0 mutable, 1 immutable, 2 parametric.
    unsigned getMutabilityKind() const;
    bool isInDefaultAddressSpace() const;
    /// The zado pointer of the element type in the same address space.
    ::V::ZADO::PointerType getPointerType() const;
  }];
}

def LIT_RefPackType : LIT_Type<"RefPack", "ref.pack", [LIT_ValueSyntax]> {
  let parameters = (ins LIT_TypedParam:$variadic, LIT_TypedParam:$origin,
                        LIT_TypedParam:$addressSpace);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::TypedAttr":$variadic,
        "::mlir::TypedAttr":$origin, "::mlir::TypedAttr":$addressSpace)>
  ];
  let extraClassDeclaration = LIT_CheckedTypeRebuildDecl # [{
    /// `variadic` when it is a concrete parameter list, else null.
    ::V::ZADO::ParamListAttr getVariadicList() const;
    ::V::ZADO::ParamListAttr getElementTypeList() const {
      return getVariadicList();
    }
    ::mlir::Type getVariadicElementType() const;
    /// The reference to a value of `elementType` with the pack's origin and
    /// address space.
    RefType getElementRefType(::mlir::Type elementType) const;
  }];
}

def LIT_REPLResultRefType : LIT_Type<"REPLResultRef", "replresultref"> {
  let parameters = (ins "Type":$elementType);
  let assemblyFormat = "`<` $elementType `>`";
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::Type":$elementType), [{
      return $_get(elementType.getContext(), elementType);
    }]>
  ];
}

def LIT_NameLookupArgWildcardType
    : LIT_SingletonType<"NameLookupArgWildcard", "name_lookup_arg_wildcard">;
def LIT_MagicMLIRAttrType
    : LIT_SingletonType<"MagicMLIRAttr", "magic.__mlir_attr">;
def LIT_MagicMLIRDeferredAttrType
    : LIT_SingletonType<"MagicMLIRDeferredAttr", "magic.__mlir_deferred_attr">;
def LIT_MagicMLIRDeferredTypeType
    : LIT_SingletonType<"MagicMLIRDeferredType", "magic.__mlir_deferred_type">;
def LIT_MagicMLIROpType : LIT_SingletonType<"MagicMLIROp", "magic.__mlir_op">;
def LIT_MagicMLIRTypeType
    : LIT_SingletonType<"MagicMLIRType", "magic.__mlir_type">;

#endif // LIT_TYPES_TD
