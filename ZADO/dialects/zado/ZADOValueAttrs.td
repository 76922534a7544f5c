//===- ZADOValueAttrs.td - Symbols, generators, structs, operators -*- tablegen -*-===//
//
// The third family of zado attributes: bindings and symbol references,
// generator values, target, struct, variant and environment values, operator
// expressions over parameters and the small function metadata values.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_VALUE_ATTRS_TD
#define ZADO_VALUE_ATTRS_TD

include "ZADO/dialects/zado/ZADOBase.td"

def ZADO_BindParamsAttr : ZADO_Attr<"BindParams", "bind_params",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins ZADO_TypedParam:$generator, ZADO_TypedArrayParam:$params,
                        OptionalParameter<"::mlir::DenseBoolArrayAttr">:$dischargedMask);
  // The storage also keeps the type once it has been computed.
  let genStorageClass = 0;
  let storageClass = "BindParamsAttrStorage";
  let storageNamespace = "::V::ZADO::detail";
  // Read through the verifier and then the simplifying builder, so that text
  // holds bindings in the form the compiler builds them.
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    ::mlir::Type getType() const;
    /// The type left after binding `params` to the generator's leading
    /// inputs; null when the binder rejects the values.
    static ::mlir::Type computeType(::mlir::TypedAttr generator,
                                    ::llvm::ArrayRef<::mlir::TypedAttr> params,
                                    ::mlir::DenseBoolArrayAttr mask,
                                    ParamEvalContext *evaluator = nullptr);
    /// computeType for a generator of type `generatorType`: the binding
    /// reads nothing of the generator but its type.
    static ::mlir::Type computeTypeFor(::mlir::Type generatorType,
                                       ::llvm::ArrayRef<::mlir::TypedAttr> params,
                                       ::mlir::DenseBoolArrayAttr mask,
                                       ParamEvalContext *evaluator = nullptr);
    /// Binds with simplification: literal generators are applied, nested
    /// bindings merge, symbol constants take the values, and a generator
    /// left with nothing open becomes its body.
    static ::mlir::TypedAttr get(::mlir::TypedAttr generator,
                                 ::llvm::ArrayRef<::mlir::TypedAttr> params,
                                 ::mlir::DenseBoolArrayAttr mask,
                                 ParamEvalContext *evaluator = nullptr);
    /// The simplifying builder without a discharged mask.
    static ::mlir::TypedAttr
    getDefault(::mlir::TypedAttr generator,
               ::llvm::ArrayRef<::mlir::TypedAttr> params,
               ParamEvalContext *evaluator = nullptr);
    /// The binding itself, uniqued as given.
    static BindParamsAttr getRaw(::mlir::TypedAttr generator,
                                 ::llvm::ArrayRef<::mlir::TypedAttr> params,
                                 ::mlir::DenseBoolArrayAttr mask);
  }];
}

def ZADO_TypeGeneratorRefAttr : ZADO_Attr<"TypeGeneratorRef", "genref",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ContextuallyEvaluatedAttrInterface,
     ZADO_DeclRefAttrInterface]> {
  let parameters = (ins "SymbolRefAttr":$symbol, ZADO_TypedArrayParam:$paramValues,
                        ZADO_OptSelfType:$type);
  let assemblyFormat = "`<` custom<SymbolAndValues>($symbol, $paramValues) `>`";
}

def ZADO_TypeInstanceRefAttr : ZADO_Attr<"TypeInstanceRef", "instref",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins "SymbolRefAttr":$symbol, ZADO_OptSelfType:$type);
  let assemblyFormat = "`<` $symbol `>`";
}

def ZADO_DTypeParameter : AttrParameter<"ZADODType", "an element-type code"> {
  let parser = "::V::ZADO::parseDTypeKeyword($_parser)";
  let printer = "::V::ZADO::printDTypeKeyword($_printer, $_self)";
}

def ZADO_DTypeConstantAttr : ZADO_Attr<"DTypeConstant", "dtype.constant",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins ZADO_DTypeParameter:$dType);
  let assemblyFormat = "`<` $dType `>`";
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

def ZADO_SymbolConstantAttr : ZADO_Attr<"SymbolConstant", "symbol.constant",
    [TypedAttrInterface, ZADO_ParameterAttr, ZADO_DeclRefAttrInterface]> {
  let parameters = (ins "SymbolRefAttr":$symbol, ZADO_TypedArrayParam:$paramValues,
                        ZADO_SelfTypeOf<"FuncTypeGeneratorType">:$type);
  // Its storage notes the flat symbol each constant names with the dialect
  // (ZADODialect::noteConstantSymbol).
  let genStorageClass = 0;
  let storageClass = "SymbolConstantAttrStorage";
  let storageNamespace = "::V::ZADO::detail";
  let assemblyFormat = "`<` custom<SymbolAndValues>($symbol, $paramValues) `>`";
}

