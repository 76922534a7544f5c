// A program before elaboration: `main` calls a generic that adds its
// compile-time parameter to the argument count.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 256>} {
  zado.generator @plus<N: !zado.scalar<si32>>(%x: !zado.scalar<si32>) -> !zado.scalar<si32> {
    %c = zado.param.constant: !zado.scalar<si32> = <N>
    %r = pop.add %x, %c : !zado.scalar<si32>
    zado.return %r : !zado.scalar<si32>
  }
  zado.generator export @main(%argc: !zado.scalar<si32>, %argv: !zado.pointer<!zado.pointer<!zado.scalar<si8>>>) -> !zado.scalar<si32> {
    %r = zado.call @plus<:!zado.scalar<si32> #zado<simd 1>>(%argc) : <!zado.scalar<si32>>(!zado.scalar<si32>) -> !zado.scalar<si32>
    zado.return %r : !zado.scalar<si32>
  }
}
