// RUN: zado-opt --allow-unregistered-dialect --mlir-disable-threading --pass-pipeline='builtin.module(builtin.module(zado.func(lower-arg-conventions)))' %s | FileCheck %s

// One pass copy lowers every function here in turn. The calls of one callee
// lower alike under one target and apart under another: each call keeps the
// callee type its own lowering gives, whichever call of that callee came
// first.
// CHECK-LABEL: zado.func @host(
// CHECK: zado.call @g(%arg0) : (!zado.pointer<i32>) -> ()
// CHECK-NEXT: zado.call @g(%arg0) : (!zado.pointer<i32>) -> ()
// CHECK-LABEL: zado.func @apple(
// CHECK: zado.call @g(%[[SLOT:.*]]) : (!zado.pointer<pointer<i32>> read_mem) -> ()
// CHECK-LABEL: zado.func @host_again(
// CHECK: zado.call @g(%arg0) : (!zado.pointer<i32>) -> ()
module {
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @host(%p: !zado.pointer<i32>) {
  zado.call @g(%p) : (!zado.pointer<i32>) -> ()
  zado.call @g(%p) : (!zado.pointer<i32>) -> ()
  zado.return
}
}
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @apple(%p: !zado.pointer<i32>) {
  zado.call @g(%p) : (!zado.pointer<i32>) -> ()
  zado.return
}
}
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @host_again(%p: !zado.pointer<i32>) {
  zado.call @g(%p) : (!zado.pointer<i32>) -> ()
  zado.return
}
}
}
