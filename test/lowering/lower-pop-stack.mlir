// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' | FileCheck %s
// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' \
// RUN:   | mlir-opt -split-input-file --allow-unregistered-dialect --reconcile-unrealized-casts \
// RUN:   | mlir-translate -split-input-file --allow-unregistered-dialect --mlir-to-llvmir | FileCheck %s --check-prefix=IR
// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm{lifetime-markers=false}))' \
// RUN:   | FileCheck %s --check-prefix=BARE

// Without lifetime markers the allocas stand alone and the explicit markers
// go away.
// BARE-NOT: lifetime

// Allocas stay where the allocation stands, started right after and ended
// before the block's terminator, in the order the allocations were lowered.
// The alignment is the larger of the element's and the requested one.
// CHECK-LABEL: llvm.func @slots
// CHECK: %[[N:.*]] = llvm.mlir.constant(4 : i64) : i64
// CHECK-NEXT: %[[A:.*]] = llvm.alloca %[[N]] x i32 {alignment = 4 : i64} : (i64) -> !llvm.ptr
// CHECK: llvm.intr.lifetime.start %[[A]] : !llvm.ptr
// CHECK: %[[B:.*]] = llvm.alloca %{{.*}} x i64 {alignment = 64 : i64} : (i64) -> !llvm.ptr
// CHECK: llvm.intr.lifetime.start %[[B]] : !llvm.ptr
// CHECK: %[[C:.*]] = llvm.alloca %{{.*}} x i64 {alignment = 8 : i64} : (i64) -> !llvm.ptr
// CHECK: llvm.intr.lifetime.start %[[C]] : !llvm.ptr
// CHECK: llvm.call @sink
// CHECK-NEXT: llvm.intr.lifetime.end %[[A]] : !llvm.ptr
// CHECK-NEXT: llvm.intr.lifetime.end %[[B]] : !llvm.ptr
// CHECK-NEXT: llvm.intr.lifetime.end %[[C]] : !llvm.ptr
// CHECK-NEXT: llvm.return
// IR-LABEL: define void @slots
// IR: alloca i32, i64 4, align 4
// IR: call void @llvm.lifetime.start.p0(ptr
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-p:64:64-i64:64", simd_bit_width = 256>} {
  llvm.func @sink(!llvm.ptr, !llvm.ptr, !llvm.ptr)
  llvm.func @slots() {
    %a = pop.stack_allocation 4 x !zado.scalar<si32>
    %b = pop.stack_allocation 1 x !zado.scalar<si64> align 64
    %c = pop.stack_allocation 1 x !zado.scalar<si64> align 2
    %pa = builtin.unrealized_conversion_cast %a : !zado.pointer<!zado.scalar<si32>> to !llvm.ptr
    %pb = builtin.unrealized_conversion_cast %b : !zado.pointer<!zado.scalar<si64>> to !llvm.ptr
    %pc = builtin.unrealized_conversion_cast %c : !zado.pointer<!zado.scalar<si64>> to !llvm.ptr
    llvm.call @sink(%pa, %pb, %pc) : (!llvm.ptr, !llvm.ptr, !llvm.ptr) -> ()
    llvm.return
  }
}

// -----

