// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(lower-async-functions)' %s | FileCheck %s

// An async function that is only invoked gets a ramp and a resume function;
// one nothing starts is erased. The ramp makes the frame (header, results,
// then slots), records the resume function and stores the arguments (on
// this path every argument the body uses lives in the frame, after the
// other slots) and returns the frame as a handle without running any code.
// A value used after a suspension point is stored after its definition and
// reloaded in each later segment; suspension points are numbered 1, 2, ...;
// returned values go to the results struct.
// CHECK-NOT: @unused
// CHECK-LABEL: zado.func @cold_ramp(
// CHECK-SAME: %arg0: i32, %arg1: i32) -> !zado.pointer<[[HDR:struct<\(i32, pointer<none>, \(!zado.pointer<none>\) -> \(\), pointer<none>, pointer<none>, pointer<none>]])>> {
// CHECK-NEXT: %[[SIZE:.*]] = index.constant 64
// CHECK-NEXT: %[[ALIGN:.*]] = index.constant 8
// CHECK-NEXT: %[[F:.*]] = pop.aligned_alloc %[[ALIGN]], %[[SIZE]] : <[[HDR]], struct<(i32)>, i32, i32, i32)>>
// CHECK-NEXT: %[[ZERO:.*]] = zado.param.constant: i32 = <0>
// CHECK-NEXT: %[[STATE:.*]] = zado.struct.gep %[[F]][0]
// CHECK-NEXT: pop.store %[[ZERO]], %[[STATE]]
// CHECK-NEXT: %[[RF:.*]] = zado.struct.gep %[[F]][1]
// CHECK-NEXT: %[[R:.*]] = zado.create_closure[{{.*}}: @cold_resume]()
// CHECK-NEXT: %[[RP:.*]] = pop.pointer.bitcast %[[R]]
// CHECK-NEXT: pop.store %[[RP]], %[[RF]]
// CHECK-NEXT: %[[A0:.*]] = zado.struct.gep %[[F]][8]
// CHECK-NEXT: pop.store %arg0, %[[A0]]
// CHECK-NEXT: %[[A1:.*]] = zado.struct.gep %[[F]][9]
// CHECK-NEXT: pop.store %arg1, %[[A1]]
// CHECK-NEXT: %[[H:.*]] = pop.pointer.bitcast %[[F]] {{.*}} to !zado.pointer<[[HDR]])>>
// CHECK-NEXT: zado.return %[[H]]
// CHECK-LABEL: zado.func @cold_resume(
// CHECK-SAME: %arg0: !zado.pointer<[[HDR]], struct<(i32)>, i32, i32, i32)>>) attributes {coroutineType = !zado.[[HDR]], struct<(i32)>, i32, i32, i32)>} {
// CHECK-NEXT: %[[G:.*]] = zado.struct.gep %arg0[8]
// CHECK-NEXT: %[[A:.*]] = pop.load %[[G]]
// CHECK-NEXT: %[[X:.*]] = "test.value"(%[[A]])
// CHECK-NEXT: %[[XS:.*]] = zado.struct.gep %arg0[7]
// CHECK-NEXT: pop.store %[[X]], %[[XS]]
// CHECK-NEXT: %[[ONE:.*]] = zado.param.constant: i32 = <1>
// CHECK-NEXT: %[[S1:.*]] = zado.struct.gep %arg0[0]
// CHECK-NEXT: pop.store %[[ONE]], %[[S1]]
// CHECK-NEXT: co.suspend {
// CHECK: %[[XG:.*]] = zado.struct.gep %arg0[7]
// CHECK-NEXT: %[[X1:.*]] = pop.load %[[XG]]
// CHECK-NEXT: %[[BG:.*]] = zado.struct.gep %arg0[9]
// CHECK-NEXT: %[[B:.*]] = pop.load %[[BG]]
// CHECK-NEXT: "test.use"(%[[X1]], %[[B]])
// CHECK-NEXT: %[[TWO:.*]] = zado.param.constant: i32 = <2>
// CHECK-NEXT: %[[S2:.*]] = zado.struct.gep %arg0[0]
// CHECK-NEXT: pop.store %[[TWO]], %[[S2]]
// CHECK-NEXT: co.suspend {
// CHECK: %[[XG2:.*]] = zado.struct.gep %arg0[7]
// CHECK-NEXT: %[[X2:.*]] = pop.load %[[XG2]]
// CHECK-NEXT: %[[RS:.*]] = zado.struct.gep %arg0[6]
// CHECK-NEXT: %[[R0:.*]] = zado.struct.gep %[[RS]][0]
// CHECK-NEXT: pop.store %[[X2]], %[[R0]]
// CHECK-NEXT: zado.return{{$}}
// CHECK-LABEL: zado.func @starts_cold(
// CHECK-SAME: %arg0: i32) -> !zado.pointer<[[HDR]])>> {
// CHECK-NEXT: %[[C:.*]] = zado.call @cold_ramp(%arg0, %arg0) : (i32, i32) -> !zado.pointer<[[HDR]])>>
// CHECK-NEXT: zado.return %[[C]]
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @cold(%a: i32, %b: i32) async -> i32 {
  %x = "test.value"(%a) : (i32) -> i32
  co.suspend {
    co.suspend.end
  }
  "test.use"(%x, %b) : (i32, i32) -> ()
  co.suspend {
    co.suspend.end
  }
  zado.return %x : i32
}
zado.func @unused() async {
  co.suspend {
    co.suspend.end
  }
  zado.return
}
zado.func @starts_cold(%a: i32) -> !co.routine {
  %h = co.invoke[!zado.generator<(i32, i32) async -> i32>: @cold](%a, %a)
  zado.return %h : !co.routine
}
}

