// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(llvm.func(lower-control-flow))'

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @for_yield(%i: i64) {
    %a = builtin.unrealized_conversion_cast %i : i64 to index
    // A for loop whose bound is unknown can both repeat and leave: it is
    // raised to hlcf.loop before this pass.
    hlcf.for [%a to %a step %a slt add] (%iv = %a : index) {
      // expected-error @+1 {{'hlcf.for.yield' op cannot lower terminator without 1 target}}
      hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
    }
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @elif(%c: i1) {
    %cond = builtin.unrealized_conversion_cast %c : i1 to !zado.scalar<bool>
    // A condition that is not known can lead to either region.
    // expected-error @+1 {{'hlcf.elif.yield' op cannot lower terminator without 1 target}}
    hlcf.elif { hlcf.elif.yield %cond } then { hlcf.yield } else { hlcf.yield }
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @result_type(%c: i1) {
    %cond = builtin.unrealized_conversion_cast %c : i1 to !zado.scalar<bool>
    // expected-error @+1 {{failed to convert operand type}}
    %t = builtin.unrealized_conversion_cast %c : i1 to !zado.simd<N, f32>
    %r = hlcf.if %cond -> !zado.simd<N, f32> {
      hlcf.yield %t : !zado.simd<N, f32>
    } else {
      hlcf.yield %t : !zado.simd<N, f32>
    }
    llvm.return
  }
}

// -----

// expected-error @+1 {{could not find an enclosing target specification}}
llvm.func @no_target() {
  llvm.return
}
