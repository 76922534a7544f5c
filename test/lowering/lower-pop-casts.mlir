// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' | FileCheck %s
// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' \
// RUN:   | mlir-opt -split-input-file --allow-unregistered-dialect --reconcile-unrealized-casts \
// RUN:   | mlir-translate -split-input-file --allow-unregistered-dialect --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// The general table by element kind and width; same-width integer casts and
// identity casts are no operation. bool extends as unsigned and sub-byte
// integers by their own widths.
// CHECK-LABEL: llvm.func @generic
// CHECK-DAG: llvm.sext %{{.*}} : vector<4xi8> to vector<4xi32>
// CHECK-DAG: llvm.zext %{{.*}} : i8 to i32
// CHECK-DAG: llvm.zext %{{.*}} : i1 to i8
// CHECK-DAG: llvm.trunc %{{.*}} : i8 to i1
// CHECK-DAG: llvm.sext %{{.*}} : i4 to i8
// CHECK-DAG: llvm.sext %{{.*}} : i32 to i64
// CHECK-DAG: llvm.uitofp %{{.*}} : i1 to f32
// CHECK-DAG: llvm.fptoui %{{.*}} : f32 to i1
// CHECK-DAG: llvm.fptosi %{{.*}} : f64 to i32
// CHECK-DAG: llvm.fptoui %{{.*}} : f64 to i32
// CHECK-DAG: llvm.fpext %{{.*}} : f16 to f32
// CHECK-DAG: llvm.fptrunc %{{.*}} : f64 to bf16
// CHECK-DAG: llvm.sitofp %{{.*}} : i32 to f64
// CHECK-NOT: pop.
// IR-LABEL: define void @generic
// IR: sext <4 x i8> %{{.*}} to <4 x i32>
// IR: call void @sink({{.*}}, i8 %1, i8 %2, i1 %3)
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256, index_bit_width = 32>} {
  llvm.func @sink(vector<4xi32>, i32, i8, i1, i8, i64, f32, i1, i32, i32, f32, bf16, f64, i8, i8, i1)
  llvm.func @generic(%v: vector<4xi8>, %u: i8, %s: i8, %b: i1, %n: i4, %f: f32, %k: i1, %d: f64, %h: f16, %i: i32) {
    %v4 = builtin.unrealized_conversion_cast %v : vector<4xi8> to !zado.simd<4, si8>
    %u8 = builtin.unrealized_conversion_cast %u : i8 to !zado.scalar<ui8>
    %b1 = builtin.unrealized_conversion_cast %b : i1 to !zado.scalar<bool>
    %s4 = builtin.unrealized_conversion_cast %n : i4 to !zado.scalar<si4>
    %si8 = builtin.unrealized_conversion_cast %s : i8 to !zado.scalar<si8>
    %x = builtin.unrealized_conversion_cast %i : i32 to !zado.scalar<index>
    %f32 = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %f64 = builtin.unrealized_conversion_cast %d : f64 to !zado.scalar<f64>
    %f16 = builtin.unrealized_conversion_cast %h : f16 to !zado.scalar<f16>
    %0 = pop.cast %v4 : !zado.simd<4, si8> to !zado.simd<4, si32>
    %1 = pop.cast %u8 : !zado.scalar<ui8> to !zado.scalar<si32>
    %2 = pop.cast %b1 : !zado.scalar<bool> to !zado.scalar<si8>
    %3 = pop.cast %si8 : !zado.scalar<si8> to !zado.scalar<bool>
    %4 = pop.cast %s4 : !zado.scalar<si4> to !zado.scalar<si8>
    %5 = pop.cast %x : !zado.scalar<index> to !zado.scalar<si64>
    %6 = pop.cast %b1 : !zado.scalar<bool> to !zado.scalar<f32>
    %7 = pop.cast %f32 : !zado.scalar<f32> to !zado.scalar<bool>
    %8 = pop.cast %f64 : !zado.scalar<f64> to !zado.scalar<index>
    %9 = pop.cast %f64 : !zado.scalar<f64> to !zado.scalar<uindex>
    %10 = pop.cast %f16 : !zado.scalar<f16> to !zado.scalar<f32>
    %11 = pop.cast %f64 : !zado.scalar<f64> to !zado.scalar<bf16>
    %12 = pop.cast %x : !zado.scalar<index> to !zado.scalar<f64>
    %13 = pop.cast %u8 : !zado.scalar<ui8> to !zado.scalar<si8>
    %14 = pop.cast %si8 : !zado.scalar<si8> to !zado.scalar<si8>
    %15 = pop.cast %b1 : !zado.scalar<bool> to !zado.scalar<bool>
    %c0 = builtin.unrealized_conversion_cast %0 : !zado.simd<4, si32> to vector<4xi32>
    %c1 = builtin.unrealized_conversion_cast %1 : !zado.scalar<si32> to i32
    %c2 = builtin.unrealized_conversion_cast %2 : !zado.scalar<si8> to i8
    %c3 = builtin.unrealized_conversion_cast %3 : !zado.scalar<bool> to i1
    %c4 = builtin.unrealized_conversion_cast %4 : !zado.scalar<si8> to i8
    %c5 = builtin.unrealized_conversion_cast %5 : !zado.scalar<si64> to i64
    %c6 = builtin.unrealized_conversion_cast %6 : !zado.scalar<f32> to f32
    %c7 = builtin.unrealized_conversion_cast %7 : !zado.scalar<bool> to i1
    %c8 = builtin.unrealized_conversion_cast %8 : !zado.scalar<index> to i32
    %c9 = builtin.unrealized_conversion_cast %9 : !zado.scalar<uindex> to i32
    %c10 = builtin.unrealized_conversion_cast %10 : !zado.scalar<f32> to f32
    %c11 = builtin.unrealized_conversion_cast %11 : !zado.scalar<bf16> to bf16
    %c12 = builtin.unrealized_conversion_cast %12 : !zado.scalar<f64> to f64
    %c13 = builtin.unrealized_conversion_cast %13 : !zado.scalar<si8> to i8
    %c14 = builtin.unrealized_conversion_cast %14 : !zado.scalar<si8> to i8
    %c15 = builtin.unrealized_conversion_cast %15 : !zado.scalar<bool> to i1
    llvm.call @sink(%c0, %c1, %c2, %c3, %c4, %c5, %c6, %c7, %c8, %c9, %c10, %c11, %c12, %c13, %c14, %c15) : (vector<4xi32>, i32, i8, i1, i8, i64, f32, i1, i32, i32, f32, bf16, f64, i8, i8, i1) -> ()
    llvm.return
  }
}

