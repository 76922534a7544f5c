//===- ZADOTypes.td - Types of the zado dialect ------------*- tablegen -*-===//
//
// The value types of the elaborated program and of compile-time values.
// Parametric types keep unresolved parts as parameter expressions, so one type
// stands for a whole family until elaboration binds the parameters.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TYPES_TD
#define ZADO_TYPES_TD

include "ZADO/dialects/zado/ZADOBase.td"

class ZADO_Type<string name, string typeMnemonic, list<Trait> traits = []>
    : TypeDef<ZADO_Dialect, name, traits> {
  let mnemonic = typeMnemonic;
}

class ZADO_SingletonType<string name, string typeMnemonic,
                         list<Trait> traits = []>
    : ZADO_Type<name, typeMnemonic, traits> {
  let assemblyFormat = "";
}

def ZADO_ParamType : ZADO_Type<"Param", "param",
    [DeclareTypeInterfaceMethods<ZADO_ParameterTypeInterface,
      ["getTypeParamKind"]>,
     DeclareTypeInterfaceMethods<OpAsmTypeInterface, ["getAlias"]>]> {
  let summary = "the type a type-valued parameter expression denotes";
  let parameters = (ins ZADO_TypedAttrParameter:$param);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// The canonical type of a type-valued expression: a concrete type
    /// parameter gives its type, an upcast its input's type.
    static ::mlir::Type getFromParam(::mlir::TypedAttr param);
    /// Sub-element replacement canonicalises like the parser: a parameter
    /// that became a concrete type parameter yields that type.
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto, ::llvm::ArrayRef<::mlir::Attribute> replAttrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Type {
        auto param = replAttrs.size() == 1
                         ? ::llvm::dyn_cast<::mlir::TypedAttr>(replAttrs[0])
                         : ::mlir::TypedAttr();
        return param ? getFromParam(param) : ::mlir::Type();
      };
    }
  }];
}

def ZADO_TypeValueType : ZADO_Type<"TypeValue", "typevalue"> {
  let summary = "a type carried as a type-valued expression";
  let parameters = (ins ZADO_TypedAttrParameter:$typeValue);
  let assemblyFormat = "`<` custom<TypeValueExpr>($typeValue) `>`";
  // `get` canonicalises like `getFromParam`, so it may answer the plain type
  // a type value stands for; `getUniqued` keeps a stored type as it was.
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilder<(ins "::mlir::TypedAttr":$typeValue), [{
      return getFromParam(typeValue);
    }], "::mlir::Type">
  ];
  let extraClassDeclaration = [{
    static ::mlir::Type getFromParam(::mlir::TypedAttr param);
    static TypeValueType getUniqued(::mlir::MLIRContext *context,
                                    ::mlir::TypedAttr typeValue);
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto, ::llvm::ArrayRef<::mlir::Attribute> replAttrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Type {
        auto param = replAttrs.size() == 1
                         ? ::llvm::dyn_cast<::mlir::TypedAttr>(replAttrs[0])
                         : ::mlir::TypedAttr();
        return param ? getFromParam(param) : ::mlir::Type();
      };
    }
  }];
}

def ZADO_TypeType : ZADO_SingletonType<"Type", "type",
    [DeclareTypeInterfaceMethods<ZADO_ParameterTypeInterface,
      ["printParamValue", "parseParamValue"]>]> {
  let summary = "the type of type values";
}
def ZADO_NonStructTypeType : ZADO_SingletonType<"NonStructType", "non_struct_type",
    [DeclareTypeInterfaceMethods<ZADO_ParameterTypeInterface,
      ["printParamValue", "parseParamValue", "getTypeParamKind"]>]> {
  let summary = "the type of type values that are not structs";
}
def ZADO_DTypeType : ZADO_SingletonType<"DType", "dtype"> {
  let summary = "the type of element-type codes";
}
def ZADO_StringType : ZADO_SingletonType<"String", "string"> {
  let summary = "the type of compile-time strings";
}

