// Casts the target cannot do in one step go through intermediate types, and
// arithmetic on types without arithmetic is done in a supported wider type.
// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(llvm.func(legalize-pop-operations))' | FileCheck %s

// NVPTX with float8 conversions: casts route through the table's chain,
// direct casts and casts of different widths stay, and arithmetic on a
// float8 type is done in f16 with the result brought back through f32.
// CHECK-LABEL: llvm.func @sm90
// CHECK: %[[A:.*]] = pop.cast %{{.*}} : !zado.simd<4, f8e5m2> to !zado.simd<4, f16>
// CHECK-NEXT: pop.cast %[[A]] : !zado.simd<4, f16> to !zado.simd<4, f32>
// CHECK-NEXT: pop.cast %{{.*}} : !zado.simd<4, f32> to !zado.simd<4, f8e4m3fn>
// CHECK-NEXT: %[[B:.*]] = pop.cast %{{.*}} : !zado.simd<4, f64> to !zado.simd<4, f16>
// CHECK-NEXT: %[[C:.*]] = pop.cast %[[B]] : !zado.simd<4, f16> to !zado.simd<4, f32>
// CHECK-NEXT: pop.cast %[[C]] : !zado.simd<4, f32> to !zado.simd<4, f8e5m2>
// CHECK-NEXT: pop.cast %{{.*}} : !zado.simd<4, f32> to !zado.simd<4, f64>
// CHECK-NEXT: %[[X:.*]] = pop.cast %{{.*}} : !zado.simd<4, f8e5m2> to !zado.simd<4, f16>
// CHECK-NEXT: %[[Y:.*]] = pop.cast %{{.*}} : !zado.simd<4, f8e5m2> to !zado.simd<4, f16>
// CHECK-NEXT: %[[S:.*]] = pop.add %[[X]], %[[Y]] : !zado.simd<4, f16>
// CHECK-NEXT: %[[W:.*]] = pop.cast %[[S]] : !zado.simd<4, f16> to !zado.simd<4, f32>
// CHECK-NEXT: pop.cast %[[W]] : !zado.simd<4, f32> to !zado.simd<4, f8e5m2>
module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_90a", simd_bit_width = 128>} {
  llvm.func @sm90(%p: !llvm.ptr) {
    %a = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.simd<4, f8e5m2>
    %f = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.simd<4, f32>
    %d = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.simd<4, f64>
    %0 = pop.cast %a : !zado.simd<4, f8e5m2> to !zado.simd<4, f32>
    %1 = pop.cast %f : !zado.simd<4, f32> to !zado.simd<4, f8e4m3fn>
    %2 = pop.cast %d : !zado.simd<4, f64> to !zado.simd<4, f8e5m2>
    %3 = pop.cast %f : !zado.simd<4, f32> to !zado.simd<4, f64>
    %4 = pop.add %a, %a : !zado.simd<4, f8e5m2>
    llvm.return
  }
}

// -----

// Everywhere, floats of one width convert through f32; on the first Apple
// GPUs bf16 arithmetic is done in f32, while integer casts stay.
// CHECK-LABEL: llvm.func @metal
// CHECK: %[[A:.*]] = pop.cast %{{.*}} : !zado.simd<2, f16> to !zado.simd<2, f32>
// CHECK-NEXT: pop.cast %[[A]] : !zado.simd<2, f32> to !zado.simd<2, bf16>
// CHECK-NEXT: %[[X:.*]] = pop.cast %{{.*}} : !zado.simd<2, bf16> to !zado.simd<2, f32>
// CHECK-NEXT: %[[Y:.*]] = pop.cast %{{.*}} : !zado.simd<2, bf16> to !zado.simd<2, f32>
// CHECK-NEXT: %[[M:.*]] = pop.mul %[[X]], %[[Y]] : !zado.simd<2, f32>
// CHECK-NEXT: pop.cast %[[M]] : !zado.simd<2, f32> to !zado.simd<2, bf16>
// CHECK-NEXT: pop.cast %{{.*}} : !zado.simd<2, si32> to !zado.simd<2, bf16>
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx15.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @metal(%p: !llvm.ptr) {
    %h = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.simd<2, f16>
    %b = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.simd<2, bf16>
    %i = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.simd<2, si32>
    %0 = pop.cast %h : !zado.simd<2, f16> to !zado.simd<2, bf16>
    %1 = pop.mul %b, %b : !zado.simd<2, bf16>
    %2 = pop.cast %i : !zado.simd<2, si32> to !zado.simd<2, bf16>
    llvm.return
  }
}

// -----

#target = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_89", simd_bit_width = 128>
module attributes {V.target_info = #target} {
  llvm.func @no_float8(%p: !llvm.ptr) {
    %f = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.simd<4, f32>
    // expected-error @+1 {{conversion from 'f32' to 'f8e5m2' is not implemented}}
    %0 = pop.cast %f : !zado.simd<4, f32> to !zado.simd<4, f8e5m2>
    llvm.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  llvm.func @cpu_float8(%p: !llvm.ptr) {
    %a = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.simd<4, f8e5m2>
    // expected-error @+1 {{operation with a type 'f8e5m2' is not implemented}}
    %0 = pop.add %a, %a : !zado.simd<4, f8e5m2>
    llvm.return
  }
}

// -----

// On AMDGPU a float8 multiply-add is done in f32 and keeps its flags.
// CHECK-LABEL: llvm.func @amdgpu
// CHECK-COUNT-3: pop.cast %{{.*}} : !zado.simd<4, f8e5m2> to !zado.simd<4, f32>
// CHECK-NEXT: %[[R:.*]] = pop.fma %{{.*}}, %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf contract>} : !zado.simd<4, f32>
// CHECK-NEXT: pop.cast %[[R]] : !zado.simd<4, f32> to !zado.simd<4, f8e5m2>
module attributes {V.target_info = #V.target<triple = "amdgcn-amd-amdhsa", arch = "gfx942", simd_bit_width = 256>} {
  llvm.func @amdgpu(%p: !llvm.ptr) {
    %a = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.simd<4, f8e5m2>
    %0 = pop.fma %a, %a, %a {fastmathFlags = #pop<fmf contract>} : !zado.simd<4, f8e5m2>
    llvm.return
  }
}
