// RUN: zado-opt --allow-unregistered-dialect --split-input-file --sroa %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --sroa=raz-num-elements=0 %s | FileCheck %s --check-prefix=NONE
// RUN: zado-opt --sroa --dump-pass-pipeline %s -o /dev/null 2>&1 | FileCheck %s --check-prefix=PIPELINE

// PIPELINE: sroa{raz-num-elements=256}

// A count of four addressed through constant offsets: four allocations of
// one element; a direct access reaches the first. Lifetime markers name the
// new allocations after their other operands.
// CHECK-LABEL: zado.func @count
// CHECK-SAME: (%[[V:[^:]*]]: index)
// CHECK-NEXT: %[[OTHER:.*]] = pop.stack_allocation 1 x index marked
// CHECK-NEXT: %[[A0:.*]] = pop.stack_allocation 1 x index marked
// CHECK-NEXT: %[[A1:.*]] = pop.stack_allocation 1 x index marked
// CHECK-NEXT: %[[A2:.*]] = pop.stack_allocation 1 x index marked
// CHECK-NEXT: %[[A3:.*]] = pop.stack_allocation 1 x index marked
// CHECK-NEXT: pop.stack_alloc.lifetime.start(%[[OTHER]], %[[A0]], %[[A1]], %[[A2]], %[[A3]])
// CHECK: pop.store %[[V]], %[[A0]]
// CHECK-NEXT: pop.store %[[V]], %[[A3]]
// CHECK-NEXT: %[[X:.*]] = pop.load %[[A2]]
// CHECK-NEXT: %[[Y:.*]] = pop.load %[[A0]]
// CHECK-NEXT: "test.use"(%[[X]], %[[Y]])
// NONE-LABEL: zado.func @count
// NONE: pop.stack_allocation 4 x index
zado.func @count(%v: index) {
  %other = pop.stack_allocation 1 x index marked
  %p = pop.stack_allocation 4 x index marked
  pop.stack_alloc.lifetime.start(%p, %other) : !zado.pointer<index>, !zado.pointer<index>
  %c2 = index.constant 2
  %c3 = index.constant 3
  pop.store %v, %p : !zado.pointer<index>
  %e3 = pop.offset %p[%c3] : !zado.pointer<index>
  pop.store %v, %e3 : !zado.pointer<index>
  %e2 = pop.offset %p[%c2] : !zado.pointer<index>
  %x = pop.load %e2 : !zado.pointer<index>
  %y = pop.load %p : !zado.pointer<index>
  "test.use"(%x, %y) : (index, index) -> ()
  zado.return
}

// -----

// Offsets that are computed, negative or past the count, an escaping
// address, a stored pointer, or a count above the limit keep the
// allocation whole.
// CHECK-LABEL: zado.func @count_kept
// CHECK: pop.stack_allocation 4 x index
// CHECK: pop.stack_allocation 4 x index
// CHECK: pop.stack_allocation 4 x index
// CHECK: pop.stack_allocation 4 x index
// CHECK: pop.stack_allocation 300 x index
zado.func @count_kept(%i: index, %slot: !zado.pointer<!zado.pointer<index>>) {
  %a = pop.stack_allocation 4 x index
  %b = pop.stack_allocation 4 x index
  %c = pop.stack_allocation 4 x index
  %d = pop.stack_allocation 4 x index
  %e = pop.stack_allocation 300 x index
  %m1 = index.constant -1
  %c4 = index.constant 4
  %0 = pop.offset %a[%i] : !zado.pointer<index>
  %1 = pop.offset %b[%m1] : !zado.pointer<index>
  %2 = pop.offset %c[%c4] : !zado.pointer<index>
  pop.store %d, %slot : !zado.pointer<!zado.pointer<index>>
  "test.escape"(%0, %1, %2, %e) : (!zado.pointer<index>, !zado.pointer<index>, !zado.pointer<index>, !zado.pointer<index>) -> ()
  zado.return
}

// -----

