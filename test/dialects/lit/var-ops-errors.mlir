// RUN: zado-opt %s -split-input-file -verify-diagnostics

// expected-error @+1 {{expected a mutable !lit.ref<> result type}}
%a = lit.var.decl "x" var : !lit.ref<i32, imm o>

// -----

// expected-error @+1 {{expected a mutable !lit.ref<> result type}}
%a = lit.var.decl "x" var : i32

// -----

// expected-error @+1 {{expected a !lit.ref<> with named origin}}
%a = lit.var.decl "x" var : !lit.ref<i32, mut *[0,0]>

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
%a = lit.var.decl "x" #lit.doc.string<"d"> : !lit.ref<i32, mut o>

// -----

// Nothing but the first missing property is reported.
// expected-error @+1 {{'lit.var.decl' op requires attribute 'kind'}}
%a = "lit.var.decl"() : () -> !lit.ref<i32, mut o>

// -----

// expected-error @+1 {{'lit.var.decl' op result #0 must be pointer type that tracks an origin, but got 'i32'}}
%a = "lit.var.decl"() <{kind = #lit<var.decl.kind var>, name = "x", paramDecl = #zado<param.decl o : !lit.origin<true>>}> : () -> i32

// -----

"test.vars"() ({
^bb0(%v: i32):
  // expected-error @+1 {{'lit.var.lifetime.end' op operand #0 must be pointer type that tracks an origin, but got 'i32'}}
  "lit.var.lifetime.end"(%v) : (i32) -> ()
}) : () -> ()
