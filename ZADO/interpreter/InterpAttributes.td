//===- InterpAttributes.td - Attributes of the interp dialect --*- tablegen -*-===//
//
// The definitions are listed in registration order, which is also the order
// in which the parser tries the mnemonics. The record names are those the
// generated parse errors show ("failed to parse PointerAttr parameter ...").
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_INTERPATTRIBUTES_TD
#define ZADO_INTERPRETER_INTERPATTRIBUTES_TD

include "ZADO/interpreter/InterpDialect.td"
include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"

class Interp_Attr<string name, string attrMnemonic, list<Trait> traits = []>
    : AttrDef<Interpreter_Dialect, name, traits> {
  let mnemonic = attrMnemonic;
}

/// The contents of a memory handle: the bytes are copied into the context at
/// the handle's alignment, so the interpreter can use constant memory in place.
def Interp_MemoryHandleParameter
    : AttrParameter<"::V::MemoryHandle", "memory handle"> {
  let allocator = [{
    $_dst = ::V::detail::copyMemoryHandle($_allocator, $_self);
  }];
}

def PointerAttr : Interp_Attr<"Pointer", "pointer", [TypedAttrInterface]> {
  let summary = "A pointer into the interpreter's address space";
  let parameters = (ins "int64_t":$addr,
                        AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "int64_t":$addr, "::mlir::Type":$type), [{
      return $_get(type.getContext(), addr, type);
    }]>,
  ];
  let assemblyFormat = "`<` $addr `>`";
}

def StoreToMemAttr
    : Interp_Attr<"StoreToMem", "store_to_mem", [TypedAttrInterface]> {
  let summary = "A pointer to fresh memory holding a value";
  let parameters = (ins "TypedAttr":$value,
                        AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$value,
                                        "::mlir::Type":$type), [{
      return $_get(value.getContext(), value, type);
    }]>,
  ];
  let assemblyFormat = "`<` $value `>`";
}

def MemoryHandleAttr : Interp_Attr<"MemoryHandle", "memory_handle"> {
  let summary = "Aligned bytes of interpreter memory";
  let parameters = (ins Interp_MemoryHandleParameter:$memory);
  let builders = [
    // String constants: text, 16-byte aligned.
    AttrBuilder<(ins "::llvm::StringRef":$text)>,
  ];
  let hasCustomAssemblyFormat = 1;
}

def CoordinateAttr : Interp_Attr<"Coordinate", "coord", [TypedAttrInterface]> {
  let summary = "A pointer written as a position in a memory model";
  let parameters = (ins "uint64_t":$offset, "uint64_t":$refSlot,
                        AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "uint64_t":$offset, "uint64_t":$refSlot,
                                        "::mlir::Type":$type), [{
      return $_get(type.getContext(), offset, refSlot, type);
    }]>,
  ];
  let assemblyFormat = "`(` $offset `,` $refSlot `)`";
}

def MemoryBlobAttr : Interp_Attr<"MemoryBlob", "memory_blob"> {
  let summary = "One block of interpreter memory and the pointers inside it";
  let parameters = (ins "MemoryHandleAttr":$memory,
                        "::V::MemoryKind":$kind,
                        ArrayRefParameter<"::V::PointerRegion">:$pointers,
                        ArrayRefParameter<"int64_t">:$symbolOffsets,
                        "uint32_t":$addressSpace);
  let builders = [
    AttrBuilderWithInferredContext<(ins "MemoryHandleAttr":$memory,
        "::V::MemoryKind":$kind,
        "::llvm::ArrayRef<::V::PointerRegion>":$pointers,
        "::llvm::ArrayRef<int64_t>":$symbolOffsets,
        CArg<"uint32_t", "0">:$addressSpace), [{
      return $_get(memory.getContext(), memory, kind, pointers, symbolOffsets,
                   addressSpace);
    }]>,
  ];
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// True when the blob stands for a global variable: constant data, or
    /// persistent memory of a non-default address space.
    bool isGlobal() const;
  }];
}

def MemorySpaceAttr : Interp_Attr<"MemorySpace", "memory_space"> {
  let summary = "Every block of a memory snapshot";
  let parameters = (ins ArrayRefParameter<"MemoryBlobAttr">:$value);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// Checks the invariants of a parsed space. Builders and the bytecode
    /// reader do not call it: the interpreter produces valid spaces.
    static ::llvm::LogicalResult
    verify(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
           ::llvm::ArrayRef<MemoryBlobAttr> value);
  }];
}

def SymbolArrayAttr : Interp_Attr<"SymbolArray", "symbols"> {
  let summary = "The values that symbol slots of a memory snapshot stand for";
  let parameters = (ins ArrayRefParameter<"TypedAttr">:$value);
  let hasCustomAssemblyFormat = 1;
}

def MemoryModelAttr : Interp_Attr<"MemoryModel", "model"> {
  let summary = "A complete snapshot of interpreter memory";
  let parameters = (ins "MemorySpaceAttr":$memory, "SymbolArrayAttr":$symbols);
  let assemblyFormat = "`{` $memory `,` $symbols `}`";
}

def MemRefAttr : Interp_Attr<"MemRef", "memref", [TypedAttrInterface]> {
  let summary = "A pointer into a memory snapshot";
  let parameters = (ins "MemoryModelAttr":$model, "int64_t":$index,
                        "int64_t":$offset,
                        AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "MemoryModelAttr":$model,
                                        "int64_t":$index, "int64_t":$offset,
                                        "::mlir::Type":$type), [{
      return $_get(type.getContext(), model, index, offset, type);
    }]>,
  ];
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// Checks that the reference names a blob of its model. Only the textual
    /// parser calls it.
    static ::llvm::LogicalResult
    verify(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
           MemoryModelAttr model, int64_t index, int64_t offset,
           ::mlir::Type type);
  }];
}

def UninitMemAttr : Interp_Attr<"UninitMem", "uninitmem", [TypedAttrInterface]> {
  let summary = "A value whose memory holds no initialised contents";
  let parameters = (ins AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::Type":$type), [{
      return $_get(type.getContext(), type);
    }]>,
  ];
  let hasCustomAssemblyFormat = 1;
}

#endif // ZADO_INTERPRETER_INTERPATTRIBUTES_TD
