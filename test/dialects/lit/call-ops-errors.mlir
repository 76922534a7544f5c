// RUN: zado-opt %s -split-input-file -verify-diagnostics

"test.body"() ({
^bb0(%v: i32):
  // A callee without implicit origins still needs the empty list.
  // expected-error @+1 {{'lit.call' op requires attribute 'implicitOrigins'}}
  %0 = "lit.call"(%v) <{callee = #zado.symbol.constant<@g> : !zado.generator<!lit.generator<("x": i32) -> i32>>}> : (i32) -> i32
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%v: i32):
  // expected-error @+1 {{'lit.call' op operation has 1 bindings for implicit origin parameters, but callee expected 0}}
  %0 = "lit.call"(%v) <{callee = #zado.symbol.constant<@g> : !zado.generator<!lit.generator<("x": i32) -> i32>>, implicitOrigins = #zado<exprs[#lit.static.origin : !lit.origin<true>]>}> : (i32) -> i32
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%v: i64):
  // expected-error @+1 {{'lit.call' op callee expected call argument #0 to be 'i32' but got 'i64'}}
  %0 = "lit.call"(%v) <{callee = #zado.symbol.constant<@g> : !zado.generator<!lit.generator<("x": i32) -> i32>>, implicitOrigins = #zado<exprs[]>}> : (i64) -> i32
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%v: i32):
  // expected-error @+1 {{'lit.call' op callee expected 1 results but got 2}}
  %0:2 = "lit.call"(%v) <{callee = #zado.symbol.constant<@g> : !zado.generator<!lit.generator<("x": i32) -> i32>>, implicitOrigins = #zado<exprs[]>}> : (i32) -> (i32, i32)
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%r: !lit.ref<i32, mut o>):
  // expected-error @+1 {{2 origins specified, but signature expected 1}}
  %0 = lit.call @f[mut o, mut o](%r) : !zado.generator<!lit.generator<[1]("x": !lit.ref<i32, mut *[0,0]> read_mem) -> i32>>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%v: i32):
  // expected-error @+1 {{failed to symbolize enum}}
  %0 = lit.call sometimes @g(%v) : !zado.generator<!lit.generator<("x": i32) -> i32>>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%v: i32):
  // expected-error @+1 {{number of operands and types do not match: got 2 operands and 1 types}}
  %0 = lit.call @g(%v, %v) : !zado.generator<!lit.generator<("x": i32) -> i32>>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%v: i32):
  // expected-error @+1 {{'lit.call_indirect' op operand #0 must be LIT function type generator type, but got 'i32'}}
  %0 = "lit.call_indirect"(%v) <{implicitOrigins = #zado<exprs[]>}> : (i32) -> i32
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
  // expected-error @+1 {{'lit.call_indirect' op expected 1 or more operands, but found 0}}
  "lit.call_indirect"() : () -> ()
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%v: i32):
  // expected-error @+1 {{expected a generator type}}
  %0 = lit.call_indirect %v(%v) : i32
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%v: i32):
  // expected-error @+1 {{'lit.async.call' op callable must be 'async'}}
  %0 = lit.async.call[!zado.generator<!lit.generator<("x": i32) -> i32>>: @g](%v)
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%v: i32):
  // expected-error @+1 {{'lit.async.call' op operation has 1 bindings for implicit origin parameters, but callee expected 0}}
  %0 = "lit.async.call"(%v) <{callee = #zado.symbol.constant<@g> : !zado.generator<!lit.generator<("x": i32) async -> i32>>, implicitOrigins = #zado<exprs[#lit.static.origin : !lit.origin<true>]>}> : (i32) -> !co.routine
  "test.end"() : () -> ()
}) : () -> ()

// -----

lit.fn @f(%v: i32) {
  // expected-error @+1 {{'lit.closure.init' op number of capture names doesn't match number of capture types, names: ["a", "b", "c"], types: [i32, i32]}}
  %c = lit.closure.init[0 : index]()() {
    lit.end_fn
  } : (), !lit.ref<i32, mut c> {captureNames = ["a", "b", "c"], captureTypes = [i32, i32]}
  lit.end_fn
}

// -----

