// The roots of a nested module and the target it inherits.
// RUN: zado-opt --pass-pipeline='builtin.module(builtin.module(elaborate-generators))' %s | FileCheck %s

// Without an exported root every parameterless generator is a root; a
// module that names no target takes its enclosing module's, and an
// environment is added when there is none.
// CHECK-LABEL: module @outer
// CHECK: module @inner attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu"{{.*}}>, zado.env = #zado.env<{}>}
// CHECK-DAG: zado.func @first()
// CHECK-DAG: zado.func @second()
module @outer attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  module @inner {
    zado.generator @first() {
      zado.return
    }
    zado.generator @second() {
      zado.return
    }
    zado.generator @unused<N>() {
      zado.return
    }
  }
}

