// RUN: zado-opt --allow-unregistered-dialect %s -split-input-file -verify-diagnostics

zado.func @f(%a: i32, %t: !llvm.token) {
  // expected-error @+1 {{'zado.deferred' op operand #1 must be variadic of any non-token type, but got '!llvm.token'}}
  zado.deferred "test.op"(%a, %t : i32, !llvm.token) {}
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.deferred' op requires attribute 'opAttrs'}}
  "zado.deferred"() <{opName = "test.op"}> : () -> ()
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{invalid kind of attribute specified}}
  zado.deferred "test.op" [1]
  zado.return
}

// -----

zado.func @f(%a: i32) {
  // expected-error @+1 {{number of operands and types do not match: got 2 operands and 1 types}}
  zado.deferred "test.op"(%a, %a : i32) {}
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.codegen.reachable' op attribute 'cond' failed to satisfy constraint: TypedAttr instance 1-bit signless integer}}
  "zado.codegen.reachable"() <{cond = 1 : i32, message = "m" : !zado.string}> : () -> ()
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.codegen.reachable' op attribute 'message' failed to satisfy constraint: TypedAttr instance String type for parameters}}
  "zado.codegen.reachable"() <{cond = true, message = 1 : index}> : () -> ()
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.codegen.reachable' op requires attribute 'cond'}}
  "zado.codegen.reachable"() <{message = "m" : !zado.string}> : () -> ()
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.codegen.reachable' op attribute 'cond' failed to satisfy constraint: TypedAttr instance 1-bit signless integer}}
  zado.codegen.reachable <1>, "m" {cond = 2 : i32}
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.compile_offload' op attribute 'emission_kind' failed to satisfy constraint: TypedAttr instance index}}
  %0 = "zado.compile_offload"() <{emission_kind = "k" : !zado.string, emission_link_option = "" : !zado.string, emission_option = "" : !zado.string, func = #zado.param.decl.ref<"F"> : !zado.type, target_type = #zado.param.decl.ref<"T"> : !zado.target}> : () -> index
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.compile_offload' op requires attribute 'target_type'}}
  %0 = "zado.compile_offload"() <{emission_kind = 0 : index, emission_link_option = "" : !zado.string, emission_option = "" : !zado.string, func = #zado.param.decl.ref<"F"> : !zado.type}> : () -> index
  zado.return
}

// -----

zado.func @f() {
  // A missing emission kind is reported before any other.
  // expected-error @+1 {{'zado.compile_offload' op requires attribute 'emission_kind'}}
  %0 = "zado.compile_offload"() <{}> : () -> index
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.compile_offload' op attribute 'kernelID' failed to satisfy constraint: TypedAttr instance index}}
  %0 = zado.compile_offload<T, K, S, L, F {kernelID = 3 : i32}> : index
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{expected a ZADO type}}
  %0 = zado.compile_offload<T, K, S, L, : F> : index
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.is_run_in_comptime_interpreter' op result #0 must be !zado.scalar<bool>, but got '!zado.simd<2, bool>'}}
  %0 = zado.is_run_in_comptime_interpreter : !zado.simd<2, bool>
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.is_run_in_comptime_interpreter' op result #0 must be !zado.scalar<bool>, but got '!zado.scalar<si32>'}}
  %0 = zado.is_run_in_comptime_interpreter : !zado.scalar<si32>
  zado.return
}
