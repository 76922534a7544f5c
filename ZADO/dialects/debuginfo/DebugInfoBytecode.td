//===- DebugInfoBytecode.td - The debuginfo section of MLIR bytecode -*- tablegen -*-===//
//
// The attribute and type codes of the debuginfo dialect, in record order;
// the codes and field orders are a stored format, appended to and never
// reordered. Call locations, conversion expressions, target-independent
// pointers and variants have no code and are stored as text.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_BYTECODE_TD
#define ZADO_DIALECTS_DEBUGINFO_BYTECODE_TD

include "ZADO/support/ir/DialectBytecode.td"

// An enumeration value that must name a case ("invalid <name> value: N").
class EnumField<string cppType, string name> :
  WithParser <"succeeded(readEnum($_reader, $_var, \"" # name # "\", symbolize" # cppType # "))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeVarInt(static_cast<uint64_t>($_getter))",
  WithType   <cppType>>>>;

// A flag set, stored as its 32 bits.
class FlagsField<string cppType> :
  WithParser <"succeeded(readFlags($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeVarInt(static_cast<uint32_t>($_getter))",
  WithType   <cppType>>>>;

def UInt32Field : FixedWidthVarInt<"unsigned">;

// A pointer's address space: 0 for none, else twice the space plus one.
def AddressSpaceField :
  WithParser <"succeeded(readAddressSpace($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"writeAddressSpace($_writer, $_getter)",
  WithType   <"std::optional<unsigned>">>>>;

def SourceNameAttr : DialectAttribute<(attr
  AttributeOf<"StringAttr">:$name,
  ListOf<"SourceNameAttr">:$paramTypes,
  ListOf<"SourceNameAttr">:$argTypes,
  ListOf<"StringAttr">:$paramValues,
  OptionalAttributeOf<"SourceNameAttr">:$parent,
  EnumField<"SourceNameKind", "SourceName kind">:$kind,
  ListOf<"SourceNameAttr">:$decorators
)>;

def DICompileUnitAttr : DialectAttribute<(attr
  UInt32Field:$sourceLanguage,
  AttributeOf<"DIFileAttr">:$file,
  AttributeOf<"StringAttr">:$producer,
  Bool:$isOptimized,
  EnumField<"EmissionKind", "emission kind">:$emissionKind,
  EnumField<"NameTableKind", "name table kind">:$nameTableKind
)>;

def DIFileAttr : DialectAttribute<(attr
  AttributeOf<"StringAttr">:$name,
  AttributeOf<"StringAttr">:$directory
)>;

def DILexicalBlockAttr : DialectAttribute<(attr
  AttributeOf<"DILocalScopeAttr">:$scope,
  AttributeOf<"DIFileAttr">:$file,
  UInt32Field:$line,
  UInt32Field:$column
)>;

def DILocalVariableAttr : DialectAttribute<(attr
  AttributeOf<"DILocalScopeAttr">:$scope,
  AttributeOf<"StringAttr">:$name,
  OptionalAttributeOf<"DIFileAttr">:$file,
  UInt32Field:$line,
  UInt32Field:$arg,
  UInt32Field:$alignInBits,
  TypeOf<"DIType">:$type,
  FlagsField<"DIFlags">:$flags
)>;

def DISubprogramAttr : DialectAttribute<(attr
  OptionalAttributeOf<"DICompileUnitAttr">:$compileUnit,
  OptionalAttributeOf<"DIScopeAttr">:$scope,
  AttributeOf<"SourceNameAttr">:$sourceName,
  OptionalAttributeOf<"StringAttr">:$linkageName,
  OptionalAttributeOf<"DIFileAttr">:$file,
  UInt32Field:$line,
  UInt32Field:$scopeLine,
  FlagsField<"SubprogramFlags">:$subprogramFlags,
  TypeOf<"DISubroutineType">:$type
)>;

def DebugInfoDialectAttributes : DialectAttributes<"DebugInfo"> {
  let elems = [
    SourceNameAttr,      // 0
    DICompileUnitAttr,   // 1
    DIFileAttr,          // 2
    DILexicalBlockAttr,  // 3
    DILocalVariableAttr, // 4
    DISubprogramAttr     // 5
  ];
}

def DIArrayType : DialectType<(type
  TypeOf<"DIType">:$elementType,
  VarInt:$elementCount
)>;

def DIBasicType : DialectType<(type
  AttributeOf<"StringAttr">:$name,
  VarInt:$sizeInBits,
  UInt32Field:$alignInBits,
  UInt32Field:$encoding
)>;

def DIMemberType : DialectType<(type
  AttributeOf<"StringAttr">:$name,
  TypeOf<"DIType">:$type
)>;

def DIPointerType : DialectType<(type
  TypeOf<"DIType">:$elementType,
  UInt32Field:$sizeInBits,
  UInt32Field:$alignInBits,
  AddressSpaceField:$addressSpace
)>;

def DIStructType : DialectType<(type
  AttributeOf<"StringAttr">:$name,
  ListOf<"DIMemberType">:$members
)>;

def DISubroutineType : DialectType<(type
  UInt32Field:$callingConvention,
  ListOf<"DIType">:$argumentTypes,
  ListOf<"DIType">:$resultTypes
)>;

// An unresolved type never wraps another: its builder gives the inner one.
def DIUnresolvedMLIRType : DialectType<(type
  AnyType:$type
)> {
  let cBuilder = "DIUnresolvedMLIRType::getChecked([&] { return reader.emitError(); }, $_args)";
}

def DIUnspecifiedType : DialectType<(type
  AttributeOf<"StringAttr">:$name
)>;

// A vector's name is not stored.
def DIVectorType : DialectType<(type
  TypeOf<"DIType">:$elementType,
  VarInt:$elementCount
)> {
  let cBuilder = "DIVectorType::get(context, $_args, StringAttr())";
}

def DebugInfoDialectTypes : DialectTypes<"DebugInfo"> {
  let elems = [
    DIArrayType,          // 0
    DIBasicType,          // 1
    DIMemberType,         // 2
    DIPointerType,        // 3
    DIStructType,         // 4
    DISubroutineType,     // 5
    DIUnresolvedMLIRType, // 6
    DIUnspecifiedType,    // 7
    DIVectorType          // 8
  ];
}

#endif // ZADO_DIALECTS_DEBUGINFO_BYTECODE_TD
