//===- VBytecode.td - The V section of MLIR bytecode ---------*- tablegen -*-===//
//
// The attribute and type codes of the V dialect, in record order. The codes
// and field orders are a stored format (the compilation cache and
// precompiled packages hold them): records are appended, never reordered.
// Device references, specifications and signatures have no code and are
// stored as text.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_TARGET_VBYTECODE_TD
#define ZADO_DIALECTS_TARGET_VBYTECODE_TD

include "ZADO/support/ir/DialectBytecode.td"

// The fields of a target description that the writer interns: the triple as
// its string, the data layout and relocation model as their names (checked
// when read), and the index width as a one-bit flag and, when set, a varint.
def TripleField :
  WithParser <"succeeded(readTriple($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"writeTriple($_writer, $_name)",
  WithType   <"llvm::Triple">>>>;
def DataLayoutField :
  WithParser <"succeeded(readDataLayout($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeOwnedString($_getter.getLayoutString())",
  WithType   <"DataLayout">>>>;
def RelocationModelField :
  WithParser <"succeeded(readRelocationModel($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"writeRelocationModel($_writer, $_name)",
  WithType   <"llvm::Reloc::Model">>>>;
def IndexWidthField :
  WithParser <"succeeded(readIndexWidth($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"writeIndexWidth($_writer, $_getter)",
  WithType   <"std::optional<int64_t>">>>>;
def StringField :
  WithParser <"succeeded($_reader.readString($_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeOwnedString($_getter)",
  WithType   <"StringRef">>>>;

// The type of array elements: a static shape the data fills exactly.
def ElementsShapeField :
  WithParser <"succeeded(readElementsType($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeType($_getter)",
  WithType   <"ShapedType">>>>;

def StringArrayAttr : DialectAttribute<(attr ListOf<"StringAttr">:$value)>;
def TypeArrayAttr : DialectAttribute<(attr ListOf<"Type">:$value)>;

def PrimitiveArrayAttr : DialectAttribute<(attr
  Blob:$data,
  AnyType:$elementType
)> {
  let cBuilder = "PrimitiveArrayAttr::getChecked([&] { return reader.emitError(); }, $_args)";
}

def ArrayElementsAttr : DialectAttribute<(attr
  AttributeOf<"PrimitiveArrayAttr">:$data,
  ElementsShapeField:$type
)> {
  let cBuilder = "buildArrayElements(reader, $_args)";
}

// The bytes are placed at this alignment in the context's allocator, so it
// is bounded; other values pass unchecked as in the stored format.
def AlignedBytesAttr : DialectAttribute<(attr
  Blob:$data,
  VarInt:$align
)> {
  let cBuilder = "::V::bytecode::getChecked<AlignedBytesAttr>(reader, context, $_args)";
}

def MultiLineStringAttr : DialectAttribute<(attr ListOf<"StringAttr">:$value)>;

def TargetInfoAttr : DialectAttribute<(attr
  TripleField:$triple,
  StringField:$arch,
  StringField:$features,
  DataLayoutField:$dataLayout,
  RelocationModelField:$relocationModel,
  SignedVarInt:$simdBitWidth,
  IndexWidthField:$indexBitWidth,
  StringField:$tuneCpu,
  StringField:$acceleratorArch
)>;

def SymbolRefArrayAttr : DialectAttribute<(attr ListOf<"SymbolRefAttr">:$value)>;

def VDialectAttributes : DialectAttributes<"V"> {
  let elems = [
    StringArrayAttr,     // 0
    TypeArrayAttr,       // 1
    PrimitiveArrayAttr,  // 2
    ArrayElementsAttr,   // 3
    AlignedBytesAttr,    // 4
    MultiLineStringAttr, // 5
    TargetInfoAttr,      // 6
    SymbolRefArrayAttr   // 7
  ];
}

def ArrayType : DialectType<(type
  SignedVarInt:$size,
  AnyType:$elementType
)> {
  let cBuilder = "ArrayType::getChecked([&] { return reader.emitError(); }, $_args)";
}

def AlignedBytesType : DialectType<(type
  VarInt:$size,
  VarInt:$align
)>;

def VDialectTypes : DialectTypes<"V"> {
  let elems = [
    ArrayType,       // 0
    AlignedBytesType // 1
  ];
}

#endif // ZADO_DIALECTS_TARGET_VBYTECODE_TD
