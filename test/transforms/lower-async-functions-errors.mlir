// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --pass-pipeline='builtin.module(lower-async-functions)' %s

// expected-error @+1 {{could not find an enclosing target specification}}
module {
zado.func @f() async {
  zado.return
}
}

// -----

// A coroutine can only be started through a ramp of this module; a start
// without one is never left behind.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @g() {
  // expected-error @+1 {{'co.invoke' op cannot start @elsewhere: it is not an async function defined in this module}}
  %h = co.invoke[!zado.generator<() async -> ()>: @elsewhere]()
  "test.use"(%h) : (!co.routine) -> ()
  zado.return
}
}

// -----

// The same for a start at once; and a start at once whose results are not
// the function's, which could only read the wrong fields of its frame.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @returns(%a: i32) async -> i32 {
  zado.return %a : i32
}
zado.func @g(%a: i32) {
  // expected-error @+1 {{'co.hot_invoke' op cannot start @elsewhere: it is not an async function defined in this module}}
  co.hot_invoke[!zado.generator<() async -> ()>: @elsewhere]()
  // expected-error @+1 {{'co.hot_invoke' op cannot take the results of @returns: the start expects other types than the function returns}}
  %v = "co.hot_invoke"(%a) <{callee = #zado.symbol.constant<@returns> : !zado.generator<(i32) async -> i32>}> : (i32) -> i64
  "test.use"(%v) : (i64) -> ()
  zado.return
}
}
