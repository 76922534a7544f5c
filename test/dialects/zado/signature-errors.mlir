// A pog list that cannot describe a signature is rejected when it is read.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

// expected-error @+1 {{pos passing kind cannot follow kw}}
"test.hold"() {v = #zado.pog_list<[<"a", kw, not_vararg>, <"b", pos, not_vararg>]>} : () -> ()

// -----

// expected-error @+1 {{variadic convention not specified}}
"test.hold"() {v = #zado.pog_list<[<"x", pos_or_kw, pos_vararg>]>} : () -> ()

// -----

// expected-error @+1 {{pack convention specified without pack}}
"test.hold"() {v = #zado.pog_list<[], mut>} : () -> ()

// -----

// expected-error @+1 {{'inferred' parameter follows non-inferred parameter}}
"test.hold"() {v = #zado.pog_list<[<"a", pos, not_vararg>, <"b", inferred, not_vararg>]>} : () -> ()

// -----

// A well-formed list reads back unchanged.
// CHECK: #zado.pog_list<[<"n", inferred, not_vararg>, <"a", pos, not_vararg>, <"k", kw, not_vararg>], mut>
"test.hold"() {v = #zado.pog_list<[<"n", inferred, not_vararg>, <"a", pos, not_vararg>, <"k", kw, not_vararg>]>} : () -> ()
