// A failed elaboration of the parametric variant writes no concrete code:
// the module keeps its generators and loses its functions, its own
// included.
// RUN: not zado-opt --elaborate-generators=use-parametric-interpret=true --mlir-print-ir-after-failure %s 2>&1 | FileCheck %s

// CHECK: error: function instantiation failed 1
// CHECK: IR Dump After
// CHECK-NOT: zado.func
// CHECK: zado.generator export @main()
// CHECK-NOT: zado.func
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.func @helper() {
    zado.return
  }
  zado.generator export @main() {
    zado.call @helper() : () -> ()
    zado.param.assert <false>, "root"
    zado.return
  }
}
