//===- POPLiteralAttrs.td - Aggregates, literals and their expressions -*- tablegen -*-===//
//
// Union and array constants, the exact integer and float literals, and the
// expressions over literals, strings and DType codes. An expression whose
// operands are constants is evaluated by its builder: `get` may give a
// constant of another class.
//
//===----------------------------------------------------------------------===//

#ifndef POP_LITERAL_ATTRS_TD
#define POP_LITERAL_ATTRS_TD

include "ZADO/dialects/pop/POPBase.td"

def POP_UnionAttr : POP_Attr<"Union", "union", [TypedAttrInterface]> {
  let parameters = (ins POP_TypedParam:$value, POP_SelfTypeOf<"UnionType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    /// The constant when the value fits the union, else null; reports
    /// nothing.
    static UnionAttr getIfValid(::mlir::MLIRContext *context,
                                ::mlir::TypedAttr value, UnionType type);
  }];
}

def POP_ArrayAttr : POP_Attr<"Array", "array",
    [TypedAttrInterface,
     DeclareAttrInterfaceMethods<ZADO_ParameterAttr, ["isConcrete"]>]> {
  let parameters = (ins POP_TypedArrayParam:$value,
                        POP_SelfTypeOf<"ArrayType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    /// The constant when the elements fit the type, else null; reports
    /// nothing.
    static ArrayAttr getIfValid(::mlir::MLIRContext *context,
                                ::llvm::ArrayRef<::mlir::TypedAttr> value,
                                ArrayType type);
  }];
}

def POP_IntLiteralAttr : POP_Attr<"IntLiteral", "int_literal",
    [TypedAttrInterface,
     DeclareAttrInterfaceMethods<ZADO_ParameterAttr, ["isConcrete"]>]> {
  let parameters = (ins APIntParameter<"">:$value);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
    /// The literal of `value` at its minimal signed width.
    static IntLiteralAttr getMinimal(::mlir::MLIRContext *context,
                                     const ::llvm::APInt &value);
  }];
}

def POP_IntLiteralConvertAttr : POP_ExprAttr<"IntLiteralConvert", "int_literal_convert",
    [TypedAttrInterface,
     DeclareAttrInterfaceMethods<ZADO_ParameterAttr, ["diagnoseNonConcrete"]>]> {
  let parameters = (ins POP_AnySelfType:$type, POP_TypedParam:$input);
  let extraClassDeclaration = POP_RebuildDecl # [{
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context, ::mlir::Type type,
                                 ::mlir::TypedAttr input);
  }];
}

def POP_IntLiteralBinAttr : POP_ExprAttr<"IntLiteralBin", "int_literal_bin",
    [TypedAttrInterface,
     DeclareAttrInterfaceMethods<ZADO_ParameterAttr, ["diagnoseNonConcrete"]>]> {
  let parameters = (ins POP_TypedParam:$lhs, POP_TypedParam:$rhs,
                        "IntLiteralBinKindAttr":$oper);
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr lhs, ::mlir::TypedAttr rhs,
                                 IntLiteralBinKindAttr oper);
  }];
}

def POP_IntLiteralCmpAttr : POP_ExprAttr<"IntLiteralCmp", "int_literal_cmp",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins "IntLiteralCmpPredAttr":$pred, POP_TypedParam:$lhs,
                        POP_TypedParam:$rhs);
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 IntLiteralCmpPredAttr pred,
                                 ::mlir::TypedAttr lhs, ::mlir::TypedAttr rhs);
  }];
}

