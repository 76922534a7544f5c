// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(lower-global-pop-to-llvm)'

// expected-error @+1 {{could not find an enclosing target specification}}
module {
  llvm.func @user() {
    %0 = pop.global_constant: !zado.scalar<si32> = <5>
    llvm.return
  }
}

// -----

// Intrinsics of the Apple GPU toolchain are only lowered for Apple GPUs.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @air(%a: f32) {
    %v = builtin.unrealized_conversion_cast %a : f32 to !zado.scalar<f32>
    // expected-error @+1 {{failed to legalize operation 'pop.call_llvm_intrinsic'}}
    %0 = pop.call_llvm_intrinsic side_effecting<0> "llvm.air.fmax", (%v, %v) : (!zado.scalar<f32>, !zado.scalar<f32>) -> !zado.scalar<f32>
    llvm.return
  }
}

// -----

// Stack memory of the interpreter cannot outlive a global's initializer;
// the refused global is taken back whole.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @user() {
    // expected-error @+1 {{a global cannot be initialized with stack or heap memory}}
    %0 = pop.global_constant: !zado.pointer<!zado.scalar<si8>> = <#interp.memref<{[(#interp.memory_handle<8, "0x0102030405060708">, stack, [], [])], []}, 0, 0> : !zado.pointer<!zado.scalar<si8>>>
    llvm.return
  }
}

// -----

// A module global's initializer is lowered without interpreter memory.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @user() {
    // expected-error @+1 {{cannot lower unknown attribute to LLVM}}
    %0 = pop.global_alloc "g" 1 x !zado.pointer<!zado.scalar<si8>> align 8 = <#interp.memref<{[(#interp.memory_handle<8, "0x0102030405060708">, heap, [], [])], []}, 0, 0> : !zado.pointer<!zado.scalar<si8>>>
    llvm.return
  }
}
