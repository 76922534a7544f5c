// Values of lit types inside parameter expressions: struct constants in
// their short and long forms, stored references, reference packs, origin
// sets and struct type values written by their symbol.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-DAG: #T = #lit<symbol@M::@T>

// CHECK: "test.hold"() {v = !lit.struct<@S<:!lit.struct<@T> {}>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!lit.struct<@T> {}>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:!lit.struct<@T> {4}>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!lit.struct<@T> {4}>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:!lit.struct<@T> {:i1 true}>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!lit.struct<@T> {:i1 true}>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:!lit.struct<@T> {n}>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!lit.struct<@T> {n}>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:!lit.struct<@T> {_mlir_value = to_builtin(:scalar<index> add(from_builtin(n), 1))}>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!lit.struct<@T> {_mlir_value = add(n, 1)}>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:!lit.struct<@T> {a = 1, "b c": i1 = false}>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!lit.struct<@T> {a = 1, "b c": i1 = false}>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:!lit.ref<i32, mut *[0,0]> store_to_mem(7)>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!lit.ref<i32, mut *[0,0]> store_to_mem(7)>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:!lit.ref.pack<:param_list<type> [i32], mut *[0,0]> <store_to_mem(1)>>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!lit.ref.pack<:!zado.param_list<!zado.type> [i32], mut *[0,0]> <store_to_mem(1)>>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:meta<!lit.struct<@T, <"U": type>>> @T<:type i8>>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!lit.meta<!lit.struct<@T, <"U": !zado.type>>> @T<:!zado.type i8>>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:!lit.anytrait<<@Tr>> @T<:type i8>>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!lit.anytrait<<@Tr>> @T<:!zado.type i8>>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:origin.set {(m) c, mut a, imm b}>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!lit.origin.set {mut a, imm b, (m) c}>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:origin.set {}>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!lit.origin.set {}>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:meta<i32> i32, :trait<@A> i64, :origin<true> a, :origin.set {}>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:meta<i32> i32, :trait<@A> i64, :origin<true> a, :origin.set {}>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@S<:type !lit.struct<#T <:type i8>>>>} : () -> ()
"test.hold"() {v = !lit.struct<@S<:!zado.type @M::@T<:!zado.type i8>>>} : () -> ()
