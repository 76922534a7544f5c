// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s --emit-bytecode | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// Every co operation and the handle type in their custom syntax, read back
// from text and from bytecode.

// CHECK-LABEL: func.func private @handle_type(!co.routine)
func.func private @handle_type(!co.routine)

// CHECK-LABEL: func.func @coroutines(
// CHECK-SAME: %[[A:.*]]: i32, %[[P:.*]]: !zado.pointer<i32>, %[[E:.*]]: !zado.pointer<i8>)
func.func @coroutines(%a: i32, %p: !zado.pointer<i32>, %e: !zado.pointer<i8>) {
  // The callee follows the name without a blank; the slots of an async
  // callee are left out of co.invoke and passed to co.hot_invoke.
  // CHECK: %[[H:.*]] = co.invoke[(i32, !zado.pointer<i32> byref_result) async -> i32: @g](%[[A]])
  %h = co.invoke[!zado.generator<(i32, !zado.pointer<i32> byref_result) async -> i32>: @g](%a)
  // CHECK: co.invoke[() async -> (): @n]()
  %n = co.invoke[!zado.generator<() async -> ()>: @n]()
  // CHECK: %{{.*}} = co.hot_invoke[(i32, !zado.pointer<i32> byref_result) async -> i32: @g](%[[A]], %[[P]])
  %r = co.hot_invoke[!zado.generator<(i32, !zado.pointer<i32> byref_result) async -> i32>: @g](%a, %p)

  // CHECK: %[[X:.*]] = co.execute : i32 (%[[S:.*]] : !zado.pointer<i32> byref_result) {
  // CHECK-NEXT: "test.use"(%[[S]])
  %x = co.execute : i32 (%s : !zado.pointer<i32> byref_result) {
    "test.use"(%s) : (!zado.pointer<i32>) -> ()
    "test.ret"() : () -> ()
  }
  // CHECK: %[[Y:.*]] = co.execute {
  %y = co.execute {
    "test.ret"() : () -> ()
  }
  // CHECK: co.execute : i32, f32 (%{{.*}} : !zado.pointer<i8> byref_error, %{{.*}} : !zado.pointer<i32> byref_result) {
  %z = co.execute : i32, f32 (%e1 : !zado.pointer<i8> byref_error, %r1 : !zado.pointer<i32> byref_result) {
    "test.ret"() : () -> ()
  } {note}

  // CHECK: co.await %[[H]], %[[P]] : (!co.routine, !zado.pointer<i32>) -> i32
  %v = co.await %h, %p : (!co.routine, !zado.pointer<i32>) -> i32
  // CHECK: co.await %[[Y]] : (!co.routine) -> ()
  co.await %y : (!co.routine) -> ()
  // CHECK: co.destroy %[[X]]{{$}}
  co.destroy %x
  // CHECK: %result, %error = co.get_byref_error_result %[[X]] : !zado.pointer<i32>, !zado.pointer<i8>
  %result, %error = co.get_byref_error_result %x : !zado.pointer<i32>, !zado.pointer<i8>
  // CHECK: %result_0 = co.get_byref_error_result %[[X]] : !zado.pointer<i32>
  %only = co.get_byref_error_result %x : !zado.pointer<i32>
  // The callback pointer and the resume function are written in short form.
  // CHECK: co.get_callback_ptr %[[X]] : <i8>
  %cb = co.get_callback_ptr %x : !zado.pointer<i8>
  // CHECK: co.resume %[[X]] : <(!co.routine) -> ()>
  %fn = co.resume %x : <(!co.routine) -> ()>
  // CHECK: co.get_results %[[X]] : i32, i64
  %rs:2 = co.get_results %x : i32, i64
  // CHECK: co.get_results %[[X]]{{$}}
  co.get_results %x
  // CHECK: co.handle  : i32{{$}}
  %hd = co.handle : i32
  // CHECK: co.handle {{$}}
  %hd2 = co.handle
  // CHECK: co.set_byref_error_result %[[X]](%[[P]], %[[E]]) : !co.routine, !zado.pointer<i32>, !zado.pointer<i8>
  co.set_byref_error_result %x(%p, %e) : !co.routine, !zado.pointer<i32>, !zado.pointer<i8>
  // A trailing comma without an error slot reads as the result slot alone.
  // CHECK: co.set_byref_error_result %[[X]](%[[P]]) : !co.routine, !zado.pointer<i32>
  co.set_byref_error_result %x(%p,) : !co.routine, !zado.pointer<i32>
  // CHECK: co.set_results %[[X]](%[[A]], %[[A]]) : i32, i32
  co.set_results %x(%a, %a) : i32, i32
  // CHECK: co.set_results %[[X]](){{$}}
  co.set_results %x()
  // CHECK: co.suspend (%hdl) {
  // CHECK-NEXT: "test.use"(%hdl) : (!co.routine) -> ()
  // CHECK-NEXT: co.suspend.end
  co.suspend (%hdl) {
    "test.use"(%hdl) : (!co.routine) -> ()
    co.suspend.end
  }
  // CHECK: co.suspend {
  // CHECK-NEXT: co.suspend.end {note}
  co.suspend {
    co.suspend.end {note}
  }
  return
}

// Inside a function that returns a handle, the handle is that coroutine's.
// CHECK-LABEL: zado.func @returns_handle() -> !co.routine {
// CHECK-NEXT: co.handle  : i32
zado.func @returns_handle() -> !co.routine {
  %h = co.handle : i32
  "test.ret"(%h) : (!co.routine) -> ()
}
