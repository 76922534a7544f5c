// C-convention calls from a lowered module into C code compiled by the C
// compiler: every class of struct argument and result, the registers the
// earlier arguments use up, and a variadic call.
// REQUIRES: host-x86_64
// RUN: zado-opt %s --test-c-abi-calls | FileCheck %s
// RUN: zado-opt %s --test-c-abi-calls --reconcile-unrealized-casts | zado-translate --mlir-to-llvmir -o %t.ll
// RUN: clang-22 -O1 -Wno-override-module %t.ll %S/Inputs/c-abi-calls.c -o %t.exe
// RUN: %t.exe | FileCheck %s --check-prefix=EXE

// EXE: s3 1 2 3
// EXE-NEXT: d2 1.50 2.50
// EXE-NEXT: m -7 0.25
// EXE-NEXT: f3 1.0 2.0 3.0
// EXE-NEXT: f2 4.0 5.0
// EXE-NEXT: big 100 200 300
// EXE-NEXT: five 1 2 3 4 5 pair 11 12 last 6
// EXE-NEXT: big 101 202 300
// EXE-NEXT: variadic 42 2.50

// The declarations take the lowered types.
// CHECK-DAG: llvm.func @take_f3(f64, f32)
// CHECK-DAG: llvm.func @make_m() -> !llvm.struct<(i64, f64)>
// CHECK-DAG: llvm.func @printf(!llvm.ptr, ...) -> i32

// The slot that turns the i32 result back into a 3-byte struct holds the
// wider of the two; the slot of a pair is the struct of its halves.
// CHECK-LABEL: llvm.func @main
// CHECK-DAG: llvm.alloca %{{.*}} x i32 {alignment = 4 : i64}
// CHECK-DAG: llvm.alloca %{{.*}} x !llvm.struct<(f64, f64)> {alignment = 8 : i64}
// CHECK: llvm.call @make_s3() : () -> i32
// CHECK: llvm.call @make_big(%{{.*}}) : (!llvm.ptr {llvm.sret = !llvm.struct<(i64, i64, i64)>}) -> ()
// CHECK: llvm.call @take_after_five({{.*}}) : (i64, i64, i64, i64, i64, !llvm.ptr {llvm.byval = !llvm.struct<(i64, i64)>}, i64) -> ()
// CHECK: llvm.call @pass_big(%{{.*}}, %{{.*}}, %{{.*}}, %{{.*}}) : (!llvm.ptr {llvm.sret = !llvm.struct<(i64, i64, i64)>}, f64, f64, !llvm.ptr {llvm.byval = !llvm.struct<(i64, i64, i64)>}) -> ()

!S3 = !llvm.struct<(i8, i8, i8)>
!D2 = !llvm.struct<(f64, f64)>
!M = !llvm.struct<(i64, f64)>
!F3 = !llvm.struct<(f32, f32, f32)>
!F2 = !llvm.struct<(f32, f32)>
!L2 = !llvm.struct<(i64, i64)>
!Big = !llvm.struct<(i64, i64, i64)>

module attributes {
  V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 256>,
  llvm.target_triple = "x86_64-unknown-linux-gnu",
  llvm.data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"} {
  llvm.func @make_s3() -> !S3
  llvm.func @make_d2() -> !D2
  llvm.func @make_m() -> !M
  llvm.func @make_f3() -> !F3
  llvm.func @make_f2() -> !F2
  llvm.func @make_l2() -> !L2
  llvm.func @make_big() -> !Big
  llvm.func @take_s3(!S3)
  llvm.func @take_d2(!D2)
  llvm.func @take_m(!M)
  llvm.func @take_f3(!F3)
  llvm.func @take_f2(!F2)
  llvm.func @take_big(!Big)
  llvm.func @take_after_five(i64, i64, i64, i64, i64, !L2, i64)
  llvm.func @pass_big(!D2, !Big) -> !Big
  llvm.func @printf(!llvm.ptr, ...) -> i32
  llvm.mlir.global internal constant @format("variadic %d %.2f\0A\00") {addr_space = 0 : i32}

  llvm.func @main() -> i32 {
    %s3 = llvm.call @make_s3() {test.c_abi} : () -> !S3
    llvm.call @take_s3(%s3) {test.c_abi} : (!S3) -> ()
    %d2 = llvm.call @make_d2() {test.c_abi} : () -> !D2
    llvm.call @take_d2(%d2) {test.c_abi} : (!D2) -> ()
    %m = llvm.call @make_m() {test.c_abi} : () -> !M
    llvm.call @take_m(%m) {test.c_abi} : (!M) -> ()
    %f3 = llvm.call @make_f3() {test.c_abi} : () -> !F3
    llvm.call @take_f3(%f3) {test.c_abi} : (!F3) -> ()
    %f2 = llvm.call @make_f2() {test.c_abi} : () -> !F2
    llvm.call @take_f2(%f2) {test.c_abi} : (!F2) -> ()
    %big = llvm.call @make_big() {test.c_abi} : () -> !Big
    llvm.call @take_big(%big) {test.c_abi} : (!Big) -> ()
    %l2 = llvm.call @make_l2() {test.c_abi} : () -> !L2
    %1 = llvm.mlir.constant(1 : i64) : i64
    %2 = llvm.mlir.constant(2 : i64) : i64
    %3 = llvm.mlir.constant(3 : i64) : i64
    %4 = llvm.mlir.constant(4 : i64) : i64
    %5 = llvm.mlir.constant(5 : i64) : i64
    %6 = llvm.mlir.constant(6 : i64) : i64
    llvm.call @take_after_five(%1, %2, %3, %4, %5, %l2, %6) {test.c_abi} : (i64, i64, i64, i64, i64, !L2, i64) -> ()
    %sum = llvm.call @pass_big(%d2, %big) {test.c_abi} : (!D2, !Big) -> !Big
    llvm.call @take_big(%sum) {test.c_abi} : (!Big) -> ()
    %format = llvm.mlir.addressof @format : !llvm.ptr
    %n = llvm.mlir.constant(42 : i32) : i32
    %x = llvm.mlir.constant(2.5 : f64) : f64
    %printed = llvm.call @printf(%format, %n, %x) vararg(!llvm.func<i32 (ptr, ...)>) {test.c_abi} : (!llvm.ptr, i32, f64) -> i32
    %0 = llvm.mlir.constant(0 : i32) : i32
    llvm.return %0 : i32
  }
}
