// Compile-time code that the two elaborators run differently: applications
// of generators that apply further generators, a recursive application, a
// compile-time loop whose protocol is generic, a result-slot application
// and branches decided on applied values.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @fib<N: index>() -> index {
    %r = zado.param.if <lt(N, 2)> -> index {
      %c = zado.param.constant = <N>
      zado.param.yield %c : index
    } else {
      zado.param.apply A = [() -> index: @fib<add(N, -1)>]()
      zado.param.apply B = [() -> index: @fib<add(N, -2)>]()
      %c = zado.param.constant = <add(A, B)>
      zado.param.yield %c : index
    }
    zado.return %r : index
  }
  zado.generator @scale<K: index>(%a: index) -> index {
    %k = zado.param.constant = <K>
    %r = index.mul %a, %k
    zado.return %r : index
  }
  zado.generator @twice_scaled<K: index, X: index>() -> index {
    zado.param.apply S = [(index) -> index: @scale<K>](X)
    %s = zado.param.constant = <S>
    %r = index.add %s, %s
    zado.return %r : index
  }
  zado.generator @user<N: index>() -> index {
    zado.param.apply F = [() -> index: @fib<N>]()
    zado.param.apply T = [() -> index: @twice_scaled<3, F>]()
    %r = zado.param.if <lt(T, 100)> -> index {
      %c = zado.param.constant = <T>
      zado.param.yield %c : index
    } else {
      %c = zado.param.constant = <add(T, -100)>
      zado.param.yield %c : index
    }
    zado.return %r : index
  }
  zado.generator export @main() {
    zado.call @user<6>() : <index>() -> index
    zado.call @user<10>() : <index>() -> index
    zado.call @user<6>() : <index>() -> index
    zado.return
  }
}
