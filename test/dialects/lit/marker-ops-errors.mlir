// RUN: zado-opt %s -split-input-file -verify-diagnostics

"test.marks"() ({
^bb0(%v: i32):
  // expected-error @+1 {{invalid kind of type specified: expected lit.ref, but found '!lit.unresolved'}}
  lit.ownership.mark_consumed %v : !lit.unresolved
}) : () -> ()

// -----

"test.marks"() ({
^bb0(%v: i32):
  // expected-error @+1 {{'lit.ownership.mark_destroyed' op operand #0 must be pointer type that tracks an origin, but got 'i32'}}
  "lit.ownership.mark_destroyed"(%v) : (i32) -> ()
}) : () -> ()

// -----

"test.marks"() ({
^bb0(%t: !llvm.token):
  // expected-error @+1 {{'lit.ownership.use' op operand #0 must be any non-token type, but got '!llvm.token'}}
  lit.ownership.use %t : !llvm.token
}) : () -> ()

// -----

"test.marks"() ({
^bb0(%v: i32):
  // expected-error @+1 {{'lit.ownership.use' op requires a single operand}}
  "lit.ownership.use"(%v, %v) : (i32, i32) -> ()
}) : () -> ()

// -----

"test.marks"() ({
^bb0(%v: i32):
  // expected-error @+1 {{'lit.break' op requires zero operands}}
  "lit.break"(%v) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{this operation does not support properties}}
"lit.continue"() <{x = 1}> : () -> ()

// -----

// expected-error @+1 {{'lit.unbound_region' op is never valid. Was it not erased by the parser?}}
"lit.unbound_region"() ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'lit.unbound_region' op region #0 ('region') failed to verify constraint: region with 1 blocks}}
"lit.unbound_region"() ({}) : () -> ()

// -----

// expected-error @+1 {{custom op 'lit.unbound_region' has no custom assembly form}}
lit.unbound_region {}
