// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(lower-global-pop-to-llvm)' | FileCheck %s
// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(lower-global-pop-to-llvm,llvm.func(lower-pop-to-llvm))' \
// RUN:   | mlir-opt -split-input-file --allow-unregistered-dialect --reconcile-unrealized-casts \
// RUN:   | mlir-translate -split-input-file --allow-unregistered-dialect --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// Minimum and maximum call AIR functions named by lane sign and operand
// type; one declaration per name, at the start of the module.
// CHECK-LABEL: module
// CHECK-DAG: llvm.func @air.fmin.v4f32(vector<4xf32>, vector<4xf32>) -> vector<4xf32>
// CHECK-DAG: llvm.func @air.max.u.i16(i16, i16) -> i16
// CHECK-DAG: llvm.func @air.max.s.i64(i64, i64) -> i64
// CHECK-DAG: llvm.func @air.min.s.i32(i32, i32) -> i32
// CHECK-DAG: llvm.func @air.fmax.f32(f32, f32) -> f32
// CHECK-LABEL: llvm.func @minmax
// CHECK: %[[A:.*]] = llvm.call @air.fmin.v4f32(%{{.*}}, %{{.*}}) {fastmathFlags = #llvm.fastmath<contract>} : (vector<4xf32>, vector<4xf32>) -> vector<4xf32>
// CHECK: llvm.call @air.fmin.v4f32(%[[A]], %{{.*}})
// CHECK: llvm.call @air.max.u.i16
// CHECK: llvm.call @air.max.s.i64
// CHECK: llvm.call @air.min.s.i32
// CHECK: llvm.call @air.fmax.f32
// CHECK-NOT: pop.
// IR: declare <4 x float> @air.fmin.v4f32(<4 x float>, <4 x float>)
// IR-LABEL: define void @minmax
// IR: call contract <4 x float> @air.fmin.v4f32(
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @minmax(%x: vector<4xf32>, %y: vector<4xf32>, %h: i16, %k: i16, %i: i64, %j: i64, %s: i32, %t: i32, %f: f32, %g: f32) {
    %vx = builtin.unrealized_conversion_cast %x : vector<4xf32> to !zado.simd<4, f32>
    %vy = builtin.unrealized_conversion_cast %y : vector<4xf32> to !zado.simd<4, f32>
    %vh = builtin.unrealized_conversion_cast %h : i16 to !zado.scalar<ui16>
    %vk = builtin.unrealized_conversion_cast %k : i16 to !zado.scalar<ui16>
    %vi = builtin.unrealized_conversion_cast %i : i64 to !zado.scalar<index>
    %vj = builtin.unrealized_conversion_cast %j : i64 to !zado.scalar<index>
    %vs = builtin.unrealized_conversion_cast %s : i32 to !zado.scalar<si32>
    %vt = builtin.unrealized_conversion_cast %t : i32 to !zado.scalar<si32>
    %vf = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %vg = builtin.unrealized_conversion_cast %g : f32 to !zado.scalar<f32>
    %0 = pop.min %vx, %vy : !zado.simd<4, f32>
    %1 = pop.min %0, %vy : !zado.simd<4, f32>
    %2 = pop.raz %vh, %vk : !zado.scalar<ui16>
    %3 = pop.raz %vi, %vj : !zado.scalar<index>
    %4 = pop.min %vs, %vt : !zado.scalar<si32>
    %5 = pop.raz %vf, %vg : !zado.scalar<f32>
    %r1 = builtin.unrealized_conversion_cast %1 : !zado.simd<4, f32> to vector<4xf32>
    %r2 = builtin.unrealized_conversion_cast %2 : !zado.scalar<ui16> to i16
    %r3 = builtin.unrealized_conversion_cast %3 : !zado.scalar<index> to i64
    %r4 = builtin.unrealized_conversion_cast %4 : !zado.scalar<si32> to i32
    %r5 = builtin.unrealized_conversion_cast %5 : !zado.scalar<f32> to f32
    llvm.call @sink(%r1, %r2, %r3, %r4, %r5) : (vector<4xf32>, i16, i64, i32, f32) -> ()
    llvm.return
  }
  llvm.func @sink(vector<4xf32>, i16, i64, i32, f32)
}

