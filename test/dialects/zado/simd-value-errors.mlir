// A SIMD constant written by its lanes inside a parameter expression is
// checked against the expected type; a failed literal is not read again
// through the general syntax.
// RUN: zado-opt --split-input-file --verify-diagnostics %s

// expected-error @+1 {{integer value doesn't fit into 8 bits: 300}}
%0 = zado.param.constant: !zado.scalar<si8> = <300>

// -----

// expected-error @+1 {{expected ','}}
%0 = zado.param.constant: !zado.simd<3, si8> = <<1, 2>>

// -----

// expected-error @+1 {{expected '>'}}
%0 = zado.param.constant: !zado.simd<1, si8> = <<1, 2>>

