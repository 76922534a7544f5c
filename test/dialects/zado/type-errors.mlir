// Types and values whose parts disagree are rejected when they are read.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

// expected-error @+1 {{parameter name and parameter value length mismatch. Expected 2, got 1}}
"test.hold"() {t = !zado.struct_inst<"S"[N, M]<1>(x: i8)>} : () -> ()

// -----

// expected-error @+1 {{parameter name and parameter value length mismatch. Expected 0, got 1}}
"test.hold"() {t = !zado.struct_inst<"S"<1>>} : () -> ()

// -----

// An operation value is checked where its name stands.
// expected-error @+1 {{operation parameter expression must return one result}}
"test.hold"() {v = #zado.param_list<"arith.addi"> : !zado.param_list<!zado.generator<() -> ()>>} : () -> ()

// -----

// The scalar form is checked as the full form is.
// expected-error @+1 {{type parameter for simd must be a !zado.dtype}}
%0 = zado.param.constant: scalar<to_builtin(:scalar<index> add(from_builtin(N), 1))>

// -----

// Argument descriptions describe every argument or none.
// expected-error @+1 {{number of arguments does not match number of argument names: 1 != 2}}
"test.hold"() {t = !zado.func<(index) -> index args <[<"a", pos, not_vararg>, <"b", pos, not_vararg>]>>} : () -> ()

// -----

// expected-error @+1 {{number of arguments does not match number of argument names: 2 != 1}}
zado.func @f(%a: index, %b: index) args <[<"a", pos, not_vararg>]> {
  "test.t"() : () -> ()
}

// -----

// A DType written as its code holds one byte.
// expected-error @+1 {{failed to parse ZADO_DTypeConstantAttr parameter 'dType'}}
"test.hold"() {v = #zado.dtype.constant<eltType<unknown256>>} : () -> ()

// -----

// expected-error @+1 {{failed to parse ZADO_DTypeConstantAttr parameter 'dType'}}
"test.hold"() {v = #zado.dtype.constant<eltType<f32>>} : () -> ()