def ZADO_GeneratorType : ZADO_Type<"Generator", "generator",
    [DeclareTypeInterfaceMethods<ZADO_ParameterScopeTypeInterface,
      ["getScopeParamTypes"]>,
     DeclareTypeInterfaceMethods<ZADO_ParameterTypeInterface,
      ["printParamValue", "parseParamValue"]>]> {
  let summary = "a generator of values over compile-time parameters";
  let parameters = (ins
    OptionalArrayRefParameter<"::mlir::Type">:$inputParams,
    "::mlir::Type":$resultType,
    OptionalParameter<"::V::ZADO::PogListAttr">:$pogList);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// Whether the generator produces a zado function type.
    bool isFuncTypeGenerator() const;
    /// Whether the generator produces a function literal type.
    bool isFuncLiteralGenerator() const;
    static bool isFuncTypeGenerator(::mlir::Type type);
    static bool isFuncLiteralGenerator(::mlir::Type type);
    ::mlir::Type getGeneratedType() const { return getResultType(); }
    ::V::ZADO::PogListAttr getPogListAttr() const;

    /// A generator whose result is `FuncType::get` of the function parts.
    static GeneratorType getForFuncType(::llvm::ArrayRef<::mlir::Type> inputParams,
        ::mlir::FunctionType functionType,
        ::llvm::ArrayRef<uint32_t> argConventions, ::V::ZADO::FuncTypeFlags flags,
        ::V::ZADO::FnMetadataAttrInterface metadata,
        ::V::ZADO::PogListAttr generatorPogList,
        ::V::ZADO::PogListAttr funcPogList);
    /// A function-type generator over named parameter declarations: names of
    /// the declarations become positions of the generator's scope. Null after
    /// a diagnostic when the function parts do not verify.
    static GeneratorType getFuncGeneratorFromDecls(
        ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> decls,
        ::mlir::FunctionType functionType,
        ::llvm::ArrayRef<uint32_t> argConventions, ::V::ZADO::FuncTypeFlags flags,
        ::V::ZADO::FnMetadataAttrInterface metadata,
        ::V::ZADO::PogListAttr generatorPogList,
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
        ::V::ZADO::PogListAttr funcPogList);
    GeneratorType withResultType(::mlir::Type resultType) const;
    GeneratorType withoutBodyConstraints() const;
    /// The generator with `values` bound to its leading parameters (an
    /// `UnboundAttr` leaves one open); null after a report.
    GeneratorType bindParams(::llvm::ArrayRef<::mlir::TypedAttr> values,
        ::V::ZADO::ParamEvalContext *evaluator,
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError) const;
    GeneratorType bindParams(::llvm::ArrayRef<::mlir::TypedAttr> values,
        ::V::ZADO::ParamEvalContext *evaluator, ::mlir::Location loc) const;
    GeneratorType applyBinding(::V::ZADO::GeneratorBinding &binding,
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError) const;
    /// For a function-literal generator, the symbol constant of its function
    /// with the generator's own parameters left unbound.
    ::mlir::TypedAttr getFuncLiteralSymbolConstant() const;
  }];
}

