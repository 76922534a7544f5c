// Canonicalisation of co.await.
// RUN: zado-opt --allow-unregistered-dialect --canonicalize --split-input-file %s | FileCheck %s --strict-whitespace

// Awaiting a coroutine that nothing else uses calls its function at once:
// the invoke's operands, then the await's slots, error slot first.
// CHECK-LABEL: func.func @await_invoke
// CHECK-SAME: (%[[A:.*]]: i32, %[[R:.*]]: !zado.pointer<i32>, %[[E:.*]]: !zado.pointer<i8>)
// CHECK-NEXT: %[[V:.*]] = co.hot_invoke[(i32, !zado.pointer<i8>, !zado.pointer<i32> byref_result) throws|async -> i32: @g](%[[A]], %[[E]], %[[R]])
// CHECK-NEXT: "test.use"(%[[V]])
// CHECK-NOT: co.invoke
func.func @await_invoke(%a: i32, %r: !zado.pointer<i32>, %e: !zado.pointer<i8>) {
  %h = co.invoke[!zado.generator<(i32, !zado.pointer<i8>, !zado.pointer<i32> byref_result) throws|async -> i32>: @g](%a)
  %v = co.await %h, %r, %e : (!co.routine, !zado.pointer<i32>, !zado.pointer<i8>) -> i32
  "test.use"(%v) : (i32) -> ()
  return
}

// A handle that is also destroyed, or that comes from outside, stays
// awaited.
// CHECK-LABEL: func.func @kept
// CHECK: %[[H:.*]] = co.invoke
// CHECK-NEXT: co.await %[[H]]
// CHECK-NEXT: co.destroy %[[H]]
// CHECK-NEXT: co.await %arg0
func.func @kept(%arg: !co.routine) {
  %h = co.invoke[!zado.generator<() async -> ()>: @n]()
  co.await %h : (!co.routine) -> ()
  co.destroy %h
  co.await %arg : (!co.routine) -> ()
  return
}

// -----

// Awaiting a co.execute runs its body in place, its slot bound to the
// await's; a body that ends in its only return leaves no scope behind.
// CHECK-LABEL: zado.func @await_execute
// CHECK-SAME: (%[[R:.*]]: !zado.pointer<i32>)
// CHECK-NEXT: "test.store"(%[[R]])
// CHECK-NEXT: %[[V:.*]] = "test.value"
// CHECK-NEXT: "test.use"(%[[V]])
// CHECK-NOT: co.
zado.func @await_execute(%r: !zado.pointer<i32>) {
  %h = co.execute : i32 (%slot : !zado.pointer<i32> byref_result) {
    "test.store"(%slot) : (!zado.pointer<i32>) -> ()
    %v = "test.value"() : () -> i32
    zado.return %v : i32
  }
  %v = co.await %h, %r : (!co.routine, !zado.pointer<i32>) -> i32
  "test.use"(%v) : (i32) -> ()
  zado.return
}

// The body takes the error slot first, the result slot last: the await's
// last operand binds the first argument.
// CHECK-LABEL: zado.func @await_execute_two_slots
// CHECK-SAME: (%[[R:.*]]: !zado.pointer<i32>, %[[E:.*]]: !zado.pointer<i8>)
// CHECK-NEXT: "test.slots"(%[[E]], %[[R]])
zado.func @await_execute_two_slots(%r: !zado.pointer<i32>, %e: !zado.pointer<i8>) {
  %h = co.execute (%err : !zado.pointer<i8> byref_error, %res : !zado.pointer<i32> byref_result) {
    "test.slots"(%err, %res) : (!zado.pointer<i8>, !zado.pointer<i32>) -> ()
    zado.return
  }
  co.await %h, %r, %e : (!co.routine, !zado.pointer<i32>, !zado.pointer<i8>) -> ()
  zado.return
}

// A body that returns from two places stays in an "inlined_cf_scope" loop
// whose breaks replace the returns.
// CHECK-LABEL: zado.func @await_execute_two_returns
// CHECK: %[[L:.*]] = hlcf.loop "inlined_cf_scope" () -> i32 {
// CHECK: hlcf.break "inlined_cf_scope" %{{.*}} : i32
// CHECK: hlcf.break "inlined_cf_scope" %{{.*}} : i32
// CHECK: "test.use"(%[[L]])
zado.func @await_execute_two_returns(%c: !zado.scalar<bool>, %a: i32, %b: i32) {
  %h = co.execute : i32 {
    hlcf.loop {
      hlcf.if %c { zado.return %a : i32 } else { "test.else"() : () -> () hlcf.yield }
      hlcf.continue
    }
    zado.return %b : i32
  }
  %v = co.await %h : (!co.routine) -> i32
  "test.use"(%v) : (i32) -> ()
  zado.return
}

// Slots that do not fit the body's arguments, in number or in order, and a
// handle with another use keep the await.
// CHECK-LABEL: zado.func @await_execute_kept
// CHECK-COUNT-3: co.await
zado.func @await_execute_kept(%r: !zado.pointer<i32>, %e: !zado.pointer<i8>) {
  %h1 = co.execute (%err : !zado.pointer<i8> byref_error, %res : !zado.pointer<i32> byref_result) {
    zado.return
  }
  co.await %h1, %r : (!co.routine, !zado.pointer<i32>) -> ()
  %h2 = co.execute (%res : !zado.pointer<i32> byref_error, %err : !zado.pointer<i8> byref_result) {
    zado.return
  }
  co.await %h2, %r, %e : (!co.routine, !zado.pointer<i32>, !zado.pointer<i8>) -> ()
  %h3 = co.execute {
    zado.return
  }
  co.await %h3 : (!co.routine) -> ()
  co.destroy %h3
  zado.return
}
