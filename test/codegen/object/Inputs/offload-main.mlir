// A program that asks for one of its functions compiled for its own target,
// once as a bundled offload kernel and once at compile time.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 256>} {
  zado.generator @plus<N: !zado.scalar<si32>>(%x: !zado.scalar<si32>) -> !zado.scalar<si32> {
    %c = zado.param.constant: !zado.scalar<si32> = <N>
    %r = pop.add %x, %c : !zado.scalar<si32>
    zado.return %r : !zado.scalar<si32>
  }
  zado.generator export @kernel() -> !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)> {
    %k = zado.compile_offload<current_target(), 1, "", "", :!zado.generator<<!zado.scalar<si32>>(!zado.scalar<si32>) -> !zado.scalar<si32>> @plus<:!zado.scalar<si32> #zado<simd 7>>> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    zado.return %k : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
  }
  zado.generator export @assembly() -> !zado.struct<(!zado.string, i32, !zado.generator<(!zado.pointer<none>) capturing -> !zado.none>)> {
    %a = zado.param.constant: !zado.struct<(!zado.string, i32, !zado.generator<(!zado.pointer<none>) capturing -> !zado.none>)> = <#zado.compile_assembly<current_target(), =llvm, "", true, :!zado.generator<<!zado.scalar<si32>>(!zado.scalar<si32>) -> !zado.scalar<si32>> @plus<:!zado.scalar<si32> #zado<simd 9>>>>
    zado.return %a : !zado.struct<(!zado.string, i32, !zado.generator<(!zado.pointer<none>) capturing -> !zado.none>)>
  }
}
