// RUN: zado-opt --allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+1 {{expected '}'}}
"test.hold"() {v = #zado.variant<:!zado.struct<(index)> {1 2}, 0> : !zado.variant<!zado.struct<(index)>>} : () -> ()

// -----

// expected-error @+1 {{cannot parse elements of parametric struct}}
"test.hold"() {v = #zado.variant<:!zado.struct<F> {1}, 0> : !zado.variant<!zado.struct<F>>} : () -> ()