def ZADO_FuncType : ZADO_Type<"Func", "func"> {
  let summary = "a function type with argument conventions and flags";
  let parameters = (ins
    "::mlir::FunctionType":$functionType,
    OptionalArrayRefParameter<"uint32_t">:$argConventions,
    "::V::ZADO::FuncTypeFlags":$flags,
    OptionalParameter<"::V::ZADO::FnMetadataAttrInterface">:$metadata,
    OptionalParameter<"::V::ZADO::PogListAttr">:$pogList);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::FunctionType":$functionType,
        "::llvm::ArrayRef<uint32_t>":$argConventions, "::V::ZADO::FuncTypeFlags":$flags,
        "::V::ZADO::FnMetadataAttrInterface":$metadata,
        "::V::ZADO::PogListAttr":$pogList)>,
  ];
  let extraClassDeclaration = [{
    /// Brings the conventions to one per input (missing ones read, surplus
    /// ones dropped) and runs the verifier before uniquing.
    static FuncType getChecked(
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
        ::mlir::FunctionType functionType,
        ::llvm::ArrayRef<uint32_t> argConventions, ::V::ZADO::FuncTypeFlags flags);
    /// Without metadata and with the empty argument metadata.
    static FuncType get(::mlir::FunctionType functionType,
                        ::llvm::ArrayRef<uint32_t> argConventions,
                        ::V::ZADO::FuncTypeFlags flags);
    ::llvm::ArrayRef<::mlir::Type> getInputs() const {
      return getFunctionType().getInputs();
    }
    ::llvm::ArrayRef<::mlir::Type> getResults() const {
      return getFunctionType().getResults();
    }
    static FuncType getFromInputsAndResults(::mlir::MLIRContext *context,
                                            ::mlir::TypeRange inputs,
                                            ::mlir::TypeRange results);
    static FuncType getWithMetadata(::mlir::FunctionType functionType,
                                    ::V::ZADO::FnMetadataAttrInterface metadata,
                                    ::V::ZADO::PogListAttr pogList);
    FuncType withFlags(::V::ZADO::FuncTypeFlags flags) const;
    /// Whether every flag of `flags` is set.
    bool hasFlag(::V::ZADO::FuncTypeFlags flags) const {
      return ::V::ZADO::bitEnumContainsAll(getFlags(), flags);
    }
    /// A null pog list keeps the current one.
    FuncType withMetadata(::V::ZADO::FnMetadataAttrInterface metadata,
                          ::V::ZADO::PogListAttr pogList) const;
    bool hasByRefResult() const;
    unsigned getNumAsyncByRefArgs() const;
    ::mlir::StringAttr getArgName(unsigned index) const;
    bool isArgPosVariadic(unsigned index) const;
    bool isArgPackVariadic(unsigned index) const;
    bool isArgKwVariadic(unsigned index) const;
    uint32_t getVariadicConvention(unsigned index) const;
    /// The last argument that is not a trailing `byref_result` slot, and
    /// whether it is a pack; (0, false) when there is none.
    std::pair<unsigned, bool> getLastValueArg() const;
  }];
}

def ZADO_FuncLiteralType : ZADO_Type<"FuncLiteral", "func.literal",
    [DeclareTypeInterfaceMethods<ZADO_ParameterTypeInterface>]> {
  let summary = "the type of one particular function";
  let parameters = (ins ZADO_TypedAttrParameter:$funcLiteral);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
}

def ZADO_PointerType : ZADO_Type<"Pointer", "pointer"> {
  let summary = "a pointer into an address space";
  let parameters = (ins "::mlir::Type":$elementType,
                        ZADO_TypedAttrParameter:$addressSpace,
                        "bool":$nonNull);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// The address space becomes an `index` constant; not verified.
    static PointerType get(::mlir::Type elementType, uint32_t addressSpace,
                           bool nonNull);
    /// Not verified: the caller holds an `index`-typed address space.
    static PointerType getWithAddressSpaceAttr(::mlir::Type elementType,
                                               ::mlir::TypedAttr addressSpace,
                                               bool nonNull);
    /// The address space when it is an integer constant.
    std::optional<uint32_t> getConstantAddressSpace() const;
    bool isNonNull() const { return getNonNull(); }
  }];
}

def ZADO_ParamListType : ZADO_Type<"ParamList", "param_list",
    [DeclareTypeInterfaceMethods<ZADO_ParameterTypeInterface,
      ["printParamValue", "parseParamValue"]>]> {
  let summary = "a variadic list of parameter values";
  let parameters = (ins "::mlir::Type":$elementType);
  let assemblyFormat = "`<` custom<TypeOrTypeParam>($elementType) `>`";
}

def ZADO_NoneType : ZADO_SingletonType<"None", "none"> {
  let summary = "the type of the none value";
}
def ZADO_TargetType : ZADO_SingletonType<"Target", "target"> {
  let summary = "the type of target descriptions";
}
def ZADO_BuildInfoType : ZADO_SingletonType<"BuildInfo", "build_info"> {
  let summary = "the type of build information";
}

