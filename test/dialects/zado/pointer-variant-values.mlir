// Pointer values read and print as their address or "store_to_mem(value)",
// variant values as "{payload, index}", inside parameter expressions.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK: "test.hold"() {v = #zado.struct<16, -8, store_to_mem(5)> : !zado.struct<(pointer<index>, pointer<index>, pointer<index>)>}
"test.hold"() {v = #zado.struct<16, -8, store_to_mem(5)> : !zado.struct<(!zado.pointer<index>, !zado.pointer<index>, !zado.pointer<index>)>} : () -> ()
// The payload carries its type when it is not index.
// CHECK: "test.hold"() {v = #zado.struct<{:i32 7, 1}, {3, 0}> : !zado.struct<(variant<index, i32>, variant<index, i32>)>}
"test.hold"() {v = #zado.struct<{:i32 7, 1}, {3, 0}> : !zado.struct<(!zado.variant<index, i32>, !zado.variant<index, i32>)>} : () -> ()
// The stored value is read with the pointer's element type.
// CHECK: "test.hold"() {v = #zado.struct<store_to_mem({2, 0})> : !zado.struct<(pointer<variant<index>>)>}
"test.hold"() {v = #zado.struct<store_to_mem({2, 0})> : !zado.struct<(!zado.pointer<!zado.variant<index>>)>} : () -> ()