// -----

// Intrinsics of the toolchain: barriers keep their bare name, other calls
// are decorated with their operand types (neighbouring equal types once),
// texture calls with their texel type, simdgroup matrix products with the
// signs and types of their matrices, passed as the struct's fields.
// CHECK-LABEL: llvm.func @intrinsics
// CHECK: llvm.call @air.simdgroup.barrier(%{{.*}}, %{{.*}}) : (i32, i32) -> ()
// CHECK: llvm.call @air.foo.f32.i32(%{{.*}}, %{{.*}}, %{{.*}}) {{.*}}: (f32, f32, i32) -> f32
// CHECK: llvm.call @air.foo.f32.i32.f32(%{{.*}}, %{{.*}}, %{{.*}}) {{.*}}: (f32, i32, f32) -> f32
// CHECK: llvm.call @air.read_texture_2d.v4f32(%{{.*}}, %{{.*}}) {{.*}}: (!llvm.ptr<1>, i32) -> vector<4xf32>
// CHECK: llvm.call @air.write_texture_2d.v4f32(%{{.*}}, %{{.*}}, %{{.*}}) : (!llvm.ptr<1>, i32, vector<4xf32>) -> ()
// CHECK: %[[A:.*]] = llvm.extractvalue %{{.*}}[0] : !llvm.struct<(vector<2xf16>, vector<2xf16>, vector<2xf32>)>
// CHECK: %[[B:.*]] = llvm.extractvalue %{{.*}}[1]
// CHECK: %[[C:.*]] = llvm.extractvalue %{{.*}}[2]
// CHECK: llvm.call @air.simdgroup_matrix_8x8_multiply_accumulate.f.f.v2f32.v2f16.v2f16.v2f32(%[[A]], %[[B]], %[[C]]) {fastmathFlags = #llvm.fastmath<contract>}
// IR-LABEL: define void @intrinsics
// IR: call void @air.simdgroup.barrier(i32 %{{.*}}, i32 %{{.*}})
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @intrinsics(%a: i32, %f: f32, %tex: !llvm.ptr<1>, %texel: vector<4xf32>, %m: !llvm.struct<(vector<2xf16>, vector<2xf16>, vector<2xf32>)>) {
    %i = builtin.unrealized_conversion_cast %a : i32 to !zado.scalar<si32>
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %t = builtin.unrealized_conversion_cast %tex : !llvm.ptr<1> to !zado.pointer<!zado.scalar<si8>, 1>
    %v = builtin.unrealized_conversion_cast %texel : vector<4xf32> to !zado.simd<4, f32>
    %s = builtin.unrealized_conversion_cast %m : !llvm.struct<(vector<2xf16>, vector<2xf16>, vector<2xf32>)> to !zado.struct<(!zado.simd<2, f16>, !zado.simd<2, f16>, !zado.simd<2, f32>)>
    pop.call_llvm_intrinsic side_effecting<1> "llvm.air.simdgroup.barrier", (%i, %i) : (!zado.scalar<si32>, !zado.scalar<si32>) -> ()
    %0 = pop.call_llvm_intrinsic side_effecting<0> "llvm.air.foo", (%x, %x, %i) : (!zado.scalar<f32>, !zado.scalar<f32>, !zado.scalar<si32>) -> !zado.scalar<f32>
    %1 = pop.call_llvm_intrinsic side_effecting<0> "llvm.air.foo", (%x, %i, %0) : (!zado.scalar<f32>, !zado.scalar<si32>, !zado.scalar<f32>) -> !zado.scalar<f32>
    %2 = pop.call_llvm_intrinsic side_effecting<0> "llvm.air.read_texture_2d", (%t, %i) : (!zado.pointer<!zado.scalar<si8>, 1>, !zado.scalar<si32>) -> !zado.simd<4, f32>
    pop.call_llvm_intrinsic side_effecting<1> "llvm.air.write_texture_2d", (%t, %i, %2) : (!zado.pointer<!zado.scalar<si8>, 1>, !zado.scalar<si32>, !zado.simd<4, f32>) -> ()
    %3 = pop.call_llvm_intrinsic side_effecting<0> "llvm.air.simdgroup_matrix_8x8_multiply_accumulate", (%s) : (!zado.struct<(!zado.simd<2, f16>, !zado.simd<2, f16>, !zado.simd<2, f32>)>) -> !zado.simd<2, f32>
    %r1 = builtin.unrealized_conversion_cast %1 : !zado.scalar<f32> to f32
    %r3 = builtin.unrealized_conversion_cast %3 : !zado.simd<2, f32> to vector<2xf32>
    llvm.call @sink(%r1, %r3) : (f32, vector<2xf32>) -> ()
    llvm.return
  }
  llvm.func @sink(f32, vector<2xf32>)
}

