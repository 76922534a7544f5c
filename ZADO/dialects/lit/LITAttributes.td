//===- LITAttributes.td - Attributes of the lit dialect ----*- tablegen -*-===//
//
// The lit attributes in registration order: notes that declarations carry,
// origins and their algebra, function metadata, struct values, reference packs
// and the three enumerations. Normalising builders are hand-written; the
// plain `get` of each class uniques its parameters as given.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_ATTRIBUTES_TD
#define LIT_ATTRIBUTES_TD

include "ZADO/dialects/lit/LITBase.td"

// A parameter value, answering the zado parameter interface itself.
defvar LIT_ParamValue = DeclareAttrInterfaceMethods<ZADO_ParameterAttr,
                                                    ["isConcrete", "isLessThan"]>;

def LIT_DenseResourceElementsArrayAttr
    : LIT_Attr<"DenseResourceElementsArray", "dense_resource_elements_array"> {
  let parameters = (ins
    OptionalArrayRefParameter<"DenseResourceElementsAttr">:$value);
  let hasCustomAssemblyFormat = 1;
}

def LIT_SymbolAttr : LIT_Attr<"Symbol", "symbol"> {
  let parameters = (ins "SymbolRefAttr":$value);
  let assemblyFormat = "`` $value";
  let builders = [
    AttrBuilderWithInferredContext<(ins "SymbolRefAttr":$value), [{
      return $_get(value.getContext(), value);
    }]>
  ];
}

def LIT_FnMetadataAttr : LIT_Attr<"FnMetadata", "fn_metadata",
    [DeclareAttrInterfaceMethods<ZADO_FnMetadataAttrInterface,
      ["verifyFuncType", "printSignature", "printFunctionType",
       "isCompatibleWith"]>]> {
  let parameters = (ins "uint64_t":$numImplicitOriginDecls,
                        LIT_TypedParam:$captureOrigins,
                        "bool":$isNestedOriginExclusivityCheckingDisabled);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // An absent capture set becomes the empty origin set.
    AttrBuilder<(ins "uint64_t":$numImplicitOriginDecls,
                     "::mlir::TypedAttr":$captureOrigins,
                     "bool":$isNestedOriginExclusivityCheckingDisabled)>
  ];
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl # [{
    /// The metadata with `origins` (an origin-set value) captured as well.
    FnMetadataAttr withAddedCaptureOrigins(::mlir::TypedAttr origins) const;
  }];
}

def LIT_DeprecationInfoAttr : LIT_Attr<"DeprecationInfo", "deprecation"> {
  let summary = "Deprecation information for a declaration";
  let parameters = (ins "StringAttr":$warning,
                        OptionalParameter<"StringAttr">:$replacement);
  let assemblyFormat = "`<` $warning (`,` $replacement^)? `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$warning,
                                        "StringAttr":$replacement), [{
      return $_get(warning.getContext(), warning, replacement);
    }]>
  ];
}

def LIT_UnavailableInfoAttr : LIT_Attr<"UnavailableInfo", "unavailable"> {
  let summary = "Unavailability information for a declaration";
  let parameters = (ins "StringAttr":$reason,
                        OptionalParameter<"StringAttr">:$replacement);
  let assemblyFormat = "`<` $reason (`,` $replacement^)? `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$reason,
                                        "StringAttr":$replacement), [{
      return $_get(reason.getContext(), reason, replacement);
    }]>
  ];
}

def LIT_DocStringAttr : LIT_Attr<"DocString", "doc.string"> {
  let summary = "A source documentation string";
  let parameters = (ins "StringAttr":$string,
                        OptionalParameter<"FileLineColLoc">:$location);
  let assemblyFormat = "`<` $string (`,` $location^)? `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$string,
                                        "FileLineColLoc":$location), [{
      return $_get(string.getContext(), string, location);
    }]>
  ];
}

def UnboundMLIROperationAttr : LIT_Attr<"UnboundMLIROperation",
    "unbound_mlir_operation", [TypedAttrInterface]> {
  let parameters = (ins "StringAttr":$name, "DictionaryAttr":$attrs);
  let assemblyFormat = "$name $attrs";
  let extraClassDeclaration = [{
    /// Always `none`: the operation is not bound to a result yet.
    ::mlir::Type getType() const;
  }];
}

def LIT_UnpackedAttr : LIT_Attr<"Unpacked", "unpacked", [TypedAttrInterface]> {
  let parameters = (ins LIT_TypedParam:$value, "bool":$isKeyword,
                        AttributeSelfTypeParameter<"">:$type);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl;
}

def LIT_EllipsisAttr : LIT_Attr<"Ellipsis", "ellipsis", [TypedAttrInterface]> {
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// The context's `!lit.ellipsis`.
    ::mlir::Type getType() const;
  }];
}

def LIT_ModuleAttr : LIT_Attr<"Module", "module", [TypedAttrInterface]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "ModuleType">:$type);
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "ModuleType":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
}

