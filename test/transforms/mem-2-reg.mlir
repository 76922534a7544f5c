// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --mem-2-reg %s | FileCheck %s

// Straight-line code: loads take the latest stored value; a load before any
// store reads one uninitialised value, which a second such load reuses.
// Lifetime markers lose the promoted allocation and keep the other one; a
// marker left with no allocation is erased.
// CHECK-LABEL: zado.func @straight
// CHECK-SAME: (%[[A:.*]]: !zado.scalar<si32>, %[[B:.*]]: !zado.scalar<si32>)
// CHECK-NEXT: %[[KEPT:.*]] = pop.stack_allocation 1 x scalar<si32> marked
// CHECK-NEXT: pop.stack_alloc.lifetime.start(%[[KEPT]])
// CHECK-NEXT: %[[U:.*]] = zado.param.constant: scalar<si32> = <#interp.uninitmem>
// CHECK-NEXT: "test.use"(%[[U]], %[[U]])
// CHECK-NEXT: "test.use"(%[[A]])
// CHECK-NEXT: "test.use"(%[[B]])
// CHECK-NEXT: "test.escape"(%[[KEPT]])
// CHECK-NEXT: zado.return
zado.func @straight(%a: !zado.scalar<si32>, %b: !zado.scalar<si32>) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32> marked
  %kept = pop.stack_allocation 1 x !zado.scalar<si32> marked
  %unused = pop.stack_allocation 1 x !zado.scalar<si32>
  %stored_only = pop.stack_allocation 1 x !zado.scalar<si32>
  pop.stack_alloc.lifetime.start(%p, %kept) : !zado.pointer<!zado.scalar<si32>>, !zado.pointer<!zado.scalar<si32>>
  %u0 = pop.load %p : !zado.pointer<!zado.scalar<si32>>
  %u1 = pop.load %p : !zado.pointer<!zado.scalar<si32>>
  "test.use"(%u0, %u1) : (!zado.scalar<si32>, !zado.scalar<si32>) -> ()
  pop.store %a, %p : !zado.pointer<!zado.scalar<si32>>
  pop.store %a, %stored_only : !zado.pointer<!zado.scalar<si32>>
  %x = pop.load %p : !zado.pointer<!zado.scalar<si32>>
  "test.use"(%x) : (!zado.scalar<si32>) -> ()
  pop.store %b, %p : !zado.pointer<!zado.scalar<si32>>
  %y = pop.load %p : !zado.pointer<!zado.scalar<si32>>
  "test.use"(%y) : (!zado.scalar<si32>) -> ()
  "test.escape"(%kept) : (!zado.pointer<!zado.scalar<si32>>) -> ()
  pop.stack_alloc.lifetime.end(%p) : !zado.pointer<!zado.scalar<si32>>
  zado.return
}

// -----

// An address that escapes (stored as a value, passed to an operation, used
// in a region of an operation that is no control-flow node) keeps the
// allocation with all its loads and stores.
// CHECK-LABEL: zado.func @not_promotable
// CHECK-COUNT-3: pop.stack_allocation
// CHECK-COUNT-3: pop.store
// CHECK: pop.load
// CHECK: zado.return
zado.func @not_promotable(%a: !zado.scalar<si32>, %slot: !zado.pointer<!zado.pointer<!zado.scalar<si32>>>) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  %q = pop.stack_allocation 1 x !zado.scalar<si32>
  %r = pop.stack_allocation 1 x !zado.scalar<si32>
  pop.store %p, %slot : !zado.pointer<!zado.pointer<!zado.scalar<si32>>>
  pop.store %a, %q : !zado.pointer<!zado.scalar<si32>>
  "test.escape"(%q) : (!zado.pointer<!zado.scalar<si32>>) -> ()
  pop.store %a, %r : !zado.pointer<!zado.scalar<si32>>
  "test.wrap"() ({
    %v = pop.load %r : !zado.pointer<!zado.scalar<si32>>
    "test.use"(%v) : (!zado.scalar<si32>) -> ()
  }) : () -> ()
  zado.return
}

// -----

// A store in one branch: the hlcf.if gains a result; the other branch yields
// the value from before the if.
// CHECK-LABEL: zado.func @if_one_branch
// CHECK-SAME: (%[[C:.*]]: !zado.scalar<bool>, %[[A:.*]]: !zado.scalar<si32>, %[[B:.*]]: !zado.scalar<si32>)
// CHECK-NEXT: %[[R:.*]] = hlcf.if %[[C]] -> !zado.scalar<si32> {
// CHECK-NEXT: hlcf.yield %[[B]] : !zado.scalar<si32>
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield %[[A]] : !zado.scalar<si32>
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[R]])
zado.func @if_one_branch(%c: !zado.scalar<bool>, %a: !zado.scalar<si32>, %b: !zado.scalar<si32>) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  pop.store %a, %p : !zado.pointer<!zado.scalar<si32>>
  hlcf.if %c {
    pop.store %b, %p : !zado.pointer<!zado.scalar<si32>>
    hlcf.yield
  } else {
    hlcf.yield
  }
  %v = pop.load %p : !zado.pointer<!zado.scalar<si32>>
  "test.use"(%v) : (!zado.scalar<si32>) -> ()
  zado.return
}

