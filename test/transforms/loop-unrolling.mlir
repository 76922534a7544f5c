// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(zado.func(loop-unrolling))' %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(zado.func(loop-unrolling{optimization-level=0}))' %s | FileCheck %s --check-prefix=O0
// RUN: zado-opt --pass-pipeline='builtin.module(zado.func(loop-unrolling))' --dump-pass-pipeline %s -o /dev/null 2>&1 | FileCheck %s --check-prefix=PIPELINE

// PIPELINE: loop-unrolling{optimization-level=3}

// Without an unroll level a loop that never runs goes away (its result is
// its initial value), one that runs once becomes its body, and one of eight
// iterations stays. At level 0 all stay.
// CHECK-LABEL: zado.func @by_level
// CHECK-SAME: (%[[A:[^:]*]]: f32)
// CHECK-NEXT: %[[C0:.*]] = index.constant 0
// CHECK-NEXT: %[[C1:.*]] = index.constant 1
// CHECK-NEXT: %[[C8:.*]] = index.constant 8
// CHECK-NEXT: %[[ONE:.*]] = "test.step"(%[[A]])
// CHECK-NEXT: hlcf.for [%[[C0]] to %[[C8]] step %[[C1]] slt add]
// CHECK: "test.use"(%[[A]], %[[ONE]])
// O0-LABEL: zado.func @by_level
// O0-COUNT-3: hlcf.for
zado.func @by_level(%a: f32) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c8 = index.constant 8
  %zero = hlcf.for [%c0 to %c0 step %c1 slt add] (%iv = %c0 : index, %x = %a : f32) -> f32 {
    %n = "test.step"(%x) : (f32) -> f32
    hlcf.for.yield [induction_var (%iv : index)] [retvals (%n : f32)] [iterargs ()]
  }
  %one = hlcf.for [%c0 to %c1 step %c1 slt add] (%iv = %c0 : index, %x = %a : f32) -> f32 {
    %n = "test.step"(%x) : (f32) -> f32
    hlcf.for.yield [induction_var (%iv : index)] [retvals (%n : f32)] [iterargs ()]
  }
  hlcf.for [%c0 to %c8 step %c1 slt add] (%iv = %c0 : index) {
    "test.body"(%iv) : (index) -> ()
    %next = index.add %iv, %c1
    hlcf.for.yield [induction_var (%next : index)] [retvals ()] [iterargs ()]
  }
  "test.use"(%zero, %one) : (f32, f32) -> ()
  zado.return
}

// -----

// Full unrolling: each copy uses the induction value the previous one
// yielded, at every level.
// CHECK-LABEL: zado.func @full
// CHECK-COUNT-3: "test.body"
// CHECK-NOT: hlcf.for
// O0-LABEL: zado.func @full
// O0-COUNT-3: "test.body"
// O0-NEXT: index.add
// O0-NEXT: zado.return
zado.func @full() {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c3 = index.constant 3
  hlcf.for [%c0 to %c3 step %c1 slt add] (%iv = %c0 : index) {
    "test.body"(%iv) : (index) -> ()
    %next = index.add %iv, %c1
    hlcf.for.yield [induction_var (%next : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level full>}
  zado.return
}

// -----

// By 3 with 8 iterations: a loop of step 3 up to 6 holding three copies,
// then two copies from 6. The carried value flows through every copy.
// CHECK-LABEL: zado.func @partial
// CHECK-DAG: %[[S3:.*]] = index.constant 3
// CHECK-DAG: %[[U:.*]] = index.constant 6
// CHECK: %[[R:.*]] = hlcf.for [%{{.*}} to %[[U]] step %[[S3]] slt add] (%[[IV:.*]] = %{{.*}} : index, %[[X:.*]] = %{{.*}} : f32) -> f32 {
// CHECK-COUNT-3: "test.step"
// CHECK: hlcf.for.yield
// CHECK: }{{$}}
// CHECK: %[[X1:.*]] = "test.step"(%[[R]])
// CHECK: %[[X2:.*]] = "test.step"(%[[X1]])
// CHECK-NOT: hlcf.for
// CHECK: "test.use"(%[[X2]])
zado.func @partial(%a: f32) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c8 = index.constant 8
  %r = hlcf.for [%c0 to %c8 step %c1 slt add] (%iv = %c0 : index, %x = %a : f32) -> f32 {
    %n = "test.step"(%x) : (f32) -> f32
    %next = index.add %iv, %c1
    hlcf.for.yield [induction_var (%next : index)] [retvals (%n : f32)] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level 3>}
  "test.use"(%r) : (f32) -> ()
  zado.return
}

// -----

// An inclusive bound: 0 to 7 inclusive is eight iterations; by 4 the new
// loop compares exclusively with 8 and nothing remains.
// CHECK-LABEL: zado.func @inclusive
// CHECK-DAG: %[[S4:.*]] = index.constant 4
// CHECK-DAG: %[[U:.*]] = index.constant 8
// CHECK: hlcf.for [%{{.*}} to %[[U]] step %[[S4]] slt add]
// CHECK-COUNT-4: "test.body"
// CHECK-NOT: "test.body"
zado.func @inclusive() {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c7 = index.constant 7
  hlcf.for [%c0 to %c7 step %c1 sle add] (%iv = %c0 : index) {
    "test.body"(%iv) : (index) -> ()
    %next = index.add %iv, %c1
    hlcf.for.yield [induction_var (%next : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level 4>}
  zado.return
}

// -----

// Left alone: a step of 0, non-constant bounds, an end that overflows, and a
// full unrolling beyond the copy limit.
// CHECK-LABEL: zado.func @kept
// CHECK-COUNT-4: hlcf.for
zado.func @kept(%n: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c8 = index.constant 8
  %max = index.constant 9223372036854775807
  %near = index.constant 9223372036854775800
  %huge = index.constant 100000
  hlcf.for [%c0 to %c8 step %c0 slt add] (%iv = %c0 : index) {
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level full>}
  hlcf.for [%c0 to %n step %c1 slt add] (%iv = %c0 : index) {
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level full>}
  hlcf.for [%near to %max step %c1 sle add] (%iv = %near : index) {
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level 4>}
  hlcf.for [%c0 to %huge step %c1 slt add] (%iv = %c0 : index) {
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level full>}
  zado.return
}
