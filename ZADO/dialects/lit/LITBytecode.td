//===- LITBytecode.td - lit attributes and types in bytecode -*- tablegen -*-===//
//
// The record of every lit attribute and of every lit type but two in MLIR
// bytecode: a code (the position in the lists below) and the fields in a fixed
// order. The module type and the deferred-type marker have no record and are
// stored as text. Files come from outside: classes, list lengths and
// enumeration values are checked before anything is built.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_BYTECODE_TD
#define LIT_BYTECODE_TD

include "mlir/IR/BytecodeBase.td"

// References restricted to one class; a mismatch is reported with the class.
def TypedAttrRef : WithType<"TypedAttr", Attribute>;
def StringAttrRef : WithType<"StringAttr", Attribute>;
def SymbolRefAttrRef : WithType<"SymbolRefAttr", Attribute>;
def DictionaryAttrRef : WithType<"DictionaryAttr", Attribute>;
def PogListAttrRef : WithType<"::V::ZADO::PogListAttr", Attribute>;
def OptionalStringAttrRef :
  WithParser<"succeeded($_reader.readOptionalAttribute($_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeOptionalAttribute($_getter)",
  WithType<"StringAttr">>>>;
def OptionalFileLineColLocRef :
  WithParser<"succeeded($_reader.readOptionalAttribute($_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeOptionalAttribute($_getter)",
  WithType<"FileLineColLoc">>>>;
def TypedAttrWrite : WithPrinter<"$_writer.writeAttribute($_getter)",
                                 TypedAttrRef>;

def OriginTypeRef : WithType<"OriginType", Type>;
def OriginSetTypeRef : WithType<"OriginSetType", Type>;
def ModuleTypeRef : WithType<"ModuleType", Type>;
def StructTypeRef : WithType<"StructType", Type>;
def RefPackTypeRef : WithType<"RefPackType", Type>;
def TraitTypeRef : WithType<"TraitType", Type>;
def TypeSignatureTypeRef : WithType<"TypeSignatureType", Type>;

// Counted lists of references of one class. The count comes from the file, so
// nothing is reserved for it: a count beyond the data fails when the data
// runs out.
class RefList<string cppType, string className> :
  WithParser<"succeeded(::V::readAttributeList($_reader, $_var, \"" # className # "\"))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeList($_getter, [&](auto v) { $_writer.writeAttribute(v); })",
  WithType<"SmallVector<" # cppType # ">">>>>;
def TypedAttrList : RefList<"TypedAttr", "mlir::TypedAttr">;
def DenseResourceList :
  RefList<"DenseResourceElementsAttr", "mlir::DenseResourceElementsAttr">;
def SymbolRefList : RefList<"SymbolRefAttr", "mlir::SymbolRefAttr">;
def ConstraintList :
  RefList<"::V::ZADO::ConstraintAttr", "V::ZADO::ConstraintAttr">;
def TypeList :
  WithParser<"succeeded(::V::readBoundedList($_reader, $_var, [&](Type &t) { return $_reader.readType(t); }))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeList($_getter, [&](Type t) { $_writer.writeType(t); })",
  WithType<"SmallVector<Type>">>>>;
def FieldEntryList :
  WithParser<"succeeded(readFieldEntries($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"writeFieldEntries($_writer, $_getter)",
  WithType<"SmallVector<StructFieldEntry>">>>>;

// An enumeration value, rejected when it names no enumerator.
class EnumValue<string cppType, string max, string name> :
  WithParser<"succeeded(readEnumValue($_reader, $_var, " # max # ", \"" # name # "\"))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeVarInt(static_cast<uint64_t>($_getter))",
  WithType<cppType>>>>;

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

