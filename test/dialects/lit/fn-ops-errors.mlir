// RUN: zado-opt %s -split-input-file -verify-diagnostics

// expected-error @+1 {{'sym_name' is an inferred attribute and should not be specified in the explicit attribute dictionary}}
lit.fn @f() attributes {sym_name = "g"} {
  lit.end_fn
}

// -----

// expected-error @+1 {{expected 'mut' or 'imm' to indicate mutability}}
lit.fn @f[mutable a]() {
  lit.end_fn
}

// -----

// expected-error @+1 {{expected an even number elements in LLVMMetadataArray}}
lit.fn @f() attributes {LLVMMetadataArray = [1, 2, 3]} {
  lit.end_fn
}

// -----

// expected-error @+1 {{LLVMArgMetadataArray size does not equal number of arguments, got 2}}
lit.fn @f(%x: i32) attributes {LLVMArgMetadataArray = [{}, {}]} {
  lit.end_fn
}

// -----

// expected-error @+1 {{requires string attribute 'sym_name'}}
"lit.fn"() <{decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, funcTypeGenerator = !zado.generator<!lit.generator<() -> ()>>, functionType = () -> (), inlineLevel = 0 : i32, params = #zado<param.decls[]>}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{requires attribute 'decorators'}}
"lit.fn"() <{sym_name = "f", funcTypeGenerator = !zado.generator<!lit.generator<() -> ()>>, functionType = () -> (), inlineLevel = 0 : i32}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{incorrect number of input params: have 1, but expected 1 implicit origins and 1 input params}}
"lit.fn"() <{sym_name = "f", decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, funcTypeGenerator = !zado.generator<!lit.generator<<"T": type>[1]() -> ()>>, functionType = () -> (), inlineLevel = 0 : i32, params = #zado<param.decls[T : !zado.type]>}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{incorrect number of value parameter labels}}
"lit.fn"() <{sym_name = "f", decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, funcTypeGenerator = !zado.generator<!lit.generator<() -> ()>>, functionType = (i32) -> (), inlineLevel = 0 : i32, params = #zado<param.decls[]>}> ({
^bb0(%x: i32):
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{attribute 'specialFnKind' failed to satisfy constraint: 8-bit signless integer attribute}}
lit.fn @f() attributes {specialFnKind = 3 : i32} {
  lit.end_fn
}

// -----

// expected-error @+1 {{entry block must have 1 arguments to match function signature}}
"lit.fn"() <{sym_name = "f", decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, funcTypeGenerator = !zado.generator<!lit.generator<("x": i32) -> ()>>, functionType = (i32) -> (), inlineLevel = 0 : i32, params = #zado<param.decls[]>}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'lit.end_fn' op expected to be nested inside a function}}
lit.end_fn

// -----

// expected-error @+1 {{declares a parameter with type 'i32' but parameter expression has type 'index'}}
"lit.alias.decl"() <{paramDecl = #zado<param.decl x : i32>, value = 4 : index}> : () -> ()

// -----

// expected-error @+1 {{'lit.alias.decl' op attribute 'stableSinceVersion' failed to satisfy constraint: string attribute}}
lit.alias.decl x {stableSinceVersion = 3}
