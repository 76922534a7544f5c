// Packages, file modules and imports read and print in their custom forms and
// survive a trip through bytecode.
// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt --emit-bytecode %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: lit.package @pkg attributes {dependencies = #zado<link.dependencies[@other]>, docString = #{{.*}}} {
lit.package @pkg attributes {docString = #lit.doc.string<"a package">, dependencies = #zado<link.dependencies[@other]>} {
  // An empty body reads as one empty block.
  // CHECK-NEXT: lit.file_module @empty {
  // CHECK-NEXT: }
  lit.file_module @empty {}
  // CHECK-NEXT: lit.file_module @main attributes {docString = #{{.*}}} {
  lit.file_module @main attributes {docString = #lit.doc.string<"module doc">} {
    // A dotted import chain; only the innermost module allows all its names.
    // CHECK-NEXT: lit.import @a real @a {
    // CHECK-NEXT:   lit.import @b real @a.b allowAll {
    // CHECK-NEXT:   }
    // CHECK-NEXT: }
    lit.import @a real @a {
      lit.import @b real @"a.b" allowAll {}
    }
    // CHECK-NEXT: lit.import @std.prelude real @std.prelude allowAll {
    lit.import @"std.prelude" real @"std.prelude" allowAll {}
    // CHECK: lit.fn @f() {
    lit.fn @f() {
      // Imports may stand in a function, which is a symbol table.
      // CHECK-NEXT: lit.import @m real @m {
      lit.import @m real @m {}
      lit.end_fn
    }
  }
  // Imported under its own path, under a chosen name, a declaration of a
  // module, and a declaration under a chosen name.
  // CHECK: lit.unresolved_import @a.b as @a.b{{$}}
  lit.unresolved_import @"a.b" as @"a.b"
  // CHECK-NEXT: lit.unresolved_import @a.b as @c importNameLoc(#loc{{[0-9]*}}){{$}}
  lit.unresolved_import @"a.b" as @c importNameLoc(loc("x.zelk":1:13))
  // CHECK-NEXT: lit.unresolved_import @d -> @e as @e declNameLoc(#[[LOC:loc[0-9]*]]) importNameLoc(#[[LOC]]){{$}}
  lit.unresolved_import @d -> @e as @e declNameLoc(loc("x.zelk":2:15)) importNameLoc(loc("x.zelk":2:15))
  // CHECK-NEXT: lit.unresolved_import @d -> @e as @g {isLeafBinding = true}
  lit.unresolved_import @d -> @e as @g {isLeafBinding = true}
  // A false flag is the default and is not printed.
  // CHECK-NEXT: lit.unresolved_import @d as @h{{$}}
  lit.unresolved_import @d as @h {isLeafBinding = false}
  // CHECK-NEXT: lit.unresolved_wildcard_import from @d{{$}}
  lit.unresolved_wildcard_import from @d
  // CHECK-NEXT: lit.unresolved_wildcard_import from @pkg.__init__ {fullImport}
  lit.unresolved_wildcard_import from @"pkg.__init__" {fullImport}
  // CHECK-NEXT: lit.package @inner {
  lit.package @inner {}
}
