// RUN: zado-opt --allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+2 {{unknown origin value}}
// expected-error @+1 {{custom parser failed to parse parameter 'origin'}}
"test.hold"() {v = !lit.ref<i32, mut *<0, 0>>} : () -> ()

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{custom parser failed to parse parameter 'origin'}}
"test.hold"() {v = !lit.ref<i32, mut *[x,0]>} : () -> ()

// -----

// expected-error @+2 {{integer value too large}}
// expected-error @+1 {{custom parser failed to parse parameter 'origin'}}
"test.hold"() {v = !lit.ref<i32, mut *(0,99999999999999999999)>} : () -> ()

// -----

// expected-error @+2 {{expected valid keyword}}
// expected-error @+1 {{custom parser failed to parse parameter 'origin'}}
"test.hold"() {v = !lit.ref<i32, mut a->>} : () -> ()

// -----

// expected-error @+2 {{expected '}' in origin union}}
// expected-error @+1 {{custom parser failed to parse parameter 'origin'}}
"test.hold"() {v = !lit.ref<i32, mut {a b}>} : () -> ()

// -----

// expected-error @+2 {{expected 'mutcast'}}
// expected-error @+1 {{custom parser failed to parse parameter 'origin'}}
"test.hold"() {v = !lit.ref<i32, imm (cast a)>} : () -> ()

// -----

// expected-error @+1 {{expected a '{'}}
"test.hold"() {v = #lit.origin.set<mut a> : !lit.origin.set} : () -> ()

// -----

// expected-error @+1 {{expected '('}}
"test.hold"() {v = #lit.origin.set<{any a}> : !lit.origin.set} : () -> ()
