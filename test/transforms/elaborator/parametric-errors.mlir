// Errors of the parametric variant: every failed instance is reported on
// its own once the work has drained (a root by both the root and the
// instance pass), as "function instantiation failed 1" with its error as
// the note; a caller of a failed instance does not fail with it.
// RUN: not zado-opt --split-input-file --elaborate-generators=use-parametric-interpret=true %s 2>&1 | FileCheck %s
// RUN: not zado-opt --split-input-file --elaborate-generators=use-parametric-interpret=true --mlir-disable-threading %s 2>&1 | FileCheck %s

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // CHECK: :[[@LINE+5]]:3: error: function instantiation failed 1
  // CHECK: :[[@LINE+5]]:5: note: constraint failed: root
  // CHECK: :[[@LINE+3]]:3: error: function instantiation failed 1
  // CHECK: :[[@LINE+3]]:5: note: constraint failed: root
  // CHECK-NOT: error:
  zado.generator export @main() {
    zado.param.assert <false>, "root"
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // CHECK: :[[@LINE+3]]:3: error: function instantiation failed 1
  // CHECK: :[[@LINE+3]]:5: note: constraint failed: bad
  // CHECK-NOT: error:
  zado.generator @check<N>() {
    zado.param.assert <false>, "bad"
    zado.return
  }
  zado.generator export @main() {
    zado.call @check<4>() : <index>() -> ()
    zado.return
  }
}

// -----

// A compile-time call runs its callee's body at once; one that applies
// itself is stopped by the nesting of the runs.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // CHECK: :[[@LINE+5]]:3: error: function instantiation failed 1
  // CHECK: note: error recurses 201 times:
  // CHECK: note: failed to compile-time evaluate function call
  // CHECK: note: remaining errors after:
  // CHECK: :[[@LINE+2]]:5: note: compile-time calls nested more than 200 levels deep
  zado.generator export @f() -> index {
    zado.param.apply R = [() -> index: @f]()
    %c = zado.param.constant = <R>
    zado.return %c : index
  }
}

// -----

// An application inside a parameter expression that fails.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @trap() -> index {
    zado.unreachable
  }
  // CHECK: :[[@LINE+6]]:3: error: function instantiation failed 1
  // CHECK: :[[@LINE+6]]:10: note: interpreter failed.
  // CHECK: note: failed to compile-time evaluate function call
  // CHECK: note: failed to interpret function @trap
  // CHECK: note: failed to fold operation zado.unreachable()
  // CHECK: error: function instantiation failed 1
  zado.generator export @main() -> index {
    %c = zado.param.constant = <apply(:() -> index @trap)>
    zado.return %c : index
  }
}

// -----

// The last input of an applied function is its result slot, which must be
// a pointer.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @plain(%v: index, %r: index) {
    zado.return
  }
  // CHECK: :[[@LINE+3]]:3: error: function instantiation failed 1
  // CHECK: :[[@LINE+3]]:10: note: interpreter failed.
  // CHECK: :[[@LINE-5]]:3: note: result argument is not a pointer
  zado.generator export @not_a_slot() -> index {
    %b = zado.param.constant = <apply_result_slot(:(index, index) -> !zado.none @plain, 4)>
    zado.return %b : index
  }
}