// A target that allocates in address space 5: the slot's users see it cast
// to address space 0, markers always take the alloca itself. A slot that asks
// for address space 5 itself needs no cast. Slots with explicit lifetimes are
// dead from their alloca until their start marker.
// CHECK-LABEL: llvm.func @alloca_space
// CHECK: %[[A:.*]] = llvm.alloca %{{.*}} x i32 {alignment = 4 : i64} : (i64) -> !llvm.ptr<5>
// CHECK-NEXT: llvm.intr.lifetime.start %[[A]] : !llvm.ptr<5>
// CHECK-NEXT: %[[AC:.*]] = llvm.addrspacecast %[[A]] : !llvm.ptr<5> to !llvm.ptr
// CHECK: %[[B:.*]] = llvm.alloca %{{.*}} x i32 {alignment = 4 : i64} : (i64) -> !llvm.ptr<5>
// CHECK: llvm.intr.lifetime.start %[[B]] : !llvm.ptr<5>
// CHECK-NOT: llvm.addrspacecast
// CHECK: %[[M:.*]] = llvm.alloca %{{.*}} x i32 {alignment = 16 : i64} : (i64) -> !llvm.ptr<5>
// CHECK-NEXT: llvm.intr.lifetime.end %[[M]] : !llvm.ptr<5>
// CHECK-NEXT: %[[MC:.*]] = llvm.addrspacecast %[[M]]
// CHECK: %[[M2:.*]] = llvm.alloca %{{.*}} x i64 {alignment = 8 : i64} : (i64) -> !llvm.ptr<5>
// CHECK-NEXT: llvm.intr.lifetime.end %[[M2]] : !llvm.ptr<5>
// CHECK: llvm.intr.lifetime.start %[[M]] : !llvm.ptr<5>
// CHECK-NEXT: llvm.intr.lifetime.start %[[M2]] : !llvm.ptr<5>
// CHECK: llvm.call @sink
// CHECK-NEXT: llvm.intr.lifetime.end %[[M]] : !llvm.ptr<5>
// CHECK-NEXT: llvm.intr.lifetime.end %[[A]] : !llvm.ptr<5>
// CHECK-NEXT: llvm.intr.lifetime.end %[[B]] : !llvm.ptr<5>
// CHECK-NOT: lifetime
// CHECK: llvm.return
// BARE-LABEL: llvm.func @alloca_space
// BARE: %[[A:.*]] = llvm.alloca %{{.*}} x i32 {alignment = 4 : i64} : (i64) -> !llvm.ptr<5>
// BARE-NEXT: llvm.addrspacecast %[[A]] : !llvm.ptr<5> to !llvm.ptr
// BARE: %[[M:.*]] = llvm.alloca %{{.*}} x i32 {alignment = 16 : i64} : (i64) -> !llvm.ptr<5>
// BARE-NEXT: llvm.addrspacecast %[[M]]
// BARE: llvm.call @sink
// BARE-NEXT: llvm.return
// IR-LABEL: define void @alloca_space
// IR: alloca i32, i64 1, align 4, addrspace(5)
module attributes {V.target_info = #V.target<triple = "amdgcn-amd-amdhsa", arch = "gfx942", data_layout = "e-p:64:64-p5:32:32-i64:64-A5", simd_bit_width = 128>} {
  llvm.func @sink(!llvm.ptr, !llvm.ptr<5>, !llvm.ptr)
  llvm.func @alloca_space() {
    %a = pop.stack_allocation 1 x !zado.scalar<si32>
    %b = pop.stack_allocation 1 x !zado.scalar<si32> address_space 5
    %m = pop.stack_allocation 1 x !zado.scalar<si32> align 16 marked
    %m2 = pop.stack_allocation 1 x !zado.scalar<si64> marked
    pop.stack_alloc.lifetime.start(%m, %m2) : !zado.pointer<!zado.scalar<si32>>, !zado.pointer<!zado.scalar<si64>>
    %pa = builtin.unrealized_conversion_cast %a : !zado.pointer<!zado.scalar<si32>> to !llvm.ptr
    %pb = builtin.unrealized_conversion_cast %b : !zado.pointer<!zado.scalar<si32>, 5> to !llvm.ptr<5>
    %pm = builtin.unrealized_conversion_cast %m : !zado.pointer<!zado.scalar<si32>> to !llvm.ptr
    llvm.call @sink(%pa, %pb, %pm) : (!llvm.ptr, !llvm.ptr<5>, !llvm.ptr) -> ()
    pop.stack_alloc.lifetime.end(%m) : !zado.pointer<!zado.scalar<si32>>
    llvm.return
  }
}

