// Printed lit IR names structs and traits by their source names: nested
// symbols give alias stems, flat ones and names ending in other characters
// do not; SIMD structs are named by element type and size.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-DAG: !Copyable = !lit.trait<@M::@Copyable>
// CHECK-DAG: !Copyable_Movable = !lit.trait<@M::@Copyable, @M::@Movable>
// CHECK-DAG: !DType = !lit.struct<@M::@DType>
// CHECK-DAG: !Foo2 = !lit.struct<@M::@Foo2>
// CHECK-DAG: !Int = !lit.struct<@M::@Int>
// CHECK-DAG: #SIMD = #lit<symbol@M::@SIMD>
// CHECK-DAG: #doc_string = #lit.doc.string<"x">
// CHECK-DAG: #loc = loc(unknown)
// CHECK-DAG: !mt_Foo2 = !lit.meta<!Foo2>
// CHECK-DAG: !Int1 = !lit.struct<#SIMD <:!DType {:dtype index}, :!Int {1}>>
// CHECK-DAG: !SIMD_f32_4 = !lit.struct<#SIMD <:!DType {:dtype f32}, :!Int {4}>>
// CHECK-DAG: !Scalar_ui8 = !lit.struct<#SIMD <:!DType {:dtype ui8}, :!Int {1}>>
// CHECK-DAG: !constrained_A = !lit.trait<@M::@A where #zado.constraint<x, #loc>>

// CHECK: "test.hold"() {v = !Foo2} : () -> ()
"test.hold"() {v = !lit.struct<@M::@Foo2>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@Foo2>} : () -> ()
"test.hold"() {v = !lit.struct<@Foo2>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<@M::@Foo_>} : () -> ()
"test.hold"() {v = !lit.struct<@M::@Foo_>} : () -> ()
// CHECK: "test.hold"() {v = !SIMD_f32_4} : () -> ()
"test.hold"() {v = !lit.struct<@M::@SIMD<:!lit.struct<@M::@DType> {:!zado.dtype f32}, :!lit.struct<@M::@Int> {4}>>} : () -> ()
// CHECK: "test.hold"() {v = !Int1} : () -> ()
"test.hold"() {v = !lit.struct<@M::@SIMD<:!lit.struct<@M::@DType> {:!zado.dtype index}, :!lit.struct<@M::@Int> {1}>>} : () -> ()
// CHECK: "test.hold"() {v = !Scalar_ui8} : () -> ()
"test.hold"() {v = !lit.struct<@M::@SIMD<:!lit.struct<@M::@DType> {:!zado.dtype ui8}, :!lit.struct<@M::@Int> {1}>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.struct<#SIMD <:!DType {:dtype ui8}, :!Int {n}>>} : () -> ()
"test.hold"() {v = !lit.struct<@M::@SIMD<:!lit.struct<@M::@DType> {:!zado.dtype ui8}, :!lit.struct<@M::@Int> {n}>>} : () -> ()
// CHECK: "test.hold"() {v = !Copyable_Movable} : () -> ()
"test.hold"() {v = !lit.trait<@M::@Copyable, @M::@Movable>} : () -> ()
// CHECK: "test.hold"() {v = !lit.trait<@M::@Copyable, @M::@Mov_>} : () -> ()
"test.hold"() {v = !lit.trait<@M::@Copyable, @M::@Mov_>} : () -> ()
// CHECK: "test.hold"() {v = !constrained_A} : () -> ()
"test.hold"() {v = !lit.trait<@M::@A where #zado.constraint<x, loc(unknown)>>} : () -> ()
// CHECK: "test.hold"() {v = !mt_Foo2} : () -> ()
"test.hold"() {v = !lit.meta<!lit.struct<@M::@Foo2>>} : () -> ()
// CHECK: "test.hold"() {v = !lit.anytrait<!Copyable>} : () -> ()
"test.hold"() {v = !lit.anytrait<!lit.trait<@M::@Copyable>>} : () -> ()
// CHECK: "test.hold"() {v = #doc_string} : () -> ()
"test.hold"() {v = #lit.doc.string<"x">} : () -> ()