// -----

// NVPTX with native float8 conversions: f32 pairs through the PTX packing
// conversion (a scalar puts 0.0 in the high byte), bytes back to f16 pairs.
// CHECK-LABEL: llvm.func @ptx
// CHECK: %[[Z:.*]] = llvm.mlir.constant(0.000000e+00 : f32) : f32
// CHECK-NEXT: %[[P:.*]] = llvm.inline_asm asm_dialect = att "cvt.rn.satfinite.e5m2x2.f32 $0, $1, $2;", "=h,f,f" %[[Z]], %arg0 : (f32, f32) -> i16
// CHECK-NEXT: llvm.trunc %[[P]] : i16 to i8
// CHECK: llvm.mlir.undef : vector<2xi16>
// CHECK-COUNT-2: llvm.inline_asm asm_dialect = att "cvt.rn.satfinite.e4m3x2.f32 $0, $1, $2;", "=h,f,f"
// CHECK: llvm.bitcast %{{.*}} : vector<2xi16> to vector<4xi8>
// CHECK: llvm.bitcast %{{.*}} : vector<4xi8> to vector<2xi16>
// CHECK-COUNT-2: llvm.inline_asm asm_dialect = att "cvt.rn.f16x2.e4m3x2 $0, $1;", "=r,h"
// CHECK: llvm.bitcast %{{.*}} : vector<2xi32> to vector<4xf16>
// IR-LABEL: define void @ptx
// IR: call i16 asm "cvt.rn.satfinite.e5m2x2.f32 $0, $1, $2;", "=h,f,f"(float 0.000000e+00, float %0)
module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_90a", simd_bit_width = 128>} {
  llvm.func @sink(i8, vector<4xi8>, vector<4xf16>)
  llvm.func @ptx(%f: f32, %v: vector<4xf32>, %b: vector<4xi8>) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %y = builtin.unrealized_conversion_cast %v : vector<4xf32> to !zado.simd<4, f32>
    %z = builtin.unrealized_conversion_cast %b : vector<4xi8> to !zado.simd<4, f8e4m3fn>
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f8e5m2>
    %1 = pop.cast %y : !zado.simd<4, f32> to !zado.simd<4, f8e4m3fn>
    %2 = pop.cast %z : !zado.simd<4, f8e4m3fn> to !zado.simd<4, f16>
    %c0 = builtin.unrealized_conversion_cast %0 : !zado.scalar<f8e5m2> to i8
    %c1 = builtin.unrealized_conversion_cast %1 : !zado.simd<4, f8e4m3fn> to vector<4xi8>
    %c2 = builtin.unrealized_conversion_cast %2 : !zado.simd<4, f16> to vector<4xf16>
    llvm.call @sink(%c0, %c1, %c2) : (i8, vector<4xi8>, vector<4xf16>) -> ()
    llvm.return
  }
}

// -----

