// RUN: zado-opt %s --pass-pipeline='builtin.module(lower-global-pop-to-llvm)' | FileCheck %s
// RUN: zado-opt %s --pass-pipeline='builtin.module(lower-global-pop-to-llvm,llvm.func(lower-pop-to-llvm))' \
// RUN:   | mlir-opt --allow-unregistered-dialect --reconcile-unrealized-casts \
// RUN:   | mlir-translate --allow-unregistered-dialect --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// A 24-byte struct goes to x86-64 C functions as a pointer to a copy
// (`llvm.byval`) and comes back through a leading `llvm.sret` slot, which
// the call's result is loaded from. The source's argument attributes land on
// each argument's own parameter, after the sret one; a variadic call's extra
// arguments take none of them, but a by-value copy is marked on the call.
// CHECK-LABEL: llvm.func @by_memory
// CHECK: llvm.store %arg1, %[[COPY:.*]] : !llvm.struct<(i64, i64, i64)>, !llvm.ptr
// CHECK: llvm.call @make(%[[SLOT:.*]], %arg0, %[[COPY]]) : (!llvm.ptr, i32, !llvm.ptr) -> ()
// CHECK: llvm.load %[[SLOT]] : !llvm.ptr -> !llvm.struct<(i64, i64, i64)>
// CHECK: llvm.call @log(%{{.*}}, %{{.*}}) vararg(!llvm.func<void (i32, ...)>) : (i32, !llvm.ptr {llvm.byval = !llvm.struct<(i64, i64, i64)>}) -> ()
// CHECK-DAG: llvm.func @make(!llvm.ptr {llvm.sret = !llvm.struct<(i64, i64, i64)>}, i32 {llvm.noundef}, !llvm.ptr {llvm.byval = !llvm.struct<(i64, i64, i64)>, llvm.noundef})
// CHECK-DAG: llvm.func @log(i32 {llvm.noundef}, ...)
// IR-LABEL: define void @by_memory
// IR: call void @make(ptr %[[S:[0-9]+]], i32 %{{.*}}, ptr %{{.*}})
// IR: load { i64, i64, i64 }, ptr %[[S]]
// IR: call void (i32, ...) @log(i32 %{{.*}}, ptr byval({ i64, i64, i64 }) %{{.*}})
// IR: declare void @make(ptr sret({ i64, i64, i64 }), i32 noundef, ptr noundef byval({ i64, i64, i64 }))
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @by_memory(%i: i32, %v: !llvm.struct<(i64, i64, i64)>) {
    %n = builtin.unrealized_conversion_cast %i : i32 to !zado.scalar<si32>
    %s = builtin.unrealized_conversion_cast %v : !llvm.struct<(i64, i64, i64)> to !zado.struct<(!zado.scalar<si64>, !zado.scalar<si64>, !zado.scalar<si64>)>
    %0 = pop.external_call @make(%n, %s) attributes {argAttrs = [{llvm.noundef}, {llvm.noundef}]} : (!zado.scalar<si32>, !zado.struct<(!zado.scalar<si64>, !zado.scalar<si64>, !zado.scalar<si64>)>) -> !zado.struct<(!zado.scalar<si64>, !zado.scalar<si64>, !zado.scalar<si64>)>
    pop.external_call @log(%n, %0) (!zado.scalar<si32>) -> () attributes {argAttrs = [{llvm.noundef}]} : (!zado.scalar<si32>, !zado.struct<(!zado.scalar<si64>, !zado.scalar<si64>, !zado.scalar<si64>)>) -> ()
    llvm.return
  }
}
