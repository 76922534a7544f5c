// RUN: zado-opt --allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+1 {{unknown type `bogus` in dialect `lit`}}
"test.hold"() {v = !lit.bogus} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse LIT_ModuleType parameter 'symbol' which is to be a `SymbolRefAttr`}}
"test.hold"() {v = !lit.module<>} : () -> ()

// -----

// expected-error @+2 {{expected a ZADO type}}
// expected-error @+1 {{custom parser failed to parse parameter 'paramTypes'}}
"test.hold"() {v = !lit.type_signature<"T": 5>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{custom parser failed to parse parameter 'value'}}
"test.hold"() {v = !lit.struct<#lit.ellipsis>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of type specified: expected lit.type_signature, but found '!lit.unresolved'}}
// expected-error @+1 {{failed to parse LIT_StructType parameter 'signature' which is to be a `TypeSignatureType`}}
"test.hold"() {v = !lit.struct<@S, !lit.unresolved>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
"test.hold"() {v = !lit.trait<"A">} : () -> ()

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
"test.hold"() {v = !lit.trait<@A where @B>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of type specified: expected lit.trait, but found '!lit.unresolved'}}
// expected-error @+1 {{failed to parse LIT_AnyTraitType parameter 'traitType' which is to be a `TraitType`}}
"test.hold"() {v = !lit.anytrait<!lit.unresolved>} : () -> ()

// -----

// expected-error @+2 {{expected non-function type}}
// expected-error @+1 {{failed to parse LIT_MetaType parameter 'type' which is to be a `Type`}}
"test.hold"() {v = !lit.meta<>} : () -> ()

// -----

// expected-error @+2 {{expected non-function type}}
// expected-error @+1 {{failed to parse LIT_REPLResultRefType parameter 'elementType' which is to be a `Type`}}
"test.hold"() {v = !lit.replresultref<>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{custom parser failed to parse parameter 'isMutable'}}
"test.hold"() {v = !lit.origin<>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{custom parser failed to parse parameter 'elementType'}}
"test.hold"() {v = !lit.ref<, mut *[0,0]>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{custom parser failed to parse parameter 'origin'}}
"test.hold"() {v = !lit.ref<i32, @S>} : () -> ()

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{custom parser failed to parse parameter 'variadic'}}
"test.hold"() {v = !lit.ref.pack<, mut *[0,0]>} : () -> ()

// -----

// expected-error @+1 {{expected LIT signature}}
"test.hold"() {v = !lit.fn<i32>} : () -> ()

// -----

// A prefix followed by something other than a signature is no signature.
// expected-error @+1 {{expected LIT signature}}
"test.hold"() {v = !lit.fn<[1] i32>} : () -> ()

// -----

// expected-error @+1 {{expected integer value}}
"test.hold"() {v = !lit.fn<[x]() -> ()>} : () -> ()

// -----

// expected-error @+1 {{integer value too large}}
"test.hold"() {v = !lit.fn<[99999999999999999999]() -> ()>} : () -> ()

// -----

// expected-error @+1 {{argument #0 with convention 'read_mem' in signature type should be a `!lit.ref` but got: 'i32'}}
"test.hold"() {v = !lit.fn<(i32 read_mem) -> ()>} : () -> ()

// -----

// expected-error @+1 {{expected convention|variadicness, got: bogus}}
"test.hold"() {v = !lit.fn<(i32 bogus) -> ()>} : () -> ()
