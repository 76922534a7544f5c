// Long bodies are walked on the pass's own thread when that is free, the
// others on the workers: the module comes out as one thread makes it, and a
// long body that waits for a compile-time application is taken up again.
// RUN: %python %S/Inputs/long-bodies.py 1100 > %t.input.mlir
// RUN: zado-opt --elaborate-generators %t.input.mlir -o %t.threads.mlir
// RUN: zado-opt --elaborate-generators --mlir-disable-threading %t.input.mlir -o %t.serial.mlir
// RUN: diff %t.serial.mlir %t.threads.mlir
// RUN: FileCheck %s < %t.threads.mlir

// CHECK: zado.func @leaf0()
// CHECK: zado.func @leaf1099()
// CHECK-LABEL: zado.func @first() -> index {
// CHECK-NEXT: zado.call @leaf0()
// CHECK: zado.call @leaf1099()
// CHECK-NEXT: %[[F:.*]] = zado.param.constant = <5>
// CHECK-NEXT: zado.return %[[F]] : index
// CHECK-LABEL: zado.func @second() -> index {
// CHECK-NEXT: zado.call @leaf0()
// CHECK: zado.call @leaf1099()
// CHECK-NEXT: %[[S:.*]] = zado.param.constant = <42>
// CHECK-NEXT: zado.return %[[S]] : index
// CHECK-LABEL: zado.func export @main() {
// CHECK-NEXT: zado.call @first() : () -> index
// CHECK-NEXT: zado.call @second() : () -> index
