// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' | FileCheck %s
// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' \
// RUN:   | mlir-opt -split-input-file --allow-unregistered-dialect --reconcile-unrealized-casts \
// RUN:   | mlir-translate -split-input-file --allow-unregistered-dialect --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// Loads and stores keep their flags and orderings; without an alignment they
// take the ABI alignment of the lowered pointee. Copies count bytes. Offsets
// are signed and take the pointer width of their address space.
// CHECK-LABEL: llvm.func @access
// CHECK: llvm.load volatile %{{.*}} {alignment = 16 : i64, nontemporal} : !llvm.ptr -> i32
// CHECK: llvm.load %{{.*}} {alignment = 8 : i64} : !llvm.ptr -> f64
// CHECK: llvm.load %{{.*}} atomic syncscope("agent") acquire {alignment = 4 : i64} : !llvm.ptr -> i32
// CHECK: llvm.store %{{.*}}, %{{.*}} atomic syncscope("agent") release {alignment = 4 : i64} : i32, !llvm.ptr
// CHECK: "llvm.intr.memcpy"(%{{.*}}, %{{.*}}, %{{.*}}) <{isVolatile = false}> : (!llvm.ptr, !llvm.ptr, i64) -> ()
// CHECK: llvm.getelementptr inbounds %{{.*}}[%{{.*}}] : (!llvm.ptr, i64) -> !llvm.ptr, f64
// CHECK: %[[T:.*]] = llvm.trunc %{{.*}} : i64 to i32
// CHECK-NEXT: llvm.getelementptr inbounds %{{.*}}[%[[T]]] : (!llvm.ptr<3>, i32) -> !llvm.ptr<3>, i32
// CHECK-NOT: llvm.bitcast
// CHECK: llvm.addrspacecast %{{.*}} : !llvm.ptr to !llvm.ptr<3>
// CHECK-NOT: pop.
// IR-LABEL: define void @access
// IR: load volatile i32, ptr %{{.*}}, align 16, !nontemporal
// IR: store atomic i32 %{{.*}}, ptr %{{.*}} syncscope("agent") release, align 4
// IR: call void @llvm.memcpy.p0.p0.i64(ptr %{{.*}}, ptr %{{.*}}, i64 %{{.*}}, i1 false)
// IR: getelementptr inbounds i32, ptr addrspace(3)
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-p:64:64-p3:32:32-i64:64", simd_bit_width = 256>} {
  llvm.func @sink(!llvm.ptr, !llvm.ptr<3>, !llvm.ptr<3>)
  llvm.func @access(%pi: !llvm.ptr, %pf: !llvm.ptr, %ps: !llvm.ptr<3>, %n: i64) {
    %p = builtin.unrealized_conversion_cast %pi : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    %f = builtin.unrealized_conversion_cast %pf : !llvm.ptr to !zado.pointer<!zado.scalar<f64>>
    %s = builtin.unrealized_conversion_cast %ps : !llvm.ptr<3> to !zado.pointer<!zado.scalar<si32>, 3>
    %i = builtin.unrealized_conversion_cast %n : i64 to index
    %0 = pop.load volatile<1> nontemporal<1> %p align<16> : !zado.pointer<!zado.scalar<si32>>
    %1 = pop.load %f : !zado.pointer<!zado.scalar<f64>>
    %2 = pop.load atomic syncscope("agent") acquire %p : !zado.pointer<!zado.scalar<si32>>
    pop.store atomic syncscope("agent") release %0, %p : !zado.pointer<!zado.scalar<si32>>
    pop.memcpy %f, %f, %i : !zado.pointer<!zado.scalar<f64>> -> !zado.pointer<!zado.scalar<f64>>
    %3 = pop.offset %f[%i] : !zado.pointer<!zado.scalar<f64>>
    %4 = pop.offset %s[%i] : !zado.pointer<!zado.scalar<si32>, 3>
    %5 = pop.pointer.bitcast %f : !zado.pointer<!zado.scalar<f64>> to !zado.pointer<!zado.scalar<si64>>
    %6 = pop.pointer.bitcast %f : !zado.pointer<!zado.scalar<f64>> to !zado.pointer<!zado.scalar<si64>, 3>
    %q = builtin.unrealized_conversion_cast %5 : !zado.pointer<!zado.scalar<si64>> to !llvm.ptr
    %r = builtin.unrealized_conversion_cast %4 : !zado.pointer<!zado.scalar<si32>, 3> to !llvm.ptr<3>
    %t = builtin.unrealized_conversion_cast %6 : !zado.pointer<!zado.scalar<si64>, 3> to !llvm.ptr<3>
    llvm.call @sink(%q, %r, %t) : (!llvm.ptr, !llvm.ptr<3>, !llvm.ptr<3>) -> ()
    %7 = pop.add %0, %2 : !zado.scalar<si32>
    pop.store %7, %p : !zado.pointer<!zado.scalar<si32>>
    pop.store %1, %3 : !zado.pointer<!zado.scalar<f64>>
    llvm.return
  }
}