lit.fn @f(%v: i32) {
  // expected-error @+1 {{'lit.closure.init' op expected move or copy capture symbols to match number of captures}}
  %c = "lit.closure.init"(%v, %v) <{captureConventions = [unit], funcTypeGenerator = !zado.generator<!lit.generator<() -> ()>>, functionType = () -> (), inlineLevel = 0 : i32, inputParams = #zado<param.decls[]>, paramDecl = #zado<param.decl c : !lit.origin<true>>, typeValue = 0 : index}> ({
    lit.end_fn
  }) : (i32, i32) -> !lit.ref<i32, mut c>
  lit.end_fn
}

// -----

lit.fn @f(%v: i32) {
  // expected-error @+1 {{'lit.closure.init' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks}}
  %c = "lit.closure.init"() <{captureConventions = [], funcTypeGenerator = !zado.generator<!lit.generator<() -> ()>>, functionType = () -> (), inlineLevel = 0 : i32, inputParams = #zado<param.decls[]>, paramDecl = #zado<param.decl c : !lit.origin<true>>, typeValue = 0 : index}> ({
  }) : () -> !lit.ref<i32, mut c>
  lit.end_fn
}

// -----

lit.fn @f(%v: i32) {
  // expected-error @+1 {{expected 2 or 3 symbols}}
  %c = lit.closure.init[0 : index](%v[@dl !lit.generator<(i32) -> ()>]) () {
    lit.end_fn
  } : (i32), !lit.ref<i32, mut c>
  lit.end_fn
}

// -----

lit.fn @f(%v: i32) {
  %c = lit.closure.init[0 : index](%v, %v) () {
    lit.end_fn
  } : (i32), !lit.ref<i32, mut c>
  // The count is known once the form ends, where the next line starts.
  // expected-error @+1 {{expected symbols to match number of capture types}}
  lit.end_fn
}

// -----

lit.fn @f(%v: i32) {
  // expected-error @+1 {{expected a !lit.ref<> result type}}
  %c = lit.closure.init[0 : index]() () {
    lit.end_fn
  } : (), i32
  lit.end_fn
}

// -----

lit.fn @f(%v: i32) {
  // expected-error @+1 {{expected a !lit.ref<> with named origin}}
  %c = lit.closure.init[0 : index]() () {
    lit.end_fn
  } : (), !lit.ref<i32, #lit.static.origin : !lit.origin<true>>
  lit.end_fn
}

// -----

// expected-error @+1 {{'lit.return' op expected to be nested inside a `lit.fn` or `lit.closure.init` operation}}
lit.return

// -----

lit.fn @f(%v: i32) -> i32 {
  // expected-error @+1 {{'lit.return' op expected 1 operands, but given 2}}
  lit.return %v, %v : i32, i32
  lit.end_fn
}

// -----

lit.fn @f(%v: i64) -> i32 {
  // expected-error @+1 {{'lit.return' op operand #0 has type 'i64' but expected 'i32'}}
  lit.return %v : i64
  lit.end_fn
}

// -----

// A return in a closure answers to the closure's signature, not the
// enclosing function's.
lit.fn @f(%v: i32) -> i32 {
  %c = lit.closure.init[0 : index]() () {
    // expected-error @+1 {{'lit.return' op expected 0 operands, but given 1}}
    lit.return %v : i32
    lit.end_fn
  } : (), !lit.ref<i32, mut c>
  lit.return %v : i32
  lit.end_fn
}

// -----

lit.fn @f(%v: i32) -> i32 {
  // expected-error @+1 {{number of operands and types do not match: got 2 operands and 0 types}}
  lit.return %v, %v
  lit.end_fn
}

// -----

// expected-note @+1 {{see invalid parent here}}
"test.body"() ({
^bb0(%v: i32):
  // expected-error @+1 {{'lit.error_return' op expected parent operation to be a control-flow operation but got 'test.body'}}
  lit.error_return %v : i32
}) : () -> ()

// -----

// An error return inside a closure leaves the enclosing function.
lit.fn @f(%v: i64) -> i32 {
  %c = lit.closure.init[0 : index]() () {
    // expected-error @+1 {{'lit.error_return' op operand #0 has type 'i64' but expected 'i32'}}
    lit.error_return %v : i64
  } : (), !lit.ref<i32, mut c>
  lit.end_fn
}

// -----

lit.fn @f(%v: i32) -> i32 {
  // expected-error @+1 {{'lit.error_return' op must be the last operation in the parent block}}
  lit.error_return %v : i32
  lit.end_fn
}
