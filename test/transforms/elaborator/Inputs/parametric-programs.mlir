// Compile-time code that the two elaborators run differently: applications
// of generators that apply further generators, a recursive application,
// an applied generator whose body holds a compile-time loop, and branches
// decided on applied values.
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
  zado.generator @below<N>(%i: index) -> i1 {
    %n = zado.param.constant = <N>
    %c = index.cmp slt(%i, %n)
    zado.return %c : i1
  }
  zado.generator @next(%p: !zado.pointer<index> read_mem, %r: !zado.pointer<index> byref_result) {
    %i = pop.load %p : !zado.pointer<index>
    %one = index.constant 1
    %j = index.add %i, %one
    pop.store %j, %r : !zado.pointer<index>
    zado.return
  }
  // The sum of 0 to N - 1 and of the values applied to each. The body tests
  // the iterator first, as the front end writes it: the copy made for the
  // exhausted iterator leaves with what was carried.
  zado.generator @sum_upto<N: index>() -> index {
    %z = index.constant 0
    %l = zado.param.for i: index in :index 0
        has_next :!zado.generator<(index) -> i1> @below<N>
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next
        (%acc = %z : index) -> index {
      zado.param.if <lt(i, N)> {
        zado.param.apply S = [(index) -> index: @scale<2>](i)
        %c = zado.param.constant = <add(i, S)>
        %s = index.add %acc, %c
        zado.param.for.continue %s : index
      } else {
        zado.param.for.break %acc : index
      }
      zado.unreachable
    } else {
      zado.param.for.break %z : index
    }
    zado.return %l : index
  }
  // The same loop with an `else` clause, moved where the iterator is found
  // exhausted: both elaborators run it, once, for the exhausted iterator.
  zado.generator @sum_else<N: index>() -> index {
    %z = index.constant 0
    %hundred = index.constant 100
    %l = zado.param.for i: index in :index 0
        has_next :!zado.generator<(index) -> i1> @below<N>
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next
        (%acc = %z : index) -> index {
      zado.param.if <lt(i, N)> {
        %c = zado.param.constant = <i>
        %s = index.add %acc, %c
        zado.param.for.continue %s : index
      } else {
        %e = index.add %acc, %hundred
        zado.param.for.break %e : index
      }
      zado.unreachable
    } else {
      zado.unreachable
    }
    zado.return %l : index
  }
  zado.generator @looping_else<N: index>() -> index {
    zado.param.apply L = [() -> index: @sum_else<N>]()
    %c = zado.param.constant = <L>
    zado.return %c : index
  }
  zado.generator @looping<N: index>() -> index {
    zado.param.apply L = [() -> index: @sum_upto<N>]()
    %c = zado.param.constant = <L>
    zado.return %c : index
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
  // A boolean that a function returned decides a branch of the generator
  // run at compile time as it decides one of an instance.
  zado.generator @is_small(%i: index) -> i1 {
    %limit = index.constant 5
    %c = index.cmp slt(%i, %limit)
    zado.return %c : i1
  }
  zado.generator @pick<X: index>() -> index {
    zado.param.apply B = [(index) -> i1: @is_small](X)
    %r = zado.param.if <#zado.param.decl.ref<"B"> : !zado.scalar<bool>> -> index {
      %a = zado.param.constant = <1>
      zado.param.yield %a : index
    } else {
      %b = zado.param.constant = <2>
      zado.param.yield %b : index
    }
    zado.return %r : index
  }
  zado.generator @picked() -> index {
    zado.param.apply S = [() -> index: @pick<3>]()
    zado.param.apply L = [() -> index: @pick<7>]()
    %c = zado.param.constant = <add(mul(S, 10), L)>
    zado.return %c : index
  }
  zado.generator export @main() {
    zado.call @picked() : () -> index
    zado.call @user<6>() : <index>() -> index
    zado.call @user<10>() : <index>() -> index
    zado.call @user<6>() : <index>() -> index
    zado.call @looping<4>() : <index>() -> index
    zado.call @looping_else<4>() : <index>() -> index
    zado.return
  }
}
