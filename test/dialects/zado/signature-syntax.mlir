// The signature, declaration, region and directive syntax that operations of
// several dialects share, read and printed through the test dialect.
// RUN: zado-opt --allow-unregistered-dialect -split-input-file %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect -split-input-file %s | zado-opt --allow-unregistered-dialect -split-input-file | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect -split-input-file %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect -split-input-file %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect -split-input-file --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect -split-input-file --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// Function types as signatures; the full type is accepted too.
// CHECK: test.signature (!zado.pointer<i32> mut, index) throws|async -> i32
test.signature (!zado.pointer<i32> mut, index) throws|async -> i32

// -----
// CHECK: test.signature (i32) -> (){{ *$}}
test.signature !zado.func<(i32) -> ()>

// -----
// CHECK: test.signature (i32) -> (i32, i64){{ *$}}
test.signature (i32) register_passable -> (i32, i64)

// -----
// Generators: a bare signature is a generator without parameters.
// CHECK: test.generator <index, type>i32
test.generator <index, type>i32

// -----
// CHECK: test.generator (i32) -> i32
test.generator (i32) -> i32

// -----
// CHECK: test.generator <>i32
test.generator <>i32

// -----
// CHECK: test.callee (i32 owned) -> i32
test.callee <index>(i32 owned) -> i32

// -----
// CHECK: test.brackets <<index>(i32) -> i32>
test.brackets <<index>(i32) -> i32>

// -----
// Declarations: `index` ones without a type, "()" before results.
// CHECK: test.decls <N, T: type>
test.decls <N, T: !zado.type>

// -----
// CHECK: test.decls <() -> R: i32>
test.decls <() -> R: i32>

// -----
// CHECK: test.decls{{ *$}}
test.decls <>

// -----
// CHECK: test.decls{{ *$}}
test.decls

// -----
// CHECK: test.type_list <i32, index>
test.type_list <i32, index>

// -----
// CHECK: test.type_list{{ *$}}
test.type_list <>

// -----
// A generator operation's signature, with and without a body.
// CHECK: test.generator_op <N>(i32 owned, index){{ *$}}
test.generator_op <N> (i32 owned, index)

// -----
// CHECK: test.generator_op (i32) -> i32{{ *$}}
test.generator_op (i32) -> i32

// -----
// The body receives the signature's arguments.
// CHECK: test.generator_op <N>(%arg0: i32, %arg1: index owned) -> i32 body {
// CHECK-NEXT: "test.use"(%arg0, %arg1) : (i32, index) -> ()
// CHECK-NEXT: }
test.generator_op <N> (%a: i32, %b: index owned) -> i32 body {
  "test.use"(%a, %b) : (i32, index) -> ()
}

// -----
// Regions: entry arguments in parentheses, none without them.
// CHECK: test.region (%arg0: i32, %arg1: index) {
// CHECK-NEXT: "test.use"(%arg0) : (i32) -> ()
// CHECK-NEXT: }
test.region (%x: i32, %y: index) {
  "test.use"(%x) : (i32) -> ()
}

// -----
// CHECK: test.region {
// CHECK-NEXT: "test.use"() : () -> ()
// CHECK-NEXT: }
test.region {
  "test.use"() : () -> ()
}

// -----
// The directives write their own leading blank.
// CHECK: test.decorators{{ *$}}
test.decorators

// -----
// CHECK: test.decorators{{ *$}}
// CHECK-NEXT: {{^    }}decorators <:i32 1>{{ *$}}
test.decorators decorators <:i32 1>

// -----
// CHECK: test.decorators{{ *$}}
// CHECK-NEXT: {{^    }}decorators <{{ *$}}
// CHECK-NEXT: {{^      }}1,{{ *$}}
// CHECK-NEXT: {{^      }}2>{{ *$}}
test.decorators decorators <1, 2>

// -----
// CHECK: test.inline  always_inline_no_debug
test.inline always_inline_no_debug

// -----
// CHECK: test.inline{{ *$}}
test.inline

// -----
// CHECK: test.export  export
test.export export

// -----
// CHECK: test.export{{ *$}}
test.export

// -----
// CHECK: test.call [(i32) -> i32: F]
test.call [<>(i32) -> i32 : F]

// -----
// CHECK: test.values <1, :i32 2>
test.values <1, :i32 2>

// -----
// CHECK: test.values{{ *$}}
test.values <>

// -----
// CHECK: test.witness "get" : i32 = 5
test.witness "get" : i32 = 5

// -----
// CHECK: test.names a, *"b c"
test.names a, *"b c"

// -----
// Control bytes that MLIR's string reader has no letter escape for are
// written in hexadecimal, so that the name reads back.
// CHECK: test.names *"\07\08\t\n\0B\0C\0D\\\22"
test.names *"\07\08\09\0A\0B\0C\0D\\\22"

// -----
// CHECK: test.fields a: i32, b: :non_struct_type T
test.fields a: i32, b: :non_struct_type T

// -----
// CHECK: test.memory  memoryOnly{{ *$}}
test.memory memoryOnly

// -----
// CHECK: test.memory{{ *$}}
test.memory

// -----
// CHECK: test.memory  memoryOnly(C)
test.memory memoryOnly(C)
