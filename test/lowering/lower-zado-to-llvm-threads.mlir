// With threads, lower-zado-to-llvm converts groups of functions on workers
// and those whose constants make globals in the module, in module order;
// every module comes out as the conversion of the whole module on one
// thread makes it, and says what it says.
// RUN: rm -rf %t && mkdir -p %t
// RUN: zado-opt %s -split-input-file --lower-zado-to-llvm --mlir-disable-threading -o %t/one.mlir
// RUN: zado-opt %s -split-input-file --lower-zado-to-llvm -o %t/many.mlir
// RUN: diff %t/one.mlir %t/many.mlir
// RUN: FileCheck %s < %t/many.mlir
// RUN: zado-opt %S/Inputs/lower-zado-to-llvm-threads-errors.mlir -verify-diagnostics --lower-zado-to-llvm --mlir-disable-threading
// RUN: zado-opt %S/Inputs/lower-zado-to-llvm-threads-errors.mlir -verify-diagnostics --lower-zado-to-llvm
// RUN: not zado-opt %S/Inputs/lower-zado-to-llvm-threads-errors.mlir --lower-zado-to-llvm --mlir-disable-threading 2> %t/one.err
// RUN: not zado-opt %S/Inputs/lower-zado-to-llvm-threads-errors.mlir --lower-zado-to-llvm 2> %t/many.err
// RUN: diff %t/one.err %t/many.err

