// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --sccp %s | FileCheck %s
// RUN: zado-opt --pass-pipeline='builtin.module(zado.func(sccp))' --dump-pass-pipeline /dev/null -o /dev/null 2>&1 | FileCheck %s --check-prefix=PIPELINE

// PIPELINE: zado.func(
// PIPELINE-NEXT: {{^ *}}sccp{{$}}

// Loops and branches whose exits are reached before and after hundreds of
// other branches, which make the pass's map of control states grow and
// rehash while the exit stores are being filled: the same constant on both
// exits is found, two different ones are not.
// RUN: %python %S/Inputs/sccp-many-regions.py 200 | zado-opt --allow-unregistered-dialect --sccp | FileCheck %s --check-prefix=MANY
// MANY-LABEL: zado.func @many_regions
// MANY-DAG: %[[ONE:.*]] = index.constant 1
// MANY-DAG: %[[TWO:.*]] = index.constant 2
// MANY: = hlcf.loop
// MANY: %[[LOOP_DIFF:.*]] = hlcf.loop
// MANY: hlcf.break %[[TWO]]
// MANY: = hlcf.if %arg0 -> index
// MANY: %[[IF_DIFF:.*]] = hlcf.if %arg0 -> index
// MANY: hlcf.yield %[[TWO]]
// MANY: "test.use"(%[[ONE]], %[[LOOP_DIFF]], %[[ONE]], %[[IF_DIFF]])

// Arithmetic on constants leaves one materialised constant; the folded
// operations go.
// CHECK-LABEL: zado.func @fold
// CHECK-NOT: pop.add
// CHECK-NOT: pop.mul
// CHECK: %[[R:.*]] = zado.param.constant: scalar<si64> = <15>
// CHECK-NOT: pop.
// CHECK: zado.return %[[R]]
zado.func @fold() -> !zado.scalar<si64> {
  %a = zado.param.constant: !zado.scalar<si64> = <2>
  %b = zado.param.constant: !zado.scalar<si64> = <3>
  %s = pop.add %a, %b : !zado.scalar<si64>
  %m = pop.mul %s, %b : !zado.scalar<si64>
  zado.return %m : !zado.scalar<si64>
}

// -----

// An unknown condition: both branches yielding 1 give 1 (the if stays for
// its side effect), 1 against 2 gives nothing. A known condition enters only
// its branch.
// CHECK-LABEL: zado.func @branches
// CHECK-DAG: %[[TWO:.*]] = index.constant 2
// CHECK-DAG: %[[ONE:.*]] = index.constant 1
// CHECK: "test.side"
// CHECK: %[[DIFF:.*]] = hlcf.if %arg0
// CHECK: "test.use"(%[[ONE]], %[[DIFF]], %[[TWO]])
zado.func @branches(%c: !zado.scalar<bool>, %x: index) {
  %t = zado.param.constant: !zado.scalar<bool> = <true>
  %one = index.constant 1
  %two = index.constant 2
  %same = hlcf.if %c -> index {
    "test.side"() : () -> ()
    hlcf.yield %one : index
  } else {
    hlcf.yield %one : index
  }
  %diff = hlcf.if %c -> index { hlcf.yield %one : index } else { hlcf.yield %two : index }
  %known = hlcf.if %t -> index { hlcf.yield %two : index } else { hlcf.yield %x : index }
  "test.use"(%same, %diff, %known) : (index, index, index) -> ()
  zado.return
}

// -----

// When every entered branch ends, nothing after the if is reached (the add
// is not folded). A branch that ends through an if nested in it does not
// stop its sibling: the else branch still yields 2, and the code after the
// outer if is still analysed.
// CHECK-LABEL: zado.func @ended
// CHECK: index.add
// CHECK-LABEL: zado.func @sibling_after_ended
// CHECK-DAG: %[[TWO:.*]] = index.constant 2
// CHECK-DAG: %[[THREE:.*]] = index.constant 3
// CHECK: "test.use"(%[[TWO]], %[[THREE]])
zado.func @ended(%c: !zado.scalar<bool>) {
  %one = index.constant 1
  hlcf.if %c { zado.unreachable } else { zado.unreachable }
  %s = index.add %one, %one
  "test.use"(%s) : (index) -> ()
  zado.return
}
zado.func @sibling_after_ended(%c: !zado.scalar<bool>) {
  %t = zado.param.constant: !zado.scalar<bool> = <true>
  %one = index.constant 1
  %two = index.constant 2
  %r = hlcf.if %c -> index {
    hlcf.if %t { zado.unreachable } else { hlcf.yield }
    hlcf.yield %one : index
  } else {
    hlcf.yield %two : index
  }
  %s = index.add %r, %one
  "test.use"(%r, %s) : (index, index) -> ()
  zado.return
}

