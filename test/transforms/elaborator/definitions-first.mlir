// A scope's parameter definitions are elaborated before the operations that
// use them, in the order they depend on each other, wherever they stand in
// the scope: a function body, a decided branch, each copy of a loop body.
// RUN: zado-opt --split-input-file --elaborate-generators %s | FileCheck %s
// RUN: zado-opt --split-input-file --elaborate-generators=use-parametric-interpret=true %s | FileCheck %s

// CHECK-LABEL: zado.func export @main() -> index {
// CHECK-NEXT:    %index9 = zado.param.constant = <9>
// CHECK-NEXT:    zado.return %index9 : index
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @addone(%a: index) -> index {
    %one = index.constant 1
    %r = index.add %a, %one
    zado.return %r : index
  }
  zado.generator export @main() -> index {
    %c = zado.param.constant = <add(M, R)>
    zado.param.declare M: index = <add(R, -1)>
    zado.param.apply R = [(index) -> index: @addone](4)
    zado.return %c : index
  }
}

// -----

// CHECK-LABEL: zado.func export @branch() -> index {
// CHECK-NEXT:    %index9 = zado.param.constant = <9>
// CHECK-NEXT:    zado.return %index9 : index
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @addone(%a: index) -> index {
    %one = index.constant 1
    %r = index.add %a, %one
    zado.return %r : index
  }
  zado.generator export @branch() -> index {
    %r = zado.param.if <true> -> index {
      %c = zado.param.constant = <add(M, R)>
      zado.param.declare M: index = <add(R, -1)>
      zado.param.apply R = [(index) -> index: @addone](4)
      zado.param.yield %c : index
    } else {
      %z = zado.param.constant = <0>
      zado.param.yield %z : index
    }
    zado.return %r : index
  }
}

// -----

// Each copy computes its own definitions from its own value.
// CHECK-LABEL: zado.func export @loop() -> index {
// CHECK-NEXT:    %idx0 = index.constant 0
// CHECK-NEXT:    %index1 = zado.param.constant = <1>
// CHECK-NEXT:    %0 = index.add %idx0, %index1
// CHECK-NEXT:    %index3 = zado.param.constant = <3>
// CHECK-NEXT:    %1 = index.add %0, %index3
// CHECK-NEXT:    zado.return %1 : index
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @below<N>(%i: index) -> i1 {
    %n = zado.param.constant = <N>
    %c = index.cmp slt(%i, %n)
    zado.return %c : i1
  }
  zado.generator @next(%p: !zado.pointer<index> read_mem, %r: !zado.pointer<index> byref_result) {
    %i = pop.load %p : !zado.pointer<index>
    %one = index.constant 1
    %j = index.add %i, %one
    pop.store %j, %r : !zado.pointer<index>
    zado.return
  }
  zado.generator export @loop() -> index {
    %z = index.constant 0
    %l = zado.param.for i: index in :index 0
        has_next :!zado.generator<(index) -> i1> @below<1>
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next
        (%acc = %z : index) -> index {
      %c = zado.param.constant = <add(D, 1)>
      %s = index.add %acc, %c
      zado.param.declare D: index = <add(i, i)>
      zado.param.for.continue %s : index
    } else {
      zado.param.for.break %z : index
    }
    zado.return %l : index
  }
}

// -----

// A signature may name a parameter defined in the body (an application
// lifted out of an argument or result type): the function's own types are
// made concrete once that definition has its value.
// CHECK-LABEL: zado.func @"widen,N=3"(%arg0: !zado.simd<4, f32>) -> !zado.simd<4, f32> {
// CHECK-NEXT:    zado.return %arg0 : !zado.simd<4, f32>
// CHECK:       zado.func export @caller(%arg0: !zado.simd<4, f32>) -> !zado.simd<4, f32> {
// CHECK-NEXT:    %0 = zado.call @"widen,N=3"(%arg0) : (!zado.simd<4, f32>) -> !zado.simd<4, f32>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @addone(%a: index) -> index {
    %one = index.constant 1
    %r = index.add %a, %one
    zado.return %r : index
  }
  zado.generator @widen<N>(%v: !zado.simd<W, f32>) -> !zado.simd<W, f32> {
    zado.param.apply W = [(index) -> index: @addone](N)
    zado.return %v : !zado.simd<W, f32>
  }
  zado.generator export @caller(%v: !zado.simd<4, f32>) -> !zado.simd<4, f32> {
    %0 = zado.call @widen<3>(%v) : (!zado.simd<4, f32>) -> !zado.simd<4, f32>
    zado.return %0 : !zado.simd<4, f32>
  }
}
