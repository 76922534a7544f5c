// RUN: zado-opt --allow-unregistered-dialect --split-input-file --stack-reuse %s | FileCheck %s

// A copy chain: b is a copy of a, c a copy of b. Every load reads a; the
// copies disappear with their stores and lifetime markers.
// CHECK-LABEL: zado.func @copy_chain
// CHECK-SAME: (%[[X:[^:]*]]: i32)
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.store %[[X]], %[[A]]
// CHECK-NEXT: %[[L:.*]] = pop.load %[[A]]
// CHECK-NEXT: %[[LB:.*]] = pop.load %[[A]]
// CHECK-NEXT: %[[LC:.*]] = pop.load %[[A]]
// CHECK-NEXT: "test.use"(%[[LB]], %[[LC]])
// CHECK-NEXT: zado.return
zado.func @copy_chain(%x: i32) {
  %a = pop.stack_allocation 1 x i32
  %b = pop.stack_allocation 1 x i32 marked
  %c = pop.stack_allocation 1 x i32
  pop.stack_alloc.lifetime.start(%b) : !zado.pointer<i32>
  pop.store %x, %a : !zado.pointer<i32>
  %0 = pop.load %a : !zado.pointer<i32>
  pop.store %0, %b : !zado.pointer<i32>
  %1 = pop.load %b : !zado.pointer<i32>
  pop.store %1, %c : !zado.pointer<i32>
  %2 = pop.load %c : !zado.pointer<i32>
  "test.use"(%1, %2) : (i32, i32) -> ()
  pop.stack_alloc.lifetime.end(%b) : !zado.pointer<i32>
  zado.return
}

// -----

