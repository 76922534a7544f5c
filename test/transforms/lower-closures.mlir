// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(lower-closures)' %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(lower-closures)' --mlir-print-debuginfo %s | FileCheck %s --check-prefix=DEBUG

// Two async bodies and an unnamed closure get numbered names before their
// function. Constants are copied into the body, other outer values become
// leading arguments (in order of first use) and the operands of the
// replacing co.invoke or zado.create_closure. Entry arguments of an async
// body are byref_result, or byref_error and byref_result with throws.
// CHECK-LABEL: zado.func @f_async_closure_0(%arg0: i32) async -> i32 {
// CHECK-NEXT: %[[C:.*]] = zado.param.constant: scalar<index> = <5>
// CHECK-NEXT: "test.use"(%arg0, %[[C]])
// CHECK-LABEL: zado.func @f_async_closure_1(%arg0: i32, %arg1: !zado.pointer<i8> byref_error, %arg2: !zado.pointer<i64> byref_result) throws|async {
// CHECK-NEXT: "test.use"(%arg1, %arg2, %arg0)
// CHECK-LABEL: zado.func @f_closure_2(%arg0: i32, %arg1: i32, %arg2: i32) capturing -> i32 {
// CHECK-NEXT: "test.add"(%arg0, %arg2, %arg1)
// CHECK-LABEL: zado.func @f(
// CHECK: co.invoke[(i32) async -> i32: @f_async_closure_0](%arg0)
// CHECK-NEXT: co.invoke[(i32, !zado.pointer<i8> byref_error, !zado.pointer<i64> byref_result) throws|async -> (): @f_async_closure_1](%arg0)
// CHECK: "test.value"
// CHECK-NEXT: %[[Y:.*]] = "test.value"
// CHECK-NEXT: zado.create_closure[(i32, i32, i32) capturing -> i32: @f_closure_2](%[[Y]], %arg0)
zado.func @f(%a: i32) -> i32 {
  %c = zado.param.constant: !zado.scalar<index> = <5>
  %e0 = co.execute : i32 {
    "test.use"(%a, %c) : (i32, !zado.scalar<index>) -> ()
    zado.return %a : i32
  }
  %e1 = co.execute (%err : !zado.pointer<i8> byref_error, %res : !zado.pointer<i64> byref_result) {
    "test.use"(%err, %res, %a) : (!zado.pointer<i8>, !zado.pointer<i64>, i32) -> ()
    zado.return
  }
  %x = "test.value"(%a) : (i32) -> i32
  %y = "test.value"(%x) : (i32) -> i32
  %s = zado.stage_closure = (%z: i32) capturing -> i32 {
    %w = "test.add"(%y, %z, %a) : (i32, i32, i32) -> i32
    zado.return %w : i32
  }
  "test.use"(%e0, %e1, %s) : (!co.routine, !co.routine, !zado.generator<(i32) capturing -> i32>) -> ()
  zado.return %a : i32
}

// -----

// A non-capturing closure gets copies of the whole computation of the outer
// values it uses, in definition order, and no captures. A closure named by
// its attribute takes that name; a name already taken is made unique and
// the replacing operation names the function that was made.
// CHECK-LABEL: zado.func @named() -> index {
// CHECK-NEXT: %[[K:.*]] = zado.param.constant: scalar<index> = <7>
// CHECK-NEXT: %[[M:.*]] = "test.pure"(%[[K]])
// CHECK-NEXT: %[[N:.*]] = "test.pure2"(%[[M]], %[[K]])
// CHECK-NEXT: zado.return %[[N]]
// CHECK-LABEL: zado.func @g_closure_0_0() {
// CHECK-LABEL: zado.func @g(
// CHECK: zado.create_closure[() -> index: @named]()
// CHECK-NEXT: zado.create_closure[() -> (): @g_closure_0_0]()
zado.func @g_closure_0() {
  zado.return
}
zado.func @g() {
  %k = zado.param.constant: !zado.scalar<index> = <7>
  %m = "test.pure"(%k) : (!zado.scalar<index>) -> index
  %n = "test.pure2"(%m, %k) : (index, !zado.scalar<index>) -> index
  %t = zado.stage_closure = () -> index {
    zado.return %n : index
  } {name = "named"}
  %u = zado.stage_closure = () -> () {
    zado.return
  }
  "test.use"(%t, %u) : (!zado.generator<() -> index>, !zado.generator<() -> ()>) -> ()
  zado.return
}

// -----