// An array of four: one allocation per element. A whole-array load read
// only at constant positions 0 and 2 becomes two element loads; a whole
// store stores each element.
// CHECK-LABEL: zado.func @array
// CHECK-SAME: (%[[V:[^:]*]]: !pop.array<4, index>)
// CHECK-NEXT: %[[A0:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[A1:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[A2:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[A3:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[E0:.*]] = pop.array.get %[[V]][0]
// CHECK-NEXT: pop.store %[[E0]], %[[A0]]
// CHECK: pop.store %{{.*}}, %[[A3]]
// CHECK-DAG: %[[L0:.*]] = pop.load %[[A0]]
// CHECK-DAG: %[[L2:.*]] = pop.load %[[A2]]
// CHECK-NEXT: "test.use"(%[[L0]], %[[L2]])
// CHECK-NOT: pop.array.create
zado.func @array(%v: !pop.array<4, index>) {
  %p = pop.stack_allocation 1 x !pop.array<4, index>
  pop.store %v, %p : !zado.pointer<!pop.array<4, index>>
  %w = pop.load %p : !zado.pointer<!pop.array<4, index>>
  %x = pop.array.get %w[0] : !pop.array<4, index>
  %y = pop.array.get %w[2] : !pop.array<4, index>
  "test.use"(%x, %y) : (index, index) -> ()
  zado.return
}

// -----

// When the whole loaded array is also used, the missing element loads and
// one array.create of all four are added.
// CHECK-LABEL: zado.func @array_whole
// CHECK: %[[L1:.*]] = pop.load %1
// CHECK-NEXT: %[[L0:.*]] = pop.load %0
// CHECK-NEXT: %[[L2:.*]] = pop.load %2
// CHECK-NEXT: %[[L3:.*]] = pop.load %3
// CHECK-NEXT: %[[W:.*]] = pop.array.create [%[[L0]], %[[L1]], %[[L2]], %[[L3]]]
// CHECK-NEXT: "test.use"(%[[L1]], %[[W]])
zado.func @array_whole(%v: !pop.array<4, index>) {
  %p = pop.stack_allocation 1 x !pop.array<4, index>
  pop.store %v, %p : !zado.pointer<!pop.array<4, index>>
  %w = pop.load %p : !zado.pointer<!pop.array<4, index>>
  %x = pop.array.get %w[1] : !pop.array<4, index>
  "test.use"(%x, %w) : (index, !pop.array<4, index>) -> ()
  zado.return
}

// -----

// Element addresses used only by loads and stores split; an element address
// that escapes keeps the array whole. An array of arrays needs two sweeps.
// CHECK-LABEL: zado.func @array_elements
// CHECK-SAME: (%[[V:[^:]*]]: index)
// CHECK-NEXT: %[[KEPT:.*]] = pop.stack_allocation 1 x array<2, index>
// CHECK-NEXT: %[[B0:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[B1:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[C:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[D:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[E:.*]] = pop.stack_allocation 1 x index
// CHECK: pop.store %[[V]], %[[B1]]
// CHECK: pop.store %[[V]], %[[E]]
zado.func @array_elements(%v: index) {
  %kept = pop.stack_allocation 1 x !pop.array<2, index>
  %b = pop.stack_allocation 1 x !pop.array<2, index>
  %n = pop.stack_allocation 1 x !pop.array<2, !pop.array<2, index>>
  %c0 = index.constant 0
  %c1 = index.constant 1
  %k = pop.array.gep %kept[%c1] : !zado.pointer<!pop.array<2, index>>
  "test.escape"(%k) : (!zado.pointer<index>) -> ()
  %b1 = pop.array.gep %b[%c1] : !zado.pointer<!pop.array<2, index>>
  pop.store %v, %b1 : !zado.pointer<index>
  %n1 = pop.array.gep %n[%c1] : !zado.pointer<!pop.array<2, !pop.array<2, index>>>
  %n11 = pop.array.gep %n1[%c1] : !zado.pointer<!pop.array<2, index>>
  pop.store %v, %n11 : !zado.pointer<index>
  zado.return
}
