// Compile-time applications run finished instances in the interpreter and
// bind their results; a function that needs itself finished to be
// instantiated is an error, as is a call that fails in the interpreter.
// RUN: not zado-opt --split-input-file --elaborate-generators %s 2>&1 | FileCheck %s
// RUN: not zado-opt --split-input-file --elaborate-generators='optimize-interpret=true' --mlir-disable-threading %s 2>&1 | FileCheck %s
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators %s -o /dev/null

// CHECK-LABEL: zado.func @"user,N=4"() -> index {
// CHECK-NEXT:   %index5 = zado.param.constant = <5>
// CHECK-LABEL: zado.func @"user,N=9"() -> index {
// CHECK-NEXT:   %index10 = zado.param.constant = <10>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @addone(%a: index) -> index {
    %one = index.constant 1
    %r = index.add %a, %one
    zado.return %r : index
  }
  zado.generator @user<N>() -> index {
    zado.param.apply R = [(index) -> index: @addone](N)
    %c = zado.param.constant = <R>
    zado.return %c : index
  }
  zado.generator export @main() {
    zado.call @user<4>() : <index>() -> index
    zado.call @user<9>() : <index>() -> index
    zado.call @user<4>() : <index>() -> index
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator export @f() -> index {
    // expected-error @+2 {{function instantiation in parameter domain that recursively requires itself}}
    // expected-note @+1 {{function recursively calls itself in the parameter domain}}
    zado.param.apply R = [() -> index: @f]()
    %c = zado.param.constant = <R>
    zado.return %c : index
  }
}

// -----

// The cycle runs through an ordinary call of the applied function.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @g<N>() -> index {
    // expected-note @+1 {{recursively instantiated through here}}
    zado.call @h<N>() : <index>() -> index
    %c = zado.param.constant = <N>
    zado.return %c : index
  }
  // expected-note @+1 {{function instantiation failed}}
  zado.generator @h<N>() -> index {
    // expected-note @+2 {{function instantiation in parameter domain that recursively requires itself}}
    // expected-note @+1 {{back to parameter domain function call here}}
    zado.param.apply R = [() -> index: @g<N>]()
    %c = zado.param.constant = <R>
    zado.return %c : index
  }
  zado.generator export @main() {
    // expected-error @+1 {{call expansion failed with parameter value(s): ("N": 1)}}
    zado.call @h<1>() : <index>() -> index
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // expected-note @+1 {{failed to interpret function @trap}}
  zado.generator @trap() -> index {
    // expected-note @+1 {{failed to fold operation zado.unreachable()}}
    zado.unreachable
  }
  zado.generator export @main() {
    // expected-error @+1 {{failed to compile-time evaluate function call}}
    zado.param.apply R = [() -> index: @trap]()
    zado.return
  }
}

// -----

// The last input of an applied function is its result slot whatever its
// convention says; one that is no pointer cannot be.
// CHECK-LABEL: zado.func export @slot() -> index {
// CHECK-NEXT:    %index4 = zado.param.constant = <4>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @store(%v: index, %r: !zado.pointer<index>) {
    pop.store %v, %r : !zado.pointer<index>
    zado.return
  }
  zado.generator export @slot() -> index {
    %b = zado.param.constant = <apply_result_slot(:(index, !zado.pointer<index>) -> !zado.none @store, 4)>
    zado.return %b : index
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // expected-error @+1 {{result argument is not a pointer}}
  zado.generator @plain(%v: index, %r: index) {
    zado.return
  }
  zado.generator export @not_a_slot() -> index {
    %b = zado.param.constant = <apply_result_slot(:(index, index) -> !zado.none @plain, 4)>
    zado.return %b : index
  }
}