class LIT_OriginAttr<string name, string attrMnemonic, list<Trait> traits = []>
    : LIT_Attr<name, attrMnemonic, !listconcat([TypedAttrInterface], traits)>;

def LIT_AnyOriginAttr : LIT_OriginAttr<"AnyOrigin", "any.origin"> {
  let parameters = (ins AttributeSelfTypeParameter<"", "OriginType">:$type);
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "OriginType":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
  let extraClassDeclaration = [{
    /// The any-origin of the origin type with a constant mutability.
    static AnyOriginAttr getWithMutability(::mlir::MLIRContext *context,
                                           bool isMutable);
  }];
}

def LIT_ComptimeOriginAttr : LIT_OriginAttr<"ComptimeOrigin", "comptime.origin",
    [LIT_ParamValue]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "OriginType">:$type);
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "OriginType":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
  let extraClassDeclaration = [{
    static ComptimeOriginAttr getWithMutability(::mlir::MLIRContext *context,
                                                bool isMutable);
  }];
}

def LIT_StaticOriginAttr : LIT_OriginAttr<"StaticOrigin", "static.origin",
    [LIT_ParamValue]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "OriginType">:$type);
  let hasCustomAssemblyFormat = 1;
}

def LIT_OriginUnionAttr : LIT_OriginAttr<"OriginUnion", "origin.union",
    [LIT_ParamValue]> {
  let parameters = (ins LIT_TypedArrayParam:$operands,
                        AttributeSelfTypeParameter<"", "OriginType">:$type);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl # [{
    /// The union of origins of possibly different mutability: the operands
    /// are cast to the `and` of their mutabilities.
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::llvm::ArrayRef<::mlir::TypedAttr> origins);
    /// The union of origins of type `type`: flattened, without repeats,
    /// ordered, absorbed by an any-origin, a single operand on its own.
    static ::mlir::TypedAttr
    getNormalized(::llvm::ArrayRef<::mlir::TypedAttr> origins, OriginType type);
    static OriginUnionAttr getRaw(::llvm::ArrayRef<::mlir::TypedAttr> operands,
                                  OriginType type);
  }];
}

def OriginEqAttr : LIT_OriginAttr<"OriginEq", "origin.eq",
    [DeclareAttrInterfaceMethods<ZADO_ContextuallyEvaluatedAttrInterface,
      ["evaluate"]>]> {
  let parameters = (ins LIT_TypedParam:$lhs, LIT_TypedParam:$rhs);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl # [{
    /// Always `i1`.
    ::mlir::Type getType() const;
    /// The equality predicate, folded to a boolean where it is decided.
    static ::mlir::TypedAttr get(::mlir::TypedAttr lhs, ::mlir::TypedAttr rhs);
  }];
}

def OriginMutCastAttr : LIT_OriginAttr<"OriginMutCast", "origin.mutcast",
    [LIT_ParamValue]> {
  let parameters = (ins LIT_TypedParam:$operand,
                        AttributeSelfTypeParameter<"", "OriginType">:$type);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl # [{
    /// `origin` seen with the mutability value `isMutable`.
    static ::mlir::TypedAttr getNormalized(::mlir::TypedAttr origin,
                                           ::mlir::TypedAttr isMutable);
    static OriginMutCastAttr getRaw(::mlir::TypedAttr operand, OriginType type);
  }];
}

def OriginFieldAttr : LIT_OriginAttr<"OriginField", "origin.field",
    [LIT_ParamValue]> {
  let parameters = (ins LIT_TypedParam:$base, "StringAttr":$field,
                        AttributeSelfTypeParameter<"", "OriginType">:$type);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl # [{
    static ::mlir::TypedAttr getNormalized(::mlir::TypedAttr base,
                                           StringAttr field);
    static OriginFieldAttr getRaw(::mlir::TypedAttr base, StringAttr field,
                                  OriginType type);
  }];
}

def IndirectOriginAttr : LIT_OriginAttr<"IndirectOrigin", "indirect.origin",
    [LIT_ParamValue]> {
  let parameters = (ins LIT_TypedParam:$base,
                        AttributeSelfTypeParameter<"", "OriginType">:$type);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl # [{
    static ::mlir::TypedAttr getNormalized(::mlir::TypedAttr base);
    static IndirectOriginAttr getRaw(::mlir::TypedAttr base, OriginType type);
  }];
}

def ImplicitOriginRefAttr : LIT_OriginAttr<"ImplicitOriginRef",
    "implicit.origin.ref",
    [ZADO_IndexRefAttrInterface, LIT_ParamValue]> {
  let parameters = (ins "uint64_t":$depth, "uint64_t":$index,
                        AttributeSelfTypeParameter<"", "OriginType">:$type);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl # [{
    /// The reference at another depth and index; its type is the first of
    /// `types`.
    ::mlir::Attribute rebuild(uint64_t depth, uint64_t index,
                              ::llvm::ArrayRef<::mlir::Attribute> attrs,
                              ::llvm::ArrayRef<::mlir::Type> types) const;
  }];
}

