// RUN: zado-opt %s -split-input-file -verify-diagnostics

// expected-error @+1 {{unknown attribute `frob` in dialect `interp`}}
module attributes {x.a = #interp.frob<1>} {}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse StoreToMemAttr parameter 'value' which is to be a `TypedAttr`}}
module attributes {x.a = #interp.store_to_mem<[1, 2]>} {}

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse PointerAttr parameter 'addr' which is to be a `int64_t`}}
module attributes {x.a = #interp.pointer<x>} {}

// -----

// expected-error @+2 {{integer value too large}}
// expected-error @+1 {{failed to parse PointerAttr parameter 'addr' which is to be a `int64_t`}}
module attributes {x.a = #interp.pointer<9223372036854775808>} {}

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse CoordinateAttr parameter 'offset' which is to be a `uint64_t`}}
module attributes {x.a = #interp<coord(x, 0)>} {}

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse CoordinateAttr parameter 'refSlot' which is to be a `uint64_t`}}
module attributes {x.a = #interp<coord(1, x)>} {}

// -----

// expected-error @+1 {{expected a hex string blob}}
module attributes {x.a = #interp.memory_handle<1, "0xZZ">} {}

// -----

// expected-error @+1 {{expected a hex string blob}}
module attributes {x.a = #interp.memory_handle<1, "ABCD">} {}

// -----

// expected-error @+1 {{expected a hex string blob}}
module attributes {x.a = #interp.memory_handle<1, "0X2A">} {}

// -----

// expected-error @+1 {{expected string}}
module attributes {x.a = #interp.memory_handle<1, 42>} {}

// -----

// expected-error @+1 {{integer value too large}}
module attributes {x.a = #interp.memory_handle<18446744073709551616, "0x">} {}

// -----

// An alignment of 0 has no storage alignment and breaks address rounding.
// expected-error @+1 {{memory handle alignment must be at least 1}}
module attributes {x.a = #interp.memory_handle<0, "0x">} {}

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
module attributes {x.a = #interp<memory_blob(#interp.pointer<1>, heap, [], [])>} {}

// -----

// expected-error @+1 {{expected valid keyword}}
module attributes {x.a = #interp<memory_blob(#interp.memory_handle<1, "0x">, 5, [], [])>} {}

// -----

// expected-error @+1 {{expected integer value}}
module attributes {x.a = #interp<memory_blob(#interp.memory_handle<1, "0x">, heap, [(0, x, 0)], [])>} {}

// -----

// expected-error @+1 {{expected integer value}}
module attributes {x.a = #interp<memory_blob(#interp.memory_handle<1, "0x">, heap, [], [y])>} {}

// -----

// expected-error @+1 {{integer value too large}}
module attributes {x.a = #interp<memory_blob(#interp.memory_handle<1, "0x">, heap, [], [], 4294967296)>} {}

// -----

// expected-error @+1 {{const_global blob #0 cannot have pointer regions}}
module attributes {x.a = #interp<memory_space[(#interp.memory_handle<1, "0x2A">, const_global, [(0, 0, 0)], [])]>} {}

// -----

// The blob index equals the number of blobs.
// expected-error @+1 {{blob #1 pointer at offset 8 has an out-of-bounds blob index: 2}}
module attributes {x.a = #interp<memory_space[(#interp.memory_handle<1, "0x2A">, heap, [], []), (#interp.memory_handle<1, "0x2A">, stack, [(0, 1, 0), (8, 2, 0)], [])]>} {}

// -----

// expected-error @+1 {{blob #0 pointer at offset 0 has an out-of-bounds blob index: -1}}
module attributes {x.a = #interp<memory_space[(#interp.memory_handle<1, "0x2A">, heap, [(0, -1, 0)], [])]>} {}

// -----

// expected-error @+2 {{expected '('}}
// expected-error @+1 {{failed to parse MemorySpaceAttr parameter 'value' which is to be a `::llvm::ArrayRef<MemoryBlobAttr>`}}
module attributes {x.a = #interp<memory_space[x]>} {}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse SymbolArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<TypedAttr>`}}
module attributes {x.a = #interp<symbols[[1]]>} {}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse MemoryModelAttr parameter 'memory' which is to be a `MemorySpaceAttr`}}
module attributes {x.a = #interp<model{#interp<symbols[]>, []}>} {}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse MemoryModelAttr parameter 'symbols' which is to be a `SymbolArrayAttr`}}
module attributes {x.a = #interp<model{[], #interp<memory_space[]>}>} {}

// -----

// expected-error @+1 {{memref blob index 0 is out-of-bounds}}
module attributes {x.a = #interp.memref<{[], []}, 0, 0>} {}

// -----

// expected-error @+1 {{memref blob index -1 is out-of-bounds}}
module attributes {x.a = #interp.memref<{[(#interp.memory_handle<1, "0x2A">, heap, [], [])], []}, -1, 0>} {}

// -----

// expected-error @+2 {{expected '{'}}
// expected-error @+1 {{failed to parse MemRefAttr parameter 'model' which is to be a `MemoryModelAttr`}}
module attributes {x.a = #interp.memref<[], 0, 0>} {}

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse MemRefAttr parameter 'index' which is to be a `int64_t`}}
module attributes {x.a = #interp.memref<{[], []}, x, 0>} {}

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse MemRefAttr parameter 'offset' which is to be a `int64_t`}}
module attributes {x.a = #interp.memref<{[], []}, 0, x>} {}