// Functions keep their places among the module's other operations, the
// globals of strings come first in the order their functions make them, and
// calls of a C-convention function pass what C does wherever they convert.
// CHECK-LABEL: module attributes
// CHECK: llvm.mlir.global internal constant @static_string_{{.*}}("late\00")
// CHECK: llvm.mlir.global internal constant @static_string_{{.*}}("early\00")
// CHECK: llvm.func internal @f0(
// CHECK: llvm.func @c_struct(!llvm.ptr {llvm.sret
// CHECK: llvm.func internal @f1(
// CHECK: llvm.func internal @s0(
// CHECK: llvm.func internal @f2(
// CHECK: llvm.func @kept(
// CHECK: llvm.func internal @f3(
// CHECK: llvm.call @c_struct(%{{.*}}) : (!llvm.ptr {llvm.sret
// CHECK: llvm.func internal @s1(
// CHECK: llvm.func internal @f39(
// CHECK-NOT: zado.

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @f0(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 0 : index}> : () -> index
    %m = index.mul %a, %c
    %r = zado.call tail @f1(%m) : (index) -> index
    zado.return %r : index
  }
  zado.func export @c_struct() cabi -> !zado.struct<(i64, i64, i64)> attributes {external} {}
  zado.func @f1(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 1 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @s0() -> !zado.string {
    %s = zado.param.constant: string = <"early">
    zado.return %s : !zado.string
  }
  zado.func @f2(%a: i8, %b: i32) -> i32 {
    %s = zado.struct.create(%a, %b) : !zado.struct<(i8, i32)>
    %e = zado.struct.extract %s[1] : !zado.struct<(i8, i32)>
    zado.return %e : i32
  }
  llvm.func @kept(%a: i64) -> i64 {
    llvm.return %a : i64
  }
  zado.func @f3() {
    %s = zado.call tail @c_struct() : () -> !zado.struct<(i64, i64, i64)>
    zado.return
  }
  zado.func @s1() -> !zado.string {
    %s = zado.param.constant: string = <"late">
    zado.return %s : !zado.string
  }
  zado.func @f4(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 4 : index}> : () -> index
    %m = index.mul %a, %c
    %r = zado.call tail @f5(%m) : (index) -> index
    zado.return %r : index
  }
  zado.func @f5(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 5 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f6(%a: i8, %b: i32) -> i32 {
    %s = zado.struct.create(%a, %b) : !zado.struct<(i8, i32)>
    %e = zado.struct.extract %s[1] : !zado.struct<(i8, i32)>
    zado.return %e : i32
  }
  zado.func @f7() {
    %s = zado.call tail @c_struct() : () -> !zado.struct<(i64, i64, i64)>
    zado.return
  }
  zado.func @f8(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 8 : index}> : () -> index
    %m = index.mul %a, %c
    %r = zado.call tail @f9(%m) : (index) -> index
    zado.return %r : index
  }
  zado.func @f9(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 9 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f10(%a: i8, %b: i32) -> i32 {
    %s = zado.struct.create(%a, %b) : !zado.struct<(i8, i32)>
    %e = zado.struct.extract %s[1] : !zado.struct<(i8, i32)>
    zado.return %e : i32
  }
  zado.func @f11() {
    %s = zado.call tail @c_struct() : () -> !zado.struct<(i64, i64, i64)>
    zado.return
  }
  zado.func @f12(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 12 : index}> : () -> index
    %m = index.mul %a, %c
    %r = zado.call tail @f13(%m) : (index) -> index
    zado.return %r : index
  }
  zado.func @f13(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 13 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f14(%a: i8, %b: i32) -> i32 {
    %s = zado.struct.create(%a, %b) : !zado.struct<(i8, i32)>
    %e = zado.struct.extract %s[1] : !zado.struct<(i8, i32)>
    zado.return %e : i32
  }
  zado.func @f15() {
    %s = zado.call tail @c_struct() : () -> !zado.struct<(i64, i64, i64)>
    zado.return
  }
  zado.func @f16(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 16 : index}> : () -> index
    %m = index.mul %a, %c
    %r = zado.call tail @f17(%m) : (index) -> index
    zado.return %r : index
  }
  zado.func @f17(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 17 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f18(%a: i8, %b: i32) -> i32 {
    %s = zado.struct.create(%a, %b) : !zado.struct<(i8, i32)>
    %e = zado.struct.extract %s[1] : !zado.struct<(i8, i32)>
    zado.return %e : i32
  }
  zado.func @f19() {
    %s = zado.call tail @c_struct() : () -> !zado.struct<(i64, i64, i64)>
    zado.return
  }
  zado.func @f20(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 20 : index}> : () -> index
    %m = index.mul %a, %c
    %r = zado.call tail @f21(%m) : (index) -> index
    zado.return %r : index
  }
  zado.func @f21(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 21 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f22(%a: i8, %b: i32) -> i32 {
    %s = zado.struct.create(%a, %b) : !zado.struct<(i8, i32)>
    %e = zado.struct.extract %s[1] : !zado.struct<(i8, i32)>
    zado.return %e : i32
  }
  zado.func @f23() {
    %s = zado.call tail @c_struct() : () -> !zado.struct<(i64, i64, i64)>
    zado.return
  }
  zado.func @f24(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 24 : index}> : () -> index
    %m = index.mul %a, %c
    %r = zado.call tail @f25(%m) : (index) -> index
    zado.return %r : index
  }
  zado.func @f25(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 25 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f26(%a: i8, %b: i32) -> i32 {
    %s = zado.struct.create(%a, %b) : !zado.struct<(i8, i32)>
    %e = zado.struct.extract %s[1] : !zado.struct<(i8, i32)>
    zado.return %e : i32
  }
  zado.func @f27() {
    %s = zado.call tail @c_struct() : () -> !zado.struct<(i64, i64, i64)>
    zado.return
  }
  zado.func @f28(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 28 : index}> : () -> index
    %m = index.mul %a, %c
    %r = zado.call tail @f29(%m) : (index) -> index
    zado.return %r : index
  }
  zado.func @f29(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 29 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f30(%a: i8, %b: i32) -> i32 {
    %s = zado.struct.create(%a, %b) : !zado.struct<(i8, i32)>
    %e = zado.struct.extract %s[1] : !zado.struct<(i8, i32)>
    zado.return %e : i32
  }
  zado.func @f31() {
    %s = zado.call tail @c_struct() : () -> !zado.struct<(i64, i64, i64)>
    zado.return
  }
  zado.func @f32(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 32 : index}> : () -> index
    %m = index.mul %a, %c
    %r = zado.call tail @f33(%m) : (index) -> index
    zado.return %r : index
  }
  zado.func @f33(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 33 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f34(%a: i8, %b: i32) -> i32 {
    %s = zado.struct.create(%a, %b) : !zado.struct<(i8, i32)>
    %e = zado.struct.extract %s[1] : !zado.struct<(i8, i32)>
    zado.return %e : i32
  }
  zado.func @f35() {
    %s = zado.call tail @c_struct() : () -> !zado.struct<(i64, i64, i64)>
    zado.return
  }
  zado.func @f36(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 36 : index}> : () -> index
    %m = index.mul %a, %c
    %r = zado.call tail @f37(%m) : (index) -> index
    zado.return %r : index
  }
  zado.func @f37(%a: index) -> index {
    %c = "zado.param.constant"() <{value = 37 : index}> : () -> index
    %r = index.add %a, %c
    zado.return %r : index
  }
  zado.func @f38(%a: i8, %b: i32) -> i32 {
    %s = zado.struct.create(%a, %b) : !zado.struct<(i8, i32)>
    %e = zado.struct.extract %s[1] : !zado.struct<(i8, i32)>
    zado.return %e : i32
  }
  zado.func @f39() {
    %s = zado.call tail @c_struct() : () -> !zado.struct<(i64, i64, i64)>
    zado.return
  }
}
