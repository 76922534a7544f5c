// Errors of lower-zado-to-llvm-threads.mlir: a constant that does not lower
// is reported and the conversion goes on, in the module and on workers; the
// first operation that does not convert ends it, and nothing of the
// functions after it is reported.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @f0(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 0 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f1(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 1 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f2(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 2 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @s3() -> !zado.string {
    // expected-error @+1 {{cannot lower unknown attribute to LLVM: #zado.unbound : index}}
    %u = "zado.param.constant"() <{value = #zado.unbound : index}> : () -> index
    %s = zado.param.constant: string = <"three">
    zado.return %s : !zado.string
  }
  zado.func @f3(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 3 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f4(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 4 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f5() -> index {
    // expected-error @+1 {{cannot lower unknown attribute to LLVM: #zado.unbound : index}}
    %u = "zado.param.constant"() <{value = #zado.unbound : index}> : () -> index
    zado.return %u : index
  }
  zado.func @f6(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 6 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f7(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 7 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f8(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 8 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f9(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 9 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f10(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 10 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f11(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 11 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f12(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 12 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f13(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 13 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f14(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 14 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f15(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 15 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f16(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 16 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f17(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 17 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f18(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 18 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f19(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 19 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f20(%s: !zado.struct<(i32, i32)>) -> i32 {
    // expected-error @+1 {{'zado.struct.extract' op expected constant index for LLVM lowering}}
    %e = zado.struct.extract %s[N] : <(i32, i32)>
    zado.return %e : i32
  }
  zado.func @f21(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 21 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f22(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 22 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f23(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 23 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f24(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 24 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @s25() -> !zado.string {
    %u = "zado.param.constant"() <{value = #zado.unbound : index}> : () -> index
    %s = zado.param.constant: string = <"twenty-five">
    zado.return %s : !zado.string
  }
  zado.func @f25(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 25 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f26(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 26 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f27(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 27 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f28(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 28 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f29(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 29 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f30() -> index {
    %u = "zado.param.constant"() <{value = #zado.unbound : index}> : () -> index
    %l:3 = zado.source_loc[0]
    zado.return %u : index
  }
  zado.func @f31(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 31 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f32(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 32 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f33(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 33 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f34(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 34 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f35(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 35 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f36(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 36 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f37(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 37 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f38(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 38 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f39(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 39 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
}
