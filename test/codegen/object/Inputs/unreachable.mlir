// Elaboration fails: the instantiated guard is not reachable by code
// generation.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 256>} {
  zado.generator @guarded<N: i1>() {
    zado.codegen.reachable <N>, "never with 0"
    zado.return
  }
  zado.generator export @main() {
    zado.call @guarded<:i1 0>() : <i1>() -> ()
    zado.return
  }
}
