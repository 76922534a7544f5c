// Folding writes a SIMD constant's lanes out one by one only up to a bound,
// and only over an element type that is a constant; otherwise the splat
// stays as written, meaning the same.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK: "test.hold"() {v = #zado<simd 3> : !zado.simd<65536, ui16>} : () -> ()
"test.hold"() {v = #zado.simd_splat<#zado<simd 3> : !zado.scalar<ui16>> : !zado.simd<65536, ui16>} : () -> ()
// CHECK: "test.hold"() {v = #zado.simd_splat<#zado<simd 3> : !zado.scalar<ui16>> : !zado.simd<65537, ui16>} : () -> ()
"test.hold"() {v = #zado.simd_splat<#zado<simd 3> : !zado.scalar<ui16>> : !zado.simd<65537, ui16>} : () -> ()
// CHECK: "test.hold"() {v = #zado.simd_splat<#zado<simd 3> : !zado.scalar<ui16>> : !zado.simd<4294967296, ui16>} : () -> ()
"test.hold"() {v = #zado.simd_splat<#zado<simd 3> : !zado.scalar<ui16>> : !zado.simd<4294967296, ui16>} : () -> ()
// CHECK: "test.hold"() {v = #zado.simd_splat<#zado<simd 3> : !zado.scalar<ui16>> : !zado.simd<8, foo>} : () -> ()
"test.hold"() {v = #zado.simd_splat<#zado<simd 3> : !zado.scalar<ui16>> : !zado.simd<8, foo>} : () -> ()