// -----

// A loop of three iterations is simulated to its end; one of ten runs out of
// iterations and its result stays. Values inside the body are never
// replaced.
// CHECK-LABEL: zado.func @for_loops
// CHECK: %[[SIX:.*]] = index.constant 6
// CHECK: hlcf.for
// CHECK-NEXT: index.add %arg1
// CHECK: %[[TEN:.*]] = hlcf.for
// CHECK: "test.use"(%[[SIX]], %[[TEN]])
zado.func @for_loops() {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c3 = index.constant 3
  %c10 = index.constant 10
  %three = hlcf.for [%c0 to %c3 step %c1 slt add] (%iv = %c0 : index, %x = %c0 : index) -> index {
    %n = index.add %x, %c2
    %next = index.add %iv, %c1
    hlcf.for.yield [induction_var (%next : index)] [retvals (%n : index)] [iterargs ()]
  }
  %ten = hlcf.for [%c0 to %c10 step %c1 slt add] (%iv = %c0 : index, %x = %c0 : index) -> index {
    %n = index.add %x, %c2
    %next = index.add %iv, %c1
    hlcf.for.yield [induction_var (%next : index)] [retvals (%n : index)] [iterargs ()]
  }
  "test.use"(%three, %ten) : (index, index) -> ()
  zado.return
}

// -----

// A loop that never breaks has no constant result; one that breaks at its
// third iteration does; one whose carried value turns unknown gives up.
// CHECK-LABEL: zado.func @loops
// CHECK-DAG: %[[C3:.*]] = zado.param.constant: scalar<index> = <3>
// CHECK: %[[FOREVER:.*]] = hlcf.loop
// CHECK: = hlcf.loop
// CHECK: %[[LOADED:.*]] = hlcf.loop
// CHECK: "test.use"(%[[FOREVER]], %[[C3]], %[[LOADED]])
zado.func @loops(%p: !zado.pointer<!zado.scalar<index>>) {
  %c0 = zado.param.constant: !zado.scalar<index> = <0>
  %c1 = zado.param.constant: !zado.scalar<index> = <1>
  %c3 = zado.param.constant: !zado.scalar<index> = <3>
  %forever = hlcf.loop (%i = %c0 : !zado.scalar<index>) -> !zado.scalar<index> {
    %n = pop.add %i, %c1 : !zado.scalar<index>
    hlcf.continue %n : !zado.scalar<index>
  }
  %counted = hlcf.loop (%i = %c0 : !zado.scalar<index>) -> !zado.scalar<index> {
    %n = pop.add %i, %c1 : !zado.scalar<index>
    %done = pop.cmp eq(%n, %c3) : !zado.scalar<index>
    hlcf.if %done { hlcf.break %n : !zado.scalar<index> } else { hlcf.yield }
    hlcf.continue %n : !zado.scalar<index>
  }
  %loaded = hlcf.loop (%i = %c0 : !zado.scalar<index>) -> !zado.scalar<index> {
    %done = pop.cmp eq(%i, %c3) : !zado.scalar<index>
    hlcf.if %done { hlcf.break %c1 : !zado.scalar<index> } else { hlcf.yield }
    %v = pop.load %p : !zado.pointer<!zado.scalar<index>>
    hlcf.continue %v : !zado.scalar<index>
  }
  "test.use"(%forever, %counted, %loaded) : (!zado.scalar<index>, !zado.scalar<index>, !zado.scalar<index>) -> ()
  zado.return
}

// -----

