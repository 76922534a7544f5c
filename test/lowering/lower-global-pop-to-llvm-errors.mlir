// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(lower-global-pop-to-llvm)'

// expected-error @+1 {{could not find an enclosing target description}}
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