def ZADO_GeneratorAttr : ZADO_Attr<"Generator", "gen",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ParameterScopeAttrInterface]> {
  let parameters = (ins ZADO_TypedParam:$body,
                        OptionalArrayRefParameter<"::mlir::Type">:$paramTypes,
                        OptionalParameter<"PogListAttr">:$pogList);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
    /// The generator's inputs, in order.
    ::llvm::ArrayRef<::mlir::Type> getParams() const { return getParamTypes(); }
    static GeneratorAttr getRaw(::mlir::TypedAttr body,
                                ::llvm::ArrayRef<::mlir::Type> params,
                                PogListAttr pogList);
    /// The generator with `values` bound to its leading inputs; the
    /// generator itself when there are none, null when the binder rejects
    /// them (its errors go to `emitError` when given).
    GeneratorAttr
    bindParams(::llvm::ArrayRef<::mlir::TypedAttr> values,
               ParamEvalContext *evaluator = nullptr,
               ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError =
                   {}) const;
    /// The generator rebuilt from a binder's state: the values substituted
    /// into the body and the constraints, the open inputs kept; null when a
    /// rewrite fails.
    GeneratorAttr applyBinding(GeneratorBinding &binding) const;
    /// The body as seen from outside the generator's parameter scope.
    ::mlir::TypedAttr getBodyOutsideScope() const;
  }];
}

def ZADO_TargetParamAttr : ZADO_Attr<"TargetParam", "target",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins "::V::TargetInfoAttr":$targetInfo);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

def ZADO_StructDefFieldAttr : ZADO_Attr<"StructDefField", "struct_def.field"> {
  let parameters = (ins "StringAttr":$name, ZADO_TypedParam:$typeValue);
  // The name is read as a plain string: read as an attribute, the ":" that
  // follows would be taken for the string's type.
  let hasCustomAssemblyFormat = 1;
}

def ZADO_StructAttr : ZADO_Attr<"Struct", "struct",
    [TypedAttrInterface,
     ZADO_ParameterAttr]> {
  let parameters = (ins ZADO_TypedArrayParam:$elements,
                        ZADO_SelfTypeOf<"StructType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// The struct value of `elements` typed by the literal struct type of
    /// their types.
    static StructAttr getFromElements(::mlir::MLIRContext *context,
                                      ::llvm::ArrayRef<::mlir::TypedAttr> elements);
  }];
}

def ZADO_StructExtractAttr : ZADO_Attr<"StructExtract", "struct.extract",
    [TypedAttrInterface]> {
  let parameters = (ins ZADO_TypedParam:$structValue, ZADO_TypedParam:$fieldNo,
                        ZADO_OptSelfType:$type);
  // Written by hand so that reading folds the extraction like building does.
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    /// Extracts with folding: a field of a struct literal at a constant
    /// index is the element itself, a field of uninitialised memory is
    /// uninitialised memory.
    static ::mlir::TypedAttr get(::mlir::TypedAttr structValue,
                                 ::mlir::TypedAttr fieldNo,
                                 ::mlir::Type fieldType);
    /// The extraction itself, uniqued as given.
    static StructExtractAttr getRaw(::mlir::TypedAttr structValue,
                                    ::mlir::TypedAttr fieldNo,
                                    ::mlir::Type fieldType);
  }];
}

def ZADO_VariantAttr : ZADO_Attr<"Variant", "variant",
    [TypedAttrInterface,
     ZADO_ParameterAttr]> {
  let parameters = (ins ZADO_TypedParam:$value, "unsigned":$index,
                        ZADO_SelfTypeOf<"VariantType">:$type);
  let assemblyFormat = [{
    `<` custom<ParamExprWithOptionalType>($value) `,` $index `>`
  }];
  let genVerifyDecl = 1;
}

def ZADO_EnvAttr : ZADO_Attr<"Env", "env"> {
  let parameters = (ins "DictionaryAttr":$values);
  let assemblyFormat = "`<` $values `>`";
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// The environment of `-D` defines: "name" is a unit value, "name=123"
    /// an index, "name=text" a string.
    static ::V::ErrorOr<EnvAttr>
    getFromDefines(::mlir::MLIRContext *context,
                   ::llvm::ArrayRef<std::string> defines);
  }];
}

