// Loops, try statements and raises read and print in their custom forms and
// survive a trip through bytecode.
// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt --emit-bytecode %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: lit.fn @loops
lit.fn @loops() {
  // CHECK: lit.loop {
  // CHECK-NEXT: lit.break
  // CHECK-NEXT: lit.continue
  // CHECK-NEXT: lit.loop.break.else {note}
  // CHECK-NEXT: } else {
  // CHECK-NEXT: lit.loop.yield
  // CHECK-NEXT: }
  lit.loop {
    lit.break
    lit.continue
    lit.loop.break.else {note}
  } else {
    lit.loop.yield
  }
  lit.end_fn
}

// CHECK-LABEL: lit.fn @tries
lit.fn @tries(%e: !lit.ref<i32, mut o>, %v: i32) throws {
  // The short form: no label, results or finally region; a false
  // suppressWarnings is left out.
  // CHECK: lit.try {
  // CHECK-NEXT: lit.raise
  // CHECK-NEXT: lit.try.yield
  // CHECK-NEXT: } except {
  // CHECK-NEXT: lit.try.yield
  // CHECK-NEXT: } else {
  // CHECK-NEXT: lit.try.yield
  // CHECK-NEXT: }{{$}}
  lit.try {
    lit.raise
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } {suppressWarnings = false}
  // A label, the error reference, results, handler arguments and finally
  // regions.
  // CHECK: lit.try "l" %{{.*}} : !lit.ref<i32, mut o> -> i32 {
  // CHECK-NEXT: lit.try.raise "l" %{{.*}} : i32
  // CHECK-NEXT: } except (%[[X:.*]]: i32) {
  // CHECK-NEXT: lit.try.yield %[[X]] : i32
  // CHECK-NEXT: } else {
  // CHECK-NEXT: lit.try.yield %{{.*}} : i32
  // CHECK-NEXT: } finally {
  // CHECK-NEXT: lit.try.yield
  // CHECK-NEXT: }, {
  // CHECK-NEXT: lit.try.yield
  // CHECK-NEXT: } {suppressWarnings = true}
  %r = lit.try "l" %e : !lit.ref<i32, mut o> -> i32 {
    lit.try.raise "l" %v : i32
  } except(%x: i32) {
    lit.try.yield %x : i32
  } else {
    lit.try.yield %v : i32
  } finally {
    lit.try.yield
  }, {
    lit.try.yield
  } {suppressWarnings = true}
  // A raising function may raise anywhere in its body.
  // CHECK: lit.raise {note}
  lit.raise {note}
  lit.end_fn
}
