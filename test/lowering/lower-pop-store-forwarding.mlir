// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' | FileCheck %s

// One plain store that dominates every plain load: the loads take the stored
// value, also from inside a later region; the store and the slot remain.
// CHECK-LABEL: llvm.func @forward
// CHECK: %[[V:.*]] = builtin.unrealized_conversion_cast %arg0 : i32 to !zado.scalar<si32>
// CHECK: llvm.alloca
// CHECK: llvm.store %arg0, %{{.*}} {alignment = 4 : i64} : i32, !llvm.ptr
// CHECK-NOT: llvm.load
// CHECK: "test.use"(%[[V]], %[[V]])
// CHECK: test.region
// CHECK-NEXT: "test.use"(%[[V]])
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @forward(%x: i32) {
    %v = builtin.unrealized_conversion_cast %x : i32 to !zado.scalar<si32>
    %p = pop.stack_allocation 1 x !zado.scalar<si32>
    pop.store %v, %p : !zado.pointer<!zado.scalar<si32>>
    %0 = pop.load %p : !zado.pointer<!zado.scalar<si32>>
    %1 = pop.load %p : !zado.pointer<!zado.scalar<si32>>
    "test.use"(%0, %1) : (!zado.scalar<si32>, !zado.scalar<si32>) -> ()
    "test.region"() ({
      %2 = pop.load %p : !zado.pointer<!zado.scalar<si32>>
      "test.use"(%2) : (!zado.scalar<si32>) -> ()
    }) : () -> ()
    llvm.return
  }
}

// -----

// No forwarding: a load before the store, two stores, the slot escaping to
// another operation, the pointer stored as a value, a volatile load, an atomic
// store.
// CHECK-LABEL: llvm.func @no_forward
// CHECK-COUNT-6: llvm.load
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @no_forward(%x: i32) {
    %v = builtin.unrealized_conversion_cast %x : i32 to !zado.scalar<si32>
    %p = pop.stack_allocation 1 x !zado.scalar<si32>
    %0 = pop.load %p : !zado.pointer<!zado.scalar<si32>>
    pop.store %v, %p : !zado.pointer<!zado.scalar<si32>>
    %q = pop.stack_allocation 1 x !zado.scalar<si32>
    pop.store %v, %q : !zado.pointer<!zado.scalar<si32>>
    pop.store %0, %q : !zado.pointer<!zado.scalar<si32>>
    %1 = pop.load %q : !zado.pointer<!zado.scalar<si32>>
    %r = pop.stack_allocation 1 x !zado.scalar<si32>
    pop.store %v, %r : !zado.pointer<!zado.scalar<si32>>
    "test.escape"(%r) : (!zado.pointer<!zado.scalar<si32>>) -> ()
    %2 = pop.load %r : !zado.pointer<!zado.scalar<si32>>
    %s = pop.stack_allocation 1 x !zado.scalar<si32>
    %h = pop.stack_allocation 1 x !zado.pointer<!zado.scalar<si32>>
    pop.store %v, %s : !zado.pointer<!zado.scalar<si32>>
    pop.store %s, %h : !zado.pointer<!zado.pointer<!zado.scalar<si32>>>
    %3 = pop.load %s : !zado.pointer<!zado.scalar<si32>>
    %t = pop.stack_allocation 1 x !zado.scalar<si32>
    pop.store %v, %t : !zado.pointer<!zado.scalar<si32>>
    %4 = pop.load volatile<1> %t : !zado.pointer<!zado.scalar<si32>>
    %u = pop.stack_allocation 1 x !zado.scalar<si32>
    pop.store atomic seq_cst %v, %u align<4> : !zado.pointer<!zado.scalar<si32>>
    %5 = pop.load %u : !zado.pointer<!zado.scalar<si32>>
    "test.use"(%0, %1, %2, %3, %4, %5) : (!zado.scalar<si32>, !zado.scalar<si32>, !zado.scalar<si32>, !zado.scalar<si32>, !zado.scalar<si32>, !zado.scalar<si32>) -> ()
    llvm.return
  }
}