// -----

// A hot invoke, in an async function as anywhere, is a call of the
// callee's hot ramp with a continuation that does nothing: the callee has
// completed when its hot ramp returns, so its results are read from its
// frame right away and the frame is freed; the caller does not suspend.
// A function only hot-invoked gets a hot ramp and a resume function, one
// started both ways all three.
//
// A hot ramp that completes without suspending stores its results, then
// calls the continuation right before returning the frame: a tail call, not
// a musttail one, since the hot ramp returns the frame and the continuation
// returns nothing. One that reaches a suspension point stores that point's
// number (the same as in the resume function), runs its body and returns
// the frame. The ramp has no by-reference inputs: their pointers come
// through header fields 4 and 5, which the hot ramp fills from its own
// inputs.
// CHECK-LABEL: zado.func @hot_hot_ramp(
// CHECK-SAME: %arg0: !zado.generator<(!zado.pointer<none>) -> ()>, %arg1: !zado.pointer<none>, %arg2: i32) -> !zado.pointer<[[HDR:struct<\(i32, pointer<none>, \(!zado.pointer<none>\) -> \(\), pointer<none>, pointer<none>, pointer<none>]])>> {
// CHECK: %[[F:.*]] = pop.aligned_alloc
// CHECK: zado.create_closure[{{.*}}: @hot_resume]()
// CHECK: %[[CF:.*]] = zado.struct.gep %[[F]][3]
// CHECK-NEXT: pop.store %arg1, %[[CF]]
// CHECK-NEXT: %[[CB:.*]] = zado.struct.gep %[[F]][2]
// CHECK-NEXT: pop.store %arg0, %[[CB]]
// CHECK: %[[H:.*]] = pop.pointer.bitcast %[[F]]
// CHECK-NEXT: %[[X:.*]] = "test.value"(%arg2)
// CHECK-NEXT: %[[RS:.*]] = zado.struct.gep %[[F]][6]
// CHECK-NEXT: %[[R0:.*]] = zado.struct.gep %[[RS]][0]
// CHECK-NEXT: pop.store %[[X]], %[[R0]]
// CHECK-NEXT: zado.call_indirect tail %arg0(%arg1) : (!zado.pointer<none>) -> ()
// CHECK-NEXT: zado.return %[[H]]
// CHECK-LABEL: zado.func @hot_resume(
// CHECK-LABEL: zado.func @both_hot_ramp(
// CHECK-SAME: %arg0: !zado.generator<(!zado.pointer<none>) -> ()>, %arg1: !zado.pointer<none>, %arg2: i32, %arg3: !zado.pointer<i8>, %arg4: !zado.pointer<i64>) -> !zado.pointer<[[HDR]])>> {
// CHECK: %[[F:.*]] = pop.aligned_alloc
// CHECK: %[[E:.*]] = zado.struct.gep %[[F]][4]
// CHECK-NEXT: %[[EP:.*]] = pop.pointer.bitcast %[[E]] : !zado.pointer<pointer<none>> to !zado.pointer<pointer<i8>>
// CHECK-NEXT: pop.store %arg3, %[[EP]]
// CHECK-NEXT: %[[R:.*]] = zado.struct.gep %[[F]][5]
// CHECK-NEXT: %[[RP:.*]] = pop.pointer.bitcast %[[R]] : !zado.pointer<pointer<none>> to !zado.pointer<pointer<i64>>
// CHECK-NEXT: pop.store %arg4, %[[RP]]
// CHECK-NEXT: %[[H:.*]] = pop.pointer.bitcast %[[F]]
// CHECK-NEXT: "test.before"(%arg2)
// CHECK-NEXT: %[[ONE:.*]] = zado.param.constant: i32 = <1>
// CHECK-NEXT: %[[S:.*]] = zado.struct.gep %[[F]][0]
// CHECK-NEXT: pop.store %[[ONE]], %[[S]]
// CHECK-NEXT: "test.in_suspension"()
// CHECK-NEXT: zado.return %[[H]]
// CHECK-NEXT: }
// CHECK-LABEL: zado.func @both_ramp(
// CHECK-SAME: %arg0: i32) -> !zado.pointer<[[HDR]])>> {
// CHECK-LABEL: zado.func @both_resume(
// CHECK: zado.param.constant: i32 = <1>
// CHECK: co.suspend {
// CHECK-NEXT: "test.in_suspension"()
// CHECK-NEXT: co.suspend.end
// CHECK: %[[EG:.*]] = zado.struct.gep %arg0[4]
// CHECK-NEXT: %[[EL:.*]] = pop.load %[[EG]] : !zado.pointer<pointer<none>>
// CHECK-NEXT: %[[E:.*]] = pop.pointer.bitcast %[[EL]] : !zado.pointer<none> to !zado.pointer<i8>
// CHECK-NEXT: %[[RG:.*]] = zado.struct.gep %arg0[5]
// CHECK-NEXT: %[[RL:.*]] = pop.load %[[RG]] : !zado.pointer<pointer<none>>
// CHECK-NEXT: %[[R:.*]] = pop.pointer.bitcast %[[RL]] : !zado.pointer<none> to !zado.pointer<i64>
// CHECK-NEXT: "test.use"(%[[E]], %[[R]])
// CHECK-LABEL: zado.func @caller_resume(
// CHECK-NOT: co.suspend
// CHECK: %[[A:.*]] = pop.load
// CHECK-NEXT: %[[NC:.*]] = zado.create_closure[(!zado.pointer<none>) -> (): @__zelk_coroutine_done]()
// CHECK-NEXT: %[[NF:.*]] = zado.param.constant: pointer<none> = <#interp.uninitmem>
// CHECK-NEXT: %[[CALLEE:.*]] = zado.call @hot_hot_ramp(%[[NC]], %[[NF]], %[[A]])
// CHECK-NEXT: %[[TYPED:.*]] = pop.pointer.bitcast %[[CALLEE]] : !zado.pointer<[[HDR]])>> to !zado.pointer<[[HDR]], struct<(i32)>)>>
// CHECK-NEXT: %[[RESULTS:.*]] = zado.struct.gep %[[TYPED]][6]
// CHECK-NEXT: %[[V:.*]] = zado.struct.gep %[[RESULTS]][0]
// CHECK-NEXT: %[[VL:.*]] = pop.load %[[V]]
// CHECK-NEXT: pop.aligned_free %[[CALLEE]]
// CHECK: %[[BOTH:.*]] = zado.call @both_hot_ramp(
// CHECK-NEXT: pop.aligned_free %[[BOTH]]
// CHECK: pop.store %[[VL]]
// CHECK-NOT: co.suspend
// CHECK-LABEL: zado.func @main(
// CHECK-NEXT: %[[C:.*]] = zado.call @caller_ramp(%arg0, %arg1, %arg2)
// CHECK-NEXT: %[[G:.*]] = zado.call @both_ramp(%arg0)
// The pointers of a coroutine's result and error go to fields 5 and 4, a
// result pointer to none as well: the coroutine's body writes its empty
// result through it.
// CHECK-NEXT: %[[E:.*]] = zado.struct.gep %[[G]][4]
// CHECK-NEXT: %[[EP:.*]] = pop.pointer.bitcast %[[E]] : !zado.pointer<pointer<none>> to !zado.pointer<pointer<i8>>
// CHECK-NEXT: pop.store %arg1, %[[EP]]
// CHECK-NEXT: %[[R:.*]] = zado.struct.gep %[[G]][5]
// CHECK-NEXT: %[[RP:.*]] = pop.pointer.bitcast %[[R]] : !zado.pointer<pointer<none>> to !zado.pointer<pointer<i64>>
// CHECK-NEXT: pop.store %arg2, %[[RP]]
// CHECK-NEXT: %[[N:.*]] = zado.struct.gep %[[G]][4]
// CHECK-NEXT: %[[NP:.*]] = pop.pointer.bitcast %[[N]] : !zado.pointer<pointer<none>> to !zado.pointer<pointer<i8>>
// CHECK-NEXT: pop.store %arg1, %[[NP]]
// CHECK-NEXT: %[[NR:.*]] = zado.struct.gep %[[G]][5]
// CHECK-NEXT: %[[NRP:.*]] = pop.pointer.bitcast %[[NR]] : !zado.pointer<pointer<none>> to !zado.pointer<pointer<none>>
// CHECK-NEXT: pop.store %arg3, %[[NRP]]
// CHECK-NEXT: %[[RF:.*]] = zado.struct.gep %[[G]][1]
// CHECK-NEXT: %[[RFP:.*]] = pop.pointer.bitcast %[[RF]] : !zado.pointer<pointer<none>> to !zado.pointer<(!zado.pointer<[[HDR]])>>) -> ()>
// CHECK-NEXT: %[[FN:.*]] = pop.load %[[RFP]]
// CHECK-NEXT: %[[CBF:.*]] = zado.struct.gep %[[G]][2]
// CHECK-NEXT: %[[CB:.*]] = pop.pointer.bitcast %[[CBF]] : !zado.pointer<(!zado.pointer<none>) -> ()> to !zado.pointer<i8>
// CHECK-NEXT: %[[CT:.*]] = pop.pointer.bitcast %[[C]] : !zado.pointer<[[HDR]])>> to !zado.pointer<[[HDR]], struct<(i32)>)>>
// CHECK-NEXT: %[[CR:.*]] = zado.struct.gep %[[CT]][6]
// CHECK-NEXT: %[[CV:.*]] = zado.struct.gep %[[CR]][0]
// CHECK-NEXT: %[[RS:.*]] = pop.load %[[CV]]
// CHECK-NEXT: %[[GT:.*]] = pop.pointer.bitcast %[[G]] : !zado.pointer<[[HDR]])>> to !zado.pointer<[[HDR]], struct<()>)>>
// CHECK-NEXT: zado.struct.gep %[[GT]][6]
// CHECK-NEXT: pop.aligned_free %[[G]]
// CHECK-NEXT: "test.use"(%[[FN]], %[[CB]], %[[RS]])
// The continuation that does nothing is made once, at the end of the module.
// CHECK-LABEL: zado.func @__zelk_coroutine_done(
// CHECK-SAME: %arg0: !zado.pointer<none>) {
// CHECK-NEXT: zado.return
// CHECK-NEXT: }
// CHECK-NOT: @__zelk_coroutine_done(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @hot(%a: i32) async -> i32 {
  %x = "test.value"(%a) : (i32) -> i32
  zado.return %x : i32
}
zado.func @both(%a: i32, %e: !zado.pointer<i8> byref_error, %r: !zado.pointer<i64> byref_result) throws|async {
  "test.before"(%a) : (i32) -> ()
  co.suspend {
    "test.in_suspension"() : () -> ()
    co.suspend.end
  }
  "test.use"(%e, %r) : (!zado.pointer<i8>, !zado.pointer<i64>) -> ()
  zado.return
}
zado.func @caller(%a: i32, %e: !zado.pointer<i8>, %r: !zado.pointer<i64>) async -> i32 {
  %v = co.hot_invoke[!zado.generator<(i32) async -> i32>: @hot](%a)
  co.hot_invoke[!zado.generator<(i32, !zado.pointer<i8> byref_error, !zado.pointer<i64> byref_result) throws|async -> ()>: @both](%a, %e, %r)
  zado.return %v : i32
}
zado.func @main(%a: i32, %e: !zado.pointer<i8>, %r: !zado.pointer<i64>, %none: !zado.pointer<none>) {
  %h = co.invoke[!zado.generator<(i32, !zado.pointer<i8>, !zado.pointer<i64>) async -> i32>: @caller](%a, %e, %r)
  %g = co.invoke[!zado.generator<(i32, !zado.pointer<i8> byref_error, !zado.pointer<i64> byref_result) throws|async -> ()>: @both](%a)
  co.set_byref_error_result %g(%r, %e) : !co.routine, !zado.pointer<i64>, !zado.pointer<i8>
  co.set_byref_error_result %g(%none, %e) : !co.routine, !zado.pointer<none>, !zado.pointer<i8>
  %fn = co.resume %g : <(!co.routine) -> ()>
  %cb = co.get_callback_ptr %g : !zado.pointer<i8>
  %rs = co.get_results %h : i32
  co.get_results %g
  co.destroy %g
  "test.use"(%fn, %cb, %rs) : (!zado.generator<(!co.routine) -> ()>, !zado.pointer<i8>, i32) -> ()
  zado.return
}
}

