// Checks of the co operations and the handle type: parse errors, generated
// invariants, trait checks and hand-written verifiers.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

// expected-error @+1 {{unknown  type `routines` in dialect `co`}}
func.func private @f(!co.routines)

// -----

// expected-error @+1 {{dialect 'co' provides no attribute parsing hook}}
func.func private @f() attributes {a = #co<routine>}

// -----

//===----------------------------------------------------------------------===//
// co.execute
//===----------------------------------------------------------------------===//

// expected-error @+1 {{'co.execute' op expects region #0 to have 0 or 1 blocks}}
%h = "co.execute"() <{types = #V<type.array[]>}> ({
  "test.ret"() : () -> ()
^bb1:
  "test.ret"() : () -> ()
}) : () -> !co.routine

// -----

// expected-error @+1 {{'co.execute' op expects a non-empty block}}
%h = "co.execute"() <{types = #V<type.array[]>}> ({
^bb0:
}) : () -> !co.routine

// -----

// The single-block check lets an empty region pass; the region constraint
// does not.
// expected-error @+1 {{'co.execute' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks}}
%h = "co.execute"() <{types = #V<type.array[]>}> ({
}) : () -> !co.routine

// -----

// expected-error @+1 {{'co.execute' op requires attribute 'types'}}
%h = "co.execute"() ({
  "test.ret"() : () -> ()
}) : () -> !co.routine

// -----

// expected-error @+1 {{Invalid attribute `types` in property conversion: [i32]}}
%h = "co.execute"() <{types = [i32]}> ({
  "test.ret"() : () -> ()
}) : () -> !co.routine

// -----

// The inherent attributes of the dictionary are checked where it begins.
// expected-error @+1 {{custom op 'co.execute' 'co.execute' op attribute 'types' failed to satisfy constraint: }}
%h = co.execute { "test.ret"() : () -> () } {types = [i32]}

// -----

// expected-error @+1 {{'co.execute' op result #0 must be A coroutine handle., but got 'i32'}}
%h = "co.execute"() <{types = #V<type.array[]>}> ({
  "test.ret"() : () -> ()
}) : () -> i32

// -----

// expected-error @+1 {{'co.execute' op body expected at most 2 arguments}}
%h = "co.execute"() <{types = #V<type.array[]>}> ({
^bb0(%a: i32, %b: i32, %c: i32):
  "test.ret"() : () -> ()
}) : () -> !co.routine

// -----

// The error slot alone does not close the slot clause.
// expected-error @+1 {{expected ','}}
%h = co.execute (%e : !zado.pointer<i8> byref_error) {
  "test.ret"() : () -> ()
}

// -----

//===----------------------------------------------------------------------===//
// co.invoke and co.hot_invoke
//===----------------------------------------------------------------------===//

func.func @f(%a: i32) {
  // expected-error @+1 {{'co.invoke' op callable must be 'async'}}
  %h = co.invoke[!zado.generator<(i32) -> ()>: @g](%a)
  return
}

// -----

func.func @f(%a: i32) {
  // The slots of an async callee that raises and returns through a
  // by-reference result are not counted.
  // expected-error @+1 {{'co.invoke' op callee expected 1 arguments but operation only has 0}}
  %h = "co.invoke"() <{callee = #zado.symbol.constant<@g> : !zado.generator<(i32, !zado.pointer<i8>, !zado.pointer<i32> byref_result) throws|async -> ()>}> : () -> !co.routine
  return
}

// -----

func.func @f(%a: i32) {
  // expected-error @+1 {{'co.hot_invoke' op callee expected 3 arguments but operation only has 1}}
  "co.hot_invoke"(%a) <{callee = #zado.symbol.constant<@g> : !zado.generator<(i32, !zado.pointer<i8>, !zado.pointer<i32> byref_result) throws|async -> ()>}> : (i32) -> ()
  return
}

// -----

func.func @f(%a: i64) {
  // expected-error @+1 {{'co.invoke' op callee argument #0 expected type 'i32' but operation argument has type 'i64'}}
  %h = "co.invoke"(%a) <{callee = #zado.symbol.constant<@g> : !zado.generator<(i32) async -> ()>}> : (i64) -> !co.routine
  return
}

// -----

func.func @f(%t: !llvm.token) {
  // expected-error @+1 {{'co.hot_invoke' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
  "co.hot_invoke"(%t) <{callee = #zado.symbol.constant<@g> : !zado.generator<(i32) async -> ()>}> : (!llvm.token) -> ()
  return
}

// -----

func.func @f(%a: i32) {
  // expected-error @+1 {{'co.invoke' op result #0 must be A coroutine handle., but got 'i32'}}
  %h = "co.invoke"(%a) <{callee = #zado.symbol.constant<@g> : !zado.generator<(i32) async -> ()>}> : (i32) -> i32
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'co.invoke' op requires attribute 'callee'}}
  %h = "co.invoke"() : () -> !co.routine
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'co.invoke' op attribute 'callee' failed to satisfy constraint: TypedAttr instance ZADO GeneratorType wrapping a FuncType}}
  %h = "co.invoke"() <{callee = 1 : i32}> : () -> !co.routine
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{Invalid attribute `callee` in property conversion: [1 : i32]}}
  %h = "co.invoke"() <{callee = [1 : i32]}> : () -> !co.routine
  return
}