def ZADO_ParamOperatorAttr : ZADO_Attr<"ParamOperator", "param.expr",
    [TypedAttrInterface,
     ZADO_ParameterAttr,
     ZADO_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins "POC":$opcode, ZADO_TypedArrayParam:$operands,
                        ZADO_OptSelfType:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = ZADO_FoldingRebuildDecl # [{
    /// Builds through the simplifier with the inferred result type.
    static TypedAttr get(POC opcode, ::llvm::ArrayRef<TypedAttr> operands);
    /// Builds through the simplifier with the given result type.
    static TypedAttr getWithType(POC opcode,
                                 ::llvm::ArrayRef<TypedAttr> operands,
                                 Type type);
    /// Builds through the simplifier with the given context and type.
    static TypedAttr getSimplified(::mlir::MLIRContext *context, POC opcode,
                                   ::llvm::ArrayRef<TypedAttr> operands,
                                   Type type);
    /// `get` of a two-operand expression.
    static TypedAttr getBinary(POC opcode, TypedAttr lhs, TypedAttr rhs);
    /// Logical negation: `xor` with true (a splat of true for SIMD values).
    static TypedAttr getNot(TypedAttr value);
    /// Arithmetic negation: `mul` by the constant -1 of the value's type;
    /// null for a value of a type without one.
    static TypedAttr getNeg(TypedAttr value);
    /// `lhs - rhs` as `add(lhs, neg(rhs))`.
    static TypedAttr getSub(TypedAttr lhs, TypedAttr rhs);
    /// The value, sugar stripped, when it is an expression of `opcode`.
    static ParamOperatorAttr getOperatorOfKind(POC opcode, Attribute value);
    /// The uniqued expression itself, with no simplification; only the
    /// simplifier calls this.
    static ParamOperatorAttr getUniqued(::mlir::MLIRContext *context,
                                        POC opcode,
                                        ::llvm::ArrayRef<TypedAttr> operands,
                                        Type type);
    static ::V::ErrorOr<Type>
    inferResultType(POC opcode, ::llvm::ArrayRef<TypedAttr> operands);
    static bool lessThan(ParamOperatorAttr a, ParamOperatorAttr b);
  }];
}

def ZADO_MLIROpAttr : ZADO_Attr<"MLIROp", "param.mlir_op",
    [TypedAttrInterface,
     ZADO_ParameterAttr]> {
  let parameters = (ins "StringAttr":$name, "DictionaryAttr":$attrs,
                        ZADO_SelfTypeOf<"FuncTypeGeneratorType">:$type);
  let assemblyFormat = "`<` $name `,` $attrs `>`";
  let genVerifyDecl = 1;
}

def ZADO_DecoratorsAttr : ZADO_Attr<"Decorators", "decorators"> {
  let parameters = (ins ZADO_TypedArrayParam:$value);
  // "[]" is the empty list; the element list itself needs one element.
  let assemblyFormat = "`[` (`]`) : ($value^ `]`)?";
}

def ZADO_PreservedAttr : ZADO_Attr<"Preserved", "preserved"> {
  let parameters = (ins "Attribute":$value);
  let assemblyFormat = "`<` $value `>`";
  let extraClassDeclaration = [{
    // A preserved value is kept exactly as it was written: walks and
    // rewrites over nested attributes do not look into it.
    static auto getWalkImmediateSubElementsFn() {
      return [](auto, ::llvm::function_ref<void(::mlir::Attribute)>,
                ::llvm::function_ref<void(::mlir::Type)>) {};
    }
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute>,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Attribute {
        return instance;
      };
    }
  }];
}

def ZADO_ExportKindAttr : ZADO_Attr<"ExportKind", "export"> {
  let parameters = (ins EnumParameter<ZADO_ExportKind>:$value);
  let assemblyFormat = "`<` $value `>`";
}

def ZADO_LinkDependencyArrayAttr : ZADO_Attr<"LinkDependencyArray",
    "link.dependencies"> {
  let parameters = (ins OptionalArrayRefParameter<"FlatSymbolRefAttr">:$value);
  // "[]" is the empty list; the element list itself needs one element.
  let assemblyFormat = "`[` (`]`) : ($value^ `]`)?";
}

def ZADO_TailKindAttr : ZADO_Attr<"TailKind", "tailkind"> {
  let parameters = (ins EnumParameter<ZADO_TailKind>:$value);
  let assemblyFormat = "$value";
}

#endif // ZADO_VALUE_ATTRS_TD
