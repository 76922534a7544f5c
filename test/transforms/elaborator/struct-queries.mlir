// Questions about a struct type asked once it is an instance reference are
// answered from the instance's generator and values.
// RUN: zado-opt --allow-unregistered-dialect --elaborate-generators %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --elaborate-generators --mlir-disable-threading %s | FileCheck %s

// CHECK-LABEL: zado.func @"fields,K=2"()
// CHECK-NEXT: "test.hold"() {v = #zado.param_list<i32, index> : !zado.param_list<type>} : () -> ()
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.struct.generator @S<N: index> = !zado.struct_inst<"S"[N]<N>(x: i32, y: index)>
  zado.generator @fields<K: index>() {
    "test.hold"() {v = #zado.struct_field_types<:!zado.type #zado.genref<@S<K>>> : !zado.param_list<!zado.type>} : () -> ()
    zado.return
  }
  zado.generator export @main() {
    zado.call @fields<2>() : <index>() -> ()
    zado.return
  }
}
