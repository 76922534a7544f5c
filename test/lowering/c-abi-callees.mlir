// Functions that follow the C calling convention take and return structs
// the way C callers pass them: C code compiled by the C compiler calls them.
// REQUIRES: host-x86_64
// RUN: zado-opt %s --lower-zado-to-llvm | FileCheck %s
// RUN: zado-opt %s --lower-zado-to-llvm | zado-translate --mlir-to-llvmir -o %t.ll
// RUN: clang-22 -O1 -Wno-override-module %t.ll %S/Inputs/c-abi-callees.c -o %t.exe
// RUN: %t.exe | FileCheck %s --check-prefix=EXE

// EXE: s3 4 5 6
// EXE-NEXT: d2 4.50 -6.00
// EXE-NEXT: big 15 20 30
// EXE-NEXT: five 11115

// An sret pointer comes first; the attributes of a parameter move with it.
// CHECK-LABEL: llvm.func @add_big(%arg0: !llvm.ptr {llvm.sret = !llvm.struct<(i64, i64, i64)>}, %arg1: !llvm.ptr {llvm.byval = !llvm.struct<(i64, i64, i64)>}, %arg2: !llvm.ptr {llvm.noundef})
// CHECK: llvm.store %{{.*}}, %arg0
// CHECK: llvm.return{{$}}
// CHECK-LABEL: llvm.func @after_five(%arg0: i64, %arg1: i64, %arg2: i64, %arg3: i64, %arg4: i64, %arg5: !llvm.ptr {llvm.byval = !llvm.struct<(i64, i64)>}, %arg6: i64 {llvm.noundef}) -> i64
// CHECK-LABEL: llvm.func @make_s3(%arg0: i8) -> i32
// CHECK-LABEL: llvm.func @scale_d2(%arg0: f64, %arg1: f64, %arg2: f64) -> !llvm.struct<(f64, f64)>

!S3 = !llvm.struct<(i8, i8, i8)>
!D2 = !llvm.struct<(f64, f64)>
!L2 = !llvm.struct<(i64, i64)>
!Big = !llvm.struct<(i64, i64, i64)>

module attributes {
  V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 256>} {
  llvm.func @add_big(%b: !Big, %extra: !llvm.ptr {llvm.noundef}) -> !Big attributes {zado.c_abi} {
    %a = llvm.extractvalue %b[0] : !Big
    %e = llvm.load %extra : !llvm.ptr -> i64
    %s = llvm.add %a, %e : i64
    %r = llvm.insertvalue %s, %b[0] : !Big
    llvm.return %r : !Big
  }

  llvm.func @after_five(%a: i64, %b: i64, %c: i64, %d: i64, %e: i64, %s: !L2, %last: i64 {llvm.noundef}) -> i64 attributes {zado.c_abi} {
    %x = llvm.extractvalue %s[0] : !L2
    %y = llvm.extractvalue %s[1] : !L2
    %0 = llvm.add %a, %b : i64
    %1 = llvm.add %0, %c : i64
    %2 = llvm.add %1, %d : i64
    %3 = llvm.add %2, %e : i64
    %4 = llvm.add %3, %x : i64
    %5 = llvm.add %4, %y : i64
    %6 = llvm.add %5, %last : i64
    llvm.return %6 : i64
  }

  llvm.func @make_s3(%x: i8) -> !S3 attributes {zado.c_abi} {
    %one = llvm.mlir.constant(1 : i8) : i8
    %y = llvm.add %x, %one : i8
    %z = llvm.add %y, %one : i8
    %u = llvm.mlir.undef : !S3
    %0 = llvm.insertvalue %x, %u[0] : !S3
    %1 = llvm.insertvalue %y, %0[1] : !S3
    %2 = llvm.insertvalue %z, %1[2] : !S3
    llvm.return %2 : !S3
  }

  llvm.func @scale_d2(%s: !D2, %k: f64) -> !D2 attributes {zado.c_abi} {
    %a = llvm.extractvalue %s[0] : !D2
    %b = llvm.extractvalue %s[1] : !D2
    %x = llvm.fmul %a, %k : f64
    %y = llvm.fmul %b, %k : f64
    %0 = llvm.insertvalue %x, %s[0] : !D2
    %1 = llvm.insertvalue %y, %0[1] : !D2
    llvm.return %1 : !D2
  }
}