// -----

// A narrower offset is sign-extended, so -1 steps one element back.
// CHECK-LABEL: llvm.func @sext_offset
// CHECK: %[[S:.*]] = llvm.sext %{{.*}} : i32 to i64
// CHECK-NEXT: llvm.getelementptr inbounds %{{.*}}[%[[S]]] : (!llvm.ptr, i64) -> !llvm.ptr, i8
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256, index_bit_width = 32>} {
  llvm.func @sext_offset(%pi: !llvm.ptr, %n: i32) -> !llvm.ptr {
    %p = builtin.unrealized_conversion_cast %pi : !llvm.ptr to !zado.pointer<!zado.scalar<si8>>
    %i = builtin.unrealized_conversion_cast %n : i32 to index
    %0 = pop.offset %p[%i] : !zado.pointer<!zado.scalar<si8>>
    %1 = builtin.unrealized_conversion_cast %0 : !zado.pointer<!zado.scalar<si8>> to !llvm.ptr
    llvm.return %1 : !llvm.ptr
  }
}

// -----

// Atomic read-modify-write picks its operator by element kind; compare-and-
// exchange takes the alignment of a lowered stack slot when it has none of
// its own, and none for an argument.
// CHECK-LABEL: llvm.func @atomics
// CHECK-DAG: llvm.atomicrmw umax %{{.*}}, %{{.*}} monotonic : !llvm.ptr, i32
// CHECK-DAG: llvm.atomicrmw max %{{.*}}, %{{.*}} monotonic : !llvm.ptr, i32
// CHECK-DAG: llvm.atomicrmw max %{{.*}}, %{{.*}} monotonic : !llvm.ptr, i64
// CHECK-DAG: llvm.atomicrmw umax %{{.*}}, %{{.*}} monotonic : !llvm.ptr, i64
// CHECK-DAG: llvm.atomicrmw fmax %{{.*}}, %{{.*}} monotonic : !llvm.ptr, f32
// CHECK-DAG: llvm.atomicrmw fadd %{{.*}}, %{{.*}} seq_cst : !llvm.ptr, f16
// CHECK-DAG: llvm.atomicrmw add %{{.*}}, %{{.*}} seq_cst : !llvm.ptr, i64
// CHECK-DAG: llvm.atomicrmw umin %{{.*}}, %{{.*}} acq_rel : !llvm.ptr, i32
// CHECK-DAG: llvm.atomicrmw xchg %{{.*}}, %{{.*}} acquire : !llvm.ptr, f32
// CHECK-DAG: llvm.cmpxchg weak %{{.*}}, %{{.*}}, %{{.*}} syncscope("x") seq_cst acquire {alignment = 16 : i64} : !llvm.ptr, i32
// CHECK-DAG: llvm.cmpxchg %arg0, %{{.*}}, %{{.*}} seq_cst seq_cst : !llvm.ptr, i32
// CHECK-DAG: llvm.fence syncscope("singlethread") acq_rel
// IR-LABEL: define void @atomics
// IR-DAG: atomicrmw umax ptr %{{.*}}, i32 %{{.*}} monotonic
// IR-DAG: cmpxchg weak ptr %{{.*}}, i32 %{{.*}}, i32 %{{.*}} syncscope("x") seq_cst acquire, align 16
// IR-DAG: fence syncscope("singlethread") acq_rel
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @atomics(%pa: !llvm.ptr, %a: i32, %b: i64, %c: f32, %d: f16) {
    %pu32 = builtin.unrealized_conversion_cast %pa : !llvm.ptr to !zado.pointer<!zado.scalar<ui32>>
    %ps32 = builtin.unrealized_conversion_cast %pa : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    %pidx = builtin.unrealized_conversion_cast %pa : !llvm.ptr to !zado.pointer<!zado.scalar<index>>
    %puidx = builtin.unrealized_conversion_cast %pa : !llvm.ptr to !zado.pointer<!zado.scalar<uindex>>
    %pf32 = builtin.unrealized_conversion_cast %pa : !llvm.ptr to !zado.pointer<!zado.scalar<f32>>
    %pf16 = builtin.unrealized_conversion_cast %pa : !llvm.ptr to !zado.pointer<!zado.scalar<f16>>
    %ps64 = builtin.unrealized_conversion_cast %pa : !llvm.ptr to !zado.pointer<!zado.scalar<si64>>
    %u32 = builtin.unrealized_conversion_cast %a : i32 to !zado.scalar<ui32>
    %s32 = builtin.unrealized_conversion_cast %a : i32 to !zado.scalar<si32>
    %idx = builtin.unrealized_conversion_cast %b : i64 to !zado.scalar<index>
    %uidx = builtin.unrealized_conversion_cast %b : i64 to !zado.scalar<uindex>
    %s64 = builtin.unrealized_conversion_cast %b : i64 to !zado.scalar<si64>
    %f32 = builtin.unrealized_conversion_cast %c : f32 to !zado.scalar<f32>
    %f16 = builtin.unrealized_conversion_cast %d : f16 to !zado.scalar<f16>
    %0 = pop.atomic.rmw raz(%pu32, %u32) monotonic : !zado.pointer<!zado.scalar<ui32>>
    %1 = pop.atomic.rmw raz(%ps32, %s32) monotonic : !zado.pointer<!zado.scalar<si32>>
    %2 = pop.atomic.rmw raz(%pidx, %idx) monotonic : !zado.pointer<!zado.scalar<index>>
    %3 = pop.atomic.rmw raz(%puidx, %uidx) monotonic : !zado.pointer<!zado.scalar<uindex>>
    %4 = pop.atomic.rmw raz(%pf32, %f32) monotonic : !zado.pointer<!zado.scalar<f32>>
    %5 = pop.atomic.rmw add(%pf16, %f16) seq_cst : !zado.pointer<!zado.scalar<f16>>
    %6 = pop.atomic.rmw add(%ps64, %s64) seq_cst : !zado.pointer<!zado.scalar<si64>>
    %7 = pop.atomic.rmw min(%pu32, %u32) acq_rel : !zado.pointer<!zado.scalar<ui32>>
    %8 = pop.atomic.rmw xchg(%pf32, %f32) acquire : !zado.pointer<!zado.scalar<f32>>
    %slot = pop.stack_allocation 1 x !zado.scalar<si32> align 16
    %9 = pop.atomic.cmpxchg weak %slot, %s32, %s32 syncscope("x") seq_cst acquire : !zado.pointer<!zado.scalar<si32>>
    %10 = pop.atomic.cmpxchg %ps32, %s32, %1 seq_cst seq_cst : !zado.pointer<!zado.scalar<si32>>
    pop.fence syncscope("singlethread") acq_rel
    llvm.return
  }
}

// -----

// A value of no bytes is neither loaded nor stored: its address may be the
// end of an object (an empty last field, such as an empty coroutine frame
// slot), where AddressSanitizer refuses even an access of size 0. A
// volatile access stays.
// CHECK-LABEL: llvm.func @empty_values
// CHECK-NEXT: %[[P:.*]] = builtin.unrealized_conversion_cast
// CHECK-NEXT: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<()>
// CHECK-NEXT: llvm.store volatile %[[U]], %{{.*}} {alignment = 1 : i64} : !llvm.struct<()>, !llvm.ptr
// CHECK-NEXT: llvm.return
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-p:64:64-i64:64", simd_bit_width = 256>} {
  llvm.func @empty_values(%pe: !llvm.ptr) {
    %p = builtin.unrealized_conversion_cast %pe : !llvm.ptr to !zado.pointer<!zado.struct<()>>
    %0 = pop.load %p : !zado.pointer<!zado.struct<()>>
    pop.store %0, %p : !zado.pointer<!zado.struct<()>>
    pop.store volatile<1> %0, %p : !zado.pointer<!zado.struct<()>>
    llvm.return
  }
}