def LIT_OriginSetAttr : LIT_OriginAttr<"OriginSet", "origin.set"> {
  let parameters = (ins LIT_TypedArrayParam:$operands,
                        AttributeSelfTypeParameter<"", "OriginSetType">:$type);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl # [{
    /// The normalised set of `origins` with type `!lit.origin.set`.
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::llvm::ArrayRef<::mlir::TypedAttr> origins);
    /// Unions spliced into their members, one mutability cast dropped,
    /// sorted by mutability and then by value, without repeats.
    static ::mlir::TypedAttr
    getNormalized(::llvm::ArrayRef<::mlir::TypedAttr> origins,
                  OriginSetType type);
    static OriginSetAttr getRaw(::llvm::ArrayRef<::mlir::TypedAttr> operands,
                                OriginSetType type);
    ::llvm::ArrayRef<::mlir::TypedAttr> getOrigins() const {
      return getOperands();
    }
  }];
}

def LIT_OriginSetUnionAttr : LIT_OriginAttr<"OriginSetUnion",
    "origin.set.union"> {
  let parameters = (ins LIT_TypedParam:$value,
                        AttributeSelfTypeParameter<"", "OriginType">:$type);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl # [{
    /// One origin of type `type` for all members of the set value `set`.
    static ::mlir::TypedAttr getNormalized(::mlir::TypedAttr set,
                                           OriginType type);
    static OriginSetUnionAttr getRaw(::mlir::TypedAttr value, OriginType type);
  }];
}

def LIT_UnresolvedAliasValueAttr : LIT_Attr<"UnresolvedAliasValue",
    "unresolved.alias", [TypedAttrInterface]> {
  let parameters = (ins AttributeSelfTypeParameter<"">:$type);
  let hasCustomAssemblyFormat = 1;
}

def LIT_StructAttr : LIT_Attr<"LITStruct", "struct",
    [TypedAttrInterface, LIT_ParamValue,
     DeclareAttrInterfaceMethods<ZADO_DeclRefAttrInterface,
      ["verifySymbolUse"]>]> {
  let parameters = (ins ArrayRefParameter<"StructFieldEntry">:$values,
                        AttributeSelfTypeParameter<"", "StructType">:$type);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl # [{
    /// The struct value of `entries`; a single entry that extracts the same
    /// field of a value of `type` gives that value back.
    static ::mlir::TypedAttr getFolded(::mlir::MLIRContext *context,
                                       ::llvm::ArrayRef<StructFieldEntry> entries,
                                       StructType type);
    ::llvm::ArrayRef<StructFieldEntry> getFields() const { return getValues(); }
  }];
}

def LIT_StructExtractAttr : LIT_Attr<"StructExtract", "struct.extract",
    [TypedAttrInterface, LIT_ParamValue]> {
  let parameters = (ins LIT_TypedParam:$structValue, "StringAttr":$field,
                        AttributeSelfTypeParameter<"">:$type);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl # [{
    /// The field of a struct constant, else the extraction itself.
    static ::mlir::TypedAttr getFolded(::mlir::MLIRContext *context,
                                       ::mlir::TypedAttr structValue,
                                       StringAttr field, ::mlir::Type type);
    static StructExtractAttr getRaw(::mlir::TypedAttr structValue,
                                    StringAttr field, ::mlir::Type type);
  }];
}

def LIT_RefPackAttr : LIT_Attr<"RefPack", "ref.pack",
    [TypedAttrInterface, LIT_ParamValue]> {
  let parameters = (ins LIT_TypedArrayParam:$values,
                        AttributeSelfTypeParameter<"", "RefPackType">:$type);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = LIT_CheckedAttrRebuildDecl # [{
    /// The element values must match the pack's concrete element list.
    static ::llvm::LogicalResult
    verify(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
           ::llvm::ArrayRef<::mlir::TypedAttr> values, RefPackType type);
    /// Reads one value per element of the pack's element list.
    static ::mlir::ParseResult
    parseValues(::mlir::AsmParser &parser,
                ::llvm::SmallVectorImpl<::mlir::TypedAttr> &values,
                RefPackType type);
  }];
}

def LIT_TypeConventionAttr : LIT_Attr<"TypeConvention", "type_convention"> {
  let summary = "Whether a type is register passable or memory-only";
  let parameters = (ins EnumParameter<LIT_TypeConvention>:$value);
  let assemblyFormat = "$value";
}

def LIT_VarDeclKindAttr : LIT_Attr<"VarDeclKind", "var.decl.kind"> {
  let summary = "origin of a VarDeclOp";
  let parameters = (ins EnumParameter<LIT_VarDeclKind>:$value);
  let assemblyFormat = "$value";
}

def LIT_ImplicitConversionKindAttr : LIT_Attr<"ImplicitConversionKind",
    "implicit_conversion"> {
  let summary = "implicit conversion kind";
  let parameters = (ins EnumParameter<LIT_ImplicitConversionKind>:$value);
  let assemblyFormat = "$value";
}

#endif // LIT_ATTRIBUTES_TD
