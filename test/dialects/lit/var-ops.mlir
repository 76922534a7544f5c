// Variables and their lifetime markers read and print in their custom forms
// and survive a trip through bytecode, blank for blank.
// RUN: zado-opt %s | FileCheck %s --strict-whitespace --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace --strict-whitespace
// RUN: zado-opt --emit-bytecode %s | zado-opt | FileCheck %s --strict-whitespace --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: test.vars
"test.vars"() ({
  // The result is named after the variable; the origin parameter is carried
  // by the result type alone, and two variables may share a name.
  // CHECK: %x = lit.var.decl "x" var : !lit.ref<i32, mut o>
  %a = lit.var.decl "x" var : !lit.ref<i32, mut o>
  // CHECK-NEXT: %x_0 = lit.var.decl "x" synth : !lit.ref<i64, mut p> {note}
  %b = lit.var.decl "x" synth : !lit.ref<i64, mut p> {note}
  // CHECK-NEXT: lit.var.lifetime.start %x : <i32, mut o>
  lit.var.lifetime.start %a : !lit.ref<i32, mut o>
  // CHECK-NEXT: lit.var.lifetime.end %x : <i32, mut o>
  lit.var.lifetime.end %a : <i32, mut o>
  "test.end"() : () -> ()
}) : () -> ()
