// Field addresses and loads through pointers work on the interpreters'
// memory; constants that refer to memory bring it in.
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter=engine=comptime -o /dev/null
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter=engine=frame -o /dev/null

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
// Fields of sizes and alignments 1, 4 and 2 lie at offsets 0, 4 and 8; a
// value that is no struct is its own field 0.
// expected-remark @+1 {{results: #interp.pointer<108> : !zado.pointer<i16>, #interp.pointer<100> : !zado.pointer<i8>}}
zado.func @gep(%p: !zado.pointer<!zado.struct<(i8, i32, i16)>>, %q: !zado.pointer<i8>) -> (!zado.pointer<i16>, !zado.pointer<i8>) attributes {test.interpret = [#interp.pointer<100> : !zado.pointer<!zado.struct<(i8, i32, i16)>>, #interp.pointer<100> : !zado.pointer<i8>]} {
  %f = zado.struct.gep %p[2] : <!zado.struct<(i8, i32, i16)>>
  %g = zado.struct.gep %q[0] : <i8> -> <i8>
  zado.return %f, %g : !zado.pointer<i16>, !zado.pointer<i8>
}

// expected-remark @+1 {{results: #zado.struct<7, 9> : !zado.struct<(i64, i32)>}}
zado.func @load(%p: !zado.pointer<i64>, %q: !zado.pointer<i32>) -> !zado.struct<(i64, i32)> attributes {test.interpret = [#interp.store_to_mem<7 : i64> : !zado.pointer<i64>, #interp.store_to_mem<9 : i32> : !zado.pointer<i32>]} {
  %s = zado.struct.create(%p, %q) : !zado.struct<(!zado.pointer<i64>, !zado.pointer<i32>)>
  %l = zado.struct.load_indirect %s : <(!zado.pointer<i64>, !zado.pointer<i32>)>
  zado.return %l : !zado.struct<(i64, i32)>
}

// A field whose value is no pointer cannot be read through.
// expected-error @+1 {{failed to interpret function @not_pointers}}
zado.func @not_pointers(%s: !zado.struct<(!zado.pointer<i64>)>) -> !zado.struct<(i64)> attributes {test.interpret = [#zado.struct<P> : !zado.struct<(!zado.pointer<i64>)>]} {
  // expected-note @+2 {{failed to interpret operation zado.struct.load_indirect}}
  // expected-note @+1 {{not a pointer constant}}
  %l = zado.struct.load_indirect %s : <(!zado.pointer<i64>)>
  zado.return %l : !zado.struct<(i64)>
}

// expected-error @+1 {{failed to interpret function @not_a_struct}}
zado.func @not_a_struct(%s: !zado.struct<(!zado.pointer<i64>)>) -> !zado.struct<(i64)> attributes {test.interpret = [1 : i64]} {
  // expected-note @+2 {{failed to interpret operation zado.struct.load_indirect}}
  // expected-note @+1 {{non-constant inputs}}
  %l = zado.struct.load_indirect %s : <(!zado.pointer<i64>)>
  zado.return %l : !zado.struct<(i64)>
}
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
// Constants and materialisations that refer to memory bring that memory in:
// their pointers read the values stored there.
// expected-remark @+1 {{results: 7 : i64, 7 : i64}}
zado.func @constant() -> (i64, i64) attributes {test.interpret = []} {
  %p = "zado.param.constant"() <{value = #interp.memref<{[(#interp.memory_handle<8, "0x0700000000000000">, stack, [], [])], []}, 0, 0> : !llvm.ptr}> : () -> !llvm.ptr
  %q = "zado.param.materialize"() <{value = #interp.memref<{[(#interp.memory_handle<8, "0x0700000000000000">, stack, [], [])], []}, 0, 0> : !llvm.ptr}> : () -> !llvm.ptr
  %v = llvm.load %p : !llvm.ptr -> i64
  %w = llvm.load %q : !llvm.ptr -> i64
  zado.return %v, %w : i64, i64
}
}
