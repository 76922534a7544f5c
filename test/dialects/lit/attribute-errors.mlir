// RUN: zado-opt --allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+1 {{unknown attribute `bogus` in dialect `lit`}}
"test.hold"() {v = #lit.bogus} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.hold"() {v = #lit.any.origin} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.hold"() {v = #lit.static.origin : i32} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.hold"() {v = #lit.origin.set<{}> : !lit.origin<true>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse LIT_SymbolAttr parameter 'value' which is to be a `SymbolRefAttr`}}
"test.hold"() {v = #lit<symbol>} : () -> ()

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse LIT_FnMetadataAttr parameter 'numImplicitOriginDecls' which is to be a `size_t`}}
"test.hold"() {v = #lit.fn_metadata<x>} : () -> ()

// -----

// expected-error @+2 {{integer value too large}}
// expected-error @+1 {{failed to parse LIT_FnMetadataAttr parameter 'isNestedOriginExclusivityCheckingDisabled' which is to be a `bool`}}
"test.hold"() {v = #lit.fn_metadata<0, {}, 2>} : () -> ()

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse ImplicitOriginRefAttr parameter 'depth' which is to be a `size_t`}}
"test.hold"() {v = #lit.implicit.origin.ref<x, 0> : !lit.origin<true>} : () -> ()

// -----

// expected-error @+2 {{expected V::ZADO::LIT::TypeConvention to be one of: memory_only, register_passable, register_passable_trivial, unspecified}}
// expected-error @+1 {{failed to parse LIT_TypeConventionAttr parameter 'value' which is to be a `V::ZADO::LIT::TypeConvention`}}
"test.hold"() {v = #lit<type_convention bogus>} : () -> ()

// -----

// expected-error @+2 {{expected ::V::ZADO::LIT::ImplicitConversionKind to be one of: none, implicit, deprecated}}
// expected-error @+1 {{failed to parse LIT_ImplicitConversionKindAttr parameter 'value' which is to be a `::V::ZADO::LIT::ImplicitConversionKind`}}
"test.hold"() {v = #lit<implicit_conversion bogus>} : () -> ()

// -----

// expected-error @+2 {{expected valid keyword or string}}
// expected-error @+1 {{failed to parse LIT_VarDeclKindAttr parameter 'value' which is to be a `V::ZADO::LIT::VarDeclKind`}}
"test.hold"() {v = #lit<var.decl.kind>} : () -> ()

// -----

// expected-error @+1 {{pack attribute type requires 1 elements, but got 0}}
"test.hold"() {v = #lit.ref.pack<> : !lit.ref.pack<:!zado.param_list<!zado.type> [i32], mut *[0,0]>} : () -> ()

// -----

// expected-error @+1 {{lit.ref.pack attribute expected a variadic constant, but got}}
"test.hold"() {v = #lit.ref.pack<x> : !lit.ref.pack<T, mut *[0,0]>} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.hold"() {v = #lit.struct<{a = 1}>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse LIT_StructExtractAttr parameter 'field' which is to be a `StringAttr`}}
"test.hold"() {v = #lit.struct.extract<s, > : index} : () -> ()
