// The element-wise and SIMD operations read and print in their own forms and
// survive bytecode.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: func.func @arith
func.func @arith(%a: !zado.simd<4, f32>, %b: !zado.simd<4, si32>, %c: i1,
                 %d: !zado.scalar<bool>, %e: !zado.simd<N, T>) {
  // CHECK: pop.abs %{{.*}} : !zado.simd<4, f32>
  %0 = pop.abs %a : !zado.simd<4, f32>
  // CHECK: pop.floordiv %{{.*}}, %{{.*}} : !zado.simd<4, si32>
  %1 = pop.floordiv %b, %b : !zado.simd<4, si32>
  // The default fast-math flags are left out; others are written.
  // CHECK: pop.mul %{{.*}}, %{{.*}} : !zado.simd<4, f32>
  %2 = pop.mul %a, %a {fastmathFlags = #pop<fmf contract>} : !zado.simd<4, f32>
  // CHECK: pop.mul %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf none>} : !zado.simd<4, f32>
  %3 = pop.mul %a, %a {fastmathFlags = #pop<fmf none>} : !zado.simd<4, f32>
  // CHECK: pop.fma %{{.*}}, %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf contract>} : !zado.simd<4, f32>
  %4 = pop.fma %a, %a, %a {fastmathFlags = #pop<fmf contract>} : !zado.simd<4, f32>
  // CHECK: pop.and %{{.*}}, %{{.*}}{{$}}
  %5 = pop.and %c, %c
  // The predicate is a bare keyword and the type is stripped.
  // CHECK: pop.cmp lt(%{{.*}}, %{{.*}}) : <4, f32>
  %6 = pop.cmp lt(%a, %a) : !zado.simd<4, f32>
  // CHECK: pop.cmp eq(%{{.*}}, %{{.*}}) : <4, si32>
  %7 = pop.cmp #zado<cmp_pred eq>(%b, %b) : <4, si32>
  // CHECK: pop.select %{{.*}}, %{{.*}}, %{{.*}} : !zado.simd<4, f32>
  %8 = pop.select %d, %a, %a : !zado.simd<4, f32>
  // A comparison of a value of parametric size gives bool lanes of that size.
  // CHECK: pop.cmp ge(%{{.*}}, %{{.*}}) : <N, T>
  %9 = pop.cmp ge(%e, %e) : <N, T>
  "test.use"(%0, %1, %2, %3, %4, %5, %6, %7, %8, %9) : (!zado.simd<4, f32>, !zado.simd<4, si32>, !zado.simd<4, f32>, !zado.simd<4, f32>, !zado.simd<4, f32>, i1, !zado.simd<4, bool>, !zado.simd<4, bool>, !zado.simd<4, f32>, !zado.simd<N, bool>) -> ()
  return
}

// CHECK-LABEL: func.func @vector
func.func @vector(%a: !zado.simd<4, si32>, %i: index, %s: !zado.scalar<si32>, %c: !zado.simd<4, bool>) {
  // CHECK: pop.simd.and %{{.*}}, %{{.*}} : <4, si32>
  %0 = pop.simd.and %a, %a : <4, si32>
  // CHECK: pop.simd.extractelement %{{.*}}[%{{.*}}] : !zado.simd<4, si32>
  %1 = pop.simd.extractelement %a[%i] : !zado.simd<4, si32>
  // The inserted value comes first.
  // CHECK: pop.simd.insertelement %{{.*}}, %{{.*}}[%{{.*}}] : !zado.simd<4, si32>{{$}}
  %2 = pop.simd.insertelement %s, %a[%i] : !zado.simd<4, si32>
  // CHECK: pop.simd.reduce_or %{{.*}} : !zado.simd<4, si32>
  %3 = pop.simd.reduce_or %a : !zado.simd<4, si32>
  // CHECK: pop.simd.select %{{.*}}, %{{.*}}, %{{.*}} : <4, si32>
  %4 = pop.simd.select %c, %a, %a : <4, si32>
  // CHECK: pop.simd.shuffle <4, si32> %{{.*}}, %{{.*}} -> <4, si32> :array<4, index> [0, 5, 2, 7]
  %5 = pop.simd.shuffle <4, si32> %a, %a -> <4, si32> :!pop.array<4, index> [0, 5, 2, 7]
  // CHECK: pop.simd.splat %{{.*}} : !zado.simd<4, si32>{{$}}
  %6 = pop.simd.splat %s : !zado.simd<4, si32>
  // CHECK: pop.simd.shuffle <4, si32> %{{.*}}, %{{.*}} -> <2, si32> :array<2, index> M
  %7 = pop.simd.shuffle <4, si32> %a, %a -> <2, si32> :!pop.array<2, index> M
  "test.use"(%0, %1, %2, %3, %4, %5, %6, %7) : (!zado.simd<4, si32>, !zado.scalar<si32>, !zado.simd<4, si32>, !zado.scalar<si32>, !zado.simd<4, si32>, !zado.simd<4, si32>, !zado.simd<4, si32>, !zado.simd<2, si32>) -> ()
  return
}
