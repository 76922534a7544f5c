// Malformed pop attributes and types are refused with a message at the
// place that is wrong.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

// expected-error @+1 {{unknown attribute `frob` in dialect `pop`}}
"test.hold"() {v = #pop.frob<1>} : () -> ()

// -----

// Mnemonics are compared exactly.
// expected-error @+1 {{unknown attribute `SIMD_NEG` in dialect `pop`}}
"test.hold"() {v = #pop.SIMD_NEG<1>} : () -> ()

// -----

// expected-error @+2 {{expected ::V::ZADO::POP::AtomicOrdering to be one of: not_atomic, unordered, monotonic, acquire, release, acq_rel, seq_cst}}
// expected-error @+1 {{failed to parse POP_AtomicOrderingAttr parameter 'value'}}
"test.hold"() {v = #pop<atomic_ordering strong>} : () -> ()

// -----

// expected-error @+1 {{expected rational number with non-zero denominator}}
"test.hold"() {v = #pop.float_literal<1|0>} : () -> ()

// -----

// expected-error @+1 {{value type 'si64' is not a union element type of '!pop.union<si32, f32>'}}
"test.hold"() {v = #pop.union<:si64 5> : !pop.union<si32, f32>} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.hold"() {v = #pop.union<:si32 5>} : () -> ()

// -----

// expected-error @+1 {{array attribute type requires 3 elements but value has 2}}
"test.hold"() {v = #pop.array<1, 2> : !pop.array<3, si32>} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.hold"() {v = #pop.int_literal_convert<#pop.int_literal<1>>} : () -> ()

// -----

// expected-error @+1 {{requires two equally-typed SIMD operands}}
"test.hold"() {v = #pop.simd_add<#zado.simd<1, 2> : !zado.simd<2, si8>, #zado.simd<1, 2> : !zado.simd<2, si16>>} : () -> ()

// -----

// expected-error @+1 {{requires a SIMD-typed operand}}
"test.hold"() {v = #pop.simd_neg<5 : i32>} : () -> ()

// -----

// expected-error @+1 {{requires a SIMD-type operand}}
"test.hold"() {v = #pop.simd_shl<5 : i32, 1 : i32>} : () -> ()

// -----

// There is no keyword for the comparisons a swap of operands gives.
// expected-error @+2 {{expected one of [eq, lt, le] for pop.simd_cmp comparison predicate, got: ne}}
// expected-error @+1 {{failed to parse POP_SIMDCmpAttr parameter 'cc' which is to be a `NormalizedCmpPredicate`}}
"test.hold"() {v = #pop.simd_cmp<ne, #zado.simd<1, 2> : !zado.simd<2, si8>, #zado.simd<1, 2> : !zado.simd<2, si8>> : !zado.simd<2, bool>} : () -> ()

// -----

// expected-error @+1 {{mismatched size between operands and result}}
"test.hold"() {v = #pop.simd_cmp<eq, #zado.simd<1, 2> : !zado.simd<2, si8>, #zado.simd<1, 2> : !zado.simd<2, si8>> : !zado.simd<3, bool>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.hold"() {v = #pop.simd_reduce_or<#zado.simd<true, false> : !zado.simd<2, bool>> : i1} : () -> ()

// -----

// Integer literals are bounded, so a huge power is an error and not an
// endless computation.
// expected-error @+1 {{integer literal result exceeds 65536 bits}}
"test.hold"() {v = #pop.int_literal_bin<pow #pop.int_literal<2>, #pop.int_literal<100000>>} : () -> ()

// -----

// expected-error @+1 {{Input type 'i8' is invalid: must be ui8}}
"test.hold"() {v = #pop.dtype_from_ui8<7 : i8>} : () -> ()

// -----

// expected-error @+1 {{unknown  type `frob` in dialect `pop`}}
"test.hold"() {v = !pop.frob} : () -> ()

// -----

// expected-error @+1 {{array attribute expected a concrete size}}
%0 = zado.param.constant: !pop.array<N, si32> = <[1, 2]>

// -----

// expected-error @+1 {{value type 'si64' is not a union element type of '!pop.union<si32, f32>'}}
%0 = zado.param.constant: !pop.union<si32, f32> = <{:si64 5}>

// -----

// expected-error @+1 {{expected a 'variadic' type for the input, got: 'index'}}
"test.hold"() {v = #pop.variadic_to_array<V>} : () -> ()