// A slot that is only written disappears; two slots given the same value
// hold equal contents, so the dominated one is read through the other; two
// slots never written hold the same (empty) contents too.
// CHECK-LABEL: zado.func @same_value
// CHECK-SAME: (%[[X:[^:]*]]: i32)
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[E:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.store %[[X]], %[[A]]
// CHECK-NEXT: %[[L1:.*]] = pop.load %[[A]]
// CHECK-NEXT: %[[L2:.*]] = pop.load %[[E]]
// CHECK-NEXT: "test.use"(%[[L1]], %[[L2]])
// CHECK-NEXT: zado.return
zado.func @same_value(%x: i32) {
  %a = pop.stack_allocation 1 x i32
  %b = pop.stack_allocation 1 x i32
  %w = pop.stack_allocation 1 x i32
  %e = pop.stack_allocation 1 x i32
  %f = pop.stack_allocation 1 x i32
  pop.store %x, %a : !zado.pointer<i32>
  pop.store %x, %b : !zado.pointer<i32>
  pop.store %x, %w : !zado.pointer<i32>
  %0 = pop.load %b : !zado.pointer<i32>
  %1 = pop.load %f : !zado.pointer<i32>
  "test.use"(%0, %1) : (i32, i32) -> ()
  zado.return
}

// -----

// A slot that serves another stays even though its own load could be served
// by a third (e, whose lifetime ends before a); a load that nothing else can
// serve keeps its slot (c), and so do slots whose address escapes.
// CHECK-LABEL: zado.func @kept
// CHECK: %[[E:.*]] = pop.stack_allocation 1 x i32 marked
// CHECK-NEXT: %[[D:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[C:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[P:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[S:.*]] = pop.stack_allocation 1 x pointer<i32>
// CHECK-NEXT: %[[U:.*]] = pop.stack_allocation 1 x i32
// CHECK: %[[LD:.*]] = pop.load %[[D]]
// CHECK: pop.stack_alloc.lifetime.end(%[[E]])
// CHECK-NEXT: %[[LA:.*]] = pop.load %[[D]]
// CHECK-NEXT: pop.store
// CHECK-NEXT: %[[LC:.*]] = pop.load %[[C]]
// CHECK-NEXT: pop.store %[[LA]], %[[C]]
// CHECK-NEXT: %[[LC2:.*]] = pop.load %[[C]]
// CHECK: pop.load %[[P]]
// CHECK: pop.load %[[S]]
// CHECK: pop.load %[[U]]
zado.func @kept(%x: i32, %y: i32) {
  %e = pop.stack_allocation 1 x i32 marked
  %d = pop.stack_allocation 1 x i32
  %a = pop.stack_allocation 1 x i32
  %c = pop.stack_allocation 1 x i32
  %p = pop.stack_allocation 1 x i32
  %s = pop.stack_allocation 1 x !zado.pointer<i32>
  %u = pop.stack_allocation 1 x i32
  pop.store %x, %e : !zado.pointer<i32>
  pop.store %x, %d : !zado.pointer<i32>
  %0 = pop.load %d : !zado.pointer<i32>
  pop.stack_alloc.lifetime.end(%e) : !zado.pointer<i32>
  pop.store %x, %a : !zado.pointer<i32>
  %1 = pop.load %a : !zado.pointer<i32>
  // c is a copy of a made after c's first load, which nothing else serves.
  pop.store %y, %c : !zado.pointer<i32>
  %2 = pop.load %c : !zado.pointer<i32>
  pop.store %1, %c : !zado.pointer<i32>
  %3 = pop.load %c : !zado.pointer<i32>
  // p escapes through a store of its address, u through an unknown user.
  pop.store %x, %p : !zado.pointer<i32>
  pop.store %p, %s : !zado.pointer<!zado.pointer<i32>>
  %4 = pop.load %p : !zado.pointer<i32>
  %5 = pop.load %s : !zado.pointer<!zado.pointer<i32>>
  pop.store %x, %u : !zado.pointer<i32>
  "test.escape"(%u) : (!zado.pointer<i32>) -> ()
  %6 = pop.load %u : !zado.pointer<i32>
  "test.use"(%0, %1, %2, %3, %4, %5, %6) : (i32, i32, i32, i32, i32, !zado.pointer<i32>, i32) -> ()
  zado.return
}

// -----

// A store through a derived pointer gives its slot contents nobody shares;
// a load through a derived pointer is served through a copy of the chain.
// CHECK-LABEL: zado.func @derived
// CHECK-SAME: (%[[X:[^:]*]]: !zado.struct<(i32, i32)>, %[[Y:[^:]*]]: i32)
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation 1 x struct<(i32, i32)>
// CHECK-NEXT: %[[P:.*]] = pop.stack_allocation 1 x struct<(i32, i32)>
// CHECK-NEXT: pop.store %[[X]], %[[A]]
// CHECK-NEXT: %[[G:.*]] = zado.struct.gep %[[A]][1]
// CHECK-NEXT: %[[F:.*]] = pop.load %[[G]]
// CHECK-NEXT: pop.store %[[X]], %[[P]]
// CHECK-NEXT: %[[PG:.*]] = zado.struct.gep %[[P]][0]
// CHECK-NEXT: pop.store %[[Y]], %[[PG]]
// CHECK-NEXT: %[[Q:.*]] = pop.load %[[P]]
// CHECK-NEXT: "test.use"(%[[F]], %[[Q]])
zado.func @derived(%x: !zado.struct<(i32, i32)>, %y: i32) {
  %a = pop.stack_allocation 1 x !zado.struct<(i32, i32)>
  %b = pop.stack_allocation 1 x !zado.struct<(i32, i32)>
  %p = pop.stack_allocation 1 x !zado.struct<(i32, i32)>
  %q = pop.stack_allocation 1 x !zado.struct<(i32, i32)>
  pop.store %x, %a : !zado.pointer<!zado.struct<(i32, i32)>>
  pop.store %x, %b : !zado.pointer<!zado.struct<(i32, i32)>>
  %g = zado.struct.gep %b[1] : <!zado.struct<(i32, i32)>> -> <i32>
  %f = pop.load %g : !zado.pointer<i32>
  pop.store %x, %p : !zado.pointer<!zado.struct<(i32, i32)>>
  pop.store %x, %q : !zado.pointer<!zado.struct<(i32, i32)>>
  %pg = zado.struct.gep %p[0] : <!zado.struct<(i32, i32)>> -> <i32>
  pop.store %y, %pg : !zado.pointer<i32>
  %v = pop.load %p : !zado.pointer<!zado.struct<(i32, i32)>>
  "test.use"(%f, %v) : (i32, !zado.struct<(i32, i32)>) -> ()
  zado.return
}

// -----

// A slot written in a branch or a loop body has fresh contents in every
// region and after the operation.
// CHECK-LABEL: zado.func @regions
// CHECK: %[[A:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[B:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[C:.*]] = pop.stack_allocation 1 x i32
// CHECK: hlcf.if
// CHECK-NEXT: pop.store
// CHECK-NEXT: pop.load %[[B]]
// CHECK: } else {
// CHECK-NEXT: pop.load %[[B]]
// CHECK: pop.load %[[B]]
// CHECK: hlcf.loop
// CHECK-NEXT: pop.load %[[C]]
// CHECK: pop.store
// CHECK: pop.load %[[C]]
// CHECK-NEXT: pop.load %[[A]]
zado.func @regions(%x: i32, %y: i32, %cond: !zado.scalar<bool>) {
  %a = pop.stack_allocation 1 x i32
  %b = pop.stack_allocation 1 x i32
  %c = pop.stack_allocation 1 x i32
  %d = pop.stack_allocation 1 x i32
  pop.store %x, %a : !zado.pointer<i32>
  pop.store %x, %b : !zado.pointer<i32>
  pop.store %x, %c : !zado.pointer<i32>
  pop.store %x, %d : !zado.pointer<i32>
  hlcf.if %cond {
    pop.store %y, %b : !zado.pointer<i32>
    %0 = pop.load %b : !zado.pointer<i32>
    "test.use"(%0) : (i32) -> ()
    hlcf.yield
  } else {
    %1 = pop.load %b : !zado.pointer<i32>
    "test.use"(%1) : (i32) -> ()
    hlcf.yield
  }
  %2 = pop.load %b : !zado.pointer<i32>
  hlcf.loop {
    %3 = pop.load %c : !zado.pointer<i32>
    "test.use"(%3) : (i32) -> ()
    pop.store %y, %c : !zado.pointer<i32>
    hlcf.if %cond {
      hlcf.break
    } else {
      hlcf.yield
    }
    hlcf.continue
  }
  %4 = pop.load %c : !zado.pointer<i32>
  %5 = pop.load %d : !zado.pointer<i32>
  "test.use"(%2, %4, %5) : (i32, i32, i32) -> ()
  zado.return
}

// -----

// A holder whose lifetime has ended where the load runs never serves it:
// neither when its first lifetime end dominates the slot being replaced,
// nor when a lifetime end lies between the slot and the load.
// CHECK-LABEL: zado.func @lifetimes
// CHECK: %[[A:.*]] = pop.stack_allocation 1 x i32
// CHECK: pop.load %[[A]]
// CHECK: %[[B:.*]] = pop.stack_allocation 1 x i32
// CHECK: pop.load %[[B]]
// CHECK: %[[C:.*]] = pop.stack_allocation 1 x i32
// CHECK: pop.load %[[C]]
// CHECK: %[[D:.*]] = pop.stack_allocation 1 x i32
// CHECK: pop.load %[[D]]
zado.func @lifetimes(%x: i32, %y: i32) {
  %a = pop.stack_allocation 1 x i32 marked
  pop.stack_alloc.lifetime.start(%a) : !zado.pointer<i32>
  pop.store %x, %a : !zado.pointer<i32>
  %0 = pop.load %a : !zado.pointer<i32>
  pop.stack_alloc.lifetime.end(%a) : !zado.pointer<i32>
  %b = pop.stack_allocation 1 x i32
  pop.store %x, %b : !zado.pointer<i32>
  %1 = pop.load %b : !zado.pointer<i32>
  %c = pop.stack_allocation 1 x i32 marked
  pop.stack_alloc.lifetime.start(%c) : !zado.pointer<i32>
  pop.store %y, %c : !zado.pointer<i32>
  %2 = pop.load %c : !zado.pointer<i32>
  %d = pop.stack_allocation 1 x i32
  pop.store %y, %d : !zado.pointer<i32>
  pop.stack_alloc.lifetime.end(%c) : !zado.pointer<i32>
  %3 = pop.load %d : !zado.pointer<i32>
  "test.use"(%0, %1, %2, %3) : (i32, i32, i32, i32) -> ()
  zado.return
}

// -----

// Regions of other operations are optimised on their own; a slot used inside
// one from outside stays, also when only a pointer derived there is loaded.
// CHECK-LABEL: zado.func @other_regions
// CHECK-SAME: (%[[X:[^:]*]]: i32
// CHECK: %[[B:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[C:.*]] = pop.stack_allocation 2 x i32
// CHECK: test.region {
// CHECK-NEXT: %[[IN:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.store %[[X]], %[[IN]]
// CHECK-NEXT: %[[L:.*]] = pop.load %[[IN]]
// CHECK-NEXT: "test.use"(%[[L]])
// CHECK: pop.load %[[B]]
// CHECK: %[[O:.*]] = pop.offset %[[C]]
// CHECK-NEXT: pop.load %[[O]]
zado.func @other_regions(%x: i32, %i: index) {
  %a = pop.stack_allocation 1 x i32
  %b = pop.stack_allocation 1 x i32
  %c = pop.stack_allocation 2 x i32
  %d = pop.stack_allocation 2 x i32
  pop.store %x, %a : !zado.pointer<i32>
  pop.store %x, %b : !zado.pointer<i32>
  pop.store %x, %c : !zado.pointer<i32>
  pop.store %x, %d : !zado.pointer<i32>
  "test.region"() ({
    %in = pop.stack_allocation 1 x i32
    %copy = pop.stack_allocation 1 x i32
    pop.store %x, %in : !zado.pointer<i32>
    pop.store %x, %copy : !zado.pointer<i32>
    %0 = pop.load %copy : !zado.pointer<i32>
    "test.use"(%0) : (i32) -> ()
    %1 = pop.load %b : !zado.pointer<i32>
    %o = pop.offset %c[%i] : !zado.pointer<i32>
    %2 = pop.load %o : !zado.pointer<i32>
    "test.use"(%1, %2) : (i32, i32) -> ()
    "test.end"() : () -> ()
  }) : () -> ()
  zado.return
}
