// Canonicalisation of co.await.
// RUN: zado-opt --allow-unregistered-dialect --canonicalize --split-input-file %s | FileCheck %s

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
