// Ownership markers and loop exits read and print in their custom forms and
// survive a trip through bytecode; canonicalisation never removes a marker.
// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt --emit-bytecode %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt --canonicalize %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: test.marks
"test.marks"() ({
^bb0(%r: !lit.ref<i32, mut *[0,0]>, %v: i32):
  // The marks write references in their short form and read either form.
  // CHECK: lit.ownership.mark_initialized %{{.*}} : <i32, mut *[0,0]>
  lit.ownership.mark_initialized %r : <i32, mut *[0,0]>
  // CHECK-NEXT: lit.ownership.mark_consumed %{{.*}} : <i32, mut *[0,0]>
  lit.ownership.mark_consumed %r : !lit.ref<i32, mut *[0,0]>
  // CHECK-NEXT: lit.ownership.mark_destroyed %{{.*}} : <i32, mut *[0,0]>
  lit.ownership.mark_destroyed %r : <i32, mut *[0,0]>
  // CHECK-NEXT: lit.ownership.mark_destroyed %{{.*}} : <i32, mut *[0,0]> {note}
  lit.ownership.mark_destroyed %r : <i32, mut *[0,0]> {note}
  // CHECK-NEXT: lit.ownership.use %{{.*}} : !lit.ref<i32, mut *[0,0]>
  lit.ownership.use %r : !lit.ref<i32, mut *[0,0]>
  // CHECK-NEXT: lit.ownership.use %{{.*}} : i32
  lit.ownership.use %v : i32
  // Exits are no terminators and need no loop around them.
  // CHECK-NEXT: lit.break{{$}}
  lit.break
  // CHECK-NEXT: lit.continue{{$}}
  lit.continue
  // CHECK-NEXT: lit.break
  lit.break
  "test.end"() : () -> ()
}) : () -> ()
