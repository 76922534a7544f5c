// Extraction of root symbols with everything they reference into a module
// of their own.
// RUN: zado-opt %s --allow-unregistered-dialect -split-input-file -test-extract-symbols="roots=kernel:exported,other internalise=true" | FileCheck %s --strict-whitespace
// RUN: zado-opt %s --allow-unregistered-dialect -split-input-file -test-extract-symbols="roots=kernel" | FileCheck %s --strict-whitespace --check-prefix=KEEP

// A root that calls back into itself is copied once; the shared callee is
// copied once; a function named only by decorators and unreferenced ones
// stay behind; helpers exported in the source become not exported with
// internalise=true.
// CHECK-LABEL: module attributes {test.kept}
// CHECK-DAG: zado.func export @kernel()
// CHECK-DAG: zado.func @helper()
// CHECK-DAG: zado.func @other()
// CHECK-NOT: zado.func @decorator
// CHECK-NOT: zado.func @unused
// KEEP-LABEL: module attributes {test.kept}
// KEEP-DAG: zado.func @kernel()
// KEEP-DAG: zado.func export @helper()
// KEEP-NOT: zado.func @other
// KEEP-NOT: zado.func @decorator
module attributes {test.kept} {
  zado.func @kernel() {
    zado.call @helper() : () -> ()
    zado.call @kernel() : () -> ()
    "use.op"() {d = #zado<decorators[#zado.symbol.constant<@decorator> : !zado.generator<() -> ()>]>} : () -> ()
    zado.return
  }
  zado.func @other() {
    zado.call @helper() : () -> ()
    zado.return
  }
  zado.func export @helper() {
    zado.return
  }
  zado.func @decorator() {
    zado.return
  }
  zado.func @unused() {
    zado.return
  }
}
