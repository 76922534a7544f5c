// The structured control-flow checks: where terminators may stand, which
// node they target, and whether every transfer of control forwards what its
// successor takes. A co.execute body is a function and the root of the
// checks.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

func.func @f(%c: !zado.scalar<bool>) {
  // expected-error @+1 {{'hlcf.if' op unexpected empty block}}
  "hlcf.if"(%c) ({ hlcf.yield }, { ^bb0: }) : (!zado.scalar<bool>) -> ()
  return
}

// -----

// expected-note @+1 {{see invalid parent here}}
%h = co.execute {
  // expected-error @+1 {{'hlcf.break' op expected parent operation to be a control-flow operation but got 'co.execute'}}
  hlcf.break
}

// -----

// A return or an unreachable ends a function body; a return anywhere else
// but in structured control flow is misplaced.
zado.func @f(%c: !zado.scalar<bool>) {
  hlcf.if %c { zado.return } else { hlcf.yield }
  zado.unreachable
}
%h = co.execute {
  // expected-note @+1 {{see invalid parent here}}
  co.suspend {
    // expected-error @+1 {{'zado.return' op expected parent operation to be a control-flow operation but got 'co.suspend'}}
    zado.return
  }
  zado.return
}

// -----

// expected-note @+1 {{see control-flow root here}}
%h = co.execute (%c : !zado.scalar<bool> byref_result) {
  hlcf.if %c {
    // expected-error @+1 {{'hlcf.break' op is not nested within a suitable parent operation}}
    hlcf.break
  } else {
    hlcf.yield
  }
  "test.ret"() : () -> ()
}

// -----

// A labelled break skips the inner loop: its operands go to the outer one.
%h = co.execute (%v : f32 byref_result) {
  // expected-note @+1 {{to end of parent operation here}}
  %r = hlcf.loop "outer" () -> index {
    hlcf.loop {
      // expected-error @+1 {{'hlcf.break' op branch input #0 has type 'f32' but target expected 'index' along control-flow edge from here}}
      hlcf.break "outer" %v : f32
    }
    hlcf.continue
  }
  "test.ret"() : () -> ()
}

// -----

%h = co.execute (%c : !zado.scalar<bool> byref_result) {
  %i = "test.index"() : () -> index
  // expected-note @+1 {{to end of parent operation here}}
  %r = hlcf.if %c -> index {
    // expected-error @+1 {{'hlcf.yield' op specifies 2 branch inputs but target expected 1 along control-flow edge from here}}
    hlcf.yield %i, %i : index, index
  } else {
    hlcf.yield %i : index
  }
  "test.ret"() : () -> ()
}

// -----

%h = co.execute (%v : i32 byref_result) {
  %i = "test.index"() : () -> index
  hlcf.loop (%j = %i : index) {
    // expected-note @+1 {{to beginning of region #0 here}}
    "test.body"(%j) : (index) -> ()
    // expected-error @+1 {{'hlcf.continue' op branch input #0 has type 'i32' but target expected 'index' along control-flow edge from here}}
    hlcf.continue %v : i32
  }
  "test.ret"() : () -> ()
}

// -----

%h = co.execute (%v : i32 byref_result) {
  // A loop whose initial values do not fit its body is reported on itself.
  // expected-error @+1 {{'hlcf.loop' op branch input #0 has type 'i32' but target expected 'index' along control-flow edge from here}}
  "hlcf.loop"(%v) ({
  ^bb0(%j: index):
    // expected-note @+1 {{to beginning of region #0 here}}
    hlcf.break
  }) : (i32) -> ()
  "test.ret"() : () -> ()
}

// -----

// The elif chain hands the values of a condition to its body and to the
// next condition; the else region takes what the last condition hands on.
%h = co.execute (%c : !zado.scalar<bool> byref_result) {
  %i = "test.index"() : () -> index
  // expected-error @+1 {{'hlcf.elif.yield' op specifies 1 branch inputs but target expected 0 along control-flow edge from here}}
  hlcf.elif { hlcf.elif.yield %c, %i : index } then (%x: index){ hlcf.yield } else {
    // expected-note @+1 {{to beginning of region #0 here}}
    hlcf.yield
  }
  "test.ret"() : () -> ()
}

// -----

// A for loop's yield hands the next induction value and the carried values
// back to the body.
%h = co.execute (%v : f32 byref_result) {
  %i = "test.index"() : () -> index
  hlcf.for [%i to %i step %i slt add] (%iv = %i : index) {
    // expected-error @+2 {{'hlcf.for.yield' op specifies 2 branch inputs but target expected 1 along control-flow edge from here}}
    // expected-note @+1 {{to beginning of region #0 here}}
    "hlcf.for.yield"(%iv, %v) <{operandSegmentSizes = array<i32: 1, 0, 1>}> : (index, f32) -> ()
  }
  "test.ret"() : () -> ()
}

// -----

// A chain with only its else region is rejected by its own check; the root
// check names no region that does not exist.
%h = co.execute {
  // expected-error @+1 {{'hlcf.elif' op operator elif conditions do not match the number of elif regions.}}
  "hlcf.elif"() ({ hlcf.yield }) : () -> ()
  "test.ret"() : () -> ()
}

// -----

// Well-formed structured control flow passes the checks, with breaks that
// leave nested loops and continues inside conditionals.
%h = co.execute (%c : !zado.scalar<bool> byref_result) {
  %i = "test.index"() : () -> index
  %r = hlcf.loop "outer" (%j = %i : index) -> index {
    hlcf.loop {
      hlcf.if %c { hlcf.break "outer" %j : index } else { hlcf.yield }
      hlcf.if %c { hlcf.continue "outer" %j : index } else { hlcf.yield }
      hlcf.break
    }
    %s = hlcf.switch %j -> index default { hlcf.yield %j : index } case 1 { hlcf.yield %i : index }
    hlcf.continue %s : index
  }
  %k = hlcf.for [%i to %i step %i slt add] (%iv = %i : index, %acc = %r : index) -> index {
    hlcf.for.yield [induction_var (%iv : index)] [retvals (%acc : index)] [iterargs ()]
  }
  "test.ret"(%k) : (index) -> ()
}