def DenseResourceElementsArrayAttr : DialectAttribute<(attr
  DenseResourceList:$value
)>;
def SymbolAttr : DialectAttribute<(attr SymbolRefAttrRef:$value)>;
def EllipsisAttr : DialectAttribute<(attr)>;
def FnMetadataAttr : DialectAttribute<(attr
  VarInt:$numImplicitOriginDecls,
  TypedAttrWrite:$captureOrigins,
  Bool:$isNestedOriginExclusivityCheckingDisabled
)> {
  // An absent capture set is the empty set; `get` replaces a null one.
  let cBuilder = "FnMetadataAttr::get(context, $_args)";
}
def DocStringAttr : DialectAttribute<(attr
  StringAttrRef:$string,
  OptionalFileLineColLocRef:$location
)>;
def UnboundMLIROperationAttr : DialectAttribute<(attr
  StringAttrRef:$name,
  DictionaryAttrRef:$attrs
)>;
def UnpackedAttr : DialectAttribute<(attr
  TypedAttrWrite:$value,
  Bool:$isKeyword,
  Type:$type
)>;
def ModuleAttr : DialectAttribute<(attr ModuleTypeRef:$type)>;
def AnyOriginAttr : DialectAttribute<(attr OriginTypeRef:$type)>;
def OriginEqAttr : DialectAttribute<(attr
  TypedAttrWrite:$lhs,
  TypedAttrWrite:$rhs
)> {
  let cBuilder = "OriginEqAttr::get($_args)";
}
def OriginUnionAttr : DialectAttribute<(attr
  TypedAttrList:$operands,
  OriginTypeRef:$type
)>;
def OriginMutCastAttr : DialectAttribute<(attr
  TypedAttrWrite:$operand,
  OriginTypeRef:$type
)>;
def OriginFieldAttr : DialectAttribute<(attr
  TypedAttrWrite:$base,
  StringAttrRef:$field,
  OriginTypeRef:$type
)>;
def ImplicitOriginRefAttr : DialectAttribute<(attr
  VarInt:$depth,
  VarInt:$index,
  OriginTypeRef:$type
)>;
def OriginSetAttr : DialectAttribute<(attr
  TypedAttrList:$operands,
  OriginSetTypeRef:$type
)>;
def OriginSetUnionAttr : DialectAttribute<(attr
  TypedAttrWrite:$value,
  OriginTypeRef:$type
)>;
def UnresolvedAliasValueAttr : DialectAttribute<(attr Type:$type)>;
def LITStructAttr : DialectAttribute<(attr
  WithGetter<"$_attrType.getFields()", FieldEntryList>:$values,
  StructTypeRef:$type
)> {
  let cBuilder = "LITStructAttr::getFolded(context, $_args)";
}
def StructExtractAttr : DialectAttribute<(attr
  TypedAttrWrite:$structValue,
  StringAttrRef:$field,
  Type:$type
)>;
def RefPackAttr : DialectAttribute<(attr
  TypedAttrList:$values,
  RefPackTypeRef:$type
)> {
  // The values must match the pack's element list, as in text.
  let cBuilder = "buildRefPack(reader, context, $_args)";
}
def TypeConventionAttr : DialectAttribute<(attr
  EnumValue<"TypeConvention", "3", "TypeConvention">:$value
)>;
def VarDeclKindAttr : DialectAttribute<(attr
  EnumValue<"VarDeclKind", "7", "VarDeclKind">:$value
)>;
def DeprecationInfoAttr : DialectAttribute<(attr
  StringAttrRef:$warning,
  OptionalStringAttrRef:$replacement
)>;
def UnavailableInfoAttr : DialectAttribute<(attr
  StringAttrRef:$reason,
  OptionalStringAttrRef:$replacement
)>;
def ComptimeOriginAttr : DialectAttribute<(attr OriginTypeRef:$type)>;
def StaticOriginAttr : DialectAttribute<(attr OriginTypeRef:$type)>;
def IndirectOriginAttr : DialectAttribute<(attr
  TypedAttrWrite:$base,
  OriginTypeRef:$type
)>;
def ImplicitConversionKindAttr : DialectAttribute<(attr
  EnumValue<"ImplicitConversionKind", "2", "ImplicitConversionKind">:$value
)>;

