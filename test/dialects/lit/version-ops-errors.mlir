// RUN: zado-opt %s -split-input-file -verify-diagnostics

// expected-error @+1 {{'lit.zelk.version.minor' op result #0 must be !zado.scalar<index>, but got 'index'}}
%a = "lit.zelk.version.minor"() : () -> index

// -----

// expected-error @+1 {{'lit.zelk.version.minor' op result #0 must be !zado.scalar<index>, but got '!zado.simd<2, index>'}}
%a = "lit.zelk.version.minor"() : () -> !zado.simd<2, index>

// -----

// expected-error @+1 {{custom op 'lit.zelk.version.patch' has no custom assembly form}}
%a = lit.zelk.version.patch