def ZADO_StructType : ZADO_Type<"Struct", "struct",
    [DeclareTypeInterfaceMethods<ZADO_ContextuallyEvaluatedTypeInterface,
      ["evaluateInContext", "canContextChange"]>]> {
  let summary = "a literal struct of field types";
  let parameters = (ins ZADO_TypedAttrParameter:$fields,
                        ZADO_TypedAttrParameter:$memoryOnly,
                        ZADO_TypedAttrParameter:$alignment,
                        "bool":$isParamPack);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// Absent memory-only and alignment become false and 1; unless the
    /// struct is a parameter pack, type parameters in a literal field list
    /// become their as-written types.
    static StructType get(::mlir::MLIRContext *context,
                          ::mlir::TypedAttr fields,
                          ::mlir::TypedAttr memoryOnly, bool isParamPack,
                          ::mlir::TypedAttr alignment);
    static StructType getNormalised(::mlir::TypedAttr fields,
                                    ::mlir::TypedAttr memoryOnly,
                                    bool isParamPack,
                                    ::mlir::TypedAttr alignment);
    /// The same with memory-only given as a flag.
    static StructType get(::mlir::MLIRContext *context,
                          ::mlir::TypedAttr fields, bool memoryOnly,
                          ::mlir::TypedAttr alignment, bool isParamPack);
    /// A struct of these field types, not a parameter pack.
    static StructType get(::mlir::MLIRContext *context,
                          ::llvm::ArrayRef<::mlir::Type> fieldTypes,
                          bool memoryOnly, ::mlir::TypedAttr alignment);
    static StructType get(::mlir::MLIRContext *context,
                          ::llvm::ArrayRef<::mlir::Type> fieldTypes,
                          ::mlir::TypedAttr memoryOnly,
                          ::mlir::TypedAttr alignment);
    /// In the context of the first field type, which must exist; default
    /// alignment.
    static StructType get(::llvm::ArrayRef<::mlir::Type> fieldTypes,
                          bool memoryOnly);

    /// The field types of a concrete field list; none for a parametric one.
    std::optional<::llvm::SmallVector<::mlir::Type>> getElementTypes() const;
    std::optional<size_t> getNumElements() const;
    /// The memory-only flag when it is a constant; true otherwise.
    bool isMemoryOnly() const;
    /// The field list when it is literal, else null.
    ::V::ZADO::ParamListAttr getFieldList() const;
    bool hasConcreteFields() const;

    /// Rebuilds through the normalising builder.
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> replAttrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Type {
        if (replAttrs.size() != 3)
          return {};
        auto fields = ::llvm::dyn_cast<::mlir::TypedAttr>(replAttrs[0]);
        auto memoryOnly = ::llvm::dyn_cast<::mlir::TypedAttr>(replAttrs[1]);
        auto alignment = ::llvm::dyn_cast<::mlir::TypedAttr>(replAttrs[2]);
        if (!fields || !memoryOnly || !alignment)
          return {};
        return get(fields.getContext(), fields, memoryOnly,
                   ::llvm::cast<StructType>(instance).getIsParamPack(),
                   alignment);
      };
    }
  }];
}

def ZADO_StructInstanceType : ZADO_Type<"StructInstance", "struct_inst"> {
  let summary = "an instance of a declared struct";
  let parameters = (ins
    "::mlir::StringAttr":$name,
    OptionalArrayRefParameter<"::mlir::StringAttr">:$paramNames,
    OptionalArrayRefParameter<"::mlir::TypedAttr">:$paramValues,
    OptionalArrayRefParameter<"::V::ZADO::StructDefFieldAttr">:$fields,
    ZADO_TypedAttrParameter:$isMemoryOnly);
  let assemblyFormat = [{
    `<` $name (`[` custom<StructParamNames>($paramNames)^ `]`)?
    `` custom<ParamValueList>($paramValues)
    (`(` custom<StructFields>($fields)^ `)`)?
    `` custom<MemoryOnlyClause>($isMemoryOnly) `>`
  }];
  let genVerifyDecl = 1;
}