// AMDGPU with float8 conversions: values are clamped to the finite range
// (NaN kept), packed four at a time, and unpacked two at a time; gfx942 with
// `fast` rounds f32 to bf16 with its own instructions.
// CHECK-LABEL: llvm.func @amdgpu
// CHECK: llvm.mlir.constant(dense<2.400000e+02> : vector<4xf32>)
// CHECK: llvm.intr.maxnum
// CHECK: llvm.intr.minnum
// CHECK: llvm.fcmp "uno" %arg0, %arg0 : vector<4xf32>
// CHECK: llvm.call_intrinsic "llvm.amdgcn.cvt.pk.fp8.f32"(%{{.*}}, %{{.*}}, %{{.*}}, %{{.*}}) : (f32, f32, i32, i1) -> i32
// CHECK: llvm.call_intrinsic "llvm.amdgcn.cvt.pk.fp8.f32"
// CHECK: llvm.bitcast %{{.*}} : vector<1xi32> to vector<4xi8>
// CHECK: llvm.call_intrinsic "llvm.amdgcn.cvt.f32.bf8"(%{{.*}}, %{{.*}}) : (i32, i32) -> f32
// CHECK: llvm.call_intrinsic "llvm.amdgcn.cvt.pk.f32.bf8"(%{{.*}}, %{{.*}}) : (i32, i1) -> vector<2xf32>
// CHECK: llvm.inline_asm asm_dialect = att "v_cmp_u_f32 $0, $1, $1", "=s,v"
// CHECK: llvm.inline_asm asm_dialect = att "v_cndmask_b32 $0, $1, $2, $3", "=v,v,v,s"
// CHECK: llvm.fptrunc %arg3 : f32 to bf16
// IR-LABEL: define void @amdgpu
// IR: call i32 @llvm.amdgcn.cvt.pk.fp8.f32(float %{{.*}}, float %{{.*}}, i32 0, i1 false)
module attributes {V.target_info = #V.target<triple = "amdgcn-amd-amdhsa", arch = "gfx942", simd_bit_width = 128>} {
  llvm.func @sink(vector<4xi8>, f32, vector<2xf32>, bf16, bf16)
  llvm.func @amdgpu(%v: vector<4xf32>, %b: i8, %w: vector<2xi8>, %f: f32) {
    %x = builtin.unrealized_conversion_cast %v : vector<4xf32> to !zado.simd<4, f32>
    %y = builtin.unrealized_conversion_cast %b : i8 to !zado.scalar<f8e5m2fnuz>
    %z = builtin.unrealized_conversion_cast %w : vector<2xi8> to !zado.simd<2, f8e5m2fnuz>
    %g = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %0 = pop.cast %x : !zado.simd<4, f32> to !zado.simd<4, f8e4m3fnuz>
    %1 = pop.cast %y : !zado.scalar<f8e5m2fnuz> to !zado.scalar<f32>
    %2 = pop.cast %z : !zado.simd<2, f8e5m2fnuz> to !zado.simd<2, f32>
    %3 = pop.cast fast %g : !zado.scalar<f32> to !zado.scalar<bf16>
    %4 = pop.cast %g : !zado.scalar<f32> to !zado.scalar<bf16>
    %c0 = builtin.unrealized_conversion_cast %0 : !zado.simd<4, f8e4m3fnuz> to vector<4xi8>
    %c1 = builtin.unrealized_conversion_cast %1 : !zado.scalar<f32> to f32
    %c2 = builtin.unrealized_conversion_cast %2 : !zado.simd<2, f32> to vector<2xf32>
    %c3 = builtin.unrealized_conversion_cast %3 : !zado.scalar<bf16> to bf16
    %c4 = builtin.unrealized_conversion_cast %4 : !zado.scalar<bf16> to bf16
    llvm.call @sink(%c0, %c1, %c2, %c3, %c4) : (vector<4xi8>, f32, vector<2xf32>, bf16, bf16) -> ()
    llvm.return
  }
}

// -----

// Wrapper casts pass their operand; a DType becomes its byte.
// CHECK-LABEL: llvm.func @wrappers
// CHECK-NEXT: llvm.return %arg0 : vector<4xi32>
// CHECK-LABEL: llvm.func @dtype_code
// CHECK: %[[B:.*]] = llvm.bitcast %arg0 : i8 to i8
// CHECK: llvm.return
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @wrappers(%v: vector<4xi32>) -> vector<4xi32> {
    %a = pop.cast_from_builtin %v : vector<4xi32> to !zado.simd<4, si32>
    %b = pop.cast_to_builtin %a : !zado.simd<4, si32> to vector<4xi32>
    llvm.return %b : vector<4xi32>
  }
  llvm.func @dtype_code(%d: i8) -> i8 {
    %t = builtin.unrealized_conversion_cast %d : i8 to !zado.dtype
    %u = pop.dtype.to_ui8 %t
    %c = builtin.unrealized_conversion_cast %u : ui8 to i8
    llvm.return %c : i8
  }
}
