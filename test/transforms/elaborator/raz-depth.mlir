// The instantiation depth limit: the root's callee is at depth 1, a call
// made inside it goes past a limit of 0. Parameter values are shown as the
// error-verbose option says.
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators='raz-depth=0' %s
// RUN: not zado-opt --split-input-file --elaborate-generators='raz-depth=0 error-verbose=no-params' %s 2>&1 | FileCheck %s --check-prefix=NOPARAMS

// NOPARAMS: error: call expansion failed{{$}}
// NOPARAMS: note: function instantiation failed
// NOPARAMS: note: elaborator expansion is 1 levels deep - infinite recursion?
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @leaf<N>() {
    zado.return
  }
  // expected-note @+2 {{function instantiation failed}}
  // expected-note @+1 {{elaborator expansion is 1 levels deep - infinite recursion?}}
  zado.generator @mid<N>() {
    zado.call @leaf<N>() : <index>() -> ()
    zado.return
  }
  zado.generator export @main() {
    // expected-error @+1 {{call expansion failed with parameter value(s): ("N": 1)}}
    zado.call @mid<1>() : <index>() -> ()
    zado.return
  }
}
