// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(zado.func(raise-for-loops))' %s | FileCheck %s

// An index loop continuing while i < n, stepping by a constant from before
// the loop, becomes an hlcf.for without casts; the loop's result is the
// carried value it forwarded, an unforwarded value stays an iteration value,
// and the unroll level carries over.
// CHECK-LABEL: zado.func @index_loop(
// CHECK: %[[C1:.*]] = index.constant 1
// CHECK: %[[R:.*]] = hlcf.for [%[[C0:.*]] to %arg1 step %[[C1]] slt add] (%[[IV:.*]] = %[[C0]] : index, %[[X:.*]] = %arg0 : f32, %[[Z:.*]] = %arg2 : i8) -> f32 {
// CHECK-NEXT: %[[CMP:.*]] = index.cmp slt(%[[IV]], %arg1)
// CHECK-NEXT: pop.cast_from_builtin %[[CMP]]
// CHECK-NEXT: %[[Y:.*]] = "test.step"(%[[X]], %[[Z]])
// CHECK-NEXT: %[[NEXT:.*]] = index.add %[[IV]], %[[C1]]
// CHECK-NEXT: hlcf.for.yield [induction_var (%[[NEXT]] : index)] [retvals (%[[Y]] : f32)] [iterargs (%[[Z]] : i8)]
// CHECK-NEXT: } {unrollLevel = #hlcf<unroll_level full>}
// CHECK-NEXT: "test.use"(%[[R]])
zado.func @index_loop(%a: f32, %n: index, %z: i8) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r = hlcf.loop (%iv = %c0 : index, %x = %a : f32, %w = %z : i8) -> f32 {
    %cmp = index.cmp slt(%iv, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c {
      hlcf.yield
    } else {
      hlcf.break %x : f32
    }
    %y = "test.step"(%x, %w) : (f32, i8) -> f32
    %next = index.add %iv, %c1
    hlcf.continue %next, %y, %w : index, f32, i8
  } {unrollLevel = #hlcf<unroll_level full>}
  "test.use"(%r) : (f32) -> ()
  zado.return
}

// -----

// Leaving through the then branch when n < i (the induction variable on the
// right) continues while i <= n. Signed scalars are converted to index for
// the bounds, the step and the start; the body gets the scalar back, and the
// yield converts the next value again. Exit code that uses only values from
// before the loop moves after it.
// CHECK-LABEL: zado.func @scalar_loop(
// CHECK: %[[LB:.*]] = pop.cast_to_builtin
// CHECK: %[[UB:.*]] = pop.cast_to_builtin
// CHECK: %[[ST:.*]] = pop.cast_to_builtin
// CHECK: %[[INIT:.*]] = pop.cast_to_builtin
// CHECK-NEXT: hlcf.for [%[[LB]] to %[[UB]] step %[[ST]] sle add] (%[[IV:.*]] = %[[INIT]] : index) {
// CHECK-NEXT: %[[S:.*]] = pop.cast_from_builtin %[[IV]] : index to !zado.scalar<index>
// CHECK-NEXT: %[[I:.*]] = pop.cast %[[S]] : !zado.scalar<index> to !zado.scalar<si32>
// CHECK-NEXT: pop.cmp lt(%arg1, %[[I]])
// CHECK: "test.body"(%[[I]])
// CHECK-NEXT: %[[N:.*]] = pop.add %[[I]], %arg2
// CHECK: %[[NI:.*]] = pop.cast_to_builtin
// CHECK-NEXT: hlcf.for.yield [induction_var (%[[NI]] : index)] [retvals ()] [iterargs ()]
// CHECK-NEXT: }
// CHECK-NEXT: "test.exit"(%arg1)
zado.func @scalar_loop(%lo: !zado.scalar<si32>, %hi: !zado.scalar<si32>, %s: !zado.scalar<si32>) {
  hlcf.loop (%i = %lo : !zado.scalar<si32>) {
    %c = pop.cmp lt(%hi, %i) : !zado.scalar<si32>
    hlcf.if %c {
      "test.exit"(%hi) : (!zado.scalar<si32>) -> ()
      hlcf.break
    } else {
      hlcf.yield
    }
    "test.body"(%i) : (!zado.scalar<si32>) -> ()
    %n = pop.add %i, %s : !zado.scalar<si32>
    hlcf.continue %n : !zado.scalar<si32>
  }
  zado.return
}

// -----

// A bound carried unchanged by the loop stands for its initial value.
// CHECK-LABEL: zado.func @carried_bound(
// CHECK: hlcf.for [%{{.*}} to %arg0 step %{{.*}} sgt sub]
zado.func @carried_bound(%n: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c9 = index.constant 9
  hlcf.loop (%iv = %c9 : index, %b = %n : index) {
    %cmp = index.cmp sgt(%iv, %b)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c {
      hlcf.yield
    } else {
      hlcf.break
    }
    %next = index.sub %iv, %c1
    hlcf.continue %next, %b : index, index
  }
  zado.return
}

// -----

// A break forwarding the induction argument: it is both the first initial
// value and a returned one.
// CHECK-LABEL: zado.func @forwarded_induction(
// CHECK: %[[R:.*]] = hlcf.for [%[[C0:.*]] to %arg0 step %{{.*}} slt add] (%[[IV:.*]] = %[[C0]] : index, %{{.*}} = %[[C0]] : index) -> index {
// CHECK: hlcf.for.yield [induction_var (%[[NEXT:.*]] : index)] [retvals (%[[NEXT]] : index)] [iterargs ()]
// CHECK: "test.use"(%[[R]])
zado.func @forwarded_induction(%n: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r = hlcf.loop (%iv = %c0 : index) -> index {
    %cmp = index.cmp slt(%iv, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c {
      hlcf.yield
    } else {
      hlcf.break %iv : index
    }
    %next = index.add %iv, %c1
    hlcf.continue %next : index
  }
  "test.use"(%r) : (index) -> ()
  zado.return
}

// -----

// Nested loops are raised inside out; a labelled break of the inner body
// that leaves the outer loop counts among the outer loop's exits, which
// then has too many to be raised.
// CHECK-LABEL: zado.func @labelled(
// CHECK: hlcf.loop "outer"
// CHECK: hlcf.for [
// CHECK-NOT: hlcf.for [
// CHECK: hlcf.continue "outer"
zado.func @labelled(%n: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  hlcf.loop "outer" (%i = %c0 : index) {
    %cmp = index.cmp slt(%i, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c {
      hlcf.yield
    } else {
      hlcf.break "outer"
    }
    hlcf.loop (%j = %c0 : index) {
      %cj = index.cmp slt(%j, %n)
      %d = pop.cast_from_builtin %cj : i1 to !zado.scalar<bool>
      hlcf.if %d {
        hlcf.yield
      } else {
        hlcf.break
      }
      %e = "test.cond"() : () -> !zado.scalar<bool>
      hlcf.if %e {
        hlcf.break "outer"
      } else {
        hlcf.yield
      }
      %nj = index.add %j, %c1
      hlcf.continue %nj : index
    }
    %ni = index.add %i, %c1
    hlcf.continue "outer" %ni : index
  }
  zado.return
}

// -----

// Shapes that are not counted loops stay as they are: a non-strict or
// unsigned comparison, a step that is not an add or a subtract, a step or a
// bound computed in the loop, a step applied to another value than the
// induction argument, exit code using the induction variable, a break
// forwarding arguments out of order or twice, an exit test yielding
// results, a second continue, a write before the exit test, and a body
// ending in the continue of an enclosing loop.
// CHECK-LABEL: zado.func @unchanged(
// CHECK-NOT: hlcf.for
// CHECK: zado.return
zado.func @unchanged(%n: index, %m: index, %a: f32, %b: f32, %p: !zado.pointer<index>) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  // sle
  hlcf.loop (%i = %c0 : index) {
    %cmp = index.cmp sle(%i, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c { hlcf.yield } else { hlcf.break }
    %x = index.add %i, %c1
    hlcf.continue %x : index
  }
  // unsigned
  hlcf.loop (%i = %c0 : index) {
    %cmp = index.cmp ult(%i, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c { hlcf.yield } else { hlcf.break }
    %x = index.add %i, %c1
    hlcf.continue %x : index
  }
  // multiplying step
  hlcf.loop (%i = %c0 : index) {
    %cmp = index.cmp slt(%i, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c { hlcf.yield } else { hlcf.break }
    %x = index.mul %i, %c1
    hlcf.continue %x : index
  }
  // step computed in the loop
  hlcf.loop (%i = %c0 : index) {
    %cmp = index.cmp slt(%i, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c { hlcf.yield } else { hlcf.break }
    %s = "test.step"() : () -> index
    %x = index.add %i, %s
    hlcf.continue %x : index
  }
  // bound computed in the loop
  hlcf.loop (%i = %c0 : index) {
    %bound = "test.bound"() : () -> index
    %cmp = index.cmp slt(%i, %bound)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c { hlcf.yield } else { hlcf.break }
    %x = index.add %i, %c1
    hlcf.continue %x : index
  }
  // step applied to another carried value
  hlcf.loop (%i = %c0 : index, %k = %m : index) {
    %cmp = index.cmp slt(%i, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c { hlcf.yield } else { hlcf.break }
    %x = index.add %k, %c1
    hlcf.continue %x, %k : index, index
  }
  // exit code using the induction variable
  hlcf.loop (%i = %c0 : index) {
    %cmp = index.cmp slt(%i, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c { hlcf.yield } else { "test.exit"(%i) : (index) -> () hlcf.break }
    %x = index.add %i, %c1
    hlcf.continue %x : index
  }
  // break operands out of order, and repeated
  %r:2 = hlcf.loop (%i = %c0 : index, %x = %a : f32, %y = %b : f32) -> (f32, f32) {
    %cmp = index.cmp slt(%i, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c { hlcf.yield } else { hlcf.break %y, %x : f32, f32 }
    %z = index.add %i, %c1
    hlcf.continue %z, %x, %y : index, f32, f32
  }
  %q:2 = hlcf.loop (%i = %c0 : index, %x = %a : f32) -> (f32, f32) {
    %cmp = index.cmp slt(%i, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c { hlcf.yield } else { hlcf.break %x, %x : f32, f32 }
    %z = index.add %i, %c1
    hlcf.continue %z, %x : index, f32
  }
  // exit test with results
  hlcf.loop (%i = %c0 : index) {
    %cmp = index.cmp slt(%i, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    %v = hlcf.if %c -> index { hlcf.yield %i : index } else { hlcf.break }
    %x = index.add %v, %c1
    hlcf.continue %x : index
  }
  // a second continue
  hlcf.loop (%i = %c0 : index) {
    %cmp = index.cmp slt(%i, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c { hlcf.yield } else { hlcf.break }
    %x = index.add %i, %c1
    %e = "test.cond"() : () -> !zado.scalar<bool>
    hlcf.if %e { hlcf.continue %x : index } else { hlcf.yield }
    hlcf.continue %x : index
  }
  // a write before the exit test
  hlcf.loop (%i = %c0 : index) {
    pop.store %i, %p : !zado.pointer<index>
    %cmp = index.cmp slt(%i, %n)
    %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
    hlcf.if %c { hlcf.yield } else { hlcf.break }
    %x = index.add %i, %c1
    hlcf.continue %x : index
  }
  // the body ends in the continue of the enclosing loop
  hlcf.loop "outer" (%o = %c0 : index) {
    hlcf.loop (%i = %c0 : index) {
      %cmp = index.cmp slt(%i, %n)
      %c = pop.cast_from_builtin %cmp : i1 to !zado.scalar<bool>
      hlcf.if %c { hlcf.yield } else { hlcf.break }
      %x = index.add %i, %c1
      %e = "test.cond"() : () -> !zado.scalar<bool>
      hlcf.if %e { hlcf.continue %x : index } else { hlcf.yield }
      hlcf.continue "outer" %o : index
    }
    hlcf.break "outer"
  }
  "test.use"(%r#0, %q#0) : (f32, f32) -> ()
  zado.return
}