// -----

// A loop whose body suspends starts a new segment, so values from before
// the loop (and the loop-carried value) are kept in the frame. A stack
// allocation that spans the suspension lives in the frame: its users take
// the slot's address, cast back from the array of its elements. Constants
// used after a suspension are copied there instead of kept.
// CHECK-LABEL: zado.func @looping_resume(
// CHECK-NEXT: %[[X:.*]] = "test.value"()
// CHECK-NEXT: %[[XS:.*]] = zado.struct.gep %arg0[8]
// CHECK-NEXT: pop.store %[[X]], %[[XS]]
// CHECK: hlcf.loop (%[[I:.*]] = %{{.*}} : i32) {
// CHECK-NEXT: %[[IS:.*]] = zado.struct.gep %arg0[9]
// CHECK-NEXT: pop.store %[[I]], %[[IS]]
// CHECK: %[[XG:.*]] = zado.struct.gep %arg0[8]
// CHECK-NEXT: %[[XL:.*]] = pop.load %[[XG]]
// CHECK-NEXT: %[[PG:.*]] = zado.struct.gep %arg0[7] : <{{.*}}, struct<()>, array<4, i32>, i32, i32, scalar<bool>, i32)>>
// CHECK-NEXT: %[[P:.*]] = pop.pointer.bitcast %[[PG]] : !zado.pointer<array<4, i32>> to !zado.pointer<i32>
// CHECK-NEXT: "test.use"(%[[XL]], %[[P]])
// CHECK: co.suspend
// CHECK: %[[K:.*]] = zado.param.constant: scalar<index> = <5>
// CHECK-NEXT: %[[IG:.*]] = zado.struct.gep %arg0[9]
// CHECK-NEXT: %[[IL:.*]] = pop.load %[[IG]]
// CHECK-NEXT: "test.next"(%[[IL]], %[[K]])
// CHECK-NOT: pop.stack_allocation
// CHECK-LABEL: zado.func @main(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @looping(%n: i32, %c: !zado.scalar<bool>) async {
  %x = "test.value"() : () -> i32
  %k = zado.param.constant: !zado.scalar<index> = <5>
  %p = pop.stack_allocation 4 x i32
  hlcf.loop (%i = %n : i32) {
    hlcf.if %c {
      hlcf.yield
    } else {
      hlcf.break
    }
    "test.use"(%x, %p) : (i32, !zado.pointer<i32>) -> ()
    co.suspend {
      co.suspend.end
    }
    %j = "test.next"(%i, %k) : (i32, !zado.scalar<index>) -> i32
    hlcf.continue %j : i32
  }
  "test.use"(%p) : (!zado.pointer<i32>) -> ()
  zado.return
}
zado.func @main(%n: i32, %c: !zado.scalar<bool>) {
  %h = co.invoke[!zado.generator<(i32, !zado.scalar<bool>) async -> ()>: @looping](%n, %c)
  "test.use"(%h) : (!co.routine) -> ()
  zado.return
}
}

