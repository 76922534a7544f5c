//===- ZADOMetadataAttrs.td - Closures, metadata, sugar and SIMD -*- tablegen -*-===//
//
// The fourth family of zado attributes: closures and function symbols,
// deferred values, constraints, the metadata of signatures, bitcode
// libraries, sugar that records how a value was written, casts between builtin
// and SIMD values, and SIMD constants.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_METADATA_ATTRS_TD
#define ZADO_METADATA_ATTRS_TD

include "ZADO/dialects/zado/ZADOBase.td"

def ZADO_ClosureMethodAttr : ZADO_Attr<"ClosureMethod", "closure_method"> {
  let parameters = (ins EnumParameter<ZADO_ClosureMethod>:$value);
  let assemblyFormat = "`<` $value `>`";
}

def ZADO_ClosureSymbolAttr : ZADO_Attr<"ClosureSymbol", "closure.symbol",
    [TypedAttrInterface]> {
  let parameters = (ins "SymbolRefAttr":$parentSymbol, "StringAttr":$nestedFuncName,
                        "ClosureMethodAttr":$method, ZADO_TypedArrayParam:$paramValues,
                        ZADO_SelfTypeOf<"FuncTypeGeneratorType">:$type);
  let hasCustomAssemblyFormat = 1;
  // Notes that a closure kind exists (anyClosureKindMade).
  let hasStorageCustomConstructor = 1;
}

def ZADO_FuncSymbolAttr : ZADO_Attr<"FuncSymbol", "func.symbol",
    [TypedAttrInterface, ZADO_ParameterAttr, ZADO_DeclRefAttrInterface]> {
  let parameters = (ins "SymbolRefAttr":$symbol, ZADO_TypedArrayParam:$paramValues,
                        ZADO_SelfTypeOf<"FuncType">:$type);
  let assemblyFormat = "`<` custom<SymbolAndValues>($symbol, $paramValues) `>`";
}

def ZADO_ClosureAttr : ZADO_Attr<"Closure", "closure", [TypedAttrInterface]> {
  let parameters = (ins ZADO_SelfTypeOf<"ParamClosureType">:$type);
  let hasCustomAssemblyFormat = 1;
  // Notes that a closure kind exists (anyClosureKindMade).
  let hasStorageCustomConstructor = 1;
  let extraClassDeclaration = [{
    ParamClosureType getValue() const { return getType(); }
  }];
}

def ZADO_MemSymbolTripleAttr : ZADO_Attr<"MemSymbolTriple", "mem_symbol_triple"> {
  let parameters = (ins ZADO_OptTypedParam:$first, ZADO_OptTypedParam:$second,
                        ZADO_OptTypedParam:$third,
                        OptionalParameter<"UnitAttr">:$flag);
  let hasCustomAssemblyFormat = 1;
}