// A body nested in another is outlined first; its co.invoke moves with the
// outer body, and what it captures from outside both becomes a capture of
// the outer body too.
// CHECK-LABEL: zado.func @h_async_closure_0(%arg0: i32) async {
// CHECK-LABEL: zado.func @h_async_closure_1(%arg0: i32) async {
// CHECK-NEXT: co.invoke[(i32) async -> (): @h_async_closure_0](%arg0)
// CHECK-LABEL: zado.func @h(
// CHECK-NEXT: co.invoke[(i32) async -> (): @h_async_closure_1](%arg0)
zado.func @h(%a: i32) {
  %outer = co.execute {
    %inner = co.execute {
      "test.use"(%a) : (i32) -> ()
      zado.return
    }
    zado.return
  }
  zado.return
}

// -----

// An await registers the awaiting coroutine as the callback of the awaited
// one, resumes it and suspends; then it reads the results and destroys the
// awaited coroutine. Byref slots are handed over first.
// CHECK-LABEL: zado.func @awaits(
// CHECK-NEXT: co.set_byref_error_result %arg0(%arg1) : !co.routine, !zado.pointer<i64>
// CHECK-NEXT: co.suspend (%[[SELF:.*]]) {
// CHECK-NEXT: %[[SLOT:.*]] = co.get_callback_ptr %arg0 : <struct<((!co.routine) -> (), !co.routine)>>
// CHECK-NEXT: %[[F0:.*]] = zado.struct.gep %[[SLOT]][0]
// CHECK-NEXT: %[[F1:.*]] = zado.struct.gep %[[SLOT]][1]
// CHECK-NEXT: %[[OWN:.*]] = co.resume %[[SELF]]
// CHECK-NEXT: pop.store %[[OWN]], %[[F0]]
// CHECK-NEXT: pop.store %[[SELF]], %[[F1]]
// CHECK-NEXT: %[[RESUME:.*]] = co.resume %arg0
// CHECK-NEXT: zado.call_indirect %[[RESUME]](%arg0) : (!co.routine) -> ()
// CHECK-NEXT: co.suspend.end
// CHECK-NEXT: }
// CHECK-NEXT: %[[R:.*]] = co.get_results %arg0 : i32
// CHECK-NEXT: co.destroy %arg0
// CHECK-NEXT: co.suspend
// CHECK: co.suspend.end
// CHECK-NEXT: }
// CHECK-NEXT: co.destroy %arg2
// CHECK-NEXT: "test.use"(%[[R]])
zado.func @awaits(%h: !co.routine, %p: !zado.pointer<i64>, %q: !co.routine) async {
  %r = co.await %h, %p : (!co.routine, !zado.pointer<i64>) -> i32
  co.await %q : (!co.routine) -> ()
  "test.use"(%r) : (i32) -> ()
  zado.return
}

// -----

// With a subprogram on the enclosing function, an outlined body gets its
// own, named after its number under the enclosing source name, and the
// replacing operation stands at the recorded call site.
// DEBUG-LABEL: zado.func @d_async_closure_0
// DEBUG: } loc(#[[ASYNC:loc[0-9]*]])
// DEBUG-LABEL: zado.func @d_closure_1
// DEBUG: } loc(#[[CLOSURE:loc[0-9]*]])
// DEBUG-LABEL: zado.func @d(
// DEBUG: co.invoke{{.*}} loc(#[[CALL:loc[0-9]*]])
// DEBUG: #[[CALLPOS:loc[0-9]*]] = loc("a.zelk":2:5)
// DEBUG: #subprogram = #debuginfo.subprogram<{{.*}}sourceName = <"async_closure.0" from <"d">>, linkageName = "d_async_closure_0"
// DEBUG: #subprogram1 = #debuginfo.subprogram<{{.*}}sourceName = <"closure.1" from <"d">>, linkageName = "d_closure_1"
// DEBUG: #[[ASYNC]] = loc(fused<#subprogram>[
// DEBUG: #[[CLOSURE]] = loc(fused<#subprogram1>[
// DEBUG: #[[CALL]] = loc(fused<#subprogram2>[#[[CALLPOS]]])
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"d">, linkageName = "d", subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
zado.func @d() {
  %e = co.execute {
    zado.return loc(fused<#sp>["a.zelk":2:3])
  } loc(fused<#sp>[fused<#debuginfo.call_loc<loc(fused<#sp>["a.zelk":2:5])>>["a.zelk":2:1]])
  %s = zado.stage_closure = () -> () {
    zado.return loc(fused<#sp>["a.zelk":3:3])
  } loc(fused<#sp>[fused<#debuginfo.call_loc<loc(fused<#sp>["a.zelk":3:5])>>["a.zelk":3:1]])
  "test.use"(%e, %s) : (!co.routine, !zado.generator<() -> ()>) -> () loc(fused<#sp>["a.zelk":4:1])
  zado.return loc(fused<#sp>["a.zelk":5:1])
} loc(fused<#sp>["a.zelk":1:1])
