// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))'

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @masked(%v: vector<4xf32>, %p: !llvm.ptr, %m: vector<4xi1>, %n: i64) {
    %x = builtin.unrealized_conversion_cast %v : vector<4xf32> to !zado.simd<4, f32>
    %ptr = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.simd<4, f32>>
    %mask = builtin.unrealized_conversion_cast %m : vector<4xi1> to !zado.simd<4, bool>
    %runtime = builtin.unrealized_conversion_cast %n : i64 to index
    // expected-error @+1 {{llvm.masked.load alignment must be a constant, got runtime value}}
    %0 = pop.call_llvm_intrinsic side_effecting<0> "llvm.masked.load", (%ptr, %runtime, %mask, %x) : (!zado.pointer<!zado.simd<4, f32>>, index, !zado.simd<4, bool>, !zado.simd<4, f32>) -> !zado.simd<4, f32>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @scatter(%v: vector<4xf32>, %m: vector<4xi1>) {
    %x = builtin.unrealized_conversion_cast %v : vector<4xf32> to !zado.simd<4, f32>
    %mask = builtin.unrealized_conversion_cast %m : vector<4xi1> to !zado.simd<4, bool>
    %align = index.constant 16
    // expected-error @+1 {{llvm.masked.scatter expects 4 operands (value, ptr_vec, alignment, mask), got 3}}
    pop.call_llvm_intrinsic side_effecting<1> "llvm.masked.scatter", (%x, %align, %mask) : (!zado.simd<4, f32>, index, !zado.simd<4, bool>) -> ()
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @gather_float(%v: vector<4xf32>, %m: vector<4xi1>, %ps: vector<4x!llvm.ptr>, %f: f32) {
    %x = builtin.unrealized_conversion_cast %v : vector<4xf32> to !zado.simd<4, f32>
    %mask = builtin.unrealized_conversion_cast %m : vector<4xi1> to !zado.simd<4, bool>
    %ptrs = builtin.unrealized_conversion_cast %ps : vector<4x!llvm.ptr> to !zado.simd<4, address>
    %align = llvm.mlir.constant(1.0 : f32) : f32
    %a = builtin.unrealized_conversion_cast %align : f32 to !zado.scalar<f32>
    // expected-error @+1 {{llvm.masked.gather alignment must be an integer}}
    %0 = pop.call_llvm_intrinsic side_effecting<0> "llvm.masked.gather", (%ptrs, %a, %mask, %x) : (!zado.simd<4, address>, !zado.scalar<f32>, !zado.simd<4, bool>, !zado.simd<4, f32>) -> !zado.simd<4, f32>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @store_align(%v: vector<4xf32>, %p: !llvm.ptr, %m: vector<4xi1>) {
    %x = builtin.unrealized_conversion_cast %v : vector<4xf32> to !zado.simd<4, f32>
    %ptr = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.simd<4, f32>>
    %mask = builtin.unrealized_conversion_cast %m : vector<4xi1> to !zado.simd<4, bool>
    %align = index.constant 12
    // expected-error @+1 {{llvm.masked.store alignment must be a power of two, got 12}}
    pop.call_llvm_intrinsic side_effecting<1> "llvm.masked.store", (%x, %ptr, %align, %mask) : (!zado.simd<4, f32>, !zado.pointer<!zado.simd<4, f32>>, index, !zado.simd<4, bool>) -> ()
    llvm.return
  }
}

// -----

// Constraints that do not fit the operands are refused before LLVM sees them.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @constraints(%a: i32) {
    %x = builtin.unrealized_conversion_cast %a : i32 to !zado.scalar<si32>
    // expected-error @+1 {{invalid inline assembly constraints "=r,r"}}
    pop.inline_asm "mov $1, $0", "=r,r", (%x, %x) : (!zado.scalar<si32>, !zado.scalar<si32>) -> !zado.scalar<si32>
    llvm.return
  }
}

// -----

// Alignments of memory accesses must be powers of two.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @load_align(%p: !llvm.ptr) {
    %ptr = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    // expected-error @+1 {{alignment must be a power of two, got 6}}
    %0 = pop.load %ptr align<6> : !zado.pointer<!zado.scalar<si32>>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @slot_align() {
    // expected-error @+1 {{alignment must be a power of two, got 24}}
    %0 = pop.stack_allocation 1 x !zado.scalar<si32> align 24
    llvm.return
  }
}
