// RUN: zado-opt --allow-unregistered-dialect --pass-pipeline='builtin.module(zado.func(lower-loops))' %s | FileCheck %s

// An hlcf.for over index tests its condition at the top of a general loop
// without casts, continues with the yield's operands and leaves with its
// return values; uses of its results use the loop's.
// CHECK-LABEL: zado.func @index_loop(
// CHECK: %[[L:.*]] = hlcf.loop (%[[IV:.*]] = %{{.*}} : index, %[[X:.*]] = %arg0 : f32) -> f32 {
// CHECK-NEXT: %[[C:.*]] = index.cmp slt(%[[IV]], %[[N:.*]])
// CHECK-NEXT: %[[B:.*]] = pop.cast_from_builtin %[[C]] : i1 to !zado.scalar<bool>
// CHECK-NEXT: hlcf.if %[[B]] {
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.break %[[X]] : f32
// CHECK-NEXT: }
// CHECK-NEXT: %[[Y:.*]] = "test.step"(%[[X]])
// CHECK-NEXT: %[[NEXT:.*]] = index.add %[[IV]]
// CHECK-NEXT: hlcf.continue %[[NEXT]], %[[Y]] : index, f32
// CHECK: "test.use"(%[[L]])
zado.func @index_loop(%a: f32, %n: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r = hlcf.for [%c0 to %n step %c1 slt add] (%iv = %c0 : index, %x = %a : f32) -> f32 {
    %y = "test.step"(%x) : (f32) -> f32
    %next = index.add %iv, %c1
    hlcf.for.yield [induction_var (%next : index)] [retvals (%y : f32)] [iterargs ()]
  }
  "test.use"(%r) : (f32) -> ()
  zado.return
}

// Signed scalars are cast to index inside the loop, before the comparison;
// sle and sge keep their meaning; a loop without results breaks with
// nothing. Nested loops: the inner one is lowered first.
// CHECK-LABEL: zado.func @scalar_nested(
// CHECK: hlcf.loop (%[[I:.*]] = %arg0 : !zado.scalar<si32>) {
// CHECK-NEXT: %[[A:.*]] = pop.cast %[[I]] : !zado.scalar<si32> to !zado.scalar<index>
// CHECK-NEXT: %[[AI:.*]] = pop.cast_to_builtin %[[A]]
// CHECK-NEXT: %[[B:.*]] = pop.cast %arg1 : !zado.scalar<si32> to !zado.scalar<index>
// CHECK-NEXT: %[[BI:.*]] = pop.cast_to_builtin %[[B]]
// CHECK-NEXT: index.cmp sle(%[[AI]], %[[BI]])
// CHECK: hlcf.break{{$}}
// CHECK: hlcf.loop (%[[J:.*]] = %{{.*}} : index) {
// CHECK-NEXT: index.cmp sge(%[[J]],
// CHECK-NOT: hlcf.for
zado.func @scalar_nested(%lo: !zado.scalar<si32>, %hi: !zado.scalar<si32>, %s: !zado.scalar<si32>) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c9 = index.constant 9
  hlcf.for [%lo to %hi step %s : !zado.scalar<si32> sle add] (%i = %lo : !zado.scalar<si32>) {
    hlcf.for [%c9 to %c0 step %c1 sge sub] (%j = %c9 : index) {
      "test.body"(%i, %j) : (!zado.scalar<si32>, index) -> ()
      %nj = index.sub %j, %c1
      hlcf.for.yield [induction_var (%nj : index)] [retvals ()] [iterargs ()]
    }
    %ni = pop.add %i, %s : !zado.scalar<si32>
    hlcf.for.yield [induction_var (%ni : !zado.scalar<si32>)] [retvals ()] [iterargs ()]
  }
  zado.return
}

// A function without hlcf.for is unchanged.
// CHECK-LABEL: zado.func @none(
// CHECK-NEXT: "test.op"() : () -> ()
// CHECK-NEXT: zado.return
zado.func @none() {
  "test.op"() : () -> ()
  zado.return
}
