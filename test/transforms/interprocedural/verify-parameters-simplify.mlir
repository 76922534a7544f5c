// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-parameters=simplify %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-parameters=simplify --mlir-disable-threading %s | FileCheck %s

// Bound values reach every use in the scope and in nested scopes, in
// dependency order, and the declarations go; a rebind that became a
// conversion to its own type goes too. Parameters the owner or a nested
// declaration declares stay symbolic; the top-level declaration keeps its
// own attributes, a nested one gets its substituted.
// CHECK-LABEL: zado.generator @g<N>(%arg0: !zado.simd<4, f32>)
// CHECK-NEXT: zado.param.constant = <5>
// CHECK-NEXT: zado.param.constant = <N>
// CHECK-NEXT: zado.param.declare.region nested = <M>(%arg1: !zado.simd<4, f32>) -> !zado.simd<4, f32> {
// CHECK-NEXT: zado.param.constant = <{{.*}}add(from_builtin(M), 4))>
// CHECK-NEXT: zado.return %arg1 : !zado.simd<4, f32>
// CHECK: "test.use"(%arg0) : (!zado.simd<4, f32>) -> ()
// CHECK-NEXT: zado.return %arg0 : !zado.simd<4, f32>
zado.generator @g<N>(%v: !zado.simd<4, f32>) -> !zado.simd<4, f32> {
  zado.param.declare b = <add(a, 1)>
  zado.param.declare a = <4>
  %b = zado.param.constant = <b>
  %n = zado.param.constant = <N>
  zado.param.declare.region nested = <M>(%x: !zado.simd<a, f32>) -> !zado.simd<a, f32> {
    %m = zado.param.constant = <add(M, a)>
    zado.return %x : !zado.simd<a, f32>
  }
  %r = zado.rebind %v : !zado.simd<4, f32> to !zado.simd<a, f32>
  "test.use"(%r) : (!zado.simd<a, f32>) -> ()
  zado.return %v : !zado.simd<4, f32>
}


// -----

// A parameter that another parameter operation declares stays symbolic,
// with what it is defined from substituted.
// CHECK-LABEL: zado.generator @applied
// CHECK-NEXT: zado.param.apply p = [(index) -> index: @seven](3)
// CHECK-NEXT: zado.param.constant = <p>
zado.generator @seven(%x: index) -> index {
  zado.return %x : index
}
zado.generator @applied() {
  zado.param.declare three = <3>
  zado.param.apply p = [(index) -> index: @seven](three)
  %p = zado.param.constant = <p>
  zado.return
}