// -----

// Every result used after a suspension point gets its own slot and its own
// store. An allocation with marked lifetimes used after the suspension
// lives in the frame and leaves its lifetime markers; an allocation whose
// users all follow the suspension moves down to them and stays on the
// stack. One without users is not moved: standing before the suspension,
// it takes a frame slot like any allocation it outlives. Handles passed
// along by a function that is not async become frame-header pointers too.
// CHECK-LABEL: zado.func @spills_resume(
// CHECK-SAME: struct<()>, i64, i32, i64, i16)>>)
// CHECK-NEXT: %[[TWO:.*]]:2 = "test.two"()
// CHECK-NEXT: %[[S0:.*]] = zado.struct.gep %arg0[8]
// CHECK-NEXT: pop.store %[[TWO]]#0, %[[S0]]
// CHECK-NEXT: %[[S1:.*]] = zado.struct.gep %arg0[9]
// CHECK-NEXT: pop.store %[[TWO]]#1, %[[S1]]
// CHECK-NEXT: %[[M:.*]] = zado.struct.gep %arg0[10]
// CHECK-NEXT: "test.fill"(%[[M]])
// CHECK-NOT: lifetime
// CHECK: co.suspend
// CHECK: %[[LATE:.*]] = pop.stack_allocation 1 x i8
// CHECK-NEXT: "test.late"(%[[LATE]])
// CHECK: %[[L0:.*]] = pop.load
// CHECK: %[[L1:.*]] = pop.load
// CHECK: %[[M2:.*]] = zado.struct.gep %arg0[10]
// CHECK-NEXT: "test.use"(%[[L0]], %[[L1]], %[[M2]])
// CHECK-NOT: lifetime
// CHECK-LABEL: zado.func @passes(%arg0: !zado.pointer<struct<(i32, pointer<none>, {{.*}}>>) {
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @spills() async {
  %late = pop.stack_allocation 1 x i8
  %idle = pop.stack_allocation 1 x i64
  %m = pop.stack_allocation 1 x i16 marked
  %two:2 = "test.two"() : () -> (i32, i64)
  pop.stack_alloc.lifetime.start (%m) : !zado.pointer<i16>
  "test.fill"(%m) : (!zado.pointer<i16>) -> ()
  co.suspend {
    co.suspend.end
  }
  "test.late"(%late) : (!zado.pointer<i8>) -> ()
  "test.use"(%two#0, %two#1, %m) : (i32, i64, !zado.pointer<i16>) -> ()
  pop.stack_alloc.lifetime.end (%m) : !zado.pointer<i16>
  zado.return
}
zado.func @passes(%h: !co.routine) {
  %s = co.invoke[!zado.generator<() async -> ()>: @spills]()
  "test.use"(%h, %s) : (!co.routine, !co.routine) -> ()
  zado.return
}
}

