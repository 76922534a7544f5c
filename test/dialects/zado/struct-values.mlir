// Struct values written inside parameter expressions read and print as
// "{ a, b }", each element read with its field's type, and survive bytecode.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK: "test.hold"() {v = #zado.variant<:struct<(index, i1)> { 3, true }, 0> : !zado.variant<struct<(index, i1)>, i32>} : () -> ()
"test.hold"() {v = #zado.variant<:!zado.struct<(index, i1)> {3, true}, 0> : !zado.variant<!zado.struct<(index, i1)>, i32>} : () -> ()
// CHECK: "test.hold"() {v = #zado.variant<:struct<()> {  }, 0> : !zado.variant<struct<()>>} : () -> ()
"test.hold"() {v = #zado.variant<:!zado.struct<()> {}, 0> : !zado.variant<!zado.struct<()>>} : () -> ()
// A struct nested in a struct.
// CHECK: "test.hold"() {v = #zado.struct<{ 1 }, 2> : !zado.struct<(struct<(index)>, index)>} : () -> ()
"test.hold"() {v = #zado.struct<{1}, 2> : !zado.struct<(!zado.struct<(index)>, index)>} : () -> ()
