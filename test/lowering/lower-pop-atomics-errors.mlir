// Orderings and operators every atomic operation may carry but LLVM cannot
// express are refused where the operation is lowered, at the operation.
// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))'

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  llvm.func @f(%a: !llvm.ptr, %b: i32) {
    %p = builtin.unrealized_conversion_cast %a : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    %v = builtin.unrealized_conversion_cast %b : i32 to !zado.scalar<si32>
    // expected-error @+1 {{atomic compare-and-exchange needs a success ordering of at least 'monotonic', got 'not_atomic'}}
    %0 = pop.atomic.cmpxchg %p, %v, %v not_atomic monotonic : !zado.pointer<!zado.scalar<si32>>
    llvm.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  llvm.func @f(%a: !llvm.ptr, %b: i32) {
    %p = builtin.unrealized_conversion_cast %a : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    %v = builtin.unrealized_conversion_cast %b : i32 to !zado.scalar<si32>
    // expected-error @+1 {{atomic compare-and-exchange needs a success ordering of at least 'monotonic', got 'unordered'}}
    %0 = pop.atomic.cmpxchg %p, %v, %v unordered monotonic : !zado.pointer<!zado.scalar<si32>>
    llvm.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  llvm.func @f(%a: !llvm.ptr, %b: i32) {
    %p = builtin.unrealized_conversion_cast %a : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    %v = builtin.unrealized_conversion_cast %b : i32 to !zado.scalar<si32>
    // expected-error @+1 {{atomic compare-and-exchange needs a failure ordering of 'monotonic', 'acquire' or 'seq_cst', got 'release'}}
    %0 = pop.atomic.cmpxchg %p, %v, %v seq_cst release : !zado.pointer<!zado.scalar<si32>>
    llvm.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  llvm.func @f(%a: !llvm.ptr, %b: i32) {
    %p = builtin.unrealized_conversion_cast %a : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    %v = builtin.unrealized_conversion_cast %b : i32 to !zado.scalar<si32>
    // expected-error @+1 {{atomic compare-and-exchange needs a failure ordering of 'monotonic', 'acquire' or 'seq_cst', got 'acq_rel'}}
    %0 = pop.atomic.cmpxchg %p, %v, %v acq_rel acq_rel : !zado.pointer<!zado.scalar<si32>>
    llvm.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  llvm.func @f(%a: !llvm.ptr, %b: i32) {
    %p = builtin.unrealized_conversion_cast %a : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    %v = builtin.unrealized_conversion_cast %b : i32 to !zado.scalar<si32>
    // expected-error @+1 {{atomic read-modify-write needs an ordering of at least 'monotonic', got 'unordered'}}
    %0 = pop.atomic.rmw add(%p, %v) unordered : !zado.pointer<!zado.scalar<si32>>
    llvm.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  llvm.func @f(%a: !llvm.ptr, %b: f32) {
    %p = builtin.unrealized_conversion_cast %a : !llvm.ptr to !zado.pointer<!zado.scalar<f32>>
    %v = builtin.unrealized_conversion_cast %b : f32 to !zado.scalar<f32>
    // expected-error @+1 {{atomic operator 'and' cannot apply to a floating-point element type}}
    %0 = pop.atomic.rmw and(%p, %v) seq_cst : !zado.pointer<!zado.scalar<f32>>
    llvm.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  llvm.func @f(%a: !llvm.ptr, %b: f64) {
    %p = builtin.unrealized_conversion_cast %a : !llvm.ptr to !zado.pointer<!zado.scalar<f64>>
    %v = builtin.unrealized_conversion_cast %b : f64 to !zado.scalar<f64>
    // expected-error @+1 {{atomic operator 'nand' cannot apply to a floating-point element type}}
    %0 = pop.atomic.rmw nand(%p, %v) monotonic : !zado.pointer<!zado.scalar<f64>>
    llvm.return
  }
}