// -----

// Without a value before the if, the branch that does not store creates an
// uninitialised value right before its yield. Existing results stay first.
// An allocation made and promoted inside a branch is erased there.
// CHECK-LABEL: zado.func @if_uninit
// CHECK: %[[R:.*]]:2 = hlcf.if %{{.*}} -> index, !zado.scalar<si32> {
// CHECK-NEXT: %[[I:.*]] = "test.index"
// CHECK-NEXT: "test.use"(%[[I]])
// CHECK-NEXT: hlcf.yield %[[I]], %{{.*}} : index, !zado.scalar<si32>
// CHECK-NEXT: } else {
// CHECK-NEXT: %[[U:.*]] = zado.param.constant: scalar<si32> = <#interp.uninitmem>
// CHECK-NEXT: hlcf.yield %{{.*}}, %[[U]] : index, !zado.scalar<si32>
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[R]]#0, %[[R]]#1)
// CHECK-NOT: pop.
zado.func @if_uninit(%c: !zado.scalar<bool>, %a: !zado.scalar<si32>, %i: index) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  %r = hlcf.if %c -> index {
    %inner = pop.stack_allocation 1 x index
    %j = "test.index"() : () -> index
    pop.store %j, %inner : !zado.pointer<index>
    %k = pop.load %inner : !zado.pointer<index>
    "test.use"(%k) : (index) -> ()
    pop.store %a, %p : !zado.pointer<!zado.scalar<si32>>
    hlcf.yield %k : index
  } else {
    hlcf.yield %i : index
  }
  %v = pop.load %p : !zado.pointer<!zado.scalar<si32>>
  "test.use"(%r, %v) : (index, !zado.scalar<si32>) -> ()
  zado.return
}

// -----

// A loop that stores: one more operand (the value before the loop), one more
// body argument, one more operand on each continue and break, one more
// result. A break nested in an hlcf.if passes the value current there.
// CHECK-LABEL: zado.func @loop
// CHECK-SAME: (%[[C:.*]]: !zado.scalar<bool>, %[[A:.*]]: !zado.scalar<si32>)
// CHECK-NEXT: %[[R:.*]] = hlcf.loop (%[[X:.*]] = %[[A]] : !zado.scalar<si32>) -> !zado.scalar<si32> {
// CHECK-NEXT: %[[N:.*]] = "test.next"(%[[X]])
// CHECK-NEXT: hlcf.if %[[C]] {
// CHECK-NEXT: hlcf.break %[[N]] : !zado.scalar<si32>
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: }
// CHECK-NEXT: hlcf.continue %[[N]] : !zado.scalar<si32>
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[R]])
zado.func @loop(%c: !zado.scalar<bool>, %a: !zado.scalar<si32>) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  pop.store %a, %p : !zado.pointer<!zado.scalar<si32>>
  hlcf.loop {
    %x = pop.load %p : !zado.pointer<!zado.scalar<si32>>
    %n = "test.next"(%x) : (!zado.scalar<si32>) -> !zado.scalar<si32>
    pop.store %n, %p : !zado.pointer<!zado.scalar<si32>>
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.yield
    }
    hlcf.continue
  }
  %v = pop.load %p : !zado.pointer<!zado.scalar<si32>>
  "test.use"(%v) : (!zado.scalar<si32>) -> ()
  zado.return
}

// -----

// A loop that only loads needs nothing threaded through it.
// CHECK-LABEL: zado.func @loop_reads
// CHECK-NEXT: hlcf.loop {
// CHECK-NEXT: "test.use"(%arg0)
// CHECK-NEXT: hlcf.break
zado.func @loop_reads(%a: !zado.scalar<si32>) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  pop.store %a, %p : !zado.pointer<!zado.scalar<si32>>
  hlcf.loop {
    %x = pop.load %p : !zado.pointer<!zado.scalar<si32>>
    "test.use"(%x) : (!zado.scalar<si32>) -> ()
    hlcf.break
  }
  zado.return
}

// -----