def POP_FloatLiteralAttr : POP_Attr<"FloatLiteral", "float_literal",
    [TypedAttrInterface,
     DeclareAttrInterfaceMethods<ZADO_ParameterAttr, ["isConcrete"]>]> {
  let parameters = (ins "FloatLiteralSpecialValuesAttr":$kind,
                        AttrParameter<"std::optional<::V::Rational>", "">:$value);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    /// A special kind drops the value: only normal literals carry one.
    static FloatLiteralAttr get(::mlir::MLIRContext *context,
                                FloatLiteralSpecialValuesAttr kind,
                                std::optional<::V::Rational> value);
    static FloatLiteralAttr get(::mlir::MLIRContext *context,
                                FloatLiteralSpecialValues kind);
    /// A normal literal.
    static FloatLiteralAttr get(::mlir::MLIRContext *context,
                                ::V::Rational value);
    FloatLiteralSpecialValues getKindValue() const;
  }];
}

def POP_FloatLiteralIsaAttr : POP_ExprAttr<"FloatLiteralIsa", "float_literal_isa",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins "FloatLiteralSpecialValuesAttr":$kind,
                        POP_TypedParam:$input);
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 FloatLiteralSpecialValuesAttr kind,
                                 ::mlir::TypedAttr input);
  }];
}

def POP_FloatLiteralConvertAttr : POP_ExprAttr<"FloatLiteralConvert",
    "float_literal_convert",
    [TypedAttrInterface,
     DeclareAttrInterfaceMethods<ZADO_ParameterAttr, ["diagnoseNonConcrete"]>]> {
  let parameters = (ins POP_AnySelfType:$type, POP_TypedParam:$input);
  let extraClassDeclaration = POP_RebuildDecl # [{
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context, ::mlir::Type type,
                                 ::mlir::TypedAttr input);
  }];
}

def POP_IntToFloatLiteralAttr : POP_ExprAttr<"IntToFloatLiteral",
    "int_to_float_literal", [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins POP_TypedParam:$input);
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr input);
  }];
}

def POP_FloatToIntLiteralAttr : POP_ExprAttr<"FloatToIntLiteral",
    "float_to_int_literal", [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins POP_TypedParam:$input);
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr input);
  }];
}

def POP_FloatLiteralBinAttr : POP_ExprAttr<"FloatLiteralBin", "float_literal_bin",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins POP_TypedParam:$lhs, POP_TypedParam:$rhs,
                        "FloatLiteralBinKindAttr":$oper);
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr lhs, ::mlir::TypedAttr rhs,
                                 FloatLiteralBinKindAttr oper);
  }];
}

def POP_FloatLiteralCmpAttr : POP_ExprAttr<"FloatLiteralCmp", "float_literal_cmp",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins "FloatLiteralCmpPredAttr":$pred, POP_TypedParam:$lhs,
                        POP_TypedParam:$rhs);
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 FloatLiteralCmpPredAttr pred,
                                 ::mlir::TypedAttr lhs, ::mlir::TypedAttr rhs);
  }];
}

def POP_StringSizeAttr : POP_ExprAttr<"StringSize", "string_size",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins POP_TypedParam:$str);
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr str);
  }];
}

def POP_StringConcatAttr : POP_ExprAttr<"StringConcat", "string_concat",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins POP_TypedParam:$lhs, POP_TypedParam:$rhs);
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr lhs, ::mlir::TypedAttr rhs);
  }];
}

def POP_CastAttr : POP_ExprAttr<"Cast", "cast",
    [TypedAttrInterface, ZADO_ParameterAttr,
     DeclareAttrInterfaceMethods<ZADO_ContextuallyEvaluatedAttrInterface,
       ["evaluate"]>]> {
  let parameters = (ins POP_TypedParam:$arg, POP_AnySelfType:$type);
  let genVerifyDecl = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr arg, ::mlir::Type type);
  }];
}

def POP_DTypeToUI8Attr : POP_ExprAttr<"DTypeToUI8", "dtype_to_ui8",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins POP_TypedParam:$value);
  let genVerifyDecl = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr value);
  }];
}

def POP_DTypeFromUI8Attr : POP_ExprAttr<"DTypeFromUI8", "dtype_from_ui8",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins POP_TypedParam:$value);
  let genVerifyDecl = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr value);
  }];
}

#endif // POP_LITERAL_ATTRS_TD
