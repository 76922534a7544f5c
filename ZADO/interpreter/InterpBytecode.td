//===- InterpBytecode.td - The interp section of MLIR bytecode -*- tablegen -*-===//
//
// Every interp attribute is a record: a code, then its fields. The record
// order gives the codes, which precompiled packages and the compilation cache
// store: records are appended, never reordered. Snapshots are read as the
// interpreter wrote them (only the textual parser verifies them); what a
// damaged file could make dangerous (alignments, memory kinds, address
// spaces, counts) is checked by the field readers of InterpBytecode.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_INTERPBYTECODE_TD
#define ZADO_INTERPRETER_INTERPBYTECODE_TD

include "ZADO/support/ir/DialectBytecode.td"

// Alignment, bytes and the string flag; the alignment is at least 1.
def MemoryHandleField :
  WithParser <"succeeded(readMemoryHandle($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"writeMemoryHandle($_writer, $_getter)",
  WithType   <"MemoryHandle">>>>;

def MemoryKindField :
  WithParser <"succeeded(readMemoryKind($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeVarInt(uint64_t($_getter))",
  WithType   <"MemoryKind">>>>;

// A count, then offset, blob index and target offset of each region.
def PointerRegionList :
  WithParser <"succeeded(readPointerRegions($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"writePointerRegions($_writer, $_getter)",
  WithType   <"SmallVector<PointerRegion>">>>>;

def SignedVarIntBoundedList :
  WithParser <"succeeded(readSignedList($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"writeSignedList($_writer, $_getter)",
  WithType   <"SmallVector<int64_t>">>>>;

def AddressSpaceField :
  WithParser <"succeeded(readAddressSpace($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeVarInt($_getter)",
  WithType   <"uint32_t">>>>;

def PointerAttr : DialectAttribute<(attr
  SignedVarInt:$addr,
  AnyType:$type
)>;

def MemoryHandleAttr : DialectAttribute<(attr
  MemoryHandleField:$memory
)>;

def MemoryBlobAttr : DialectAttribute<(attr
  AttributeOf<"MemoryHandleAttr">:$memory,
  MemoryKindField:$kind,
  PointerRegionList:$pointers,
  SignedVarIntBoundedList:$symbolOffsets,
  AddressSpaceField:$addressSpace
)>;

def MemorySpaceAttr : DialectAttribute<(attr
  ListOf<"MemoryBlobAttr">:$value
)>;

def MemRefAttr : DialectAttribute<(attr
  AttributeOf<"MemoryModelAttr">:$model,
  SignedVarInt:$index,
  SignedVarInt:$offset,
  AnyType:$type
)>;

def StoreToMemAttr : DialectAttribute<(attr
  TypedAttribute:$value,
  AnyType:$type
)>;

def UninitMemAttr : DialectAttribute<(attr
  AnyType:$type
)>;

def MemoryModelAttr : DialectAttribute<(attr
  AttributeOf<"MemorySpaceAttr">:$memory,
  AttributeOf<"SymbolArrayAttr">:$symbols
)>;

def SymbolArrayAttr : DialectAttribute<(attr
  ListOf<"TypedAttr">:$value
)>;

def CoordinateAttr : DialectAttribute<(attr
  VarInt:$offset,
  VarInt:$refSlot,
  AnyType:$type
)>;

def InterpAttributes : DialectAttributes<"Interp"> {
  let elems = [
    PointerAttr,      // 0
    MemoryHandleAttr, // 1
    MemoryBlobAttr,   // 2
    MemorySpaceAttr,  // 3
    MemRefAttr,       // 4
    StoreToMemAttr,   // 5
    UninitMemAttr,    // 6
    MemoryModelAttr,  // 7
    SymbolArrayAttr,  // 8
    CoordinateAttr    // 9
  ];
}

#endif // ZADO_INTERPRETER_INTERPBYTECODE_TD
