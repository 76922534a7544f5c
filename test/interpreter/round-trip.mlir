// RUN: zado-opt %s | FileCheck %s
// RUN: zado-opt %s | zado-opt | FileCheck %s
// RUN: zado-opt %s --emit-bytecode | zado-opt | FileCheck %s

// MLIR's printer keeps the `#interp.name<...>` form only for bodies in angle
// brackets; the other bodies are printed and read as `#interp<name...>`.
// Memory handles always print through module-level aliases.

// CHECK-DAG: #[[HEX:.*]] = #interp.memory_handle<1, "0x2A">
// CHECK-DAG: #[[TEXT:.*]] = #interp.memory_handle<16, "a\22\\\0A" string>
// CHECK-DAG: #[[EMPTY:.*]] = #interp.memory_handle<8, "0x">
// CHECK-DAG: #[[ODD:.*]] = #interp.memory_handle<4, "0x0ABC">
// CHECK-DAG: #[[TEXT2A:.*]] = #interp.memory_handle<1, "*" string>
// CHECK-DAG: #[[HEX2:.*]] = #interp.memory_handle<2, "0x2A">

// A missing type is `none` and prints no suffix; the type is part of the
// value.
// CHECK-LABEL: module @pointers
// CHECK-SAME: x.a = #interp.pointer<16>
// CHECK-SAME: x.b = #interp.pointer<-9223372036854775808> : !llvm.ptr
// CHECK-SAME: x.c = #interp.pointer<16> : !llvm.ptr
// CHECK-SAME: x.d = #interp<coord(24, 3)> : !llvm.ptr
// CHECK-SAME: x.e = #interp<coord(18446744073709551615, 0)>
// CHECK-SAME: x.f = #interp.store_to_mem<7 : i64> : !llvm.ptr
// CHECK-SAME: x.g = #interp.store_to_mem<#interp.pointer<4> : !llvm.ptr>
// CHECK-SAME: x.h = #interp.uninitmem : i64
// CHECK-SAME: x.i = #interp.uninitmem}
module @pointers attributes {
  x.a = #interp.pointer<16>,
  x.b = #interp.pointer<-9223372036854775808> : !llvm.ptr,
  x.c = #interp.pointer<16> : !llvm.ptr,
  x.d = #interp<coord(24, 3)> : !llvm.ptr,
  x.e = #interp<coord(18446744073709551615, 0)>,
  x.f = #interp.store_to_mem<7 : i64> : !llvm.ptr,
  x.g = #interp.store_to_mem<#interp.pointer<4> : !llvm.ptr>,
  x.h = #interp.uninitmem : i64,
  x.i = #interp.uninitmem
} {}

// Text escapes every byte outside printable ASCII and the quote; hexadecimal
// with an odd digit count reads a first byte of one digit. The same bytes with
// another alignment or as text are another handle.
// CHECK-LABEL: module @handles
// CHECK-SAME: x.a = #[[HEX]], x.b = #[[TEXT]], x.c = #[[EMPTY]], x.d = #[[ODD]],
// CHECK-SAME: x.e = #[[TEXT2A]], x.f = #[[HEX2]], x.g = #[[HEX]]}
module @handles attributes {
  x.a = #interp.memory_handle<1, "0x2A">,
  x.b = #interp.memory_handle<16, "a\"\\\n" string>,
  x.c = #interp.memory_handle<8, "0x">,
  x.d = #interp.memory_handle<4, "0xaBC">,
  x.e = #interp.memory_handle<1, "*" string>,
  x.f = #interp.memory_handle<2, "0x2A">,
  x.g = #interp.memory_handle<1, "0x2a">
} {}

// An unknown kind keyword reads as heap; an explicit address space 0 is the
// default and is not printed.
// CHECK-LABEL: module @blobs
// CHECK-SAME: x.a = #interp<memory_blob(#[[HEX]], heap, [(0, 1, 8)], [16])>
// CHECK-SAME: x.b = #interp<memory_blob(#[[EMPTY]], persistent, [], [], 3)>
// CHECK-SAME: x.c = #interp<memory_blob(#[[HEX]], heap, [], [-8, 24])>
// CHECK-SAME: x.d = #interp<memory_blob(#[[HEX]], stack, [(-1, -2, -3), (4, 5, 6)], [])>
// CHECK-SAME: x.e = #interp<memory_blob(#[[HEX]], const_global, [], [])>
// CHECK-SAME: x.f = #interp<memory_blob(#[[HEX]], persistent, [], [])>
module @blobs attributes {
  x.a = #interp<memory_blob(#interp.memory_handle<1, "0x2A">, heap, [(0, 1, 8)], [16])>,
  x.b = #interp<memory_blob(#interp.memory_handle<8, "0x">, persistent, [], [], 3)>,
  x.c = #interp<memory_blob(#interp.memory_handle<1, "0x2A">, bogus, [], [-8, 24])>,
  x.d = #interp<memory_blob(#interp.memory_handle<1, "0x2A">, stack, [(-1, -2, -3), (4, 5, 6)], [])>,
  x.e = #interp<memory_blob(#interp.memory_handle<1, "0x2A">, const_global, [], [])>,
  x.f = #interp<memory_blob(#interp.memory_handle<1, "0x2A">, persistent, [], [], 0)>
} {}

// Nested snapshot attributes are accepted in full or stripped form and print
// stripped. A pointer may point past the end of its target blob.
// CHECK-LABEL: module @snapshots
// CHECK-SAME: x.a = #interp<memory_space[]>
// CHECK-SAME: x.b = #interp<memory_space[(#[[HEX]], heap, [(0, 1, 99)], []), (#[[EMPTY]], const_global, [], [0])]>
// CHECK-SAME: x.c = #interp<symbols[]>
// CHECK-SAME: x.d = #interp<symbols[1 : i32, #interp.pointer<3> : !llvm.ptr, "s"]>
// CHECK-SAME: x.e = #interp<model{[], []}>
// CHECK-SAME: x.f = #interp<model{[(#[[HEX]], stack, [], [0])], [2 : i64]}>
// CHECK-SAME: x.g = #interp.memref<{[(#[[HEX]], heap, [], [])], []}, 0, 8> : !llvm.ptr
// CHECK-SAME: x.h = #interp.memref<{[(#[[HEX]], heap, [], []), (#[[HEX]], stack, [], [])], []}, 1, -4>}
module @snapshots attributes {
  x.a = #interp<memory_space[]>,
  x.b = #interp<memory_space[(#interp.memory_handle<1, "0x2A">, heap, [(0, 1, 99)], []),
                             #interp<memory_blob(#interp.memory_handle<8, "0x">, const_global, [], [0])>]>,
  x.c = #interp<symbols[]>,
  x.d = #interp<symbols[1 : i32, #interp.pointer<3> : !llvm.ptr, "s"]>,
  x.e = #interp<model{[], []}>,
  x.f = #interp<model{#interp<memory_space[(#interp.memory_handle<1, "0x2A">, stack, [], [0])]>,
                      #interp<symbols[2 : i64]>}>,
  x.g = #interp.memref<{[(#interp.memory_handle<1, "0x2A">, heap, [], [])], []}, 0, 8> : !llvm.ptr,
  x.h = #interp.memref<#interp<model{[(#interp.memory_handle<1, "0x2A">, heap, [], []),
                                      (#interp.memory_handle<1, "0x2A">, stack, [], [])], []}>, 1, -4>
} {}
