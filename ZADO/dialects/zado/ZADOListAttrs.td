//===- ZADOListAttrs.td - Lists, declarations and references -*- tablegen -*-===//
//
// The first family of zado attributes: comparison predicates, plain lists,
// parameter declarations, variadic parameter lists and the operations on
// them, the placeholders and the parameter references.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LIST_ATTRS_TD
#define ZADO_LIST_ATTRS_TD

include "ZADO/dialects/zado/ZADOBase.td"

def ZADO_CmpPredicateAttr : ZADO_Attr<"CmpPredicate", "cmp_pred"> {
  let parameters = (ins EnumParameter<ZADO_CmpPredicate>:$value);
  let assemblyFormat = "$value";
}

def ZADO_ParameterExprArrayAttr : ZADO_Attr<"ParameterExprArray", "exprs"> {
  let parameters = (ins ZADO_TypedArrayParam:$value);
  // "[]" is the empty list; the element list itself needs one element.
  let assemblyFormat = "`[` (`]`) : ($value^ `]`)?";
}

def ZADO_ParamDeclAttr : ZADO_Attr<"ParamDecl", "param.decl"> {
  let parameters = (ins "StringAttr":$name, "Type":$type);
  let assemblyFormat = "custom<StringOrKeywordAttr>($name) `:` $type";
  let extraClassDeclaration = [{
    /// Writes `name : type`, the form used inside declaration lists.
    void printShort(::mlir::AsmPrinter &printer) const;
    static ParamDeclAttr parseShort(::mlir::AsmParser &parser);
  }];
}

def ZADO_ParamDeclArrayAttr : ZADO_Attr<"ParamDeclArray", "param.decls"> {
  let parameters = (ins OptionalArrayRefParameter<"ParamDeclAttr">:$value);
  let hasCustomAssemblyFormat = 1;
}

def ZADO_ParamListAttr : ZADO_Attr<"ParamList", "param_list",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins ZADO_TypedArrayParam:$elements,
                        ZADO_SelfTypeOf<"ParamListType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
}

def ZADO_ParamListReduceAttr : ZADO_Attr<"ParamListReduce", "param_list.reduce",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_EvaluatedInContext]> {
  let parameters = (ins ZADO_OptSelfType:$type, ZADO_TypedParam:$base,
                        ZADO_TypedParam:$paramList, ZADO_TypedParam:$generator);
  let assemblyFormat = "`<` $base `,` $paramList `,` $generator `>`";
  let genVerifyDecl = 1;
}

def ZADO_ParamListTabulateAttr : ZADO_Attr<"ParamListTabulate",
    "param_list.tabulate",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_EvaluatedInContext]> {
  let parameters = (ins ZADO_SelfTypeOf<"ParamListType">:$type,
                        ZADO_TypedParam:$count, ZADO_TypedParam:$generator);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    /// A count of 0 gives the empty list.
    static TypedAttr getFolded(ParamListType type, TypedAttr count,
                               TypedAttr generator);
  }];
}

def ZADO_ParamListSizeAttr : ZADO_Attr<"ParamListSize", "param_list.size",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins ZADO_TypedParam:$paramList);
  let assemblyFormat = "`<` custom<ParamExprWithOptionalType>($paramList) `>`";
  let genVerifyDecl = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    ::mlir::Type getType() const;
    /// The length of a literal list as an index constant.
    static TypedAttr getFolded(TypedAttr paramList);
  }];
}

def ZADO_ParamListGetAttr : ZADO_Attr<"ParamListGet", "param_list.get",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins ZADO_AnySelfType:$type, ZADO_TypedParam:$paramList,
                        ZADO_TypedParam:$index);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    /// The element type of the list is the result type; a literal list with
    /// a constant index in range gives the element itself.
    static TypedAttr getFolded(TypedAttr paramList, TypedAttr index,
                               Type fallbackType);
  }];
}

def ZADO_ParamListConcatAttr : ZADO_Attr<"ParamListConcat", "param_list.concat",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins ZADO_SelfTypeOf<"ParamListType">:$type,
                        ZADO_TypedParam:$paramLists);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    /// A literal list of literal lists gives their concatenation.
    static TypedAttr getFolded(ParamListType type, TypedAttr paramLists);
  }];
}

def ZADO_UnknownAttr : ZADO_Attr<"Unknown", "unknown",
    [TypedAttrInterface,
     ZADO_ParameterAttr]> {
  let parameters = (ins ZADO_OptSelfType:$type);
  let assemblyFormat = "";
}

def ZADO_UnboundAttr : ZADO_Attr<"Unbound", "unbound",
    [TypedAttrInterface,
     ZADO_ParameterAttr]> {
  let parameters = (ins ZADO_OptSelfType:$type);
  let assemblyFormat = "";
}

def ZADO_NoneAttr : ZADO_Attr<"None", "none",
    [TypedAttrInterface,
     ZADO_ParameterAttr]> {
  let assemblyFormat = "";
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

def ZADO_ParamDeclRefAttr : ZADO_Attr<"ParamDeclRef", "param.decl.ref",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins "StringAttr":$name, ZADO_OptSelfType:$type);
  let assemblyFormat = "`<` $name `>`";
  let extraClassDeclaration = [{
    static ParamDeclRefAttr getFromString(::llvm::StringRef name,
                                          ::mlir::Type type);
  }];
}

def ZADO_ParamIndexRefAttr : ZADO_Attr<"ParamIndexRef", "param.index.ref",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins "size_t":$depth, "size_t":$index, ZADO_OptSelfType:$type);
  let assemblyFormat = "`<` $depth `,` $index `>`";
}

def ZADO_TypeParamAttr : ZADO_Attr<"TypeParam", "type",
    [TypedAttrInterface,
     ZADO_ParameterAttr]> {
  let parameters = (ins "Type":$value, "Type":$sugaredValue,
                        ZADO_AnySelfType:$type);
  // Read back through `getWithSugared`, so text gives the canonical form.
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    /// The type value `value`, written as itself, as a value of `type`;
    /// canonical like `getWithSugared`.
    static TypedAttr get(Type value, Type type);
    /// The type value `value`, written as `sugared`, as a value of `type`.
    /// A type that only wraps a parameter expression of that type gives the
    /// expression itself, and type values do not nest.
    static TypedAttr getWithSugared(Type value, Type sugared, Type type);
    /// Whether the type value is written as itself.
    bool isWrittenAsValue() const { return getSugaredValue() == getValue(); }
    /// `value` as a type value, sugar looked through; null otherwise.
    static TypeParamAttr getIfTypeParam(::mlir::Attribute value);
  }];
}

#endif // ZADO_LIST_ATTRS_TD
