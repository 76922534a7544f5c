// RUN: zado-opt %s --pass-pipeline='builtin.module(lower-global-pop-to-llvm,llvm.func(lower-pop-to-llvm))' \
// RUN:   | mlir-opt --allow-unregistered-dialect --reconcile-unrealized-casts \
// RUN:   | mlir-translate --allow-unregistered-dialect --mlir-to-llvmir \
// RUN:   | zado-llvm-opt -passes=metal-air | FileCheck %s

// The AIR calls of the pop lowering are what the Metal passes expect: the
// device-memory atomic's declaration and call follow the kernel argument
// into the device address space.
// CHECK: define void @k(ptr addrspace(1) {{.*}}%0,
// CHECK: call i32 @air.min.s.i32(
// CHECK: call i32 @air.atomic.global.add.s.i32(ptr addrspace(1) %0, i32 %{{.*}}, i32 0, i32 2, i1 true)
// CHECK: declare i32 @air.atomic.global.add.s.i32(ptr addrspace(1), i32, i32, i32, i1)
module attributes {llvm.target_triple = "air64-apple-macosx14.0.0", V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @k(%p: !llvm.ptr, %a: i32, %b: i32) attributes {passthrough = [["metal.kernel", "true"]]} {
    %ptr = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    %x = builtin.unrealized_conversion_cast %a : i32 to !zado.scalar<si32>
    %y = builtin.unrealized_conversion_cast %b : i32 to !zado.scalar<si32>
    %0 = pop.min %x, %y : !zado.scalar<si32>
    %1 = pop.atomic.rmw add(%ptr, %0) monotonic : !zado.pointer<!zado.scalar<si32>>
    llvm.return
  }
}