// hlcf.for carries the value among both its returned and its iteration
// values; the body reads the iteration argument.
// CHECK-LABEL: zado.func @for
// CHECK: %[[R:.*]] = hlcf.for [%{{.*}} to %{{.*}} step %{{.*}} slt add] (%[[IV:.*]] = %{{.*}} : index, %[[RET:.*]] = %[[A:.*]] : !zado.scalar<si32>, %[[IT:.*]] = %[[A]] : !zado.scalar<si32>) -> !zado.scalar<si32> {
// CHECK-NEXT: %[[N:.*]] = "test.next"(%[[IT]])
// CHECK-NEXT: hlcf.for.yield [induction_var (%[[IV]] : index)] [retvals (%[[N]] : !zado.scalar<si32>)] [iterargs (%[[N]] : !zado.scalar<si32>)]
// CHECK: "test.use"(%[[R]])
zado.func @for(%lb: index, %ub: index, %step: index, %a: !zado.scalar<si32>) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  pop.store %a, %p : !zado.pointer<!zado.scalar<si32>>
  hlcf.for [%lb to %ub step %step slt add] (%iv = %lb : index) {
    %x = pop.load %p : !zado.pointer<!zado.scalar<si32>>
    %n = "test.next"(%x) : (!zado.scalar<si32>) -> !zado.scalar<si32>
    pop.store %n, %p : !zado.pointer<!zado.scalar<si32>>
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  }
  %v = pop.load %p : !zado.pointer<!zado.scalar<si32>>
  "test.use"(%v) : (!zado.scalar<si32>) -> ()
  zado.return
}

// -----

// A node's new results follow the order of the allocations, not that of the
// stores. A store in a nested node is carried out of every node around it
// up to the allocation's own scope: the loop carries %p, not its own %inner.
// CHECK-LABEL: zado.func @stored_order
// CHECK-SAME: (%[[C:.*]]: !zado.scalar<bool>, %[[A:.*]]: !zado.scalar<si32>, %[[B:.*]]: index)
// CHECK-NEXT: %[[R:.*]]:2 = hlcf.if %[[C]] -> !zado.scalar<si32>, index {
// CHECK-NEXT: %[[N:.*]] = "test.index"
// CHECK-NEXT: %[[M:.*]] = "test.value"
// CHECK-NEXT: hlcf.yield %[[M]], %[[N]] : !zado.scalar<si32>, index
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield %[[A]], %[[B]] : !zado.scalar<si32>, index
// CHECK-NEXT: }
// CHECK-NEXT: %[[L:.*]] = hlcf.loop (%[[X:.*]] = %[[R]]#0 : !zado.scalar<si32>) -> !zado.scalar<si32> {
// CHECK-NEXT: %[[S:.*]]:2 = hlcf.if %[[C]] -> !zado.scalar<si32>, index {
// CHECK-NEXT: %[[I:.*]] = "test.index"
// CHECK-NEXT: %[[V:.*]] = "test.value"
// CHECK-NEXT: hlcf.yield %[[V]], %[[I]] : !zado.scalar<si32>, index
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield %[[X]], %[[B]] : !zado.scalar<si32>, index
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[S]]#1)
// CHECK-NEXT: hlcf.if %[[C]] {
// CHECK-NEXT: hlcf.break %[[S]]#0 : !zado.scalar<si32>
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: }
// CHECK-NEXT: hlcf.continue %[[S]]#0 : !zado.scalar<si32>
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[L]], %[[R]]#1)
// CHECK-NEXT: zado.return
zado.func @stored_order(%c: !zado.scalar<bool>, %a: !zado.scalar<si32>, %b: index) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  %q = pop.stack_allocation 1 x index
  pop.store %a, %p : !zado.pointer<!zado.scalar<si32>>
  pop.store %b, %q : !zado.pointer<index>
  hlcf.if %c {
    %n = "test.index"() : () -> index
    pop.store %n, %q : !zado.pointer<index>
    %m = "test.value"() : () -> !zado.scalar<si32>
    pop.store %m, %p : !zado.pointer<!zado.scalar<si32>>
    hlcf.yield
  } else {
    hlcf.yield
  }
  hlcf.loop {
    %inner = pop.stack_allocation 1 x index
    pop.store %b, %inner : !zado.pointer<index>
    hlcf.if %c {
      %i = "test.index"() : () -> index
      pop.store %i, %inner : !zado.pointer<index>
      %m = "test.value"() : () -> !zado.scalar<si32>
      pop.store %m, %p : !zado.pointer<!zado.scalar<si32>>
      hlcf.yield
    } else {
      hlcf.yield
    }
    %k = pop.load %inner : !zado.pointer<index>
    "test.use"(%k) : (index) -> ()
    hlcf.if %c {
      hlcf.break
    } else {
      hlcf.yield
    }
    hlcf.continue
  }
  %v = pop.load %p : !zado.pointer<!zado.scalar<si32>>
  %w = pop.load %q : !zado.pointer<index>
  "test.use"(%v, %w) : (!zado.scalar<si32>, index) -> ()
  zado.return
}

// -----

// expected-error @+1 {{'mem-2-reg' can only be run on operations with all single block regions}}
"test.two_blocks"() ({
  %p = pop.stack_allocation 1 x index
  "test.br"()[^bb1] : () -> ()
^bb1:
  "test.end"() : () -> ()
}) : () -> ()


// -----

// A region of several blocks is refused even where nothing would be
// promoted.
zado.func @nothing_to_promote() {
  // expected-error @+1 {{'mem-2-reg' can only be run on operations with all single block regions}}
  "test.two_blocks"() ({
    "test.br"()[^bb1] : () -> ()
  ^bb1:
    "test.end"() : () -> ()
  }) : () -> ()
  zado.return
}