// -----

// A suspension point keeps its number in the hot ramp even when the hot
// ramp drops an earlier one that can only follow another suspension.
// CHECK-LABEL: zado.func @branches_hot_ramp(
// CHECK: hlcf.if %arg2 {
// CHECK-NEXT: zado.param.constant: i32 = <1>
// CHECK: "test.first"()
// CHECK-NEXT: zado.return
// CHECK-NEXT: } else {
// CHECK-NEXT: zado.param.constant: i32 = <3>
// CHECK: "test.third"()
// CHECK-NEXT: zado.return
// CHECK-NEXT: }
// CHECK-NEXT: zado.unreachable
// CHECK-LABEL: zado.func @branches_resume(
// CHECK: zado.param.constant: i32 = <1>
// CHECK: "test.first"()
// CHECK: zado.param.constant: i32 = <2>
// CHECK: "test.second"()
// CHECK: zado.param.constant: i32 = <3>
// CHECK: "test.third"()
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @branches(%c: !zado.scalar<bool>) async {
  hlcf.if %c {
    co.suspend {
      "test.first"() : () -> ()
      co.suspend.end
    }
    co.suspend {
      "test.second"() : () -> ()
      co.suspend.end
    }
    hlcf.yield
  } else {
    co.suspend {
      "test.third"() : () -> ()
      co.suspend.end
    }
    hlcf.yield
  }
  zado.return
}
zado.func @starts(%c: !zado.scalar<bool>) async {
  co.hot_invoke[!zado.generator<(!zado.scalar<bool>) async -> ()>: @branches](%c)
  zado.return
}
zado.func @main(%c: !zado.scalar<bool>) {
  %h = co.invoke[!zado.generator<(!zado.scalar<bool>) async -> ()>: @starts](%c)
  "test.use"(%h) : (!co.routine) -> ()
  zado.return
}
}

