// Bad literals of SIMD elements and sugar kinds.
// RUN: zado-opt --allow-unregistered-dialect %s --split-input-file --verify-diagnostics


// expected-error @+1 {{integer value doesn't fit into 8 bits: 128}}
"test.bad"() {v = #zado<simd 128> : !zado.scalar<si8>} : () -> ()

// -----

// expected-error @+1 {{integer value doesn't fit into 8 bits: 256}}
"test.bad"() {v = #zado<simd 256> : !zado.scalar<ui8>} : () -> ()

// -----

// A negative literal has no unsigned value.
// expected-error @+1 {{integer value doesn't fit into 8 bits: -1}}
"test.bad"() {v = #zado<simd -1> : !zado.scalar<ui8>} : () -> ()

// -----

// expected-error @+1 {{expected 'true' or 'false' for bool literal}}
"test.bad"() {v = #zado<simd <true, 1>> : !zado.simd<2, bool>} : () -> ()

// -----

// expected-error @+1 {{expected string}}
"test.bad"() {v = #zado<simd <"1.5", 1.5>> : !zado.simd<2, f32>} : () -> ()

// -----

// expected-error @+1 {{cannot convert 1e10 to f16: got +Inf}}
"test.bad"() {v = #zado<simd "1e10"> : !zado.scalar<f16>} : () -> ()

// -----

// expected-error @+1 {{failed to parse floating point value}}
"test.bad"() {v = #zado<simd "abc"> : !zado.scalar<f32>} : () -> ()

// -----

// expected-error @+1 {{integer value too large}}
"test.bad"() {v = #zado<simd 18446744073709551616> : !zado.scalar<uindex>} : () -> ()

// -----

// expected-error @+1 {{expected one of [aibuiltin, preserved, member_alias, alias] for What kind of sugar a SugarAttr was formed from, got: Alias}}
"test.bad"() {v = #zado<sugar Alias, !zado.type, T, i32>} : () -> ()

// -----

// expected-error @+1 {{expected keyword for What kind of sugar a SugarAttr was formed from}}
"test.bad"() {v = #zado<sugar 2, !zado.type, T, i32>} : () -> ()

// -----

// A DType without a literal form has no constants to read.
// expected-error @+1 {{only integer, float, bool, and index dtype constants can be parsed}}
"test.bad"() {v = #zado<simd 1> : !zado.simd<2, invalid>} : () -> ()
