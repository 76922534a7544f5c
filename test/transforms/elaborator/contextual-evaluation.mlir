// Parameter expressions that need the elaboration: compile-time calls,
// target and environment queries, and struct types, which become references
// to their instances.
// RUN: zado-opt --allow-unregistered-dialect --elaborate-generators %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --elaborate-generators --mlir-disable-threading %s | FileCheck %s

// The instance takes the place of its generator.
// CHECK-NOT:   zado.struct.generator
// CHECK:       zado.struct.instance @"S,T=i32,N=4" = struct_inst<"S"[T, N]<:type i32, 4>(x: i32, y: i32)>
// CHECK-LABEL: zado.func @"user,K=4"() -> index {
// CHECK-NEXT:    %index5 = zado.param.constant = <5>
// CHECK-NEXT:    %target = zado.param.constant: target = <#zado.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">>
// CHECK-NEXT:    %index3 = zado.param.constant = <3>
// CHECK-NEXT:    %string = zado.param.constant: string = <"zelk">
// CHECK-NEXT:    %0 = zado.param.constant: i1 = <1>
// CHECK-NEXT:    %1 = zado.param.constant: i1 = <0>
// CHECK-NEXT:    "test.hold"() {v = #zado.instref<@"S,T=i32,N=4"> : !zado.type} : () -> ()
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">, zado.env = #zado.env<{N = 3 : index, NAME = "zelk" : !zado.string, FLAG}>} {
  zado.generator @addone(%a: index) -> index {
    %one = index.constant 1
    %r = index.add %a, %one
    zado.return %r : index
  }
  zado.struct.generator @S<T: !zado.type, N: index> = !zado.struct_inst<"S"[T, N]<:!zado.type T, N>(x: T, y: i32)>
  zado.generator @user<K>() -> index {
    %a = zado.param.constant = <apply(:(index) -> index @addone, K)>
    %t = zado.param.constant: !zado.target = <current_target()>
    %e = zado.param.constant: index = <get_env("N")>
    %s = zado.param.constant: !zado.string = <get_env("NAME")>
    %f = zado.param.constant: i1 = <get_env("FLAG")>
    %m = zado.param.constant: i1 = <get_env("MISSING")>
    "test.hold"() {v = #zado.genref<@S<:!zado.type i32, K>> : !zado.type} : () -> ()
    zado.return %a : index
  }
  zado.generator export @main() {
    zado.call @user<4>() : <index>() -> index
    zado.return
  }
}
