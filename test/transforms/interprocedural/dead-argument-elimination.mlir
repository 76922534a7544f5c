// RUN: zado-opt --allow-unregistered-dialect --split-input-file --dead-argument-elimination %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --dead-argument-elimination --mlir-disable-threading %s | FileCheck %s

// An unused argument goes from the function, its argument metadata and every
// call, which also loses its tail mark. An argument passed only to the same
// position of a recursive call goes from both.
// CHECK-LABEL: zado.func @unused(%arg0: i32) -> i32 attributes {LLVMArgMetadata = [{b}]}
// CHECK-NEXT: zado.return %arg0
// CHECK-LABEL: zado.func @recursive(%arg0: i32)
// CHECK-NEXT: zado.call @recursive(%arg0) : (i32) -> ()
// CHECK-LABEL: zado.func export @main(%arg0: i32, %arg1: i32)
// CHECK-NEXT: %0 = zado.call @unused(%arg1) : (i32) -> i32
// CHECK-NEXT: zado.call @recursive(%arg1) : (i32) -> ()
module {
  zado.func @unused(%a: i32, %b: i32) -> i32 attributes {LLVMArgMetadata = [{a}, {b}]} {
    zado.return %b : i32
  }
  zado.func @recursive(%a: i32, %b: i32) {
    zado.call @recursive(%a, %b) : (i32, i32) -> ()
    "test.use"(%b) : (i32) -> ()
    zado.return
  }
  zado.func export @main(%x: i32, %y: i32) {
    %0 = zado.call tail @unused(%x, %y) : (i32, i32) -> i32
    zado.call @recursive(%x, %y) : (i32, i32) -> ()
    zado.return
  }
}

// -----

// An argument that only feeds a dead argument of another function goes in
// both, with the pure computation between them; one that reaches a return
// through pure operations stays.
// CHECK-LABEL: zado.func @sink()
// CHECK-NEXT: zado.return
// CHECK-LABEL: zado.func @feed(%arg0: index) -> index
// CHECK-NEXT: %[[S:.*]] = index.add %arg0, %arg0
// CHECK-NEXT: zado.call @sink() : () -> ()
// CHECK-NEXT: zado.return %[[S]]
module {
  zado.func @sink(%a: index) {
    zado.return
  }
  zado.func @feed(%keep: index, %drop: index) -> index {
    %d = index.add %drop, %drop
    %s = index.add %keep, %keep
    zado.call @sink(%d) : (index) -> ()
    zado.return %s : index
  }
  zado.func export @main(%x: index) {
    %0 = zado.call @feed(%x, %x) : (index, index) -> index
    zado.return
  }
}

// -----

// Kept: uses with side effects, a non-return terminator, an operand that
// also reaches a live position of the same call (the caller is surveyed
// first, so both positions wait on the callee), exported and address-taken
// functions.
// CHECK-LABEL: zado.func @effect(%arg0: i32)
// CHECK-LABEL: zado.func @yielded(%arg0: index, %arg1: !zado.scalar<bool>)
// CHECK-LABEL: zado.func @twice(%arg0: i32)
// CHECK-NEXT: zado.call @pair(%arg0) : (i32) -> ()
// CHECK-LABEL: zado.func @pair(%arg0: i32)
// CHECK-NEXT: "test.effect"(%arg0)
// CHECK-LABEL: zado.func export @exported(%arg0: i32)
// CHECK-LABEL: zado.func @taken(%arg0: i32)
module {
  zado.func @effect(%a: i32) {
    "test.effect"(%a) : (i32) -> ()
    zado.return
  }
  zado.func @yielded(%a: index, %c: !zado.scalar<bool>) {
    "test.effect"(%c) : (!zado.scalar<bool>) -> ()
    %r = hlcf.if %c -> index {
      hlcf.yield %a : index
    } else {
      hlcf.yield %a : index
    }
    zado.return
  }
  zado.func @twice(%a: i32) {
    zado.call @pair(%a, %a) : (i32, i32) -> ()
    zado.return
  }
  zado.func @pair(%a: i32, %b: i32) {
    "test.effect"(%b) : (i32) -> ()
    zado.return
  }
  zado.func export @exported(%a: i32) {
    zado.return
  }
  zado.func @taken(%a: i32) {
    zado.return
  }
  zado.func export @main(%x: i32, %i: index, %c: !zado.scalar<bool>) {
    zado.call @effect(%x) : (i32) -> ()
    zado.call @yielded(%i, %c) : (index, !zado.scalar<bool>) -> ()
    zado.call @twice(%x) : (i32) -> ()
    zado.call @taken(%x) : (i32) -> ()
    "test.ref"() {f = #zado.symbol.constant<@taken> : !zado.generator<(i32) -> ()>} : () -> ()
    zado.return
  }
}
