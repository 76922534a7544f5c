// A body's parameter definitions are elaborated before the operations that
// use them, in the order they depend on each other, wherever they stand in
// the body.
// RUN: zado-opt --elaborate-generators %s | FileCheck %s
// RUN: zado-opt --elaborate-generators=use-parametric-interpret=true %s | FileCheck %s

// CHECK-LABEL: zado.func export @main() -> index {
// CHECK-NEXT:    %index9 = zado.param.constant = <9>
// CHECK-NEXT:    zado.return %index9 : index
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @addone(%a: index) -> index {
    %one = index.constant 1
    %r = index.add %a, %one
    zado.return %r : index
  }
  zado.generator export @main() -> index {
    %c = zado.param.constant = <add(M, R)>
    zado.param.declare M: index = <add(R, -1)>
    zado.param.apply R = [(index) -> index: @addone](4)
    zado.return %c : index
  }
}
