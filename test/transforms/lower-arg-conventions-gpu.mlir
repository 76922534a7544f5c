// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(zado.func(lower-arg-conventions))' %s | FileCheck %s

// Apple GPUs take no pointer by value: it moves into memory, at the
// definition and at the call.
// CHECK-LABEL: zado.func @apple(%arg0: !zado.pointer<pointer<i32>> read_mem) {
// CHECK: %[[P:.*]] = pop.load %arg0
// CHECK-NEXT: %[[SLOT:.*]] = pop.stack_allocation 1 x pointer<i32>
// CHECK-NEXT: pop.store %[[P]], %[[SLOT]]
// CHECK-NEXT: zado.call @g(%[[SLOT]]) : (!zado.pointer<pointer<i32>> read_mem) -> ()
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @apple(%p: !zado.pointer<i32>) {
  zado.call @g(%p) : (!zado.pointer<i32>) -> ()
  zado.return
}
}

// -----

// Other GPUs take a struct holding a pointer through memory, and never
// promote it.
// CHECK-LABEL: zado.func @nvptx(%arg0: !zado.pointer<struct<(pointer<i8>, i32)>> read_mem, %arg1: !zado.pointer<struct<(pointer<i8>, i32)>> read_mem) {
module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {
zado.func @nvptx(%s: !zado.struct<(!zado.pointer<i8>, i32)>, %m: !zado.pointer<!zado.struct<(!zado.pointer<i8>, i32)>> read_mem) {
  "test.use"(%s, %m) : (!zado.struct<(!zado.pointer<i8>, i32)>, !zado.pointer<!zado.struct<(!zado.pointer<i8>, i32)>>) -> ()
  zado.return
}
}
