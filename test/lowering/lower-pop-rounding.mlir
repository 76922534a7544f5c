// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' | FileCheck %s
// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' \
// RUN:   | mlir-opt -split-input-file --allow-unregistered-dialect --reconcile-unrealized-casts \
// RUN:   | mlir-translate -split-input-file --allow-unregistered-dialect --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// Float rounding calls the overloaded intrinsics (round: halfway to even);
// integers are their own rounding. Floor division: float divide then floor,
// unsigned divide, and the signed quotient corrected toward -infinity.
// CHECK-LABEL: llvm.func @rounding
// CHECK-DAG: llvm.call_intrinsic "llvm.ceil"(%arg0) : (vector<8xf16>) -> vector<8xf16>
// CHECK-DAG: llvm.call_intrinsic "llvm.floor"(%arg1) : (f32) -> f32
// CHECK-DAG: llvm.call_intrinsic "llvm.roundeven"(%arg1) : (f32) -> f32
// CHECK-DAG: llvm.call_intrinsic "llvm.trunc"(%arg1) : (f32) -> f32
// CHECK-DAG: %[[Q:.*]] = llvm.fdiv %arg2, %arg2 : f64
// CHECK-DAG: llvm.call_intrinsic "llvm.floor"(%[[Q]]) : (f64) -> f64
// CHECK-DAG: llvm.udiv %arg3, %arg3 : i8
// CHECK-NOT: pop.
// IR-LABEL: define void @rounding
// IR: call float @llvm.roundeven.f32(float
// IR: call void @sink({{.*}}, <4 x i32> %4)
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @sink(vector<8xf16>, f32, f32, f32, f64, i8, vector<4xi32>)
  llvm.func @rounding(%h: vector<8xf16>, %f: f32, %d: f64, %u: i8, %v: vector<4xi32>) {
    %a = builtin.unrealized_conversion_cast %h : vector<8xf16> to !zado.simd<8, f16>
    %b = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %c = builtin.unrealized_conversion_cast %d : f64 to !zado.scalar<f64>
    %e = builtin.unrealized_conversion_cast %u : i8 to !zado.scalar<ui8>
    %g = builtin.unrealized_conversion_cast %v : vector<4xi32> to !zado.simd<4, si32>
    %0 = pop.ceil %a : !zado.simd<8, f16>
    %1 = pop.floor %b : !zado.scalar<f32>
    %2 = pop.round %b : !zado.scalar<f32>
    %3 = pop.trunc %b : !zado.scalar<f32>
    %4 = pop.floordiv %c, %c : !zado.scalar<f64>
    %5 = pop.floordiv %e, %e : !zado.scalar<ui8>
    %6 = pop.floor %g : !zado.simd<4, si32>
    %c0 = builtin.unrealized_conversion_cast %0 : !zado.simd<8, f16> to vector<8xf16>
    %c1 = builtin.unrealized_conversion_cast %1 : !zado.scalar<f32> to f32
    %c2 = builtin.unrealized_conversion_cast %2 : !zado.scalar<f32> to f32
    %c3 = builtin.unrealized_conversion_cast %3 : !zado.scalar<f32> to f32
    %c4 = builtin.unrealized_conversion_cast %4 : !zado.scalar<f64> to f64
    %c5 = builtin.unrealized_conversion_cast %5 : !zado.scalar<ui8> to i8
    %c6 = builtin.unrealized_conversion_cast %6 : !zado.simd<4, si32> to vector<4xi32>
    llvm.call @sink(%c0, %c1, %c2, %c3, %c4, %c5, %c6) : (vector<8xf16>, f32, f32, f32, f64, i8, vector<4xi32>) -> ()
    llvm.return
  }
}

// -----

// Signed floor division of vectors uses splat constants 0 and width - 1.
// CHECK-LABEL: llvm.func @signed_floordiv
// CHECK: %[[Q:.*]] = llvm.sdiv %arg0, %arg1 : vector<4xi64>
// CHECK-NEXT: %[[P:.*]] = llvm.mul %[[Q]], %arg1 : vector<4xi64>
// CHECK-NEXT: %[[E:.*]] = llvm.icmp "eq" %[[P]], %arg0 : vector<4xi64>
// CHECK-NEXT: %[[X:.*]] = llvm.xor %arg0, %arg1 : vector<4xi64>
// CHECK-NEXT: %[[Z:.*]] = llvm.mlir.constant(dense<0> : vector<4xi64>) : vector<4xi64>
// CHECK-NEXT: %[[S:.*]] = llvm.mlir.constant(dense<63> : vector<4xi64>) : vector<4xi64>
// CHECK-NEXT: %[[D:.*]] = llvm.ashr %[[X]], %[[S]] : vector<4xi64>
// CHECK-NEXT: %[[C:.*]] = llvm.select %[[E]], %[[Z]], %[[D]] : vector<4xi1>, vector<4xi64>
// CHECK-NEXT: %[[R:.*]] = llvm.add %[[Q]], %[[C]] : vector<4xi64>
// CHECK-LABEL: llvm.func @index_floordiv
// CHECK: llvm.mlir.constant(31 : i32) : i32
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256, index_bit_width = 32>} {
  llvm.func @signed_floordiv(%a: vector<4xi64>, %b: vector<4xi64>) -> vector<4xi64> {
    %x = builtin.unrealized_conversion_cast %a : vector<4xi64> to !zado.simd<4, si64>
    %y = builtin.unrealized_conversion_cast %b : vector<4xi64> to !zado.simd<4, si64>
    %0 = pop.floordiv %x, %y : !zado.simd<4, si64>
    %1 = builtin.unrealized_conversion_cast %0 : !zado.simd<4, si64> to vector<4xi64>
    llvm.return %1 : vector<4xi64>
  }
  llvm.func @index_floordiv(%a: i32, %b: i32) -> i32 {
    %x = builtin.unrealized_conversion_cast %a : i32 to !zado.scalar<index>
    %y = builtin.unrealized_conversion_cast %b : i32 to !zado.scalar<index>
    %0 = pop.floordiv %x, %y : !zado.scalar<index>
    %1 = builtin.unrealized_conversion_cast %0 : !zado.scalar<index> to i32
    llvm.return %1 : i32
  }
}
