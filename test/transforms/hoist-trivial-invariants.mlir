// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(zado.func(hoist-trivial-invariants))' %s | FileCheck %s
// RUN: zado-opt --verify-diagnostics --hoist-trivial-invariants %S/Inputs/not-function-like.mlir

// A constant in a loop body moves to the start of the function; an
// operation on the loop's own argument or on a value of the body stays.
// CHECK-LABEL: zado.func @loop
// CHECK-NEXT: %[[K:.*]] = index.constant 7
// CHECK-NEXT: "test.first"
// CHECK-NEXT: hlcf.loop (%[[X:.*]] = %arg0 : index) {
// CHECK-NEXT: %[[Y:.*]] = index.add %[[X]], %[[K]]
// CHECK-NEXT: %[[V:.*]] = "test.value"
// CHECK-NEXT: index.mul %[[V]], %[[K]]
zado.func @loop(%a: index) {
  "test.first"() : () -> ()
  hlcf.loop (%x = %a : index) {
    %k = index.constant 7
    %y = index.add %x, %k
    %v = "test.value"() : () -> index
    %m = index.mul %v, %k
    "test.use"(%y, %m) : (index, index) -> ()
    hlcf.continue %y : index
  }
  zado.return
}

// -----

// An operation in a branch that uses two values from before the if lands
// right after the later definition. Memory reads and the terminator stay.
// CHECK-LABEL: zado.func @if
// CHECK-NEXT: %[[A:.*]] = "test.a"
// CHECK-NEXT: %[[B:.*]] = "test.b"
// CHECK-NEXT: %[[S:.*]] = index.add %[[A]], %[[B]]
// CHECK-NEXT: "test.between"
// CHECK-NEXT: hlcf.if
// CHECK-NEXT: pop.load
// CHECK-NEXT: "test.use"(%[[S]]
zado.func @if(%c: !zado.scalar<bool>, %p: !zado.pointer<index>) {
  %a = "test.a"() : () -> index
  %b = "test.b"() : () -> index
  "test.between"() : () -> ()
  hlcf.if %c {
    %v = pop.load %p : !zado.pointer<index>
    %s = index.add %a, %b
    "test.use"(%s, %v) : (index, index) -> ()
    hlcf.yield
  } else {
    hlcf.yield
  }
  zado.return
}

// -----

// Operations of other nodes (hlcf.for) are not hoisted out of them.
// CHECK-LABEL: zado.func @for
// CHECK: hlcf.for
// CHECK-NEXT: index.constant 3
zado.func @for(%lb: index, %ub: index, %step: index) {
  hlcf.for [%lb to %ub step %step slt add] (%iv = %lb : index) {
    %k = index.constant 3
    "test.use"(%k) : (index) -> ()
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  }
  zado.return
}

