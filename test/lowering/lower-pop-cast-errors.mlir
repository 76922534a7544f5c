// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))'

// Float8 casts without a target sequence are refused, as are lane counts the
// sequences cannot group and float8 formats an AMDGPU arch does not have.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @x86(%f: f32) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e4m3fn>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_90", simd_bit_width = 128>} {
  llvm.func @odd_lanes(%v: vector<3xf32>) {
    %x = builtin.unrealized_conversion_cast %v : vector<3xf32> to !zado.simd<3, f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.simd<3, f32> to !zado.simd<3, f8e4m3fn>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_89", simd_bit_width = 128>} {
  llvm.func @old_arch(%f: f32) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e4m3fn>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "amdgcn-amd-amdhsa", arch = "gfx942", simd_bit_width = 128>} {
  llvm.func @amdgpu_lanes(%v: vector<6xf32>) {
    %x = builtin.unrealized_conversion_cast %v : vector<6xf32> to !zado.simd<6, f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.simd<6, f32> to !zado.simd<6, f8e4m3fnuz>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "amdgcn-amd-amdhsa", arch = "gfx90a", simd_bit_width = 128>} {
  llvm.func @amdgpu_arch(%f: f32) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e4m3fnuz>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "amdgcn-amd-amdhsa", arch = "gfx942", simd_bit_width = 128>} {
  llvm.func @amdgpu_format(%f: f32, %b: i8) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e4m3fn>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @narrow(%b: i8) {
    %x = builtin.unrealized_conversion_cast %b : i8 to !zado.scalar<f8e3m4>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.scalar<f8e3m4> to !zado.scalar<f32>
    llvm.return
  }
}

// -----

// Half and bfloat16 have no conversion between them: nothing lowers the cast.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @half_to_bfloat(%h: f16) {
    %x = builtin.unrealized_conversion_cast %h : f16 to !zado.scalar<f16>
    // expected-error @+1 {{failed to legalize operation 'pop.cast' that was explicitly marked illegal}}
    %0 = pop.cast %x : !zado.scalar<f16> to !zado.scalar<bf16>
    llvm.return
  }
}
