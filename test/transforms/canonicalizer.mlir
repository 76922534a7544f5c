// RUN: zado-opt --allow-unregistered-dialect --split-input-file --canonicalizer %s | FileCheck %s

// Branches that only yield: one select per result, in result order; without
// results the if disappears.
// CHECK-LABEL: zado.func @empty_if
// CHECK-SAME: (%[[C:[^:]*]]: !zado.scalar<bool>, %[[A:[^:]*]]: index, %[[B:[^:]*]]: index, %[[X:[^:]*]]: f32, %[[Y:[^:]*]]: f32)
// CHECK-NEXT: %[[S0:.*]] = pop.select %[[C]], %[[A]], %[[B]] : index
// CHECK-NEXT: %[[S1:.*]] = pop.select %[[C]], %[[X]], %[[Y]] : f32
// CHECK-NEXT: %[[S2:.*]] = pop.select %[[C]], %[[B]], %[[A]] : index
// CHECK-NEXT: "test.use"(%[[S0]], %[[S1]], %[[S2]])
// CHECK-NEXT: zado.return
zado.func @empty_if(%c: !zado.scalar<bool>, %a: index, %b: index, %x: f32, %y: f32) {
  %r:3 = hlcf.if %c -> index, f32, index {
    hlcf.yield %a, %x, %b : index, f32, index
  } else {
    hlcf.yield %b, %y, %a : index, f32, index
  }
  hlcf.if %c { hlcf.yield } else { hlcf.yield }
  "test.use"(%r#0, %r#1, %r#2) : (index, f32, index) -> ()
  zado.return
}

// -----

// A pure single-result branch operation moves before the if; the select
// picks between it and the other branch's value.
// CHECK-LABEL: zado.func @if_to_select
// CHECK-SAME: (%[[C:[^:]*]]: !zado.scalar<bool>, %[[A:[^:]*]]: index, %[[B:[^:]*]]: index)
// CHECK-NEXT: %[[SUM:.*]] = index.add %[[A]], %[[B]]
// CHECK-NEXT: %[[S:.*]] = pop.select %[[C]], %[[SUM]], %[[B]] : index
// CHECK-NEXT: "test.use"(%[[S]])
zado.func @if_to_select(%c: !zado.scalar<bool>, %a: index, %b: index) {
  %r = hlcf.if %c -> index {
    %s = index.add %a, %b
    hlcf.yield %s : index
  } else {
    hlcf.yield %b : index
  }
  "test.use"(%r) : (index) -> ()
  zado.return
}

// -----

// Reading memory, or a third operation in a branch, keeps the if.
// CHECK-LABEL: zado.func @if_kept
// CHECK: hlcf.if
// CHECK: pop.load
// CHECK: hlcf.if
// CHECK: index.add
// CHECK: index.mul
zado.func @if_kept(%c: !zado.scalar<bool>, %a: index, %b: index, %p: !zado.pointer<index>) {
  %r = hlcf.if %c -> index {
    %v = pop.load %p : !zado.pointer<index>
    hlcf.yield %v : index
  } else {
    hlcf.yield %b : index
  }
  %q = hlcf.if %c -> index {
    %s = index.add %a, %b
    %m = index.mul %s, %b
    hlcf.yield %m : index
  } else {
    hlcf.yield %b : index
  }
  "test.use"(%r, %q) : (index, index) -> ()
  zado.return
}

// -----

// A branch that yields a value from before the if, the other ending in a
// break: the result is that value. The branch bodies stay.
// CHECK-LABEL: zado.func @yield_outer
// CHECK: hlcf.if
// CHECK: "test.use"(%arg1)
zado.func @yield_outer(%c: !zado.scalar<bool>, %a: index) {
  hlcf.loop {
    %r = hlcf.if %c -> index {
      "test.side"() : () -> ()
      hlcf.yield %a : index
    } else {
      hlcf.break
    }
    "test.use"(%r) : (index) -> ()
    hlcf.continue
  }
  zado.return
}

// -----

// Inside the branches the condition is a constant: one true constant for the
// then uses, one false constant for the else use.
// CHECK-LABEL: zado.func @condition
// CHECK-DAG: %[[T:.*]] = zado.param.constant: scalar<bool> = <true>
// CHECK-DAG: %[[F:.*]] = zado.param.constant: scalar<bool> = <false>
// CHECK: hlcf.if %arg0 {
// CHECK-NEXT: "test.then"(%[[T]], %[[T]])
// CHECK: } else {
// CHECK-NEXT: "test.else"(%[[F]])
zado.func @condition(%c: !zado.scalar<bool>) {
  hlcf.if %c {
    "test.then"(%c, %c) : (!zado.scalar<bool>, !zado.scalar<bool>) -> ()
    hlcf.yield
  } else {
    "test.else"(%c) : (!zado.scalar<bool>) -> ()
    hlcf.yield
  }
  zado.return
}

// -----

// A condition shared by many users (a flag argument) is replaced inside the
// `if` by looking at the `if`'s own operations, nested ones included.
// CHECK-LABEL: zado.func @shared_condition
// CHECK-DAG: %[[T:.*]] = zado.param.constant: scalar<bool> = <true>
// CHECK-DAG: %[[F:.*]] = zado.param.constant: scalar<bool> = <false>
// CHECK: "test.many"(%arg0,
// CHECK: hlcf.if %arg0 {
// CHECK-NEXT: hlcf.loop {
// CHECK-NEXT: "test.then"(%[[T]])
// CHECK: } else {
// CHECK-NEXT: "test.else"(%[[F]], %[[F]])
zado.func @shared_condition(%c: !zado.scalar<bool>) {
  "test.many"(%c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c, %c) : (!zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>, !zado.scalar<bool>) -> ()
  hlcf.if %c {
    hlcf.loop {
      "test.then"(%c) : (!zado.scalar<bool>) -> ()
      hlcf.break
    }
    hlcf.yield
  } else {
    "test.else"(%c, %c) : (!zado.scalar<bool>, !zado.scalar<bool>) -> ()
    hlcf.yield
  }
  zado.return
}

// -----

// The patterns of an `if` are tried by benefit: the condition is known in
// the branch before the branch's operation moves out, which then reads the
// constant instead of the condition.
// CHECK-LABEL: zado.func @branch_pattern_order
// CHECK-SAME: (%[[C:[^:]*]]: !zado.scalar<bool>, %[[B:[^:]*]]: i1)
// CHECK-NEXT: %[[T:.*]] = zado.param.constant: i1 = <1>
// CHECK-NEXT: %[[S:.*]] = pop.select %[[C]], %[[T]], %[[B]] : i1
// CHECK-NEXT: "test.use"(%[[S]])
zado.func @branch_pattern_order(%c: !zado.scalar<bool>, %b: i1) {
  %r = hlcf.if %c -> i1 {
    %s = pop.cast_to_builtin %c : !zado.scalar<bool> to i1
    hlcf.yield %s : i1
  } else {
    hlcf.yield %b : i1
  }
  "test.use"(%r) : (i1) -> ()
  zado.return
}

// -----

// A bool comparison of an index cast to SIMD with a constant is an index
// comparison: signed for index, unsigned for uindex.
// CHECK-LABEL: zado.func @indexify
// CHECK-SAME: (%[[I:[^:]*]]: index)
// CHECK-DAG: %[[FIVE:.*]] = index.constant 5
// CHECK-DAG: %[[LT:.*]] = index.cmp slt(%[[I]], %[[FIVE]])
// CHECK-DAG: %[[ULT:.*]] = index.cmp ult(%[[I]], %[[FIVE]])
// CHECK: "test.use"(%[[LT]], %[[ULT]])
zado.func @indexify(%i: index) {
  %five = zado.param.constant: !zado.scalar<index> = <5>
  %s = pop.cast_from_builtin %i : index to !zado.scalar<index>
  %lt = pop.cmp lt(%s, %five) : !zado.scalar<index>
  %b = pop.cast_to_builtin %lt : !zado.scalar<bool> to i1
  %ufive = zado.param.constant: !zado.scalar<uindex> = <5>
  %u = pop.cast_from_builtin %i : index to !zado.scalar<uindex>
  %ult = pop.cmp lt(%u, %ufive) : !zado.scalar<uindex>
  %ub = pop.cast_to_builtin %ult : !zado.scalar<bool> to i1
  "test.use"(%b, %ub) : (i1, i1) -> ()
  zado.return
}

// -----

// A second user of the comparison keeps it.
// CHECK-LABEL: zado.func @indexify_shared
// CHECK: pop.cmp lt
// CHECK: pop.cast_to_builtin
zado.func @indexify_shared(%i: index) {
  %five = zado.param.constant: !zado.scalar<index> = <5>
  %s = pop.cast_from_builtin %i : index to !zado.scalar<index>
  %lt = pop.cmp lt(%s, %five) : !zado.scalar<index>
  %b = pop.cast_to_builtin %lt : !zado.scalar<bool> to i1
  "test.use"(%b, %lt) : (i1, !zado.scalar<bool>) -> ()
  zado.return
}

// -----

// Negating an index comparison through SIMD bools flips its predicate.
// CHECK-LABEL: zado.func @invert
// CHECK-SAME: (%[[A:[^:]*]]: index, %[[B:[^:]*]]: index)
// CHECK: %[[GT:.*]] = index.cmp sgt(%[[A]], %[[B]])
// CHECK: "test.use"(%[[GT]])
zado.func @invert(%a: index, %b: index) {
  %le = index.cmp sle(%a, %b)
  %s = pop.cast_from_builtin %le : i1 to !zado.scalar<bool>
  %t = zado.param.constant: !zado.scalar<bool> = <true>
  %n = pop.simd.xor %s, %t : !zado.scalar<bool>
  %r = pop.cast_to_builtin %n : !zado.scalar<bool> to i1
  "test.use"(%r) : (i1) -> ()
  zado.return
}


// -----

// A distance clamped at zero, (x - i if i < x else 0) > 0, is the bound
// comparison itself; so is (x if x > 0 else 0) > 0.
// CHECK-LABEL: zado.func @clamped_distance
// CHECK-SAME: (%[[I:[^:]*]]: index, %[[X:[^:]*]]: index)
// CHECK-DAG: %[[LT:.*]] = index.cmp slt(%[[I]], %[[X]])
// CHECK-DAG: %[[GT:.*]] = index.cmp sgt(%[[X]], %{{.*}})
// CHECK: "test.use"(%[[LT]], %[[GT]])
zado.func @clamped_distance(%i: index, %x: index) {
  %zero = index.constant 0
  %lt = index.cmp slt(%i, %x)
  %c = pop.cast_from_builtin %lt : i1 to !zado.scalar<bool>
  %d = index.sub %x, %i
  %s = pop.select %c, %d, %zero : index
  %r = index.cmp sgt(%s, %zero)
  %pzero = zado.param.constant = <0>
  %gt = index.cmp sgt(%x, %pzero)
  %g = pop.cast_from_builtin %gt : i1 to !zado.scalar<bool>
  %t = pop.select %g, %x, %pzero : index
  %q = index.cmp sgt(%t, %pzero)
  "test.use"(%r, %q) : (i1, i1) -> ()
  zado.return
}

// -----

// A comparison the condition does not imply stays: another distance, or a
// predicate other than sgt.
// CHECK-LABEL: zado.func @clamped_other
// CHECK-COUNT-2: pop.select
// CHECK: "test.use"(%{{.*}}, %{{.*}})
zado.func @clamped_other(%i: index, %x: index) {
  %zero = index.constant 0
  %lt = index.cmp slt(%i, %x)
  %c = pop.cast_from_builtin %lt : i1 to !zado.scalar<bool>
  %d = index.sub %i, %x
  %s = pop.select %c, %d, %zero : index
  %r = index.cmp sgt(%s, %zero)
  %e = index.sub %x, %i
  %t = pop.select %c, %e, %zero : index
  %q = index.cmp sge(%t, %zero)
  "test.use"(%r, %q) : (i1, i1) -> ()
  zado.return
}

// -----

// Steps of one kind by constants from one value, in a chain of any length:
// each becomes a single step from the chain's start by the combined
// constant. A step by a value, or of another kind, starts a new chain.
// CHECK-LABEL: zado.func @constant_chain
// CHECK-SAME: (%[[A:[^:]*]]: index, %[[B:[^:]*]]: index)
// CHECK-DAG: %[[C1:.*]] = index.constant 1{{$}}
// CHECK-DAG: %[[C2:.*]] = index.constant 2{{$}}
// CHECK-DAG: %[[C3:.*]] = index.constant 3{{$}}
// CHECK-DAG: %[[C6:.*]] = index.constant 6{{$}}
// CHECK-DAG: %[[C10:.*]] = index.constant 10{{$}}
// CHECK: %[[S1:.*]] = index.add %[[A]], %[[C1]]
// CHECK-NEXT: %[[S2:.*]] = index.add %[[A]], %[[C3]]
// CHECK-NEXT: %[[S3:.*]] = index.add %[[A]], %[[C6]]
// CHECK-NEXT: %[[S4:.*]] = index.add %[[A]], %[[C10]]
// CHECK-NEXT: "test.use"(%[[S1]], %[[S2]], %[[S3]], %[[S4]])
// CHECK-NEXT: %[[T:.*]] = index.add %[[S4]], %[[B]]
// CHECK-NEXT: %[[T2:.*]] = index.add %[[T]], %[[C3]]
// CHECK-NEXT: %[[M:.*]] = index.mul %[[T2]], %[[C6]]
// CHECK-NEXT: %[[M1:.*]] = index.add %[[M]], %[[C2]]
// CHECK-NEXT: "test.use"(%[[T2]], %[[M1]])
zado.func @constant_chain(%a: index, %b: index) {
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c3 = index.constant 3
  %c4 = index.constant 4
  %s1 = index.add %a, %c1
  %s2 = index.add %s1, %c2
  %s3 = index.add %s2, %c3
  %s4 = index.add %s3, %c4
  "test.use"(%s1, %s2, %s3, %s4) : (index, index, index, index) -> ()
  %t = index.add %s4, %b
  %t1 = index.add %t, %c1
  %t2 = index.add %t1, %c2
  %m = index.mul %t2, %c2
  %m1 = index.mul %m, %c3
  %m2 = index.add %m1, %c2
  "test.use"(%t2, %m2) : (index, index) -> ()
  zado.return
}

// -----

// A step the driver folds into its operand (`x * 1`) is still passed
// through by the steps below it; its own uses read the step before it.
// CHECK-LABEL: zado.func @identity_in_chain
// CHECK-SAME: (%[[A:[^:]*]]: index)
// CHECK-DAG: %[[C2:.*]] = index.constant 2{{$}}
// CHECK-DAG: %[[C6:.*]] = index.constant 6{{$}}
// CHECK-DAG: %[[C24:.*]] = index.constant 24{{$}}
// CHECK: %[[M2:.*]] = index.mul %[[A]], %[[C2]]
// CHECK-NEXT: %[[M3:.*]] = index.mul %[[A]], %[[C6]]
// CHECK-NEXT: %[[M5:.*]] = index.mul %[[A]], %[[C24]]
// CHECK-NEXT: "test.use"(%[[A]], %[[M2]], %[[M3]], %[[M3]], %[[M5]])
zado.func @identity_in_chain(%a: index) {
  %c1 = zado.param.constant = <1>
  %c2 = zado.param.constant = <2>
  %c3 = zado.param.constant = <3>
  %c4 = zado.param.constant = <4>
  %m1 = index.mul %a, %c1
  %m2 = index.mul %m1, %c2
  %m3 = index.mul %m2, %c3
  %m4 = index.mul %m3, %c1
  %m5 = index.mul %m4, %c4
  "test.use"(%m1, %m2, %m3, %m4, %m5) : (index, index, index, index, index) -> ()
  zado.return
}

// -----

// The same chain on a variable in memory: each load right after the store
// of the step before reads that step. A load that something else separates
// from the store, or one that must happen, starts a new chain.
// CHECK-LABEL: zado.func @memory_chain
// CHECK-SAME: (%[[A:[^:]*]]: index)
// CHECK-DAG: %[[C1:.*]] = index.constant 1{{$}}
// CHECK-DAG: %[[C3:.*]] = index.constant 3{{$}}
// CHECK-DAG: %[[C6:.*]] = index.constant 6{{$}}
// CHECK: %[[P:.*]] = pop.stack_allocation
// CHECK-NEXT: pop.store %[[A]], %[[P]]
// CHECK-NEXT: %[[S1:.*]] = index.add %[[A]], %[[C1]]
// CHECK-NEXT: pop.store %[[S1]], %[[P]]
// CHECK-NEXT: %[[S2:.*]] = index.add %[[A]], %[[C3]]
// CHECK-NEXT: pop.store %[[S2]], %[[P]]
// CHECK-NEXT: %[[S3:.*]] = index.add %[[A]], %[[C6]]
// CHECK-NEXT: pop.store %[[S3]], %[[P]]
// CHECK-NEXT: "test.op"()
// CHECK-NEXT: %[[L:.*]] = pop.load %[[P]]
// CHECK-NEXT: %[[S4:.*]] = index.add %[[L]], %[[C1]]
// CHECK-NEXT: pop.store %[[S4]], %[[P]]
// CHECK-NEXT: %[[V:.*]] = pop.load volatile<1> %[[P]]
// CHECK-NEXT: %[[S5:.*]] = index.add %[[V]], %[[C1]]
// CHECK-NEXT: pop.store %[[S5]], %[[P]]
// CHECK-NEXT: %[[S6:.*]] = index.add %[[V]], %[[C3]]
// CHECK-NEXT: pop.store %[[S6]], %[[P]]
// CHECK-NEXT: zado.return
zado.func @memory_chain(%a: index) {
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c3 = index.constant 3
  %p = pop.stack_allocation 1 x index align 1 marked
  pop.store %a, %p : !zado.pointer<index>
  %l0 = pop.load %p : !zado.pointer<index>
  %s1 = index.add %l0, %c1
  pop.store %s1, %p : !zado.pointer<index>
  %l1 = pop.load %p : !zado.pointer<index>
  %s2 = index.add %l1, %c2
  pop.store %s2, %p : !zado.pointer<index>
  %l2 = pop.load %p : !zado.pointer<index>
  %s3 = index.add %l2, %c3
  pop.store %s3, %p : !zado.pointer<index>
  "test.op"() : () -> ()
  %l3 = pop.load %p : !zado.pointer<index>
  %s4 = index.add %l3, %c1
  pop.store %s4, %p : !zado.pointer<index>
  %l4 = pop.load volatile<1> %p : !zado.pointer<index>
  %s5 = index.add %l4, %c1
  pop.store %s5, %p : !zado.pointer<index>
  %l5 = pop.load %p : !zado.pointer<index>
  %s6 = index.add %l5, %c2
  pop.store %s6, %p : !zado.pointer<index>
  zado.return
}

// -----

// A chain that starts from a constant, or passes a step by the absorbing
// element, folds into constants.
// CHECK-LABEL: zado.func @folding_chain
// CHECK-SAME: (%[[A:[^:]*]]: index)
// CHECK-DAG: %[[C0:.*]] = index.constant 0{{$}}
// CHECK-DAG: %[[C2:.*]] = index.constant 2{{$}}
// CHECK-DAG: %[[C4:.*]] = index.constant 4{{$}}
// CHECK-DAG: %[[C6:.*]] = index.constant 6{{$}}
// CHECK-DAG: %[[C9:.*]] = index.constant 9{{$}}
// CHECK: %[[M:.*]] = index.mul %[[A]], %[[C2]]
// CHECK-NEXT: "test.use"(%[[C4]], %[[C6]], %[[C9]], %[[M]], %[[C0]], %[[C0]])
zado.func @folding_chain(%a: index) {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c3 = index.constant 3
  %c5 = index.constant 5
  %s1 = index.add %c3, %c1
  %s2 = index.add %s1, %c2
  %s3 = index.add %s2, %c3
  %m = index.mul %a, %c2
  %z = index.mul %m, %c0
  %w = index.mul %z, %c5
  "test.use"(%s1, %s2, %s3, %m, %z, %w) : (index, index, index, index, index, index) -> ()
  zado.return
}

// -----

// A chain on a variable in memory passes copies of the variable (a store of
// what a load read), and starts behind a step that folds: from the value
// the variable starts with, each step folds into a constant.
// CHECK-LABEL: zado.func @memory_chain_copies
// CHECK-SAME: (%[[A:[^:]*]]: index)
// CHECK-DAG: %[[C1:.*]] = index.constant 1{{$}}
// CHECK-DAG: %[[C3:.*]] = index.constant 3{{$}}
// CHECK-DAG: %[[C4:.*]] = index.constant 4{{$}}
// CHECK-DAG: %[[C6:.*]] = index.constant 6{{$}}
// CHECK-DAG: %[[C9:.*]] = index.constant 9{{$}}
// CHECK: %[[P:.*]] = pop.stack_allocation
// CHECK-NEXT: pop.store %[[A]], %[[P]]
// CHECK-NEXT: %[[S1:.*]] = index.add %[[A]], %[[C1]]
// CHECK-NEXT: pop.store %[[S1]], %[[P]]
// CHECK-NEXT: pop.store %[[S1]], %[[P]]
// CHECK-NEXT: %[[S2:.*]] = index.add %[[A]], %[[C3]]
// CHECK-NEXT: pop.store %[[S2]], %[[P]]
// CHECK-NEXT: %[[Q:.*]] = pop.stack_allocation
// CHECK-NEXT: pop.store %[[C4]], %[[Q]]
// CHECK-NEXT: pop.store %[[C6]], %[[Q]]
// CHECK-NEXT: pop.store %[[C6]], %[[Q]]
// CHECK-NEXT: pop.store %[[C6]], %[[Q]]
// CHECK-NEXT: pop.store %[[C9]], %[[Q]]
// CHECK-NEXT: zado.return
zado.func @memory_chain_copies(%a: index) {
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c3 = index.constant 3
  %p = pop.stack_allocation 1 x index align 1 marked
  pop.store %a, %p : !zado.pointer<index>
  %l0 = pop.load %p : !zado.pointer<index>
  %s1 = index.add %l0, %c1
  pop.store %s1, %p : !zado.pointer<index>
  %l1 = pop.load %p : !zado.pointer<index>
  pop.store %l1, %p : !zado.pointer<index>
  %l2 = pop.load %p : !zado.pointer<index>
  %s2 = index.add %l2, %c2
  pop.store %s2, %p : !zado.pointer<index>
  %q = pop.stack_allocation 1 x index align 1 marked
  %t0 = index.add %c3, %c1
  pop.store %t0, %q : !zado.pointer<index>
  %m0 = pop.load %q : !zado.pointer<index>
  %t1 = index.add %m0, %c2
  pop.store %t1, %q : !zado.pointer<index>
  %m1 = pop.load %q : !zado.pointer<index>
  pop.store %m1, %q : !zado.pointer<index>
  %m2 = pop.load %q : !zado.pointer<index>
  pop.store %m2, %q : !zado.pointer<index>
  %m3 = pop.load %q : !zado.pointer<index>
  %t2 = index.add %m3, %c3
  pop.store %t2, %q : !zado.pointer<index>
  zado.return
}