def LIT_DialectAttributes : DialectAttributes<"LIT"> {
  let elems = [
    DenseResourceElementsArrayAttr,
    SymbolAttr,
    EllipsisAttr,
    FnMetadataAttr,
    DocStringAttr,
    UnboundMLIROperationAttr,
    UnpackedAttr,
    ModuleAttr,
    AnyOriginAttr,
    OriginEqAttr,
    OriginUnionAttr,
    OriginMutCastAttr,
    OriginFieldAttr,
    ImplicitOriginRefAttr,
    OriginSetAttr,
    OriginSetUnionAttr,
    UnresolvedAliasValueAttr,
    LITStructAttr,
    StructExtractAttr,
    RefPackAttr,
    TypeConventionAttr,
    VarDeclKindAttr,
    DeprecationInfoAttr,
    UnavailableInfoAttr,
    ComptimeOriginAttr,
    StaticOriginAttr,
    IndirectOriginAttr,
    ImplicitConversionKindAttr
  ];
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

def TypeCheckErrorType : DialectType<(type)>;
def UnresolvedType : DialectType<(type)>;
def EllipsisType : DialectType<(type)>;
def TypeSignatureType : DialectType<(type
  TypeList:$paramTypes,
  PogListAttrRef:$paramListAttrs
)> {
  // The counts must agree; a record whose counts differ is corrupt.
  let cBuilder = "TypeSignatureType::getChecked([&] { return reader.emitError(); }, context, ArrayRef<Type>(paramTypes), paramListAttrs)";
}
def StructType : DialectType<(type
  SymbolRefAttrRef:$symbol,
  TypedAttrList:$params,
  TypeSignatureTypeRef:$signature
)> {
  // `canonical` is derived again by the builder.
  let cBuilder = "StructType::get($_args)";
}
def TraitType : DialectType<(type
  SymbolRefList:$traits,
  ConstraintList:$constraints
)> {
  let cBuilder = "TraitType::getWithConstraints(context, $_args)";
}
def AnyTraitType : DialectType<(type TraitTypeRef:$traitType)>;
def MetaType : DialectType<(type Type:$type)>;
def OriginType : DialectType<(type TypedAttrWrite:$isMutable)> {
  let cBuilder = "OriginType::get($_args)";
}
def OriginSetType : DialectType<(type)>;
def RefType : DialectType<(type
  Type:$elementType,
  TypedAttrWrite:$origin,
  TypedAttrWrite:$addressSpace
)> {
  let cBuilder = "RefType::get($_args)";
}
def RefPackType : DialectType<(type
  TypedAttrWrite:$variadic,
  TypedAttrWrite:$origin,
  TypedAttrWrite:$addressSpace
)> {
  let cBuilder = "RefPackType::get($_args)";
}
def REPLResultRefType : DialectType<(type Type:$elementType)>;
def MagicMLIRAttrType : DialectType<(type)>;
def MagicMLIROpType : DialectType<(type)>;
def MagicMLIRTypeType : DialectType<(type)>;
def MagicMLIRDeferredAttrType : DialectType<(type)>;
def NameLookupArgWildcardType : DialectType<(type)>;

def LIT_DialectTypes : DialectTypes<"LIT"> {
  let elems = [
    TypeCheckErrorType,
    UnresolvedType,
    EllipsisType,
    TypeSignatureType,
    StructType,
    TraitType,
    AnyTraitType,
    MetaType,
    OriginType,
    OriginSetType,
    RefType,
    RefPackType,
    REPLResultRefType,
    MagicMLIRAttrType,
    MagicMLIROpType,
    MagicMLIRTypeType,
    MagicMLIRDeferredAttrType,
    NameLookupArgWildcardType
  ];
}

#endif // LIT_BYTECODE_TD
