// The lowering after elaboration, in pipeline order, at -O0 and -O3, over
// a module with a raising call, a counted loop, a closure and an async body.
// The outlining of runtime closures, which runs before elaboration, comes
// first: with no closure left to outline it changes nothing.
// RUN: zado-opt --allow-unregistered-dialect %s --pass-pipeline='builtin.module(outline-closures-new, zado.func(lower-arg-conventions), lower-calling-conventions, zado.func(mem-2-reg, sroa, mem-2-reg, canonicalizer, raise-for-loops, loop-unrolling{optimization-level=0}, lower-loops), lower-closures, lower-async-functions)' | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect %s --pass-pipeline='builtin.module(outline-closures-new, zado.func(lower-arg-conventions), lower-calling-conventions, zado.func(mem-2-reg, sroa, mem-2-reg, canonicalizer, raise-for-loops, loop-unrolling, sroa, mem-2-reg, sccp, canonicalizer, cse, raise-for-loops, loop-unrolling, sroa, mem-2-reg, simplify-cf, canonicalizer, cse, lower-loops), lower-closures, lower-async-functions)' | FileCheck %s

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {

// The raising callee returns its error or its result as a variant struct.
// CHECK-LABEL: zado.func @may_raise(%arg0: !zado.scalar<bool>) throws -> !zado.struct<(union<i32, i64>, scalar<ui8>)>
zado.func @may_raise(%c: !zado.scalar<bool>, %e: !zado.pointer<i32> byref_error, %r: !zado.pointer<i64> byref_result) throws -> !zado.scalar<bool> {
  hlcf.if %c {
    %one = zado.param.constant: i32 = <1>
    pop.store %one, %e : !zado.pointer<i32>
    hlcf.yield
  } else {
    %two = zado.param.constant: i64 = <2>
    pop.store %two, %r : !zado.pointer<i64>
    hlcf.yield
  }
  zado.return %c : !zado.scalar<bool>
}

// The caller reads the discriminator; its loop of four iterations, fully
// unrolled by its level, is raised and unrolled; the closure and the async
// body become functions of their own, the async one a ramp that makes
// its coroutine frame and a resume function that runs it.
// CHECK-LABEL: zado.func @main_closure_0
// CHECK-LABEL: zado.func @main_async_closure_1_ramp
// CHECK: pop.aligned_alloc
// CHECK-LABEL: zado.func @main_async_closure_1_resume
// CHECK-SAME: coroutineType
// CHECK-LABEL: zado.func @main(
// CHECK: zado.call @may_raise(%arg0) : (!zado.scalar<bool>) throws -> !zado.struct<(union<i32, i64>, scalar<ui8>)>
// CHECK: zado.struct.extract
// CHECK-NOT: hlcf.loop
// CHECK-COUNT-4: "test.body"
// CHECK: zado.create_closure
// CHECK: zado.call @main_async_closure_1_ramp
// CHECK-NOT: zado.stage_closure
// CHECK-NOT: co.execute
// CHECK-NOT: co.invoke
// CHECK-NOT: zado.variant
zado.func @main(%c: !zado.scalar<bool>) -> !zado.scalar<bool> {
  %e = pop.stack_allocation 1 x i32
  %r = pop.stack_allocation 1 x i64
  %raised = zado.call @may_raise(%c, %e, %r) : (!zado.scalar<bool>, !zado.pointer<i32> byref_error, !zado.pointer<i64> byref_result) throws -> !zado.scalar<bool>
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c4 = index.constant 4
  hlcf.loop (%i = %c0 : index) {
    %cmp = index.cmp slt(%i, %c4)
    %go = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %go {
      hlcf.yield
    } else {
      hlcf.break
    }
    "test.body"(%i) : (index) -> ()
    %next = index.add %i, %c1
    hlcf.continue %next : index
  } {unrollLevel = #hlcf<unroll_level full>}
  %s = zado.stage_closure = (%z: i64) capturing -> i64 {
    %v = pop.load %r : !zado.pointer<i64>
    "test.use"(%v, %z) : (i64, i64) -> ()
    zado.return %z : i64
  }
  %h = co.execute : i64 {
    %v = pop.load %r : !zado.pointer<i64>
    zado.return %v : i64
  }
  "test.use"(%s, %h) : (!zado.generator<(i64) capturing -> i64>, !co.routine) -> ()
  zado.return %raised : !zado.scalar<bool>
}
}
