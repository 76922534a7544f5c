// Runaway compile-time code ends with an error that carries the call stack:
// at the call-depth limit, past the operation budget and past the limit of
// owned bytes, in both interpreters.
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter="engine=comptime max-call-depth=2 operation-budget=1000 owned-bytes-limit=64" -o /dev/null
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter="engine=frame max-call-depth=2 operation-budget=1000 owned-bytes-limit=64" -o /dev/null

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
// The outermost frame, the second one and the refused third call.
// expected-error @+3 {{failed to interpret function @recurse}}
// expected-note @+2 {{failed to interpret function @recurse}}
// expected-note @+1 {{interpreter is 3 levels deep - infinite recursion?}}
func.func @recurse(%n: index) -> index attributes {test.interpret = [0 : index]} {
  // expected-note @+2 {{failed to evaluate call}}
  // expected-note @+1 {{failed to interpret operation func.call{callee: @recurse}(0 : index)}}
  %r = func.call @recurse(%n) : (index) -> index
  return %r : index
}

// expected-error @+1 {{failed to interpret function @spin}}
func.func @spin() attributes {test.interpret = []} {
  %true = index.bool.constant true
  scf.while : () -> () {
    // expected-note @+1 {{interpreter exceeded its budget of 1000 operations - infinite loop?}}
    scf.condition(%true)
  } do {
    scf.yield
  }
  return
}

// expected-error @+1 {{failed to interpret function @hoard}}
func.func @hoard() attributes {test.interpret = []} {
  %c = llvm.mlir.constant(5 : i64) : i64
  %a = llvm.alloca %c x i64 : (i64) -> !llvm.ptr
  // expected-note @+2 {{failed to interpret operation llvm.alloca{alignment: 8 : i64, elem_type: i64}(5 : i64)}}
  // expected-note @+1 {{interpreter is out of memory!}}
  %b = llvm.alloca %c x i64 {alignment = 8 : i64} : (i64) -> !llvm.ptr
  return
}
}
