// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --pass-pipeline='builtin.module(zado-verifier)' %s

// Without a target description, or for a CPU, heap allocation is fine.
module {
  zado.func @f(%n: index) {
    %p = pop.aligned_alloc %n, %n : <si32>
    pop.aligned_free %p : <si32>
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e">} {
  zado.func @f(%n: index) {
    %p = pop.aligned_alloc %n, %n : <si32>
    zado.return
  }
}

// -----

// On NVPTX, allocation and deallocation are errors; compare-and-exchange
// is accepted.
module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e">} {
  zado.func @f(%n: index, %q: !zado.pointer<!zado.scalar<si32>>, %v: !zado.scalar<si32>) {
    // expected-error @+1 {{heap allocation is not supported on GPU}}
    %p = pop.aligned_alloc %n, %n : <si32>
    // expected-error @+1 {{heap deallocation is not supported on GPU}}
    pop.aligned_free %p : <si32>
    %r = pop.atomic.cmpxchg %q, %v, %v seq_cst acquire : !zado.pointer<!zado.scalar<si32>>
    zado.return
  }
}
