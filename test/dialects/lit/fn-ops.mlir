// Functions, their ends and aliases read and print in their custom forms and
// survive a trip through bytecode. Printing is a fixpoint with and without
// debug information: an argument's location is written only with it.
// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt --emit-bytecode %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -
// RUN: zado-opt %s | FileCheck %s --strict-whitespace --check-prefix=NOLOC
// RUN: zado-opt --mlir-print-debuginfo %s | FileCheck %s --strict-whitespace --check-prefix=LOC
// NOLOC-NOT: {{#loc|loc\(}}
// LOC: lit.fn @f<T: type>[mut a](%x: !lit.ref<i32, mut a> loc({{.*}}fn-ops.mlir":{{[0-9]+}}:{{[0-9]+}}) read_mem,

// Parameters, implicit origins, a label that differs from the SSA name, a
// default, the inline level and a property in the attribute dictionary.
// CHECK: lit.fn @f<T: type>[mut a](%x: !lit.ref<i32, mut a> read_mem, %lbl: i32 = 3) -> i32 always_inline attributes {docString = #doc_string} {
// CHECK-NEXT: lit.end_fn
lit.fn @f<T: type>[mut a](%x: !lit.ref<i32, mut a> read_mem, %y[lbl]: i32 = 3) -> i32 always_inline attributes {docString = #lit.doc.string<"doc">} {
  lit.end_fn
}

// CHECK: lit.fn export @g:{mut *[0,0]}: no_nested_origin_exclusivity() {
// CHECK-NEXT: lit.end_fn unresolved
lit.fn export @g:{mut *[0,0]}: no_nested_origin_exclusivity() {
  lit.end_fn unresolved
}

// A function named by a parameter declaration, markers between arguments.
// CHECK: lit.fn fp(%a: i32, |, %b: i32, *, %c: i32) throws
// CHECK-NEXT: decorators <N> {
lit.fn fp(%a: i32, |, %b: i32, *, %c: i32) throws decorators <N> {
  lit.end_fn
}

// A parameter name that is no identifier (a capturing nested function's,
// with its signature) is quoted, and reads back.
// CHECK: lit.fn "inner(Int)":{mut *"i`"}:(%x: i32) capturing -> i32 {
lit.fn "inner(Int)":{mut *"i`"}:(%x: i32) capturing -> i32 {
  lit.end_fn
}

// The same labels twice give distinct SSA names and keep their label.
// CHECK: lit.fn @h(%v: i32, %v_0[v]: i32) attributes {specialFnKind = 16 : i8, synthetic} {
lit.fn @h(%v: i32, %w[v]: i32) attributes {specialFnKind = 16 : i8, synthetic} {
  lit.end_fn
}

// CHECK: lit.alias.decl x: i32 = <4> {hasStableDecorator}
lit.alias.decl x: i32 = <4> {hasStableDecorator}
// CHECK: lit.alias.decl *"y z" = <5>
lit.alias.decl *"y z" = <5>
// CHECK: lit.alias.decl n {defaultedAssociatedAlias, hasDocHiddenDecorator}
lit.alias.decl n {defaultedAssociatedAlias, hasDocHiddenDecorator}
