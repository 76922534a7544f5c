// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(lower-global-pop-to-llvm)' | FileCheck %s
// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(lower-global-pop-to-llvm,llvm.func(lower-pop-to-llvm))' \
// RUN:   | mlir-opt -split-input-file --allow-unregistered-dialect --reconcile-unrealized-casts \
// RUN:   | mlir-translate -split-input-file --allow-unregistered-dialect --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// Module globals, GPU shared memory, external symbols, constant globals
// (equal ones shared), the run-time allocator's functions (declared once)
// and the no-alias cast, all through the module's symbol table.
// CHECK-LABEL: module
// CHECK: llvm.func @g()
// CHECK-LABEL: llvm.func @user
// CHECK: llvm.mlir.addressof @g_0 : !llvm.ptr
// CHECK: llvm.mlir.addressof @buf._gpu_shared_mem : !llvm.ptr<3>
// CHECK: llvm.mlir.addressof @sym : !llvm.ptr
// CHECK: llvm.mlir.addressof @global_constant : !llvm.ptr
// CHECK: llvm.mlir.addressof @global_constant : !llvm.ptr
// CHECK: llvm.mlir.addressof @global_constant_{{[0-9]+}} : !llvm.ptr
// CHECK-COUNT-2: llvm.call @ZADO_CompilerRT_AlignedAlloc
// CHECK: llvm.call @ZADO_CompilerRT_AlignedFree
// CHECK: llvm.call @__zado_noalias_cast
// CHECK-DAG: llvm.mlir.global internal @g_0() {addr_space = 0 : i32, alignment = 4 : i64} : !llvm.array<1 x i32> {
// CHECK-DAG: llvm.mlir.global internal @buf._gpu_shared_mem() {addr_space = 3 : i32, alignment = 4 : i64} : !llvm.array<256 x f32>
// CHECK-DAG: llvm.mlir.global external @sym() {addr_space = 0 : i32, alignment = 8 : i64, dso_local} : i8
// CHECK-DAG: llvm.mlir.global internal constant @global_constant() {addr_space = 0 : i32, alignment = 4 : i64} : i32
// CHECK-DAG: llvm.mlir.global internal constant @global_constant_{{[0-9]+}}() {addr_space = 0 : i32, alignment = 4 : i64} : i32
// CHECK-DAG: llvm.func @ZADO_CompilerRT_AlignedAlloc(i64 {llvm.allocalign}, i64) -> (!llvm.ptr {llvm.noalias}) attributes {passthrough = {{\[}}["allockind", "41"], ["allocsize", "8589934591"], ["alloc-family", "zado_aligned_allocator"], ["target-cpu", "x86-64"]
// CHECK-DAG: llvm.func @ZADO_CompilerRT_AlignedFree(!llvm.ptr {llvm.allocptr}) attributes {passthrough = {{\[}}["allockind", "4"], ["alloc-family", "zado_aligned_allocator"]
// CHECK-DAG: llvm.func internal @__zado_noalias_cast(%{{.*}}: !llvm.ptr {llvm.noalias}) -> (!llvm.ptr {llvm.noalias}) attributes {passthrough = ["alwaysinline", "mustprogress", "nofree", "norecurse", "nosync", "nounwind", "willreturn", ["memory", "0"]]}
// IR: @g_0 = internal global [1 x i32] [i32 7], align 4
// IR: @buf._gpu_shared_mem = internal addrspace(3) global [256 x float] undef, align 4
// IR: @global_constant = internal constant i32 5, align 4
// IR: declare noalias ptr @ZADO_CompilerRT_AlignedAlloc(i64 allocalign, i64) #[[ALLOC:[0-9]+]]
// IR: attributes #[[ALLOC]] = { allockind("alloc,uninitialized,aligned") allocsize(1) "alloc-family"="zado_aligned_allocator"
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @g()
  llvm.func @user(%n: i64) {
    %i = builtin.unrealized_conversion_cast %n : i64 to index
    %0 = pop.global_alloc "g" 1 x !zado.scalar<si32> align 4 = <7>
    %1 = pop.global_alloc "buf" 256 x !zado.scalar<f32> address_space 3 {memoryType = #pop<global_alloc_addr_space gpu_shared>}
    %2 = pop.extern_ptr_symbol "sym" alignment<8> : <!zado.scalar<si8>>
    %3 = pop.global_constant: !zado.scalar<si32> = <5>
    %4 = pop.global_constant: !zado.scalar<si32> = <5>
    %5 = pop.global_constant: !zado.scalar<si32> = <6>
    %6 = pop.aligned_alloc %i, %i : <!zado.scalar<si8>>
    %7 = pop.aligned_alloc %i, %i : <!zado.scalar<si8>>
    pop.aligned_free %6 : !zado.pointer<!zado.scalar<si8>>
    %8 = pop.noalias_pointer_cast %7 : !zado.pointer<!zado.scalar<si8>>
    %c0 = builtin.unrealized_conversion_cast %0 : !zado.pointer<!zado.scalar<si32>> to !llvm.ptr
    %c1 = builtin.unrealized_conversion_cast %1 : !zado.pointer<!zado.scalar<f32>, 3> to !llvm.ptr<3>
    %c2 = builtin.unrealized_conversion_cast %2 : !zado.pointer<!zado.scalar<si8>> to !llvm.ptr
    %c3 = builtin.unrealized_conversion_cast %3 : !zado.pointer<!zado.scalar<si32>> to !llvm.ptr
    %c4 = builtin.unrealized_conversion_cast %4 : !zado.pointer<!zado.scalar<si32>> to !llvm.ptr
    %c5 = builtin.unrealized_conversion_cast %5 : !zado.pointer<!zado.scalar<si32>> to !llvm.ptr
    %c8 = builtin.unrealized_conversion_cast %8 : !zado.pointer<!zado.scalar<si8>> to !llvm.ptr
    llvm.call @sink(%c0, %c1, %c2, %c3, %c4, %c5, %c8) : (!llvm.ptr, !llvm.ptr<3>, !llvm.ptr, !llvm.ptr, !llvm.ptr, !llvm.ptr, !llvm.ptr) -> ()
    llvm.return
  }
  llvm.func @sink(!llvm.ptr, !llvm.ptr<3>, !llvm.ptr, !llvm.ptr, !llvm.ptr, !llvm.ptr, !llvm.ptr)
}

// -----

// An existing declaration of the allocator is kept as it is.
// CHECK-LABEL: module
// CHECK: llvm.func @ZADO_CompilerRT_AlignedAlloc(i64, i64) -> !llvm.ptr
// CHECK-NOT: llvm.func @ZADO_CompilerRT_AlignedAlloc
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @ZADO_CompilerRT_AlignedAlloc(i64, i64) -> !llvm.ptr
  llvm.func @user(%n: i64) -> !llvm.ptr {
    %i = builtin.unrealized_conversion_cast %n : i64 to index
    %0 = pop.aligned_alloc %i, %i : <!zado.scalar<si8>>
    %1 = builtin.unrealized_conversion_cast %0 : !zado.pointer<!zado.scalar<si8>> to !llvm.ptr
    llvm.return %1 : !llvm.ptr
  }
}

