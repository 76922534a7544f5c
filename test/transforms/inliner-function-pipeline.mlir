// The function pipeline the automatic inliner runs on each function when
// optimising, as one pipeline, directly and inside the inliner.
// RUN: zado-opt --allow-unregistered-dialect --pass-pipeline='builtin.module(zado.func(simplify-cf,sroa,mem-2-reg,canonicalizer,cse,hoist-trivial-invariants,canonicalizer,simplify-cf,sroa,mem-2-reg,stack-reuse,cse,canonicalizer))' %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --pass-pipeline='builtin.module(automatic-inline{optimization-level=2 func-pipeline="simplify-cf,sroa,mem-2-reg,canonicalizer,cse,hoist-trivial-invariants,canonicalizer,simplify-cf,sroa,mem-2-reg,stack-reuse,cse,canonicalizer"})' %s | FileCheck %s

// A local copy of a slot, both read at computed indices, is read from the
// original; the loop that always breaks is straight-line code; the
// slot of two elements is split and promoted.
// CHECK-LABEL: zado.func export @main
// CHECK-SAME: (%[[X:[^:]*]]: !pop.array<4, i32>, %[[I:[^:]*]]: index, %[[Y:[^:]*]]: index)
// CHECK-NEXT: %[[S:.*]] = pop.stack_allocation 1 x array<4, i32>
// CHECK-NEXT: pop.store %[[X]], %[[S]]
// CHECK-NEXT: %[[F:.*]] = pop.array.gep %[[S]][%[[Y]]]
// CHECK-NEXT: %[[K:.*]] = pop.load %[[F]]
// CHECK-NEXT: %[[E:.*]] = pop.array.gep %[[S]][%[[I]]]
// CHECK-NEXT: %[[L:.*]] = pop.load %[[E]]
// CHECK-NEXT: "test.use"(%[[K]], %[[L]], %[[Y]])
// CHECK-NEXT: zado.return
zado.func export @main(%x: !pop.array<4, i32>, %i: index, %y: index) {
  %s = pop.stack_allocation 1 x !pop.array<4, i32>
  %copy = pop.stack_allocation 1 x !pop.array<4, i32>
  %arr = pop.stack_allocation 2 x index
  pop.store %x, %s : !zado.pointer<!pop.array<4, i32>>
  %f = pop.array.gep %s[%y] : <!pop.array<4, i32>>
  %k = pop.load %f : !zado.pointer<i32>
  %0 = pop.load %s : !zado.pointer<!pop.array<4, i32>>
  pop.store %0, %copy : !zado.pointer<!pop.array<4, i32>>
  %c1 = index.constant 1
  %e1 = pop.offset %arr[%c1] : !zado.pointer<index>
  hlcf.loop {
    pop.store %y, %e1 : !zado.pointer<index>
    hlcf.break
  }
  %g = pop.array.gep %copy[%i] : <!pop.array<4, i32>>
  %1 = pop.load %g : !zado.pointer<i32>
  %2 = pop.load %e1 : !zado.pointer<index>
  "test.use"(%k, %1, %2) : (i32, i32, index) -> ()
  zado.return
}
