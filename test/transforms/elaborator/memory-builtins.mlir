// Parameter operators that read or place interpreter memory: each runs in
// an interpreter of its own and leaves self-contained memory references.
// RUN: zado-opt --elaborate-generators %s | FileCheck %s

// CHECK-DAG: #[[ABC:.*]] = #interp.memory_handle<16, "abc\00" string>
// CHECK-DAG: #[[EMPTY:.*]] = #interp.memory_handle<16, "" string>
// CHECK-LABEL: zado.func export @main() {
// CHECK-NEXT:    zado.param.constant: i64 = <7>
// CHECK-NEXT:    zado.param.constant: pointer<si8> = <#interp.memref<{[(#[[ABC]], const_global, [], [])], []}, 0, 0>>
// CHECK-NEXT:    zado.param.constant: pointer<si8> = <#interp.memref<{[(#[[EMPTY]], const_global, [], [])], []}, 0, 0>>
// CHECK-NEXT:    zado.param.constant: string = <"abc">
// CHECK-NEXT:    zado.param.constant: string = <"hey">
// CHECK-NEXT:    zado.param.constant: string = <"">
// CHECK-NEXT:    zado.return
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator export @main() {
    zado.param.declare P: !zado.pointer<i64> = <#interp.memref<{[(#interp.memory_handle<8, "0x0700000000000000">, const_global, [], [])], []}, 0, 0> : !zado.pointer<i64>>
    %load = zado.param.constant: i64 = <load_from_mem(:!zado.pointer<i64> P)>
    %abc = zado.param.constant: !zado.pointer<si8> = <string_address("abc")>
    %empty = zado.param.constant: !zado.pointer<si8> = <string_address("")>
    // "ab" read in place, then "c" at offset 1 of "xcz" through the
    // interpreter's memory.
    zado.param.declare A: !zado.pointer<si8> = <#interp.memref<{[(#interp.memory_handle<1, "0x6162">, const_global, [], [])], []}, 0, 0> : !zado.pointer<si8>>
    zado.param.declare C: !zado.pointer<si8> = <#interp.memref<{[(#interp.memory_handle<1, "0x78637A">, const_global, [], [])], []}, 0, 1> : !zado.pointer<si8>>
    zado.param.declare AB: !zado.struct<(!zado.pointer<si8>, index)> = <#zado.struct<A, 2> : !zado.struct<(!zado.pointer<si8>, index)>>
    zado.param.declare JUSTC: !zado.struct<(!zado.pointer<si8>, index)> = <#zado.struct<C, 1> : !zado.struct<(!zado.pointer<si8>, index)>>
    %joined = zado.param.constant: !zado.string = <data_to_str(:!zado.struct<(!zado.pointer<si8>, index)> AB, [JUSTC])>
    %placed = zado.param.constant: !zado.string = <data_to_str(:!zado.struct<(!zado.pointer<si8>, index)> #zado.struct<string_address("hey"), 3> : !zado.struct<(!zado.pointer<si8>, index)>, [])>
    // A slice of length 0 reads no memory: its pointer is never looked at.
    %none = zado.param.constant: !zado.string = <data_to_str(:!zado.struct<(!zado.pointer<si8>, index)> #zado.struct<#interp.pointer<16>, 0> : !zado.struct<(!zado.pointer<si8>, index)>, [])>
    zado.return
  }
}
