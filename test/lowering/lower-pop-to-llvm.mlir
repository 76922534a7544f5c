// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' | FileCheck %s

// index operations become LLVM arithmetic of the target's index width; the
// module-level pop operations are left to the global lowering.
// CHECK-LABEL: llvm.func @index_and_globals
// CHECK-NEXT: %[[C:.*]] = llvm.mlir.constant(3 : i32) : i32
// CHECK-NEXT: %[[I:.*]] = builtin.unrealized_conversion_cast %[[C]] : i32 to index
// CHECK-NEXT: pop.global_alloc "g"
// CHECK-NEXT: pop.aligned_alloc %[[I]], %[[I]]
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256, index_bit_width = 32>} {
  llvm.func @index_and_globals() {
    %0 = index.constant 3
    %1 = pop.global_alloc "g" 1 x !zado.scalar<si32> align 4 = <7>
    %2 = pop.aligned_alloc %0, %0 : <si8>
    llvm.return
  }
}

// -----

// Intrinsics of the Apple GPU toolchain stay on every target.
// CHECK-LABEL: llvm.func @air_intrinsic
// CHECK: pop.call_llvm_intrinsic side_effecting<0> "llvm.air.fmax"
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @air_intrinsic(%a: f32) {
    %v = builtin.unrealized_conversion_cast %a : f32 to !zado.scalar<f32>
    %0 = pop.call_llvm_intrinsic side_effecting<0> "llvm.air.fmax", (%v, %v) : (!zado.scalar<f32>, !zado.scalar<f32>) -> !zado.scalar<f32>
    llvm.return
  }
}

// -----

// On Apple GPUs min, max, atomics and the casts that the AIR conversions
// handle stay in place.
// CHECK-LABEL: llvm.func @apple_gpu
// CHECK-NEXT: builtin.unrealized_conversion_cast
// CHECK-NEXT: pop.raz
// CHECK-NEXT: pop.min
// CHECK-NEXT: pop.cast %{{.*}} : !zado.scalar<f32> to !zado.scalar<f64>
// CHECK-NEXT: pop.cast %{{.*}} : !zado.scalar<f32> to !zado.scalar<si32>
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m3", simd_bit_width = 128>} {
  llvm.func @apple_gpu(%a: f32) {
    %v = builtin.unrealized_conversion_cast %a : f32 to !zado.scalar<f32>
    %0 = pop.raz %v, %v : !zado.scalar<f32>
    %1 = pop.min %v, %v : !zado.scalar<f32>
    %2 = pop.cast %v : !zado.scalar<f32> to !zado.scalar<f64>
    %3 = pop.cast %v : !zado.scalar<f32> to !zado.scalar<si32>
    llvm.return
  }
}

// -----

// A declaration changes nothing, even without a target.
// CHECK-LABEL: llvm.func @declaration
llvm.func @declaration(i32)

// -----

// expected-error @+1 {{could not find an enclosing target specification}}
llvm.func @no_target() {
  llvm.return
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  // expected-error @+2 {{lower-pop-to-llvm cannot run on operations with CFG regions}}
  // expected-note @+1 {{try running it before lower-control-flow}}
  llvm.func @blocks() {
    llvm.br ^bb1
  ^bb1:
    llvm.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256, index_bit_width = 0>} {
  // expected-error @+1 {{target description has an invalid index bit width: 0}}
  llvm.func @bad_index_width() {
    llvm.return
  }
}

// -----

// Operations nested in a region, and a cast of a cast back folded away
// before the conversion, in a function of llvm operations around them.
// CHECK-LABEL: llvm.func @nested_and_folded
// CHECK-SAME: (%[[P:.*]]: !llvm.ptr, %{{.*}}: i1)
// CHECK: %[[V:.*]] = llvm.load %[[P]] {alignment = 4 : i64} : !llvm.ptr -> i64
// CHECK-NEXT: %[[B:.*]] = builtin.unrealized_conversion_cast %[[V]] : i64 to index
// CHECK: hlcf.if
// CHECK-NEXT: %[[X:.*]] = llvm.load %[[P]] {alignment = 4 : i64} : !llvm.ptr -> i64
// CHECK-NEXT: llvm.add %[[X]], %[[V]] : i64
// CHECK: } else {
// CHECK-NEXT: hlcf.yield %[[B]] : index
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @nested_and_folded(%p: !llvm.ptr, %c: i1) -> i64 {
    %q = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<index>
    %f = builtin.unrealized_conversion_cast %c : i1 to !zado.scalar<bool>
    %v = pop.load %q : !zado.pointer<index>
    %a = builtin.unrealized_conversion_cast %v : index to i64
    %b = builtin.unrealized_conversion_cast %a : i64 to index
    %s = llvm.add %a, %a : i64
    %w = hlcf.if %f -> index {
      %x = pop.load %q : !zado.pointer<index>
      %y = index.add %x, %b
      hlcf.yield %y : index
    } else {
      hlcf.yield %b : index
    }
    %r = builtin.unrealized_conversion_cast %w : index to i64
    %t = llvm.add %r, %s : i64
    llvm.return %t : i64
  }
}
