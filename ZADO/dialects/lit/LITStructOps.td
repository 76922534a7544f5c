//===- LITStructOps.td - Structs, fields, traits, extensions -*- tablegen -*-===//
//
// The nominal types of a program: struct declarations with their stored
// fields, trait declarations, and extensions that add members and
// conformances to a struct declared elsewhere. All three declarations share
// the struct signature syntax: parameter declarations, then the trait
// composition in parentheses when there is one.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_STRUCT_OPS_TD
#define LIT_STRUCT_OPS_TD

include "ZADO/dialects/lit/LITOpBase.td"
include "ZADO/dialects/lit/LITEnums.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

// Register passability. Bytecode refuses values outside the enumeration
// before the operation exists, rather than leaving them to the verifier; a
// dictionary entry that is no integer is reported under the property's name.
def LIT_TypeConventionProp : EnumProp<LIT_TypeConvention> {
  let convertFromAttribute = [{
    auto intAttr = ::mlir::dyn_cast_if_present<::mlir::IntegerAttr>($_attr);
    if (!intAttr)
      return $_diag() << "for `convention`: expected IntegerAttr storage for "
                         "V::ZADO::LIT::TypeConvention";
    $_storage = static_cast<::V::ZADO::LIT::TypeConvention>(
        intAttr.getValue().getZExtValue());
    return ::mlir::success();
  }];
  let readFromMlirBytecode = [{
    uint64_t rawValue;
    if (::mlir::failed($_reader.readVarInt(rawValue)))
      return ::mlir::failure();
    auto value = ::V::ZADO::LIT::symbolizeTypeConvention(
        rawValue > UINT32_MAX ? UINT32_MAX : uint32_t(rawValue));
    if (!value)
      return ::mlir::LogicalResult(
          $_reader.emitError("invalid type convention: ") << rawValue);
    $_storage = *value;
  }];
}

def LIT_ClosureSignatureAttr
    : TypeAttrOf<Type<CPred<"::V::ZADO::GeneratorType::isFuncTypeGenerator($_self)">,
                      "ZADO GeneratorType wrapping a FuncType",
                      "::V::ZADO::GeneratorType">>;
def LIT_AnyTypeAttr : TypeAttrBase<"::mlir::Type", "any type attribute">;

// A declaration whose body holds members in no particular order and whose
// location may carry the file it was declared in.
class LIT_NominalDeclOp<string mnemonic, list<Trait> traits = []>
    : LIT_Op<mnemonic, !listconcat([
        SingleBlock, NoTerminator, IsolatedFromAbove, Symbol, SymbolTable,
        ZADO_DeclInterface,
        DeclareOpInterfaceMethods<ScopedLocation>], traits)> {
  let regions = (region SizedRegion<1>:$fields);
  code declViews = [{
    ::mlir::StringAttr getDeclName() { return getSymNameAttr(); }
  }];
  code paramViews = [{
    ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> getParamDecls() {
      return getParams().getValue();
    }
  }];
}

def LIT_StructDeclOp : LIT_NominalDeclOp<"struct.decl", [
    LIT_ASTDeclInterface, DeclareOpInterfaceMethods<ZADO_StructDeclInterface>,
    LIT_StabilityDecoratorInterface]> {
  let summary = "a struct declaration with its fields and members";
  let arguments = (ins
    SymbolNameAttr:$sym_name,
    LIT_SignatureTypeAttr:$signature,
    ZADO_ParamDeclArrayAttrConstraint:$params,
    ZADO_DecoratorsAttrConstraint:$decorators,
    LIT_TraitTypeAttr:$canonicalTrait,
    UnitAttr:$synthetic,
    OptionalAttr<LIT_AnyTypeAttr>:$nonmaterializableTarget,
    OptionalAttr<ZADO_SymbolConstantAttrConstraint>:$moveInit,
    OptionalAttr<ZADO_SymbolConstantAttrConstraint>:$copyInit,
    OptionalAttr<StrAttr>:$linearTypeErrorMsg,
    OptionalAttr<LIT_ClosureSignatureAttr>:$closureSignature,
    OptionalAttr<LIT_DocStringAttrConstraint>:$docString,
    OptionalAttr<LIT_DeprecationInfoAttrConstraint>:$deprecationInfo,
    OptionalAttr<LIT_UnavailableInfoAttrConstraint>:$unavailableInfo,
    UnitAttr:$hasStableDecorator,
    OptionalAttr<StrAttr>:$stableSinceVersion,
    OptionalAttr<LIT_SourceNameAttrConstraint>:$sourceName,
    OptionalAttr<ZADO_TypedIndexAttr>:$minAlignment,
    LIT_TypeConventionProp:$convention,
    UnitAttr:$definesClosure,
    OptionalAttr<ZADO_ConstraintAttrConstraint>:$registerPassableConstraint);
  let assemblyFormat = [{
    $sym_name `` custom<StructSignature>($params, $signature, $canonicalTrait)
    `` custom<TypeConvention>($convention) attr-dict-with-keyword
    `` custom<InitFunctions>($moveInit, $copyInit)
    `` custom<DeclDecorators>($decorators) $fields
  }];
  let hasVerifier = 1;
  let hasRegionVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$symName)>
  ];
  let extraClassDeclaration = declViews # [{
    bool isSynthetic() { return getSynthetic(); }
    /// The struct type of this declaration with `values` for its parameters;
    /// without values, the generic type whose parameters stay unbound.
    ::V::ZADO::LIT::StructType
    getStructType(::llvm::ArrayRef<::mlir::TypedAttr> values = {});
  }];
}

