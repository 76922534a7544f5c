// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' | FileCheck %s

// A call marked `tail` keeps the marker while no address of the frame
// leaves it (loads, stores to it and lifetime markers do not), and loses it
// once one does: passed to a call (here a raw stack buffer, which names no
// origin), stored as a value, or carried inside a struct.
// CHECK-LABEL: llvm.func @local_only
// CHECK: llvm.call tail @use_value
// CHECK-LABEL: llvm.func @passed
// CHECK-NOT: tail
// CHECK: llvm.call @write(%{{.*}})
// CHECK-NEXT: llvm.call @use_value
// CHECK-LABEL: llvm.func @stored
// CHECK-NOT: tail
// CHECK: llvm.call @use_value
// CHECK-LABEL: llvm.func @in_struct
// CHECK-NOT: tail
// CHECK: llvm.call @take_struct
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @use_value(i64)
  llvm.func @write(!llvm.ptr)
  llvm.func @take_struct(!llvm.struct<(ptr, i64)>)
  llvm.func @local_only(%v: i64) {
    %0 = pop.stack_allocation 1 x !zado.scalar<si64>
    %1 = builtin.unrealized_conversion_cast %v : i64 to !zado.scalar<si64>
    pop.store %1, %0 : !zado.pointer<!zado.scalar<si64>>
    %2 = pop.load %0 : !zado.pointer<!zado.scalar<si64>>
    %3 = builtin.unrealized_conversion_cast %2 : !zado.scalar<si64> to i64
    llvm.call tail @use_value(%3) : (i64) -> ()
    llvm.return
  }
  llvm.func @passed(%v: i64) {
    %0 = pop.stack_allocation 8 x !zado.scalar<si8>
    %1 = builtin.unrealized_conversion_cast %0 : !zado.pointer<!zado.scalar<si8>> to !llvm.ptr
    llvm.call tail @write(%1) : (!llvm.ptr) -> ()
    llvm.call tail @use_value(%v) : (i64) -> ()
    llvm.return
  }
  llvm.func @stored(%v: i64, %slot: !llvm.ptr) {
    %0 = llvm.mlir.constant(1 : i64) : i64
    %1 = llvm.alloca %0 x i64 : (i64) -> !llvm.ptr
    llvm.store %1, %slot : !llvm.ptr, !llvm.ptr
    llvm.call tail @use_value(%v) : (i64) -> ()
    llvm.return
  }
  llvm.func @in_struct(%v: i64) {
    %0 = llvm.mlir.constant(1 : i64) : i64
    %1 = llvm.alloca %0 x i64 : (i64) -> !llvm.ptr
    %2 = llvm.mlir.undef : !llvm.struct<(ptr, i64)>
    %3 = llvm.insertvalue %1, %2[0] : !llvm.struct<(ptr, i64)>
    %4 = llvm.insertvalue %v, %3[1] : !llvm.struct<(ptr, i64)>
    llvm.call tail @take_struct(%4) : (!llvm.struct<(ptr, i64)>) -> ()
    llvm.return
  }
}
