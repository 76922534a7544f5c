// On a module, lower-pop-to-llvm lowers the module's functions in groups by
// one conversion each; every function comes out as it does when the pass is
// nested on it, with one thread or several.
// RUN: rm -rf %t && mkdir -p %t
// RUN: for f in tail-markers memory stack casts aggregates external-calls intrinsics store-forwarding; do \
// RUN:   zado-opt %S/lower-pop-$f.mlir -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' -o %t/$f.nested.mlir && \
// RUN:   zado-opt %S/lower-pop-$f.mlir -split-input-file --mlir-disable-threading --pass-pipeline='builtin.module(lower-pop-to-llvm)' -o %t/$f.one.mlir && \
// RUN:   zado-opt %S/lower-pop-$f.mlir -split-input-file --pass-pipeline='builtin.module(lower-pop-to-llvm)' -o %t/$f.many.mlir && \
// RUN:   diff %t/$f.nested.mlir %t/$f.one.mlir && diff %t/$f.nested.mlir %t/$f.many.mlir || exit 1; \
// RUN: done

// Errors in several functions of a group are each reported once, in the
// order of the functions, as the nested pass reports them; the functions
// around them still lower.
// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(lower-pop-to-llvm)'
// RUN: zado-opt %s -split-input-file -verify-diagnostics --mlir-disable-threading --pass-pipeline='builtin.module(lower-pop-to-llvm)'
// RUN: not zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' 2> %t/nested.err
// RUN: not zado-opt %s -split-input-file --mlir-disable-threading --pass-pipeline='builtin.module(lower-pop-to-llvm)' 2> %t/one.err
// RUN: not zado-opt %s -split-input-file --pass-pipeline='builtin.module(lower-pop-to-llvm)' 2> %t/many.err
// RUN: diff %t/nested.err %t/one.err
// RUN: diff %t/nested.err %t/many.err

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @first(%a: i64) -> i64 {
    %0 = builtin.unrealized_conversion_cast %a : i64 to index
    %1 = index.add %0, %0
    %2 = builtin.unrealized_conversion_cast %1 : index to i64
    llvm.return %2 : i64
  }
  llvm.func @cast_one(%f: f32) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e4m3fn>
    llvm.return
  }
  llvm.func @between(%a: i64) -> i64 {
    %0 = builtin.unrealized_conversion_cast %a : i64 to index
    %1 = index.mul %0, %0
    %2 = builtin.unrealized_conversion_cast %1 : index to i64
    llvm.return %2 : i64
  }
  // expected-error @+2 {{lower-pop-to-llvm cannot run on operations with CFG regions}}
  // expected-note @+1 {{try running it before lower-control-flow}}
  llvm.func @blocks() {
    llvm.br ^bb1
  ^bb1:
    llvm.return
  }
  llvm.func @declared(i64)
  llvm.func @cast_two(%f: f32) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e5m2>
    llvm.return
  }
  llvm.func @last(%a: i64) {
    %0 = pop.stack_allocation 1 x !zado.scalar<si64>
    %1 = builtin.unrealized_conversion_cast %a : i64 to !zado.scalar<si64>
    pop.store %1, %0 : !zado.pointer<!zado.scalar<si64>>
    llvm.return
  }
  llvm.func @after_last() {
    llvm.return
  }
  llvm.func @p0() {
    llvm.return
  }
  llvm.func @p1() {
    llvm.return
  }
  llvm.func @p2() {
    llvm.return
  }
  llvm.func @p3() {
    llvm.return
  }
  llvm.func @p4() {
    llvm.return
  }
  llvm.func @p5() {
    llvm.return
  }
  llvm.func @p6() {
    llvm.return
  }
  // A later group's own error.
  llvm.func @cast_three(%f: f32) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e4m3fn>
    llvm.return
  }
}

// -----

// The larger second group is lowered first; its error still comes after the
// first group's.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @small_error(%f: f32) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e4m3fn>
    llvm.return
  }
  llvm.func @q0() {
    llvm.return
  }
  llvm.func @q1() {
    llvm.return
  }
  llvm.func @q2() {
    llvm.return
  }
  llvm.func @q3() {
    llvm.return
  }
  llvm.func @q4() {
    llvm.return
  }
  llvm.func @q5() {
    llvm.return
  }
  llvm.func @q6() {
    llvm.return
  }
  llvm.func @large_error(%f: f32) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e5m2>
    llvm.return
  }
  llvm.func @large(%a: i64) -> i64 {
    %0 = builtin.unrealized_conversion_cast %a : i64 to index
    %1 = index.add %0, %0
    %2 = index.add %1, %0
    %3 = index.add %2, %0
    %4 = index.add %3, %0
    %5 = index.add %4, %0
    %6 = index.add %5, %0
    %7 = index.add %6, %0
    %8 = index.add %7, %0
    %9 = index.add %8, %0
    %10 = index.add %9, %0
    %11 = index.add %10, %0
    %12 = index.add %11, %0
    %13 = index.add %12, %0
    %14 = index.add %13, %0
    %15 = index.add %14, %0
    %16 = index.add %15, %0
    %17 = index.add %16, %0
    %18 = index.add %17, %0
    %19 = index.add %18, %0
    %20 = index.add %19, %0
    %21 = index.add %20, %0
    %22 = index.add %21, %0
    %23 = index.add %22, %0
    %24 = index.add %23, %0
    %r = builtin.unrealized_conversion_cast %24 : index to i64
    llvm.return %r : i64
  }
  llvm.func @r0() {
    llvm.return
  }
  llvm.func @r1() {
    llvm.return
  }
  llvm.func @r2() {
    llvm.return
  }
  llvm.func @r3() {
    llvm.return
  }
  llvm.func @r4() {
    llvm.return
  }
  llvm.func @r5() {
    llvm.return
  }
}

// -----

// Functions that fold as they are lowered (a product by one) share a group
// with functions that do not; an error in either kind, and one after both,
// is reported once each, in order, and the functions around them lower.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @folds(%a: i64) -> i64 {
    %0 = builtin.unrealized_conversion_cast %a : i64 to index
    %c1 = index.constant 1
    %1 = index.mul %0, %c1
    %2 = builtin.unrealized_conversion_cast %1 : index to i64
    llvm.return %2 : i64
  }
  llvm.func @plain_error(%f: f32) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e4m3fn>
    llvm.return
  }
  llvm.func @plain(%a: i64) -> i64 {
    %0 = builtin.unrealized_conversion_cast %a : i64 to index
    %1 = index.add %0, %0
    %2 = builtin.unrealized_conversion_cast %1 : index to i64
    llvm.return %2 : i64
  }
  llvm.func @folds_error(%f: f32, %a: i64) -> i64 {
    %0 = builtin.unrealized_conversion_cast %a : i64 to index
    %c1 = index.constant 1
    %1 = index.mul %0, %c1
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    // expected-error @+1 {{illegal conversion}}
    %e = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e5m2>
    %2 = builtin.unrealized_conversion_cast %1 : index to i64
    llvm.return %2 : i64
  }
  llvm.func @folds_again(%a: i64) -> i64 {
    %0 = builtin.unrealized_conversion_cast %a : i64 to index
    %c1 = index.constant 1
    %1 = index.mul %c1, %0
    %2 = builtin.unrealized_conversion_cast %1 : index to i64
    llvm.return %2 : i64
  }
  llvm.func @last_error(%f: f32) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    // expected-error @+1 {{illegal conversion}}
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e4m3fn>
    llvm.return
  }
}