def LIT_StructFieldOp : LIT_Op<"struct.field", [
    HasParent<"::V::ZADO::LIT::StructDeclOp">, LIT_ASTDeclInterface]> {
  let summary = "a stored field of the enclosing struct";
  let arguments = (ins
    StrAttr:$name,
    LIT_AnyTypeAttr:$type,
    OptionalAttr<LIT_DocStringAttrConstraint>:$docString,
    UnitAttr:$isDocHidden,
    UnitAttr:$allowLegacyAnyOrigin);
  let assemblyFormat = "custom<FieldName>($name) attr-dict `:` $type";
  let builders = [
    OpBuilder<(ins "::llvm::StringRef":$name, "::mlir::Type":$type), [{
      build($_builder, $_state, $_builder.getStringAttr(name),
            ::mlir::TypeAttr::get(type), {}, false, false);
    }]>
  ];
  let extraClassDeclaration = [{
    ::mlir::StringAttr getDeclName() { return getNameAttr(); }
    /// The declared type with the parameter values of `structType`
    /// substituted for the struct's parameters.
    ::mlir::Type getTypeIn(::V::ZADO::LIT::StructType structType);
  }];
}

def LIT_TraitDeclOp : LIT_NominalDeclOp<"trait.decl", [
    LIT_ASTDeclInterface, LIT_StabilityDecoratorInterface]> {
  let summary = "a trait declaration with its required members";
  let arguments = (ins
    SymbolNameAttr:$sym_name,
    LIT_SignatureTypeAttr:$signature,
    ZADO_ParamDeclArrayAttrConstraint:$params,
    LIT_TraitTypeAttr:$canonicalTrait,
    DefaultValuedAttr<ZADO_SymbolRefArrayAttrConstraint,
                      "::V::SymbolRefArrayAttr::get($_builder.getContext(), {})">
        :$immediateParents,
    LIT_TypeConventionProp:$convention,
    UnitAttr:$definesClosure,
    OptionalAttr<LIT_DocStringAttrConstraint>:$docString,
    OptionalAttr<LIT_DeprecationInfoAttrConstraint>:$deprecationInfo,
    OptionalAttr<LIT_UnavailableInfoAttrConstraint>:$unavailableInfo,
    UnitAttr:$hasStableDecorator,
    OptionalAttr<StrAttr>:$stableSinceVersion,
    OptionalAttr<StrAttr>:$linearTypeErrorMsg,
    OptionalAttr<LIT_ClosureSignatureAttr>:$closureSignature,
    OptionalAttr<LIT_SourceNameAttrConstraint>:$sourceName);
  let assemblyFormat = [{
    $sym_name `` custom<StructSignature>($params, $signature, $canonicalTrait)
    custom<TypeConvention>($convention) attr-dict-with-keyword $fields
  }];
  // By name: an empty signature and parameter list, the composition of no
  // traits, no parents and no convention fixed yet; the resolver fills them.
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$symName)>
  ];
  let extraClassDeclaration = declViews # paramViews # [{
    /// The trait type naming this declaration alone, without constraints.
    ::V::ZADO::LIT::TraitType getTraitType();
  }];
}

def LIT_ExtensionDeclOp : LIT_NominalDeclOp<"extension.decl", [
    LIT_ASTDeclInterface]> {
  let summary = "members and conformances added to a struct declared elsewhere";
  let arguments = (ins
    SymbolNameAttr:$sym_name,
    LIT_SignatureTypeAttr:$signature,
    ZADO_ParamDeclArrayAttrConstraint:$params,
    OptionalAttr<StrAttr>:$targetStructName,
    OptionalAttr<SymbolRefAttr>:$targetStruct,
    DefaultValuedAttr<ZADO_SymbolRefArrayAttrConstraint,
                      "::V::SymbolRefArrayAttr::get($_builder.getContext(), {})">
        :$immediateParents,
    OptionalAttr<LIT_TraitTypeAttr>:$canonicalTrait);
  let assemblyFormat = [{
    $sym_name `` custom<StructSignature>($params, $signature)
    attr-dict-with-keyword $fields
  }];
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$symName,
                   "::mlir::StringAttr":$targetStructName)>
  ];
  let extraClassDeclaration = declViews # paramViews;
}

//===----------------------------------------------------------------------===//
// Struct values
//===----------------------------------------------------------------------===//

def LIT_StructExtractOp : LIT_Op<"struct.extract", [
    Pure, DeclareOpInterfaceMethods<SymbolUserOpInterface>]> {
  let summary = "one field of a struct value";
  let arguments = (ins LIT_StructTypeConstraint:$structValue, StrAttr:$field);
  let results = (outs ZADO_AnyNonTokenType:$result);
  let assemblyFormat = [{
    $structValue `[` custom<FieldName>($field) `]` attr-dict `:` type($result)
    `from` type($structValue)
  }];
  let hasFolder = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::Value":$structValue,
                   "::llvm::StringRef":$field), [{
      build($_builder, $_state, resultType, structValue,
            $_builder.getStringAttr(field));
    }]>
  ];
}

def LIT_StructInsertOp : LIT_Op<"struct.insert", [
    Pure, DeclareOpInterfaceMethods<SymbolUserOpInterface>,
    AllTypesMatch<["container", "result"]>, DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "a struct value with one field replaced";
  let arguments = (ins ZADO_AnyNonTokenType:$value,
                       LIT_StructTypeConstraint:$container, StrAttr:$field);
  let results = (outs LIT_StructTypeConstraint:$result);
  let assemblyFormat = [{
    $value `,` $container `[` custom<FieldName>($field) `]` attr-dict `:`
    type($value) `into` type($container)
  }];
  let hasFolder = 1;
}

#endif // LIT_STRUCT_OPS_TD