// -----

func.func @f(%a: i32) {
  // expected-error @+1 {{number of operands and types do not match: got 2 operands and 1 types}}
  co.hot_invoke[!zado.generator<(i32) async -> ()>: @g](%a, %a)
  return
}

// -----

// expected-note @+1 {{within 'zado.func' @f}}
zado.func @f() -> !co.routine {
  // expected-error @+1 {{'co.invoke' op cannot reference generator with input parameters from within a concrete 'zado.func'}}
  %h = co.invoke[!zado.generator<() async -> ()>: @g<1>]()
  "test.ret"(%h) : (!co.routine) -> ()
}

// -----

//===----------------------------------------------------------------------===//
// Operations on handles
//===----------------------------------------------------------------------===//

func.func @f() {
  // expected-error @+1 {{'co.await' op expected 1 or more operands, but found 0}}
  "co.await"() : () -> ()
  return
}

// -----

func.func @f(%h: !co.routine, %p: !zado.pointer<i32>) {
  // expected-error @+1 {{'co.set_byref_error_result' op expected 2 or more operands, but found 1}}
  "co.set_byref_error_result"(%h) : (!co.routine) -> ()
  return
}

// -----

func.func @f(%h: !co.routine, %p: !zado.pointer<i32>) {
  // expected-error @+1 {{'co.set_byref_error_result' op operand group starting at #2 requires 0 or 1 element, but found 2}}
  "co.set_byref_error_result"(%h, %p, %p, %p) : (!co.routine, !zado.pointer<i32>, !zado.pointer<i32>, !zado.pointer<i32>) -> ()
  return
}

// -----

func.func @f(%h: !co.routine, %p: !zado.pointer<i32>) {
  %x = "test.i32"() : () -> i32
  // expected-error @+1 {{'co.set_byref_error_result' op operand #1 must be parameterized pointer type, but got 'i32'}}
  "co.set_byref_error_result"(%h, %x) : (!co.routine, i32) -> ()
  return
}

// -----

func.func @f(%h: !co.routine) {
  // expected-error @+1 {{'co.get_byref_error_result' op result group starting at #1 requires 0 or 1 element, but found 2}}
  %r:3 = co.get_byref_error_result %h : !zado.pointer<i32>, !zado.pointer<i8>, !zado.pointer<i8>
  return
}

// -----

func.func @f(%h: i32) {
  // expected-error @+1 {{'co.destroy' op operand #0 must be A coroutine handle., but got 'i32'}}
  "co.destroy"(%h) : (i32) -> ()
  return
}

// -----

func.func @f(%h: !co.routine) {
  // expected-error @+1 {{invalid kind of type specified: expected zado.pointer, but found '!zado.scalar<bool>'}}
  %p = co.get_callback_ptr %h : !zado.scalar<bool>
  return
}

// -----

func.func @f(%h: !co.routine) {
  // A generator of something other than a function is of the wrong kind.
  // expected-error @+1 {{invalid kind of type specified: expected zado.generator, but found '!zado.generator<<>string>'}}
  %p = co.resume %h : !zado.generator<<> !zado.string>
  return
}

// -----

func.func @f(%h: !co.routine) {
  // expected-error @+1 {{'co.resume' op result #0 must be ZADO GeneratorType wrapping a FuncType, but got 'i32'}}
  %p = "co.resume"(%h) : (!co.routine) -> i32
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'co.handle' op requires attribute 'types'}}
  %h = "co.handle"() : () -> !co.routine
  return
}

// -----

// expected-note @+1 {{see function here}}
zado.func @f() {
  // expected-error @+1 {{'co.handle' op surrounding function must have 1 result}}
  %h = co.handle
  "test.ret"() : () -> ()
}

// -----

// expected-note @+1 {{surrounding function returns 'i32'}}
zado.func @f() -> i32 {
  // expected-error @+1 {{'co.handle' op surrounding function result type does not match coroutine handle type}}
  %h = co.handle : i32
  "test.ret"() : () -> ()
}

// -----

//===----------------------------------------------------------------------===//
// Suspension points
//===----------------------------------------------------------------------===//

// expected-error @+1 {{'co.suspend' op expected its body region to have a single `!co.routine` type argument or no arguments}}
"co.suspend"() ({
^bb0(%h: i32):
  co.suspend.end
}) : () -> ()

// -----

co.suspend {
  // expected-error @+1 {{'co.suspend.end' op must be the last operation in the parent block}}
  co.suspend.end
  "test.after"() : () -> ()
}

// -----

// expected-error @+1 {{'co.suspend.end' op expects parent op 'co.suspend'}}
co.suspend.end
