// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' | FileCheck %s
// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' \
// RUN:   | mlir-opt -split-input-file --allow-unregistered-dialect --reconcile-unrealized-casts \
// RUN:   | mlir-translate -split-input-file --allow-unregistered-dialect --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// Intrinsics by name keep their fast-math flags; masked loads and stores get
// their own operations with the constant alignment, gathers keep the call
// with the alignment on the pointer argument.
// CHECK-LABEL: llvm.func @intrinsics
// CHECK: llvm.call_intrinsic "llvm.sqrt"(%arg0) {fastmathFlags = #llvm.fastmath<contract>} : (vector<4xf32>) -> vector<4xf32>
// CHECK: llvm.intr.masked.load %arg1, %arg2, %arg0 {alignment = 16 : i32} : (!llvm.ptr, vector<4xi1>, vector<4xf32>) -> vector<4xf32>
// CHECK: llvm.intr.masked.store %{{.*}}, %arg1, %arg2 {alignment = 16 : i32} : vector<4xf32>, vector<4xi1> into !llvm.ptr
// CHECK: llvm.call_intrinsic "llvm.masked.gather"(%arg3, %arg2, %{{.*}}) : (vector<4x!llvm.ptr> {llvm.align = 16 : i64}, vector<4xi1>, vector<4xf32>) -> vector<4xf32>
// CHECK: llvm.call_intrinsic "llvm.donothing"() : () -> ()
// IR-LABEL: define <4 x float> @intrinsics
// IR: call <4 x float> @llvm.masked.load.v4f32.p0(ptr align 16 %1, <4 x i1> %2, <4 x float> %0)
// IR: call <4 x float> @llvm.masked.gather.v4f32.v4p0(<4 x ptr> align 16 %3
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @intrinsics(%v: vector<4xf32>, %p: !llvm.ptr, %m: vector<4xi1>, %ps: vector<4x!llvm.ptr>) -> vector<4xf32> {
    %x = builtin.unrealized_conversion_cast %v : vector<4xf32> to !zado.simd<4, f32>
    %ptr = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.simd<4, f32>>
    %mask = builtin.unrealized_conversion_cast %m : vector<4xi1> to !zado.simd<4, bool>
    %ptrs = builtin.unrealized_conversion_cast %ps : vector<4x!llvm.ptr> to !zado.simd<4, address>
    %align = index.constant 16
    %0 = pop.call_llvm_intrinsic side_effecting<0> "llvm.sqrt", (%x) {fastmathFlags = #pop<fmf contract>} : (!zado.simd<4, f32>) -> !zado.simd<4, f32>
    %1 = pop.call_llvm_intrinsic side_effecting<0> "llvm.masked.load", (%ptr, %align, %mask, %x) : (!zado.pointer<!zado.simd<4, f32>>, index, !zado.simd<4, bool>, !zado.simd<4, f32>) -> !zado.simd<4, f32>
    pop.call_llvm_intrinsic side_effecting<1> "llvm.masked.store", (%0, %ptr, %align, %mask) : (!zado.simd<4, f32>, !zado.pointer<!zado.simd<4, f32>>, index, !zado.simd<4, bool>) -> ()
    %2 = pop.call_llvm_intrinsic side_effecting<0> "llvm.masked.gather", (%ptrs, %align, %mask, %1) : (!zado.simd<4, address>, index, !zado.simd<4, bool>, !zado.simd<4, f32>) -> !zado.simd<4, f32>
    pop.call_llvm_intrinsic side_effecting<1> "llvm.donothing", () : () -> ()
    %r = builtin.unrealized_conversion_cast %2 : !zado.simd<4, f32> to vector<4xf32>
    llvm.return %r : vector<4xf32>
  }
}

// -----

// Inline assembly: several results come back as one struct, unpacked.
// CHECK-LABEL: llvm.func @assembly
// CHECK: %[[A:.*]] = llvm.inline_asm asm_dialect = att "mov $2, $0; mov $2, $1", "=r,=r,r" %arg0 : (i32) -> !llvm.struct<(i32, i32)>
// CHECK-NEXT: llvm.extractvalue %[[A]][0] : !llvm.struct<(i32, i32)>
// CHECK-NEXT: llvm.extractvalue %[[A]][1] : !llvm.struct<(i32, i32)>
// CHECK: llvm.inline_asm has_side_effects asm_dialect = att "nop", "" : () -> ()
// IR-LABEL: define i32 @assembly
// IR: call { i32, i32 } asm "mov $2, $0; mov $2, $1", "=r,=r,r"(i32 %0)
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @assembly(%a: i32) -> i32 {
    %x = builtin.unrealized_conversion_cast %a : i32 to !zado.scalar<si32>
    %0:2 = pop.inline_asm "mov $2, $0; mov $2, $1", "=r,=r,r", (%x) : (!zado.scalar<si32>) -> (!zado.scalar<si32>, !zado.scalar<si32>)
    pop.inline_asm side_effecting<1> "nop", "", () : () -> ()
    %1 = pop.add %0#0, %0#1 : !zado.scalar<si32>
    %r = builtin.unrealized_conversion_cast %1 : !zado.scalar<si32> to i32
    llvm.return %r : i32
  }
}
