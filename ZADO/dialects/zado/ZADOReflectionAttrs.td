//===- ZADOReflectionAttrs.td - Type relations and reflection -*- tablegen -*-===//
//
// The second family of zado attributes: conformance tests, variadic casts,
// witness lookups, compile-time compilation requests and the reflection
// queries over functions, types and structs. Most are queries that the
// elaborator replaces by values once their operands are concrete.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_REFLECTION_ATTRS_TD
#define ZADO_REFLECTION_ATTRS_TD

include "ZADO/dialects/zado/ZADOBase.td"

def ZADO_TypeConformToTraitAttr : ZADO_Attr<"TypeConformsToTrait",
    "type_conforms_to_trait",
    [TypedAttrInterface,
     ZADO_EvaluatedInContext]> {
  let parameters = (ins ZADO_TypedParam:$typeValue,
                        ArrayRefParameter<"SymbolRefAttr">:$traitSymbols);
  let assemblyFormat = "`<` $typeValue `,` `[` $traitSymbols `]` `>`";
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

def ZADO_IsRefinedTypeAttr : ZADO_Attr<"IsRefinedType", "is_refined_type",
    [TypedAttrInterface, ZADO_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins ZADO_TypedParam:$sourceType, ZADO_TypedParam:$targetType);
  let assemblyFormat = [{
    `<` custom<TypeValueExpr>($sourceType) `,`
        custom<TypeValueExpr>($targetType) `>`
  }];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

def ZADO_UpcastAttr : ZADO_Attr<"Upcast", "upcast",
    [TypedAttrInterface,
     ZADO_ParameterAttr]> {
  let parameters = (ins ZADO_AnySelfType:$type, ZADO_TypedParam:$inputTypeValue);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    /// The value itself at its own type; type values and literal lists are
    /// retyped; nested upcasts collapse.
    static TypedAttr getFolded(Type type, TypedAttr value);
  }];
}

def ZADO_DowncastAttr : ZADO_Attr<"Downcast", "downcast",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins ZADO_AnySelfType:$type, ZADO_TypedParam:$inputTypeValue);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    /// The value itself at its own type; literal lists are retyped; a cast
    /// of a cast casts the innermost value.
    static TypedAttr getFolded(Type type, TypedAttr value);
  }];
}

def ZADO_GetWitnessAttr : ZADO_Attr<"GetWitness", "get_witness",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_EvaluatedInContext]> {
  let parameters = (ins ZADO_TypedParam:$typeValue, "StringAttr":$traitName,
                        "StringAttr":$witnessName, ZADO_AnySelfType:$type);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    /// Looks through one upcast, then one downcast, of the type value.
    static GetWitnessAttr getFolded(TypedAttr typeValue, StringAttr traitName,
                                    StringAttr witnessName, Type type);
  }];
}

def ZADO_CompileOffloadClosureAttr : ZADO_Attr<"CompileOffloadClosure",
    "compile_offload_closure",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins ZADO_TypedParam:$target, ZADO_TypedParam:$func,
                        ZADO_AnySelfType:$type);
  let assemblyFormat = "`<` custom<TargetExpr>($target) `,` $func `>`";
  let genVerifyDecl = 1;
}

def ZADO_GetLinkageNameAttr : ZADO_Attr<"GetLinkageName", "get_linkage_name",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins ZADO_TypedParam:$target, ZADO_TypedParam:$func,
                        ZADO_AnySelfType:$type);
  let assemblyFormat = "`<` custom<TargetExpr>($target) `,` $func `>`";
  let genVerifyDecl = 1;
}

def ZADO_LinkageNameAttr : ZADO_Attr<"LinkageName", "linkage_name",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins ZADO_TypedParam:$name, "BoolAttr":$mangle);
  let assemblyFormat = "`<` $name `,` $mangle `>`";
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
    /// The linkage name of `text`, held as a `!zado.string` value.
    static LinkageNameAttr getFromString(::mlir::MLIRContext *context,
                                         ::llvm::StringRef text, bool mangle);
    static LinkageNameAttr getFromValue(::mlir::TypedAttr name, bool mangle);
  }];
}

def ZADO_GetSourceNameAttr
    : ZADO_Attr<"GetSourceName", "get_source_name",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins ZADO_TypedParam:$func, ZADO_AnySelfType:$type);
  let assemblyFormat = "`<` $func `>`";
}
def ZADO_GetFunctionParameterCountAttr : ZADO_Attr<"GetFunctionParameterCount",
    "get_function_parameter_count",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_EvaluatedInContext]> {
  let parameters = (ins ZADO_TypedParam:$func, ZADO_AnySelfType:$type);
  let assemblyFormat = "`<` $func `>`";
}
def ZADO_GetFunctionParameterNamesAttr : ZADO_Attr<"GetFunctionParameterNames",
    "get_function_parameter_names",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_EvaluatedInContext]> {
  let parameters = (ins ZADO_TypedParam:$func,
                        ZADO_SelfTypeOf<"ParamListType">:$type);
  let assemblyFormat = "`<` $func `>`";
}
def ZADO_GetFunctionIsRaisingAttr : ZADO_Attr<"GetFunctionIsRaising",
    "get_function_is_raising",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_EvaluatedInContext]> {
  let parameters = (ins ZADO_TypedParam:$func,
                        ZADO_SelfTypeOf<"::mlir::IntegerType">:$type);
  let assemblyFormat = "`<` $func `>`";
}