// -----

// Casts AIR converts become air.convert calls; the scalar conversions
// between f32 and the 16-bit floats and between integers stay for the
// function-level lowering.
// CHECK-LABEL: llvm.func @casts
// CHECK: pop.cast %{{.*}} : !zado.scalar<f32> to !zado.scalar<f16>
// CHECK: pop.cast %{{.*}} : !zado.scalar<si32> to !zado.scalar<si64>
// CHECK: llvm.call @air.convert.f.f64.f.f32(%{{.*}}) {fastmathFlags = #llvm.fastmath<contract>} : (f32) -> f64
// CHECK: llvm.call @air.convert.f.v4f32.s.v4i32(%{{.*}}) {fastmathFlags = #llvm.fastmath<contract>} : (vector<4xi32>) -> vector<4xf32>
// CHECK: llvm.call @air.convert.u.i32.f.f32(%{{.*}}) : (f32) -> i32
// IR-LABEL: define void @casts
// IR: fptrunc float %{{.*}} to half
// IR: sext i32 %{{.*}} to i64
// IR: call contract double @air.convert.f.f64.f.f32(float
// IR: call contract <4 x float> @air.convert.f.v4f32.s.v4i32(<4 x i32>
// IR: call i32 @air.convert.u.i32.f.f32(float
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @casts(%f: f32, %i: i32, %v: vector<4xi32>) {
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %n = builtin.unrealized_conversion_cast %i : i32 to !zado.scalar<si32>
    %w = builtin.unrealized_conversion_cast %v : vector<4xi32> to !zado.simd<4, si32>
    %0 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f16>
    %1 = pop.cast %n : !zado.scalar<si32> to !zado.scalar<si64>
    %2 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<f64>
    %3 = pop.cast %w : !zado.simd<4, si32> to !zado.simd<4, f32>
    %4 = pop.cast %x : !zado.scalar<f32> to !zado.scalar<ui32>
    %r0 = builtin.unrealized_conversion_cast %0 : !zado.scalar<f16> to f16
    %r1 = builtin.unrealized_conversion_cast %1 : !zado.scalar<si64> to i64
    %r2 = builtin.unrealized_conversion_cast %2 : !zado.scalar<f64> to f64
    %r3 = builtin.unrealized_conversion_cast %3 : !zado.simd<4, f32> to vector<4xf32>
    %r4 = builtin.unrealized_conversion_cast %4 : !zado.scalar<ui32> to i32
    llvm.call @sink(%r0, %r1, %r2, %r3, %r4) : (f16, i64, f64, vector<4xf32>, i32) -> ()
    llvm.return
  }
  llvm.func @sink(f16, i64, f64, vector<4xf32>, i32)
}

// -----

