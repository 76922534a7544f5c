// Values read from text are checked before they are built or folded.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

// expected-error @+1 {{bind_params discharged mask has size 2 but the generator has 0 body constraints}}
"test.hold"() {v = #zado.bind_params<:<index> i32 G, 1 | "11">} : () -> ()

// -----

// expected-error @+1 {{bind_params generator operand must have a GeneratorType, got 'index'}}
"test.hold"() {v = #zado.bind_params<G>} : () -> ()

// -----

// expected-error @+1 {{bind_params result type mismatch: expected 'i32' but inferred 'index'}}
"test.hold"() {v = #zado.gen<bind_params(:<index>index #zado.gen<*(0,0)>, 5)> : !zado.generator<<>i32>} : () -> ()

// -----

// A constant splat is checked before it folds.
// expected-error @+1 {{mismatch between value type 'f32' and splat element type 'f64'}}
"test.hold"() {v = #zado.simd_splat<#zado<simd "1.5"> : !zado.scalar<f32>> : !zado.simd<4, f64>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse ZADO_SIMDSplatAttr parameter 'arg' which is to be a `TypedAttr`}}
"test.hold"() {v = #zado.simd_splat<> : !zado.simd<4, f64>} : () -> ()

// -----

// expected-error @+1 {{Invalid operand type: must be SIMDType}}
"test.hold"() {v = #zado.cast_to_builtin<4 : index> : i32} : () -> ()

// -----

// A constant is checked against the cast before the cast folds.
// expected-error @+1 {{cannot convert from scalar dtype index to i32}}
"test.hold"() {v = #zado.cast_to_builtin<#zado<simd 4> : !zado.scalar<index>> : i32} : () -> ()

// -----

// expected-error @+1 {{expected 2 or 3 symbols}}
"test.hold"() {v = #zado.mem_symbol_triple<@a, @b, @c, @d move : !zado.pointer<i32>>} : () -> ()

// -----

// expected-error @+1 {{the immediate emission kind must be either '=llvm', '=asm', '=llvm-opt', or '=object'}}
"test.hold"() {v = #zado.compile_assembly<current_target(), =llvm-frob, opts, false, :!zado.type F> : !zado.string} : () -> ()

// -----

// Casts written in an expression are checked like the operations they stand
// for: a cast between an index and a float is reported, not built.
// expected-error @+1 {{cannot convert from scalar dtype index to f32}}
%a = zado.param.constant: f32 = <to_builtin(:!zado.scalar<index> N) : f32>

// -----

// expected-error @+1 {{cannot convert to scalar dtype index from f32}}
%b = zado.param.constant: !zado.scalar<index> = <from_builtin(:f32 N) : !zado.scalar<index>>