// The three-iteration loop at depth 2 is simulated to its end; at depth 3
// it gets two iterations only, and the result is unknown.
// CHECK-LABEL: zado.func @depth_two
// CHECK: "test.use"(%{{.*}}) : (!zado.scalar<index>)
// CHECK-NEXT: zado.return
// CHECK-LABEL: zado.func @depth_three
// CHECK: %[[R:.*]] = hlcf.loop
// CHECK: "test.use"(%[[R]])
zado.func @depth_two() {
  %c0 = zado.param.constant: !zado.scalar<index> = <0>
  %c1 = zado.param.constant: !zado.scalar<index> = <1>
  %c3 = zado.param.constant: !zado.scalar<index> = <3>
  %r = hlcf.loop () -> !zado.scalar<index> {
    %a = hlcf.loop () -> !zado.scalar<index> {
      %in = hlcf.loop (%i = %c0 : !zado.scalar<index>) -> !zado.scalar<index> {
        %n = pop.add %i, %c1 : !zado.scalar<index>
        %done = pop.cmp eq(%n, %c3) : !zado.scalar<index>
        hlcf.if %done { hlcf.break %n : !zado.scalar<index> } else { hlcf.yield }
        hlcf.continue %n : !zado.scalar<index>
      }
      hlcf.break %in : !zado.scalar<index>
    }
    hlcf.break %a : !zado.scalar<index>
  }
  "test.use"(%r) : (!zado.scalar<index>) -> ()
  zado.return
}
zado.func @depth_three() {
  %c0 = zado.param.constant: !zado.scalar<index> = <0>
  %c1 = zado.param.constant: !zado.scalar<index> = <1>
  %c3 = zado.param.constant: !zado.scalar<index> = <3>
  %r = hlcf.loop () -> !zado.scalar<index> {
    %a = hlcf.loop () -> !zado.scalar<index> {
      %b = hlcf.loop () -> !zado.scalar<index> {
        %in = hlcf.loop (%i = %c0 : !zado.scalar<index>) -> !zado.scalar<index> {
          %n = pop.add %i, %c1 : !zado.scalar<index>
          %done = pop.cmp eq(%n, %c3) : !zado.scalar<index>
          hlcf.if %done { hlcf.break %n : !zado.scalar<index> } else { hlcf.yield }
          hlcf.continue %n : !zado.scalar<index>
        }
        hlcf.break %in : !zado.scalar<index>
      }
      hlcf.break %b : !zado.scalar<index>
    }
    hlcf.break %a : !zado.scalar<index>
  }
  "test.use"(%r) : (!zado.scalar<index>) -> ()
  zado.return
}

// -----

// An inner loop that gives up may, in the iterations it did not simulate,
// leave the outer loop with another value: the outer result stays unknown,
// whether the break sits directly in a branch, two branches deep, or in a
// loop inside the loop that gave up.
// CHECK-LABEL: zado.func @break_out_of_given_up
// CHECK: %[[A:.*]] = hlcf.loop "outer"
// CHECK: %[[B:.*]] = hlcf.loop "outer"
// CHECK: %[[C:.*]] = hlcf.loop "outer"
// CHECK: "test.use"(%[[A]], %[[B]], %[[C]])
zado.func @break_out_of_given_up(%p: !zado.pointer<!zado.scalar<index>>, %q: !zado.scalar<bool>) {
  %c0 = zado.param.constant: !zado.scalar<index> = <0>
  %c1 = zado.param.constant: !zado.scalar<index> = <1>
  %c3 = zado.param.constant: !zado.scalar<index> = <3>
  %a = hlcf.loop "outer" () -> !zado.scalar<index> {
    hlcf.loop (%i = %c0 : !zado.scalar<index>) {
      %done = pop.cmp eq(%i, %c3) : !zado.scalar<index>
      hlcf.if %done { hlcf.break "outer" %i : !zado.scalar<index> } else { hlcf.yield }
      %v = pop.load %p : !zado.pointer<!zado.scalar<index>>
      hlcf.continue %v : !zado.scalar<index>
    }
    hlcf.break "outer" %c1 : !zado.scalar<index>
  }
  %b = hlcf.loop "outer" () -> !zado.scalar<index> {
    hlcf.loop (%i = %c0 : !zado.scalar<index>) {
      %done = pop.cmp eq(%i, %c3) : !zado.scalar<index>
      hlcf.if %done {
        hlcf.if %q { hlcf.break "outer" %i : !zado.scalar<index> } else { hlcf.yield }
        hlcf.yield
      } else {
        hlcf.yield
      }
      %v = pop.load %p : !zado.pointer<!zado.scalar<index>>
      hlcf.continue %v : !zado.scalar<index>
    }
    hlcf.break "outer" %c1 : !zado.scalar<index>
  }
  %c = hlcf.loop "outer" () -> !zado.scalar<index> {
    hlcf.loop (%i = %c0 : !zado.scalar<index>) {
      %done = pop.cmp eq(%i, %c3) : !zado.scalar<index>
      hlcf.loop () {
        hlcf.if %done { hlcf.break "outer" %i : !zado.scalar<index> } else { hlcf.yield }
        hlcf.break
      }
      %v = pop.load %p : !zado.pointer<!zado.scalar<index>>
      hlcf.continue %v : !zado.scalar<index>
    }
    hlcf.break "outer" %c1 : !zado.scalar<index>
  }
  "test.use"(%a, %b, %c) : (!zado.scalar<index>, !zado.scalar<index>, !zado.scalar<index>) -> ()
  zado.return
}