def ZADO_CompileAssemblyAttr : ZADO_Attr<"CompileAssembly", "compile_assembly",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins ZADO_TypedParam:$target, ZADO_TypedParam:$emissionKind,
                        ZADO_TypedParam:$emissionOptions, "BoolAttr":$propagateError,
                        ZADO_TypedParam:$func, ZADO_AnySelfType:$type);
  let assemblyFormat = [{
    `<` custom<TargetExpr>($target) `,`
        custom<EmissionKind>($emissionKind) `,`
        custom<StringExpr>($emissionOptions) `,` $propagateError `,`
        custom<ParamExprWithOptionalType>($func) `>`
  }];
  let genVerifyDecl = 1;
}

def ZADO_GetTypeNameAttr : ZADO_Attr<"GetTypeName", "get_type_name",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins ZADO_TypedParam:$typeValue,
                        ZADO_TypedParam:$qualifiedBuiltins, ZADO_AnySelfType:$type);
  let assemblyFormat = [{
    `<` custom<TypeValueExpr>($typeValue) `,` $qualifiedBuiltins `>`
  }];
}

class ZADO_TypeQueryAttr<string name, string attrMnemonic,
                         AttrOrTypeParameter selfType,
                         list<Trait> valueTraits = []>
    : ZADO_Attr<name, attrMnemonic,
                !listconcat([TypedAttrInterface], valueTraits)> {
  let parameters = (ins ZADO_TypedParam:$typeValue, selfType:$type);
  let assemblyFormat = "`<` custom<TypeValueExpr>($typeValue) `>`";
}

def ZADO_StructFieldTypesAttr : ZADO_TypeQueryAttr<"StructFieldTypes",
    "struct_field_types", ZADO_SelfTypeOf<"ParamListType">,
    [ZADO_ParameterAttr, ZADO_EvaluatedInContext]>;
def ZADO_StructFieldNamesAttr : ZADO_TypeQueryAttr<"StructFieldNames",
    "struct_field_names", ZADO_SelfTypeOf<"ParamListType">,
    [ZADO_ParameterAttr, ZADO_EvaluatedInContext]>;

def ZADO_StructFieldIndexByNameAttr : ZADO_Attr<"StructFieldIndexByName",
    "struct_field_index_by_name",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_EvaluatedInContext]> {
  let parameters = (ins ZADO_TypedParam:$typeValue, ZADO_TypedParam:$fieldName,
                        ZADO_SelfTypeOf<"::mlir::IndexType">:$type);
  let assemblyFormat = "`<` custom<TypeValueExpr>($typeValue) `,` $fieldName `>`";
}

def ZADO_StructFieldTypeByNameAttr : ZADO_Attr<"StructFieldTypeByName",
    "struct_field_type_by_name",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_EvaluatedInContext]> {
  let parameters = (ins ZADO_TypedParam:$typeValue, ZADO_TypedParam:$fieldName,
                        ZADO_AnySelfType:$type);
  let assemblyFormat = "`<` custom<TypeValueExpr>($typeValue) `,` $fieldName `>`";
}

def ZADO_StructFieldOffsetByIndexAttr : ZADO_Attr<"StructFieldOffsetByIndex",
    "struct_field_offset_by_index",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_EvaluatedInContext]> {
  let parameters = (ins ZADO_TypedParam:$typeValue, ZADO_TypedParam:$fieldIndex,
                        ZADO_TypedParam:$target);
  let assemblyFormat = [{
    `<` custom<TypeValueExpr>($typeValue) `,` $fieldIndex `,` $target `>`
  }];
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

def ZADO_StructFieldOffsetByNameAttr : ZADO_Attr<"StructFieldOffsetByName",
    "struct_field_offset_by_name",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_EvaluatedInContext]> {
  let parameters = (ins ZADO_TypedParam:$typeValue, ZADO_TypedParam:$fieldName,
                        ZADO_TypedParam:$target);
  let assemblyFormat = [{
    `<` custom<TypeValueExpr>($typeValue) `,` $fieldName `,` $target `>`
  }];
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

def ZADO_IsStructTypeAttr : ZADO_TypeQueryAttr<"IsStructType",
    "is_struct_type", ZADO_SelfTypeOf<"::mlir::IntegerType">,
    [ZADO_ContextuallyEvaluatedAttrInterface]>;
def ZADO_FnTypeIsCABIAttr : ZADO_TypeQueryAttr<"FnTypeIsCABI",
    "fn_type_is_cabi", ZADO_SelfTypeOf<"::mlir::IntegerType">,
    [ZADO_ContextuallyEvaluatedAttrInterface]>;

def ZADO_GetBaseTypeNameAttr : ZADO_Attr<"GetBaseTypeName",
    "get_base_type_name",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins ZADO_TypedParam:$typeValue);
  let assemblyFormat = "`<` custom<TypeValueExpr>($typeValue) `>`";
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

#endif // ZADO_REFLECTION_ATTRS_TD
