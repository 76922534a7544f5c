// RUN: zado-opt %s -split-input-file -verify-diagnostics

// One error for a name used three times, at its second use.
lit.struct.decl @S {
  // expected-note @+1 {{see previous declaration here}}
  lit.struct.field x : i32
  // expected-error @+1 {{duplicate struct field "x"}}
  lit.struct.field x : i32
  lit.struct.field x : i64
}

// -----

lit.trait.decl @T<_Self: type> {
  // expected-error @+1 {{'lit.struct.field' op expects parent op 'lit.struct.decl'}}
  lit.struct.field x : i32
}

// -----

// expected-error @+1 {{'lit.struct.decl' op expected declaration body to have no arguments}}
"lit.struct.decl"() <{sym_name = "S", signature = !lit.type_signature<>, params = #zado<param.decls[]>, decorators = #zado<decorators[]>, canonicalTrait = !lit.trait<>}> ({
^bb0(%a: i32):
}) : () -> ()

// -----

// expected-error @+1 {{property 'convention' failed to satisfy constraint: Whether a type is register passable or memory-only}}
"lit.struct.decl"() <{sym_name = "S", signature = !lit.type_signature<>, params = #zado<param.decls[]>, decorators = #zado<decorators[]>, canonicalTrait = !lit.trait<>, convention = 4 : i32}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{requires attribute 'canonicalTrait'}}
"lit.struct.decl"() <{sym_name = "S"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{expected IntegerAttr storage for V::ZADO::LIT::TypeConvention}}
"lit.trait.decl"() <{sym_name = "T", signature = !lit.type_signature<>, params = #zado<param.decls[]>, canonicalTrait = !lit.trait<>, convention = "x"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{attribute 'minAlignment' failed to satisfy constraint: TypedAttr instance index}}
lit.struct.decl @S attributes {minAlignment = 8 : i64} {}

// -----

// expected-error @+1 {{attribute 'immediateParents' failed to satisfy constraint: }}
lit.trait.decl @T<_Self: type> attributes {immediateParents = [@A]} {}

// -----

// expected-error @+1 {{attribute 'moveInit' failed to satisfy constraint: zado.func or zado.generator reference}}
lit.struct.decl @S move 4 {}

// -----

// expected-error @+1 {{expected no result parameters}}
lit.struct.decl @S<T: type -> U: type> {}

// -----

// A trait has no initialisers.
// expected-error @+1 {{expected '{' to begin a region}}
lit.trait.decl @T<_Self: type> move :() -> () @mv {}

// -----

// expected-error @+1 {{Invalid attribute `targetStruct` in property conversion: "S"}}
"lit.extension.decl"() <{sym_name = "e", signature = !lit.type_signature<>, params = #zado<param.decls[]>, targetStruct = "S"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'lit.extension.decl' op requires attribute 'params'}}
"lit.extension.decl"() <{}> ({
^bb0:
}) : () -> ()

// -----

lit.struct.decl @S {
  // expected-error @+1 {{expected valid keyword}}
  lit.struct.field 3 : i32
}

// -----

"test.f"() ({
^bb0(%v: !lit.struct<@S>):
  // expected-error @+1 {{expected valid keyword}}
  %0 = lit.struct.extract %v[] : i32 from !lit.struct<@S>
}) : () -> ()