// -----

// A function that is not async cannot suspend: its suspension point (an
// await) runs its body in place and goes on after it. The awaited
// coroutine, resumed there, runs to completion before the call returns;
// the continuation it is given is one that does nothing, and the handle
// passed to it is never read.
// CHECK-LABEL: zado.func @waits(
// CHECK-NOT: co.suspend
// CHECK: %[[H:.*]] = zado.call @value_ramp(%arg0)
// CHECK: %[[NONE:.*]] = zado.param.constant: pointer<{{.*}}> = <#interp.uninitmem>
// CHECK: %[[REC:.*]] = pop.pointer.bitcast
// CHECK-NEXT: %[[F0:.*]] = zado.struct.gep %[[REC]][0]
// CHECK-NEXT: %[[F1:.*]] = zado.struct.gep %[[REC]][1]
// CHECK-NEXT: %[[DONE:.*]] = zado.create_closure[(!zado.pointer<none>) -> (): @__zelk_coroutine_done]()
// CHECK-NEXT: %[[CONT:.*]] = pop.pointer.bitcast %[[DONE]]
// CHECK-NEXT: pop.store %[[CONT]], %[[F0]]
// CHECK-NEXT: pop.store %[[NONE]], %[[F1]]
// CHECK: %[[RESUME:.*]] = pop.load
// CHECK-NEXT: zado.call_indirect %[[RESUME]](%[[H]])
// CHECK-NEXT: pop.aligned_free %[[H]]
// CHECK-NEXT: %[[V:.*]] = pop.load %{{.*}} : !zado.pointer<i32>
// CHECK-NEXT: zado.return %[[V]]
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @value(%a: i32, %r: !zado.pointer<i32> byref_result) async {
  pop.store %a, %r : !zado.pointer<i32>
  zado.return
}
zado.func @waits(%a: i32) -> i32 {
  %slot = pop.stack_allocation 1 x i32
  %h = co.invoke[!zado.generator<(i32, !zado.pointer<i32> byref_result) async -> ()>: @value](%a)
  co.set_byref_error_result %h(%slot) : !co.routine, !zado.pointer<i32>
  co.suspend (%self) {
    %record = co.get_callback_ptr %h : !zado.pointer<struct<(!zado.generator<(!co.routine) -> ()>, !co.routine)>>
    %f0 = zado.struct.gep %record[0] : <struct<(!zado.generator<(!co.routine) -> ()>, !co.routine)>>
    %f1 = zado.struct.gep %record[1] : <struct<(!zado.generator<(!co.routine) -> ()>, !co.routine)>>
    %mine = co.resume %self : <(!co.routine) -> ()>
    pop.store %mine, %f0 : !zado.pointer<!zado.generator<(!co.routine) -> ()>>
    pop.store %self, %f1 : !zado.pointer<!co.routine>
    %theirs = co.resume %h : <(!co.routine) -> ()>
    zado.call_indirect %theirs(%h) : (!co.routine) -> ()
    co.suspend.end
  }
  co.destroy %h
  %v = pop.load %slot : !zado.pointer<i32>
  zado.return %v : i32
}
}

