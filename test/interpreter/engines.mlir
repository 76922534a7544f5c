// Both interpreters run the same functions to the same results and errors.
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter=engine=comptime -o /dev/null
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter=engine=frame -o /dev/null

// Arithmetic, recursion through calls, structured conditionals and loops.
// expected-remark @+1 {{results: 49 : index, 7 : index}}
func.func @arith(%a: index, %b: index) -> (index, index) attributes {test.interpret = [3 : index, 4 : index]} {
  %c = index.add %a, %b
  %d = index.mul %c, %c
  return %d, %c : index, index
}

// expected-remark @+1 {{results: 3628800 : index}}
func.func @fact(%n: index) -> index attributes {test.interpret = [10 : index]} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %z = index.cmp eq(%n, %c0)
  %r = scf.if %z -> index {
    scf.yield %c1 : index
  } else {
    %m = index.sub %n, %c1
    %f = func.call @fact(%m) : (index) -> index
    %p = index.mul %n, %f
    scf.yield %p : index
  }
  return %r : index
}

// expected-remark @+1 {{results: 4950 : index, 100 : index}}
func.func @sum(%n: index) -> (index, index) attributes {test.interpret = [100 : index]} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %r:2 = scf.while (%i = %c0, %s = %c0) : (index, index) -> (index, index) {
    %lt = index.cmp slt(%i, %n)
    scf.condition(%lt) %i, %s : index, index
  } do {
  ^bb0(%i: index, %s: index):
    %i2 = index.add %i, %c1
    %s2 = index.add %s, %i
    scf.yield %i2, %s2 : index, index
  }
  return %r#1, %r#0 : index, index
}

// A function that returns at once gives its arguments; a fold that answers
// with an operand gives that operand's value.
// expected-remark @+1 {{results: "x", #interp.pointer<5> : !llvm.ptr}}
func.func @identity(%a: index, %p: !llvm.ptr) -> (index, !llvm.ptr) attributes {test.interpret = ["x", #interp.pointer<5> : !llvm.ptr]} {
  %c0 = index.constant 0
  %b = index.add %a, %c0
  %q = llvm.bitcast %p : !llvm.ptr to !llvm.ptr
  return %b, %q : index, !llvm.ptr
}

// -----

// Call-stack notes come outermost first; the failing operation and its own
// error come last.
// expected-error @+1 {{failed to interpret function @outer}}
func.func @outer(%a: index) -> index attributes {test.interpret = [7 : index]} {
  // expected-note @+1 {{failed to evaluate call}}
  %r = func.call @middle(%a) : (index) -> index
  return %r : index
}
// expected-note @+1 {{failed to interpret function @middle}}
func.func @middle(%a: index) -> index {
  // expected-note @+1 {{failed to evaluate call}}
  %r = func.call @inner(%a) : (index) -> index
  return %r : index
}
// expected-note @+1 {{failed to interpret function @inner}}
func.func @inner(%a: index) -> index {
  %c0 = index.constant 0
  // expected-note @+2 {{failed to interpret operation index.divs(7 : index, 0 : index)}}
  // expected-note @+1 {{failed to fold operation index.divs(7 : index, 0 : index)}}
  %r = index.divs %a, %c0
  return %r : index
}

// -----

// Operations without handlers are folded; a fold that declines or gives
// poison is an error, not a crash.
// expected-error @+1 {{failed to interpret function @declined}}
func.func @declined() -> !llvm.ptr attributes {test.interpret = []} {
  %c = llvm.mlir.constant(8 : i64) : i64
  // expected-note @+1 {{failed to fold operation llvm.inttoptr(8 : i64)}}
  %p = llvm.inttoptr %c : i64 to !llvm.ptr
  return %p : !llvm.ptr
}

// expected-error @+1 {{failed to interpret function @poison}}
func.func @poison() -> index attributes {test.interpret = []} {
  // expected-note @+1 {{failed to fold operation ub.poison{value: #ub.poison}() (the result is poison)}}
  %p = ub.poison : index
  return %p : index
}

// -----

// Bodies the interpreters cannot run, and calls that do not fit them.
// expected-error @+2 {{failed to interpret function @blocks}}
// expected-note @+1 {{cannot interpret a region with more than one block}}
func.func @blocks() -> index attributes {test.interpret = []} {
  %c = index.constant 1
  llvm.br ^next
^next:
  return %c : index
}

// expected-error @+1 {{function @pair takes 2 arguments, but the call passes 1}}
func.func @pair(%a: index, %b: index) -> index attributes {test.interpret = [1 : index]} {
  return %a : index
}

// expected-error @+1 {{function @external has no body to interpret}}
func.func private @external() -> index attributes {test.interpret = []}

// expected-error @+1 {{failed to interpret function @caller}}
func.func @caller() attributes {test.interpret = []} {
  // expected-note @+1 {{failed to interpret operation func.call{callee: @external2}()}}
  func.call @external2() : () -> ()
  return
}
// expected-note @+1 {{function @external2 has no body to interpret}}
func.func private @external2()
