// RUN: zado-opt --allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+1 {{'zado.generator' op LLVMArgMetadataArray size does not equal number of arguments, got 2}}
zado.generator @g(%a: i32, %b: i32, %c: i32) attributes {LLVMArgMetadataArray = [{}, {}]} {
  "test.t"() : () -> ()
}

// -----

// An external generator's body is not held to its signature; without the
// flag the function interface compares the entry block.
"zado.generator"() <{decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, external, funcTypeGenerator = !zado.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #zado<param.decls[]>, sym_name = "ext"}> ({
^bb0(%x: i64):
  "test.t"() : () -> ()
}) : () -> ()
// expected-error @+1 {{'zado.generator' op entry block must have 1 arguments to match function signature}}
"zado.generator"() <{decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, funcTypeGenerator = !zado.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #zado<param.decls[]>, sym_name = "g"}> ({
  "test.t"() : () -> ()
}) : () -> ()

// -----

"test.wrap"() ({
  // expected-error @+1 {{'zado.generator' op expects parent op 'builtin.module'}}
  zado.generator @nested() {
    "test.t"() : () -> ()
  }
}) : () -> ()

// -----

// expected-error @+1 {{invalid result parameters}}
zado.generator @g<N -> M>() {
  "test.t"() : () -> ()
}

// -----

// expected-error @+1 {{Invalid attribute `inlineLevel` in property conversion: 5 : i32}}
"zado.generator"() <{decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, funcTypeGenerator = !zado.generator<() -> ()>, functionType = () -> (), inlineLevel = 5 : i32, inputParams = #zado<param.decls[]>, sym_name = "g"}> ({
  "test.t"() : () -> ()
}) : () -> ()

// -----

// The value given by name is not taken, so the property is missing.
// expected-error @+1 {{'zado.func' op requires attribute 'inlineLevel'}}
zado.func @f() attributes {inlineLevel = 5 : i32} {
  "test.t"() : () -> ()
}

// -----

// An external function with a body is compared by the function's own check.
// expected-error @+1 {{'zado.func' op function type expected 3 arguments but region has 2}}
"zado.func"() <{decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, external, funcTypeGenerator = !zado.generator<(i32, i32, i32) -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
^bb0(%x: i32, %y: i32):
  "test.t"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'zado.func' op entry block must have 3 arguments to match function signature}}
"zado.func"() <{decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, funcTypeGenerator = !zado.generator<(i32, i32, i32) -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
^bb0(%x: i32, %y: i32):
  "test.t"() : () -> ()
}) : () -> ()

// -----

"zado.func"() <{decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, external, funcTypeGenerator = !zado.generator<(i32, i64) -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
// expected-error @+1 {{'zado.func' op argument #1 type is 'i32' but function type expected 'i64'}}
^bb0(%x: i32, %y: i32):
  "test.t"() : () -> ()
}) : () -> ()

// -----

// Argument metadata is checked only against a body.
zado.func @nobody() attributes {LLVMArgMetadata = [{}, {}], external} {}
// expected-error @+1 {{'zado.func' op LLVMArgMetadataArray size does not equal number of arguments, got 2}}
zado.func @f(%a: i32, %b: i32, %c: i32) attributes {LLVMArgMetadata = [{}, {}]} {
  "test.t"() : () -> ()
}

// -----

// expected-error @+1 {{Invalid attribute `crossDeviceCaptures` in property conversion: ["c"]}}
"zado.func"() <{crossDeviceCaptures = ["c"], decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, funcTypeGenerator = !zado.generator<() -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
  "test.t"() : () -> ()
}) : () -> ()

// -----

// A missing decorators list is reported before a missing name.
// expected-error @+1 {{'zado.func' op requires attribute 'decorators'}}
"zado.func"() <{exportKind = #zado.export<not_exported>, funcTypeGenerator = !zado.generator<() -> ()>, inlineLevel = 0 : i32}> ({
  "test.t"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'zado.func' op expects region #0 to have 0 or 1 blocks}}
zado.func @f() {
  "test.t"() : () -> ()
^bb1:
  "test.t"() : () -> ()
}

// -----

// expected-error @+1 {{expected '(' to begin signature}}
zado.func @f {
}

// -----

// expected-error @+1 {{expected a valid input convention}}
zado.func @f(%a: i32 sideways) {
}

// -----

// expected-error @+1 {{'zado.extern.generator' op region #0 ('body') failed to verify constraint: region with 0 blocks}}
zado.extern.generator @x() {
  "test.t"() : () -> ()
}

// -----

// expected-error @+1 {{'zado.extern.generator' op requires attribute 'exportKind'}}
"zado.extern.generator"() <{funcTypeGenerator = !zado.generator<() -> ()>, functionType = () -> (), inputParams = #zado<param.decls[]>}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'zado.extern.generator' op attribute 'inputParams' failed to satisfy constraint: }}
zado.extern.generator @x() attributes {inputParams = 1 : i32}

// -----

// expected-error @+1 {{invalid result parameters}}
zado.extern.generator @x<N -> M>() attributes {a}

// -----

// A function's arguments are either all named or none is.
// expected-error @+1 {{expected every argument named or none}}
zado.func @mixed(%a: i32, i64) attributes {external} {}

// -----

// expected-error @+1 {{expected every argument named or none}}
zado.func @mixed(i32, %b: i64) attributes {external} {}

// -----

// Unnamed arguments leave the entry block without them.
// expected-error @+1 {{'zado.func' op function type expected 1 arguments but region has 0}}
zado.func @typesonly(i32) attributes {external} {
  "test.t"() : () -> ()
}
