// Literals of SIMD elements by DType, and sugar kinds written as strings.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s --emit-bytecode | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: test.ok
// CHECK-SAME: a = #zado.simd<127, -128> : !zado.simd<2, si8>
// CHECK-SAME: b = #zado<simd 255> : !zado.scalar<ui8>
// CHECK-SAME: c = #zado.simd<true, false> : !zado.simd<2, bool>
// CHECK-SAME: d = #zado.simd<"1.5", "0.099976"> : !zado.simd<2, f16>
// CHECK-SAME: e = #zado<simd -1> : !zado.scalar<index>
// CHECK-SAME: f = #zado<simd 18446744073709551615> : !zado.scalar<uindex>
// CHECK-SAME: g = #zado<sugar preserved, !zado.type, T, i32> : !zado.type
"test.ok"() {a = #zado<simd <127, -128>> : !zado.simd<2, si8>,
             b = #zado<simd 255> : !zado.scalar<ui8>,
             c = #zado<simd <true, false>> : !zado.simd<2, bool>,
             d = #zado<simd <"1.5", "0.1">> : !zado.simd<2, f16>,
             e = #zado<simd -1> : !zado.scalar<index>,
             f = #zado<simd 18446744073709551615> : !zado.scalar<uindex>,
             g = #zado<sugar "preserved", !zado.type, T, i32>} : () -> ()
