// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(lower-global-pop-to-llvm)'

// Apple GPUs have atomics of 32 bits and more, relaxed orderings only, on
// threadgroup and device memory, and no nand.
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @narrow(%p: !llvm.ptr, %v: f16) {
    %ptr = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<f16>>
    %val = builtin.unrealized_conversion_cast %v : f16 to !zado.scalar<f16>
    // expected-error @+1 {{Atomic operation is not supported for this type on Apple GPU}}
    %0 = pop.atomic.rmw add(%ptr, %val) monotonic : !zado.pointer<!zado.scalar<f16>>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @nand(%p: !llvm.ptr, %v: i32) {
    %ptr = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    %val = builtin.unrealized_conversion_cast %v : i32 to !zado.scalar<si32>
    // expected-error @+1 {{atomic operation nand is not supported on Apple GPU}}
    %0 = pop.atomic.rmw nand(%ptr, %val) monotonic : !zado.pointer<!zado.scalar<si32>>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @seq_cst(%p: !llvm.ptr, %v: i32) {
    %ptr = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    %val = builtin.unrealized_conversion_cast %v : i32 to !zado.scalar<si32>
    // expected-error @+1 {{Apple GPU does not supports `seq_cst` atomic ordering}}
    %0 = pop.atomic.rmw add(%ptr, %val) seq_cst : !zado.pointer<!zado.scalar<si32>>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @acq_rel(%p: !llvm.ptr, %v: i32) {
    %ptr = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<ui32>>
    %val = builtin.unrealized_conversion_cast %v : i32 to !zado.scalar<ui32>
    // expected-error @+1 {{Apple GPU does not supports `acquire_release` atomic ordering}}
    %0 = pop.atomic.rmw xchg(%ptr, %val) acq_rel : !zado.pointer<!zado.scalar<ui32>>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @constant_space(%p: !llvm.ptr<1>, %v: f32) {
    %ptr = builtin.unrealized_conversion_cast %p : !llvm.ptr<1> to !zado.pointer<!zado.scalar<f32>, 1>
    %val = builtin.unrealized_conversion_cast %v : f32 to !zado.scalar<f32>
    // expected-error @+1 {{Atomic operation is only supported for local (3) and global (4) address spaces on Apple GPU, but got address space '1'}}
    %0 = pop.atomic.rmw add(%ptr, %val) monotonic : !zado.pointer<!zado.scalar<f32>, 1>
    llvm.return
  }
}

// -----

// Simdgroup matrix products take one struct of as many matrices as their
// shape needs and return a matrix.
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @matrix_operands(%m: !llvm.struct<(vector<2xf16>, vector<2xf16>)>) {
    %s = builtin.unrealized_conversion_cast %m : !llvm.struct<(vector<2xf16>, vector<2xf16>)> to !zado.struct<(!zado.simd<2, f16>, !zado.simd<2, f16>)>
    // expected-error @+1 {{expected expanded operands: A, B, C}}
    %0 = pop.call_llvm_intrinsic side_effecting<0> "llvm.air.simdgroup_matrix_8x8_multiply_accumulate", (%s) : (!zado.struct<(!zado.simd<2, f16>, !zado.simd<2, f16>)>) -> !zado.simd<2, f32>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @matrix16_operands(%m: !llvm.struct<(vector<2xf16>, vector<2xf16>, vector<2xf32>)>) {
    %s = builtin.unrealized_conversion_cast %m : !llvm.struct<(vector<2xf16>, vector<2xf16>, vector<2xf32>)> to !zado.struct<(!zado.simd<2, f16>, !zado.simd<2, f16>, !zado.simd<2, f32>)>
    // expected-error @+1 {{expected expanded operands: A, transpose_a, B, transpose_b, C}}
    %0 = pop.call_llvm_intrinsic side_effecting<0> "llvm.air.simdgroup_matrix_16x16_multiply_accumulate", (%s) : (!zado.struct<(!zado.simd<2, f16>, !zado.simd<2, f16>, !zado.simd<2, f32>)>) -> !zado.simd<2, f32>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @matrix_shape(%m: !llvm.struct<(vector<2xf16>, vector<2xf16>, vector<2xf32>)>) {
    %s = builtin.unrealized_conversion_cast %m : !llvm.struct<(vector<2xf16>, vector<2xf16>, vector<2xf32>)> to !zado.struct<(!zado.simd<2, f16>, !zado.simd<2, f16>, !zado.simd<2, f32>)>
    // expected-error @+1 {{unknown 'simdgroup_matrix' intrinsic'}}
    %0 = pop.call_llvm_intrinsic side_effecting<0> "llvm.air.simdgroup_matrix_4x4_multiply_accumulate", (%s) : (!zado.struct<(!zado.simd<2, f16>, !zado.simd<2, f16>, !zado.simd<2, f32>)>) -> !zado.simd<2, f32>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @matrix_result(%m: !llvm.struct<(vector<2xf16>, vector<2xf16>, vector<2xf32>)>) {
    %s = builtin.unrealized_conversion_cast %m : !llvm.struct<(vector<2xf16>, vector<2xf16>, vector<2xf32>)> to !zado.struct<(!zado.simd<2, f16>, !zado.simd<2, f16>, !zado.simd<2, f32>)>
    // expected-error @+1 {{expected result type}}
    pop.call_llvm_intrinsic side_effecting<1> "llvm.air.simdgroup_matrix_8x8_multiply_accumulate", (%s) : (!zado.struct<(!zado.simd<2, f16>, !zado.simd<2, f16>, !zado.simd<2, f32>)>) -> ()
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @matrix_struct(%a: vector<2xf16>, %c: vector<2xf32>) {
    %x = builtin.unrealized_conversion_cast %a : vector<2xf16> to !zado.simd<2, f16>
    %y = builtin.unrealized_conversion_cast %c : vector<2xf32> to !zado.simd<2, f32>
    // expected-error @+1 {{expected single struct operand}}
    %0 = pop.call_llvm_intrinsic side_effecting<0> "llvm.air.simdgroup_matrix_8x8_multiply_accumulate", (%x, %x, %y) : (!zado.simd<2, f16>, !zado.simd<2, f16>, !zado.simd<2, f32>) -> !zado.simd<2, f32>
    llvm.return
  }
}

// -----

// AIR names spell no pointer types.
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @pointer_name(%p: !llvm.ptr) {
    %ptr = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<f32>>
    // expected-error @+1 {{no AIR name for a value of type '!llvm.ptr'}}
    %0 = pop.call_llvm_intrinsic side_effecting<0> "llvm.air.foo", (%ptr) : (!zado.pointer<!zado.scalar<f32>>) -> !zado.scalar<f32>
    llvm.return
  }
}

// -----

// A declaration of an AIR name with another type would make the call invalid.
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  // expected-note @+1 {{see function declaration here}}
  llvm.func @air.fmin.f32(f32) -> f32
  llvm.func @conflict(%a: f32, %b: f32) {
    %x = builtin.unrealized_conversion_cast %a : f32 to !zado.scalar<f32>
    %y = builtin.unrealized_conversion_cast %b : f32 to !zado.scalar<f32>
    // expected-error @+1 {{existing function with conflicting signature}}
    %0 = pop.min %x, %y : !zado.scalar<f32>
    llvm.return
  }
}