// Atomics name their memory (threadgroup 3 is local, device or unspecified
// memory global), operator and type, and pass relaxed order, device scope
// and the volatile flag.
// CHECK-LABEL: llvm.func @atomics
// CHECK: %[[ORDER:.*]] = llvm.mlir.constant(0 : i32) : i32
// CHECK: %[[SCOPE:.*]] = llvm.mlir.constant(2 : i32) : i32
// CHECK: %[[VOLATILE:.*]] = llvm.mlir.constant(true) : i1
// CHECK: llvm.call @air.atomic.local.xchg.f32(%{{.*}}, %{{.*}}, %[[ORDER]], %[[SCOPE]], %[[VOLATILE]]) {fastmathFlags = #llvm.fastmath<contract>} : (!llvm.ptr<3>, f32, i32, i32, i1) -> f32
// CHECK: llvm.call @air.atomic.global.add.s.i32(%{{.*}}, %{{.*}}, %{{.*}}, %{{.*}}, %{{.*}}) : (!llvm.ptr, i32, i32, i32, i1) -> i32
// CHECK: llvm.call @air.atomic.global.max.u.i64(%{{.*}}, %{{.*}}, %{{.*}}, %{{.*}}, %{{.*}}) : (!llvm.ptr<4>, i64, i32, i32, i1) -> i64
// IR-LABEL: define void @atomics
// IR: call contract float @air.atomic.local.xchg.f32(ptr addrspace(3) %{{.*}}, float %{{.*}}, i32 0, i32 2, i1 true)
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  llvm.func @atomics(%pl: !llvm.ptr<3>, %pg: !llvm.ptr, %pd: !llvm.ptr<4>, %f: f32, %i: i32, %u: i64) {
    %local = builtin.unrealized_conversion_cast %pl : !llvm.ptr<3> to !zado.pointer<!zado.scalar<f32>, 3>
    %global = builtin.unrealized_conversion_cast %pg : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    %device = builtin.unrealized_conversion_cast %pd : !llvm.ptr<4> to !zado.pointer<!zado.scalar<uindex>, 4>
    %x = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %n = builtin.unrealized_conversion_cast %i : i32 to !zado.scalar<si32>
    %m = builtin.unrealized_conversion_cast %u : i64 to !zado.scalar<uindex>
    %0 = pop.atomic.rmw xchg(%local, %x) monotonic : !zado.pointer<!zado.scalar<f32>, 3>
    %1 = pop.atomic.rmw add(%global, %n) monotonic : !zado.pointer<!zado.scalar<si32>>
    %2 = pop.atomic.rmw raz(%device, %m) monotonic : !zado.pointer<!zado.scalar<uindex>, 4>
    %r0 = builtin.unrealized_conversion_cast %0 : !zado.scalar<f32> to f32
    %r1 = builtin.unrealized_conversion_cast %1 : !zado.scalar<si32> to i32
    %r2 = builtin.unrealized_conversion_cast %2 : !zado.scalar<uindex> to i64
    llvm.call @sink(%r0, %r1, %r2) : (f32, i32, i64) -> ()
    llvm.return
  }
  llvm.func @sink(f32, i32, i64)
}

// -----

// On other targets nothing here is an AIR call: the operations stay for the
// function-level lowering.
// CHECK-LABEL: llvm.func @elsewhere
// CHECK: pop.min
// CHECK: pop.cast
// CHECK: pop.atomic.rmw
// IR-LABEL: define void @elsewhere
// IR: call i32 @llvm.smin.i32
// IR: sitofp <4 x i32> %{{.*}} to <4 x float>
// IR: atomicrmw add ptr
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @elsewhere(%p: !llvm.ptr, %i: i32, %j: i32, %v: vector<4xi32>) {
    %a = builtin.unrealized_conversion_cast %i : i32 to !zado.scalar<si32>
    %b = builtin.unrealized_conversion_cast %j : i32 to !zado.scalar<si32>
    %w = builtin.unrealized_conversion_cast %v : vector<4xi32> to !zado.simd<4, si32>
    %q = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<si32>>
    %0 = pop.min %a, %b : !zado.scalar<si32>
    %1 = pop.cast %w : !zado.simd<4, si32> to !zado.simd<4, f32>
    %2 = pop.atomic.rmw add(%q, %0) monotonic : !zado.pointer<!zado.scalar<si32>>
    %r1 = builtin.unrealized_conversion_cast %1 : !zado.simd<4, f32> to vector<4xf32>
    %r2 = builtin.unrealized_conversion_cast %2 : !zado.scalar<si32> to i32
    llvm.call @sink(%r1, %r2) : (vector<4xf32>, i32) -> ()
    llvm.return
  }
  llvm.func @sink(vector<4xf32>, i32)
}