// -----

// The hot ramp keeps only what runs before the first suspension point; a
// region of an operation it keeps that the hot path never enters (the
// normal-completion region of a try whose body returns) is left ending in
// zado.unreachable rather than empty. A hot invoke in a function that is
// not async is a call of the hot ramp too, its frame freed after it.
// CHECK-LABEL: zado.func @guarded_hot_ramp(
// CHECK: lit.try "t" {
// CHECK: "test.body"()
// CHECK-NEXT: zado.call_indirect tail %arg0(%arg1)
// CHECK-NEXT: zado.return
// CHECK-NEXT: } except {
// CHECK: zado.param.constant: i32 = <1>
// CHECK: zado.return
// CHECK-NEXT: } else {
// CHECK-NEXT: zado.unreachable
// CHECK-NEXT: }
// CHECK-LABEL: zado.func @guarded_resume(
// CHECK: "test.handler"()
// CHECK: "test.else"()
// CHECK-LABEL: zado.func @starts(
// CHECK-NEXT: %[[DONE:.*]] = zado.create_closure[(!zado.pointer<none>) -> (): @__zelk_coroutine_done]()
// CHECK-NEXT: %[[NONE:.*]] = zado.param.constant: pointer<none> = <#interp.uninitmem>
// CHECK-NEXT: %[[F:.*]] = zado.call @guarded_hot_ramp(%[[DONE]], %[[NONE]], %arg0)
// CHECK-NEXT: pop.aligned_free %[[F]]
// CHECK-NEXT: zado.return
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @guarded(%c: !zado.scalar<bool>) async {
  lit.try "t" {
    hlcf.if %c {
      lit.try.raise "t"
    } else {
      hlcf.yield
    }
    "test.body"() : () -> ()
    zado.return
  } except {
    co.suspend {
      co.suspend.end
    }
    "test.handler"() : () -> ()
    zado.return
  } else {
    "test.else"() : () -> ()
    zado.unreachable
  }
  zado.unreachable
}
zado.func @starts(%c: !zado.scalar<bool>) {
  co.hot_invoke[!zado.generator<(!zado.scalar<bool>) async -> ()>: @guarded](%c)
  zado.return
}
}
