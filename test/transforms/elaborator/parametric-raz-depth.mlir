// The depth limit counts instantiations from a root and, separately, the
// calls of compile-time code: with raz-depth 0 a root may expand a call,
// and a compile-time call may run, but neither may go one level further.
// RUN: not zado-opt --split-input-file --elaborate-generators="use-parametric-interpret=true raz-depth=0" %s 2>&1 | FileCheck %s

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @leaf<N>() {
    zado.return
  }
  // CHECK: :[[@LINE+2]]:3: error: function instantiation failed 1
  // CHECK: :[[@LINE+1]]:3: note: elaborator expansion is 1 levels deep - infinite recursion?
  zado.generator @middle<N>() {
    zado.call @leaf<N>() : <index>() -> ()
    zado.return
  }
  zado.generator export @main() {
    zado.call @middle<1>() : <index>() -> ()
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @leaf<N>() -> index {
    %c = zado.param.constant = <N>
    zado.return %c : index
  }
  zado.generator @outer<N>() -> index {
    zado.param.apply R = [() -> index: @leaf<N>]()
    %c = zado.param.constant = <R>
    zado.return %c : index
  }
  // The run of outer is the first level, its own call the second.
  // CHECK: :[[@LINE+2]]:3: error: function instantiation failed 1
  // CHECK: note: interpreter is 1 levels deep - infinite recursion?
  zado.generator export @main() -> index {
    zado.param.apply R = [() -> index: @outer<3>]()
    %c = zado.param.constant = <R>
    zado.return %c : index
  }
}