def ZADO_DeferredAttr : ZADO_Attr<"Deferred", "deferred", [TypedAttrInterface]> {
  let parameters = (ins "Attribute":$attr);
  let assemblyFormat = "$attr";
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

def ZADO_AttrCtorDeferredAttr : ZADO_Attr<"AttrCtorDeferred",
    "attr_ctor_deferred", [TypedAttrInterface]> {
  let parameters = (ins ZADO_TypedArrayParam:$strings);
  let assemblyFormat = "`(` $strings `)`";
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

def ZADO_ToStringDeferredAttr : ZADO_Attr<"ToStringDeferred",
    "to_string_deferred", [TypedAttrInterface]> {
  let parameters = (ins "Attribute":$attr, OptionalParameter<"UnitAttr">:$needElideType);
  let assemblyFormat = "`(` $attr `)` (`elide_type` $needElideType^)?";
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

def ZADO_ConstraintAttr : ZADO_Attr<"Constraint", "constraint"> {
  let parameters = (ins ZADO_TypedParam:$proposition, "LocationAttr":$loc);
  let assemblyFormat = "`<` custom<BoolParamExpr>($proposition) `,` $loc `>`";
  let genVerifyDecl = 1;
}

def ZADO_PogMetadataAttr : ZADO_Attr<"PogMetadata", "pog_metadata"> {
  let parameters = (ins "StringAttr":$name, "PassingKind":$passingKind,
                        "VariadicKind":$variadic, ZADO_OptTypedParam:$defaultValue,
                        OptionalArrayRefParameter<"ConstraintAttr">:$constraints);
  let hasCustomAssemblyFormat = 1;
}

def ZADO_PogListAttr : ZADO_Attr<"PogList", "pog_list"> {
  let parameters = (ins OptionalArrayRefParameter<"PogMetadataAttr">:$pogs,
                        OptionalArrayRefParameter<"ConstraintAttr">:$bodyConstraints,
                        "uint32_t":$convention);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// The rules of a well-formed signature; the parser runs it, the
    /// compiler's own builders do not (so `get` never asserts on it).
    static ::llvm::LogicalResult
    verify(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
           ::llvm::ArrayRef<PogMetadataAttr> pogs,
           ::llvm::ArrayRef<ConstraintAttr> bodyConstraints,
           uint32_t convention);
    /// Leading pogs passed as `inferred`.
    uint64_t getNumInferred() const;
    /// Positional pogs before the first keyword or implicit one, inferred
    /// ones skipped.
    uint64_t getNumPositional() const;
    /// Trailing pogs passed as `implicit`.
    uint64_t getNumImplicit() const;

    /// No pogs, no body constraints, no convention.
    static PogListAttr getEmpty(::mlir::MLIRContext *context);
    /// The convention of the empty list: none.
    static constexpr uint32_t getEmptyListConvention() { return 9; }
    /// One pog per name from the parts of a parsed signature; an absent
    /// pack convention is stored as 9 (none).
    static PogListAttr getFromSignature(::mlir::MLIRContext *context,
        ::llvm::ArrayRef<::mlir::StringAttr> names,
        ::llvm::ArrayRef<uint32_t> passingKinds,
        std::optional<uint32_t> packConvention,
        ::llvm::ArrayRef<VariadicKind> variadicKinds,
        ::llvm::ArrayRef<::mlir::TypedAttr> defaults,
        ::llvm::ArrayRef<::llvm::SmallVector<ConstraintAttr>> constraints,
        ::llvm::ArrayRef<ConstraintAttr> bodyConstraints);
    /// The name of pog `index`; the empty name when the list has no pogs.
    ::mlir::StringAttr getNameAt(unsigned index) const;
    PassingKind getPassingKindAt(unsigned index) const;
    VariadicKind getVariadicKindAt(unsigned index) const;
    bool isPosVariadicAt(unsigned index) const;
    bool isPackVariadicAt(unsigned index) const;
    bool isKwVariadicAt(unsigned index) const;
    /// The list without the pogs bound in `boundMask` and the body
    /// constraints marked in `callerMask`, the rest rewritten through
    /// `binder`; null when a rewrite fails.
    static PogListAttr substituteParams(PogListAttr list,
        ::V::ZADO::ParamBinder &binder, const ::llvm::BitVector &boundMask,
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
        const ::llvm::SmallBitVector &callerMask);
  }];
}

def ZADO_LLVMBitcodeLibAttr : ZADO_Attr<"LLVMBitcodeLib", "llvm.bitcode.lib"> {
  let parameters = (ins "BoolAttr":$used, "Attribute":$library);
  let assemblyFormat = "`<` `used` `=` $used `,` `library` `=` $library `>`";
  let genVerifyDecl = 1;
}

def ZADO_LLVMBitcodeLibArrayAttr : ZADO_Attr<"LLVMBitcodeLibArray",
    "llvm.bitcode.libs"> {
  let parameters = (ins OptionalArrayRefParameter<"LLVMBitcodeLibAttr">:$value);
  // "[]" is the empty list; the element list itself needs one element.
  let assemblyFormat = "`[` (`]`) : ($value^ `]`)?";
  let extraClassDeclaration = [{
    /// Replaces `libraries` with one (used, library) pair per element, in
    /// order.
    static void getLibraries(
        LLVMBitcodeLibArrayAttr attr,
        ::llvm::SmallVectorImpl<std::pair<bool, ::mlir::Attribute>> &libraries);
  }];
}

def ZADO_SugarAttr : ZADO_Attr<"Sugar", "sugar",
    [TypedAttrInterface, DeclareAttrInterfaceMethods<OpAsmAttrInterface, ["getAlias"]>]> {
  let parameters = (ins "SugarKind":$kind, OptionalParameter<"StringAttr">:$memberName,
                        ZADO_TypedParam:$sugared, ZADO_TypedParam:$expanded,
                        ZADO_OptTypedParam:$desugared);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    ::mlir::Type getType() const;
    /// The sugared value, or `expanded` itself when no sugar is needed.
    static TypedAttr get(SugarKind kind, StringAttr memberName,
                         TypedAttr sugared, TypedAttr expanded);
    static TypedAttr getMemberAlias(Type baseType, StringAttr memberName,
                                    TypedAttr value);
    Type getMemberAliasBaseType() const;
  }];
}

def ZADO_CastFromBuiltinAttr : ZADO_Attr<"CastFromBuiltin", "cast_from_builtin",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins ZADO_TypedParam:$arg, ZADO_SelfTypeOf<"SIMDType">:$type);
  // Read through the folding builder, so a cast of a constant reads back as
  // the constant.
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl;
}

def ZADO_CastToBuiltinAttr : ZADO_Attr<"CastToBuiltin", "cast_to_builtin",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins ZADO_TypedParam:$arg, ZADO_AnySelfType:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl;
}

def ZADO_SIMDAttr : ZADO_Attr<"SIMD", "simd",
    [TypedAttrInterface,
     ZADO_ParameterAttr]> {
  let parameters = (ins ArrayRefParameter<"SIMDElementValue">:$elements,
                        ZADO_SelfTypeOf<"SIMDType">:$type);
  let genStorageClass = 0;
  let storageClass = "SIMDAttrStorage";
  let storageNamespace = "::V::ZADO::detail";
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// The scalar `bool` constant holding `value` (0 false, 1 true).
    static SIMDAttr getScalar(::mlir::MLIRContext *context, unsigned value);
    /// The constant of the one lane `element`: the builder of scalars.
    static SIMDAttr getSplat(SIMDElementValue element, SIMDType type);
    /// The scalar of `type`'s DType holding `value` at the DType's width.
    static SIMDAttr getScalarInt(uint64_t value, SIMDType type);
    /// Zero in every lane; null for DTypes without a zero lane (address,
    /// index, uindex, complex) and for types of unknown size or DType.
    static SIMDAttr getZero(SIMDType type);
    /// Every lane is 1 and the DType is bool, integral or index-like.
    bool isOne() const;
    /// Every lane is 0 and the DType is bool, integral or index-like.
    bool isAllZero() const;
  }];
}

def ZADO_SIMDSplatAttr : ZADO_Attr<"SIMDSplat", "simd_splat",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins ZADO_TypedParam:$arg, ZADO_SelfTypeOf<"SIMDType">:$type);
  // Read through the folding builder: a splat of a constant is a constant.
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    /// The splat of `arg` over `type`, folded: `arg` itself for one lane,
    /// the repeated lane for a constant `arg`.
    static TypedAttr getFolded(TypedAttr arg, SIMDType type);
  }];
}

#endif // ZADO_METADATA_ATTRS_TD
