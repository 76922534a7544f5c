// The protocol of a compile-time loop in the parametric variant: generators
// are run as they are, concrete functions must return as the protocol
// says.
// RUN: not zado-opt --split-input-file --elaborate-generators=use-parametric-interpret=true %s 2>&1 | FileCheck %s

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @in_memory(%i: index, %r: !zado.pointer<i1> byref_result) {
    zado.return
  }
  zado.generator @next(%p: !zado.pointer<index> read_mem, %r: !zado.pointer<index> byref_result) {
    zado.return
  }
  zado.generator export @main() {
    // CHECK: :[[@LINE+1]]:5: note: INTERNAL ERROR: paramfor_has_next should return a bool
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
  zado.func @in_memory(%i: index, %r: !zado.pointer<i1> byref_result) {
    zado.return
  }
  zado.generator @next(%p: !zado.pointer<index> read_mem, %r: !zado.pointer<index> byref_result) {
    zado.return
  }
  zado.generator export @main() {
    // CHECK: :[[@LINE+1]]:5: note: INTERNAL ERROR: paramfor_has_next should have register result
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
  zado.func @direct(%p: !zado.pointer<index> read_mem) -> index {
    %i = pop.load %p : !zado.pointer<index>
    zado.return %i : index
  }
  zado.generator export @main() {
    // CHECK: :[[@LINE+1]]:5: note: INTERNAL ERROR: __next__ should have memory-only result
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
