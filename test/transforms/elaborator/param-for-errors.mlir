// The iterator protocol of compile-time loops: its functions' signatures, its
// failures, and the threshold that stops a loop that might never end.
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators='loop-unrolling-warn-threshold=2' %s -o /dev/null
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators='loop-unrolling-warn-threshold=2' --mlir-disable-threading %s -o /dev/null

// Two advances stay below the threshold; a has-next that always says yes is
// stopped as it crosses it.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @below<N>(%i: index) -> i1 {
    %n = zado.param.constant = <N>
    %c = index.cmp slt(%i, %n)
    zado.return %c : i1
  }
  zado.generator @yes(%i: index) -> i1 {
    %t = index.bool.constant true
    zado.return %t : i1
  }
  zado.generator @next(%p: !zado.pointer<index> read_mem, %r: !zado.pointer<index> byref_result) {
    %i = pop.load %p : !zado.pointer<index>
    %one = index.constant 1
    %j = index.add %i, %one
    pop.store %j, %r : !zado.pointer<index>
    zado.return
  }
  zado.generator export @two() {
    zado.param.for i: index in :index 0
        has_next :!zado.generator<(index) -> i1> @below<2>
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next {
      zado.param.for.continue
    } else {
      zado.param.for.break
    }
    zado.return
  }
  zado.generator export @endless() {
    // expected-warning @+2 {{comptime for unrolling loop more than 2 times may cause long compilation time and large code size. (use '--loop-unrolling-warn-threshold' to increase the threshold or set to `0` to disable this warning)}}
    // expected-error @+1 {{comptime for unrolling stopped after 2 iterations}}
    zado.param.for i: index in :index 0
        has_next :!zado.generator<(index) -> i1> @yes
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next {
      zado.param.for.continue
    } else {
      zado.param.for.break
    }
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @in_memory(%i: index, %r: !zado.pointer<i1> byref_result) {
    zado.return
  }
  zado.generator @next(%p: !zado.pointer<index> read_mem, %r: !zado.pointer<index> byref_result) {
    zado.return
  }
  zado.generator export @main() {
    // expected-error @+1 {{INTERNAL ERROR: paramfor_has_next should return a bool}}
    zado.param.for i: index in :index 0
        has_next :!zado.generator<(index, !zado.pointer<i1> byref_result) -> ()> @in_memory
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next {
      zado.param.for.continue
    } else {
      zado.param.for.break
    }
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @yes(%i: index) -> i1 {
    %t = index.bool.constant true
    zado.return %t : i1
  }
  zado.generator @direct(%p: !zado.pointer<index> read_mem) -> index {
    %i = pop.load %p : !zado.pointer<index>
    zado.return %i : index
  }
  zado.generator export @main() {
    // expected-error @+1 {{INTERNAL ERROR: iterator should have memory-only result}}
    zado.param.for i: index in :index 0
        has_next :!zado.generator<(index) -> i1> @yes
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem) -> index> @direct {
      zado.param.for.continue
    } else {
      zado.param.for.break
    }
    zado.return
  }
}

// -----

// A protocol function that fails in the interpreter fails the loop.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // expected-note @+1 {{failed to interpret function}}
  zado.generator @trap(%i: index) -> i1 {
    // expected-note @+1 {{failed to fold operation zado.unreachable()}}
    zado.unreachable
  }
  zado.generator @next(%p: !zado.pointer<index> read_mem, %r: !zado.pointer<index> byref_result) {
    zado.return
  }
  zado.generator export @main() {
    // expected-error @+1 {{failed to compile-time evaluate function call}}
    zado.param.for i: index in :index 0
        has_next :!zado.generator<(index) -> i1> @trap
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next {
      zado.param.for.continue
    } else {
      zado.param.for.break
    }
    zado.return
  }
}