def ZADO_VariantType : ZADO_Type<"Variant", "variant"> {
  let summary = "one of a list of alternative types";
  let parameters = (ins ZADO_TypedAttrParameter:$variadic);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// Type parameters in a literal list become their as-written types.
    /// (`get` keeps the list exactly as given, as stored types need.)
    static VariantType getNormalised(::mlir::TypedAttr variadic);
    /// The variant of these alternative types.
    static VariantType get(::mlir::MLIRContext *context,
                           ::llvm::ArrayRef<::mlir::Type> alternatives);
    /// Counts and element types of a literal list of alternatives.
    std::optional<size_t> getNumElements() const;
    ::mlir::Type getElementType(size_t index) const;
    std::optional<::llvm::SmallVector<::mlir::Type>> getElementTypes() const;

    static auto getReplaceImmediateSubElementsFn() {
      return [](auto, ::llvm::ArrayRef<::mlir::Attribute> replAttrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Type {
        auto variadic = replAttrs.size() == 1
                            ? ::llvm::dyn_cast<::mlir::TypedAttr>(replAttrs[0])
                            : ::mlir::TypedAttr();
        return variadic ? getNormalised(variadic) : ::mlir::Type();
      };
    }
  }];
}

def ZADO_ClosureType : ZADO_Type<"Closure", "closure"> {
  let summary = "a closure of a nested function";
  let parameters = (ins ZADO_TypedAttrParameter:$signature, "uint32_t":$flags);
  let hasCustomAssemblyFormat = 1;
  // Notes that a closure kind exists (anyClosureKindMade).
  let hasStorageCustomConstructor = 1;
  let extraClassDeclaration = [{
    static ClosureType getForParamClosure(::mlir::MLIRContext *context,
                                          ::mlir::SymbolRefAttr parentSymbol,
                                          ::mlir::StringAttr name,
                                          uint32_t flags);
    /// The parent symbol and name of the closure the signature's type
    /// identifies; null when the signature is not typed by one.
    ::mlir::SymbolRefAttr getParentSymbol() const;
    ::mlir::StringAttr getName() const;
  }];
}

def ZADO_ParamClosureType : ZADO_Type<"ParamClosure", "param_closure"> {
  let summary = "the identity of a closure: parent symbol and name";
  let parameters = (ins "::mlir::SymbolRefAttr":$parentSymbol,
                        "::mlir::StringAttr":$name);
  let assemblyFormat = "`<` $parentSymbol $name `>`";
}

def ZADO_DeferredType : ZADO_SingletonType<"Deferred", "deferred"> {
  let summary = "a type not yet known";
}

def ZADO_MLIRDeferredType : ZADO_Type<"MLIRDeferred", "deferred_type"> {
  let summary = "a type given by a deferred attribute";
  let parameters = (ins "::mlir::Attribute":$attr);
  let assemblyFormat = "`<` $attr `>`";
}

def ZADO_NeverType : ZADO_SingletonType<"Never", "never"> {
  let summary = "the type of computations that never return";
}

def ZADO_SIMDType : ZADO_Type<"SIMD", "simd",
    [DeclareTypeInterfaceMethods<ZADO_ParameterTypeInterface,
      ["printParamValue", "parseParamValue"]>]> {
  let summary = "a vector of lanes of one element type";
  let parameters = (ins ZADO_TypedAttrParameter:$size,
                        ZADO_TypedAttrParameter:$dType);
  let assemblyFormat = [{
    `<` custom<IndexExpr>($size) `,` custom<DTypeParamExpr>($dType) `>`
  }];
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// The size becomes an `index` constant; the context is the dtype's.
    static SIMDType get(int64_t size, ::mlir::TypedAttr dType);
    static SIMDType getWithSizeAttr(::mlir::TypedAttr size, uint8_t dtype);
    static SIMDType getForDType(::mlir::MLIRContext *context, int64_t size,
                                uint8_t dtype);
    static SIMDType getScalarBool(::mlir::MLIRContext *context);
    std::optional<int64_t> getConstantSize() const;
    std::optional<uint8_t> getConstantDType() const;
    /// The scalar form when the size is the constant 1.
    void printPretty(::mlir::AsmPrinter &printer) const;
    static ::mlir::Type parseScalar(::mlir::AsmParser &parser);
  }];
}

#endif // ZADO_TYPES_TD