// -----

// A region of two blocks in a branch that is taken fails the pass...
zado.func @two_blocks_taken() {
  %t = zado.param.constant: !zado.scalar<bool> = <true>
  hlcf.if %t {
    // expected-error @+1 {{'sccp' can only be run on operations with all single block regions}}
    "test.region"() ({
      "test.br"()[^next] : () -> ()
    ^next:
      "test.end"() : () -> ()
    }) : () -> ()
    hlcf.yield
  } else {
    hlcf.yield
  }
  zado.return
}

// -----

// ... and in a branch that is never taken it is not looked at.
// CHECK-LABEL: zado.func @two_blocks_skipped
// CHECK: "test.use"(%[[TWO:.*]])
zado.func @two_blocks_skipped() {
  %f = zado.param.constant: !zado.scalar<bool> = <false>
  %one = index.constant 1
  hlcf.if %f {
    "test.region"() ({
      "test.br"()[^next] : () -> ()
    ^next:
      "test.end"() : () -> ()
    }) : () -> ()
    hlcf.yield
  } else {
    hlcf.yield
  }
  %two = index.add %one, %one
  "test.use"(%two) : (index) -> ()
  zado.return
}

// -----

// Other operations with regions: what is known around them is known in
// each of their regions and in regions nested there; their results are not
// known, and control passes them.
// CHECK-LABEL: zado.func @other_regions
// CHECK: %[[R:.*]] = "x.region"
// CHECK: index.constant 2
// CHECK: %[[THREE:.*]] = index.constant 3
// CHECK: "test.use"(%[[THREE]])
// CHECK: "x.end"(%
// CHECK: %[[FOUR:.*]] = index.constant 2
// CHECK: "test.use"(%[[FOUR]], %arg0)
// CHECK: %[[AFTER:.*]] = index.add %[[R]]
// CHECK: "test.use"(%[[AFTER]], %{{.*}})
zado.func @other_regions(%x: index) {
  %one = index.constant 1
  %r = "x.region"() ({
    %two = index.add %one, %one
    "x.region"() ({
      %three = index.add %two, %one
      "test.use"(%three) : (index) -> ()
      "x.end"() : () -> ()
    }) : () -> ()
    "x.end"(%two) : (index) -> ()
  }, {
    %four = index.add %one, %one
    "test.use"(%four, %x) : (index, index) -> ()
    "x.end"() : () -> ()
  }) : () -> index
  %after = index.add %r, %one
  %five = index.add %one, %one
  "test.use"(%after, %five) : (index, index) -> ()
  zado.return
}

// -----

// Simulation has a budget of loop iterations per function: a nest seven
// loops deep spends it, and a loop met afterwards is given up, so its
// result is no longer a constant.
// CHECK-LABEL: zado.func @budget
// CHECK: %[[R:.*]] = hlcf.for
// CHECK: "test.use"(%[[R]])
zado.func @budget(%c: !zado.scalar<bool>) {
  hlcf.loop {
    hlcf.loop {
      hlcf.loop {
        hlcf.loop {
          hlcf.loop {
            hlcf.loop {
              hlcf.loop {
                hlcf.if %c {
                  hlcf.break
                } else {
                  hlcf.yield
                }
                hlcf.continue
              }
              hlcf.if %c {
                hlcf.break
              } else {
                hlcf.yield
              }
              hlcf.continue
            }
            hlcf.if %c {
              hlcf.break
            } else {
              hlcf.yield
            }
            hlcf.continue
          }
          hlcf.if %c {
            hlcf.break
          } else {
            hlcf.yield
          }
          hlcf.continue
        }
        hlcf.if %c {
          hlcf.break
        } else {
          hlcf.yield
        }
        hlcf.continue
      }
      hlcf.if %c {
        hlcf.break
      } else {
        hlcf.yield
      }
      hlcf.continue
    }
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.yield
    }
    hlcf.continue
  }
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c3 = index.constant 3
  %three = hlcf.for [%c0 to %c3 step %c1 slt add] (%iv = %c0 : index, %x = %c0 : index) -> index {
    %n = index.add %x, %c2
    %next = index.add %iv, %c1
    hlcf.for.yield [induction_var (%next : index)] [retvals (%n : index)] [iterargs ()]
  }
  "test.use"(%three) : (index) -> ()
  zado.return
}
