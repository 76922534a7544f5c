// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(lower-global-pop-to-llvm)' | FileCheck %s

// Two calls of one callee share its declaration, which carries the target's
// passthrough entries and the call's attributes.
// CHECK-LABEL: llvm.func @user
// CHECK-COUNT-2: llvm.call @puts(%arg0) : (!llvm.ptr) -> i32
// CHECK: llvm.func @puts(!llvm.ptr {llvm.noundef}) -> i32 attributes {passthrough = ["nounwind", ["target-cpu", "x86-64"]
// CHECK-NOT: llvm.func @puts
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @user(%p: !llvm.ptr) {
    %s = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<si8>>
    %0 = pop.external_call @puts(%s) attributes {argAttrs = [{llvm.noundef}], funcAttrs = ["nounwind"]} : (!zado.pointer<!zado.scalar<si8>>) -> !zado.scalar<si32>
    %1 = pop.external_call @puts(%s) attributes {argAttrs = [{llvm.noundef}], funcAttrs = ["nounwind"]} : (!zado.pointer<!zado.scalar<si8>>) -> !zado.scalar<si32>
    llvm.return
  }
}

// -----

// Variadic arguments: on Apple AArch64 a float narrower than 64 bits goes as
// an integer of its width; a double stays.
// CHECK-LABEL: llvm.func @apple
// CHECK: %[[B:.*]] = llvm.bitcast %arg1 : f32 to i32
// CHECK: llvm.call @printf(%arg0, %[[B]], %arg2) vararg(!llvm.func<i32 (ptr, ...)>)
module attributes {V.target_info = #V.target<triple = "arm64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @apple(%p: !llvm.ptr, %f: f32, %d: f64) {
    %s = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<si8>>
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %y = builtin.unrealized_conversion_cast %d : f64 to !zado.scalar<f64>
    %0 = pop.external_call @printf(%s, %x, %y) (!zado.pointer<!zado.scalar<si8>>) -> !zado.scalar<si32> : (!zado.pointer<!zado.scalar<si8>>, !zado.scalar<f32>, !zado.scalar<f64>) -> !zado.scalar<si32>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  // expected-note @+1 {{see function declaration here}}
  llvm.func @puts(!llvm.ptr) -> i32
  llvm.func @user(%p: !llvm.ptr) {
    %s = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<si8>>
    // expected-error @+1 {{existing function with conflicting attributes}}
    %0 = pop.external_call @puts(%s) : (!zado.pointer<!zado.scalar<si8>>) -> !zado.scalar<si32>
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  // expected-note @+1 {{see function declaration here}}
  llvm.func @puts(!llvm.ptr) -> i64
  llvm.func @user(%p: !llvm.ptr) {
    %s = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<si8>>
    // expected-error @+1 {{existing function with conflicting signature}}
    %0 = pop.external_call @puts(%s) : (!zado.pointer<!zado.scalar<si8>>) -> !zado.scalar<si32>
    llvm.return
  }
}

// -----

// A callee typed to give Never does not return: it is declared void and
// noreturn (once, with the call's own attributes), and its result is poison.
// CHECK-LABEL: llvm.func @stops
// CHECK: llvm.call @exit(%arg0) : (i32) -> ()
// CHECK-NEXT: llvm.mlir.poison : !llvm.struct<()>
// CHECK: llvm.func @exit(i32) attributes {passthrough = ["nounwind", "noreturn", ["target-cpu", "x86-64"]
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @stops(%c: i32) -> !llvm.struct<()> {
    %s = builtin.unrealized_conversion_cast %c : i32 to !zado.scalar<si32>
    %0 = pop.external_call @exit(%s) attributes {funcAttrs = ["nounwind"]} : (!zado.scalar<si32>) -> !zado.never
    %1 = builtin.unrealized_conversion_cast %0 : !zado.never to !llvm.struct<()>
    llvm.return %1 : !llvm.struct<()>
  }
}
