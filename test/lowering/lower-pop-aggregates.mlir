// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' | FileCheck %s
// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' \
// RUN:   | mlir-opt -split-input-file --allow-unregistered-dialect --reconcile-unrealized-casts \
// RUN:   | mlir-translate -split-input-file --allow-unregistered-dialect --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// Arrays are first-class aggregates: creation and repetition fill an undef
// value position by position (a repeat cycles through its operands), get and
// replace address one position, gep indexes through the array.
// CHECK-LABEL: llvm.func @arrays
// CHECK: %[[U:.*]] = llvm.mlir.undef : !llvm.array<3 x i32>
// CHECK-NEXT: %[[C0:.*]] = llvm.insertvalue %[[X:.*]], %[[U]][0] : !llvm.array<3 x i32>
// CHECK-NEXT: %[[C1:.*]] = llvm.insertvalue %[[Y:.*]], %[[C0]][1] : !llvm.array<3 x i32>
// CHECK-NEXT: llvm.insertvalue %[[X]], %[[C1]][2] : !llvm.array<3 x i32>
// CHECK: %[[R:.*]] = llvm.mlir.undef : !llvm.array<5 x i32>
// CHECK-NEXT: %[[R0:.*]] = llvm.insertvalue %[[X]], %[[R]][0]
// CHECK-NEXT: %[[R1:.*]] = llvm.insertvalue %[[Y]], %[[R0]][1]
// CHECK-NEXT: %[[R2:.*]] = llvm.insertvalue %[[X]], %[[R1]][2]
// CHECK-NEXT: %[[R3:.*]] = llvm.insertvalue %[[Y]], %[[R2]][3]
// CHECK-NEXT: %[[R4:.*]] = llvm.insertvalue %[[X]], %[[R3]][4]
// CHECK: llvm.extractvalue %arg4[2] : !llvm.array<3 x i32>
// CHECK: llvm.insertvalue %[[Y]], %[[R4]][1] : !llvm.array<5 x i32>
// CHECK: llvm.getelementptr
// CHECK-SAME: inbounds %{{.*}}[0, %{{.*}}] : (!llvm.ptr, i64) -> !llvm.ptr, !llvm.array<8 x f32>
// IR-LABEL: define void @arrays
// IR: getelementptr inbounds [8 x float], ptr %{{.*}}, i32 0, i64 %{{.*}}
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @sink(!llvm.array<3 x i32>, !llvm.array<5 x i32>, i32, !llvm.ptr)
  llvm.func @arrays(%a: i32, %b: i32, %p: !llvm.ptr, %n: i64, %arr: !llvm.array<3 x i32>) {
    %given = builtin.unrealized_conversion_cast %arr : !llvm.array<3 x i32> to !pop.array<3, !zado.scalar<si32>>
    %x = builtin.unrealized_conversion_cast %a : i32 to !zado.scalar<si32>
    %y = builtin.unrealized_conversion_cast %b : i32 to !zado.scalar<si32>
    %q = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!pop.array<8, f32>>
    %i = builtin.unrealized_conversion_cast %n : i64 to index
    %0 = pop.array.create [%x, %y, %x] : !pop.array<3, !zado.scalar<si32>>
    %1 = pop.array.repeat [%x, %y] : !pop.array<5, !zado.scalar<si32>>
    %2 = pop.array.get %given[2] : !pop.array<3, !zado.scalar<si32>>
    %3 = pop.array.replace %y, %1[1] : !pop.array<5, !zado.scalar<si32>>
    %4 = pop.array.gep %q[%i] : <!pop.array<8, f32>>
    %c0 = builtin.unrealized_conversion_cast %0 : !pop.array<3, !zado.scalar<si32>> to !llvm.array<3 x i32>
    %c1 = builtin.unrealized_conversion_cast %3 : !pop.array<5, !zado.scalar<si32>> to !llvm.array<5 x i32>
    %c2 = builtin.unrealized_conversion_cast %2 : !zado.scalar<si32> to i32
    %c3 = builtin.unrealized_conversion_cast %4 : !zado.pointer<f32> to !llvm.ptr
    llvm.call @sink(%c0, %c1, %c2, %c3) : (!llvm.array<3 x i32>, !llvm.array<5 x i32>, i32, !llvm.ptr) -> ()
    llvm.return
  }
}

// -----

// Unions go through a stack slot of their struct, each wrap and unwrap with
// its own; a pointer to a union is the pointer to its member.
// CHECK-LABEL: llvm.func @unions
// CHECK: %[[W:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64)> {alignment = 8 : i64}
// CHECK-NEXT: llvm.intr.lifetime.start %[[W]]
// CHECK-NEXT: llvm.store %arg0, %[[W]] : f32, !llvm.ptr
// CHECK-NEXT: %[[S:.*]] = llvm.load %[[W]] : !llvm.ptr -> !llvm.struct<(i64)>
// CHECK: %[[V:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64)> {alignment = 8 : i64}
// CHECK-NEXT: llvm.intr.lifetime.start %[[V]]
// CHECK-NEXT: llvm.store %arg2, %[[V]] : !llvm.struct<(i64)>, !llvm.ptr
// CHECK-NEXT: llvm.load %[[V]] : !llvm.ptr -> f32
// IR-LABEL: define void @unions
// IR: alloca { i64 }, i64 1, align 8
// IR: call void @sink({ i64 } %{{.*}}, float %{{.*}}, ptr %1)
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @sink(!llvm.struct<(i64)>, f32, !llvm.ptr)
  llvm.func @unions(%a: f32, %p: !llvm.ptr, %s: !llvm.struct<(i64)>) {
    %given = builtin.unrealized_conversion_cast %s : !llvm.struct<(i64)> to !pop.union<!zado.scalar<f32>, !zado.scalar<si64>>
    %f = builtin.unrealized_conversion_cast %a : f32 to !zado.scalar<f32>
    %up = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!pop.union<!zado.scalar<f32>, !zado.scalar<si64>>>
    %0 = pop.union.wrap %f : !zado.scalar<f32> as <!zado.scalar<f32>, !zado.scalar<si64>>
    %1 = pop.union.unwrap %given : <!zado.scalar<f32>, !zado.scalar<si64>> as !zado.scalar<f32>
    %2 = pop.union.bitcast %up : <!pop.union<!zado.scalar<f32>, !zado.scalar<si64>>> as <!zado.scalar<si64>>
    %c0 = builtin.unrealized_conversion_cast %0 : !pop.union<!zado.scalar<f32>, !zado.scalar<si64>> to !llvm.struct<(i64)>
    %c1 = builtin.unrealized_conversion_cast %1 : !zado.scalar<f32> to f32
    %c2 = builtin.unrealized_conversion_cast %2 : !zado.pointer<!zado.scalar<si64>> to !llvm.ptr
    llvm.call @sink(%c0, %c1, %c2) : (!llvm.struct<(i64)>, f32, !llvm.ptr) -> ()
    llvm.return
  }
}

// -----

// Strings: the data pointer at position 0, the length (of the index width)
// at position 1.
// CHECK-LABEL: llvm.func @strings
// CHECK: llvm.extractvalue %arg0[0] : !llvm.struct<(ptr, i32)>
// CHECK: llvm.extractvalue %arg0[1] : !llvm.struct<(ptr, i32)>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256, index_bit_width = 32>} {
  llvm.func @sink(!llvm.ptr, i32)
  llvm.func @strings(%s: !llvm.struct<(ptr, i32)>) {
    %str = builtin.unrealized_conversion_cast %s : !llvm.struct<(ptr, i32)> to !zado.string
    %0 = pop.string.address %str
    %1 = pop.string.size %str
    %c0 = builtin.unrealized_conversion_cast %0 : !zado.pointer<!zado.scalar<si8>> to !llvm.ptr
    %c1 = builtin.unrealized_conversion_cast %1 : index to i32
    llvm.call @sink(%c0, %c1) : (!llvm.ptr, i32) -> ()
    llvm.return
  }
}

// -----

// SIMD operations on vectors; on width-1 values extraction, insertion,
// splat and reductions pass a value through, and a shuffle of two scalars is
// built lane by lane (mask 0: the first scalar, otherwise the second).
// CHECK-LABEL: llvm.func @simd
// CHECK-DAG: llvm.extractelement %arg0[%{{.*}} : i64] : vector<4xi32>
// CHECK-DAG: llvm.insertelement %arg1, %arg0[%{{.*}} : i64] : vector<4xi32>
// CHECK-DAG: llvm.select %arg3, %arg0, %{{.*}} {fastmathFlags = #llvm.fastmath<contract>} : vector<4xi1>, vector<4xi32>
// CHECK-DAG: llvm.shufflevector %arg0, %arg0 [0, 4, 1, 5] : vector<4xi32>
// CHECK: %[[SU:.*]] = llvm.mlir.undef : vector<8xi32>
// CHECK-NEXT: %[[SZ:.*]] = llvm.mlir.constant(0 : i32) : i32
// CHECK-NEXT: %[[SE:.*]] = llvm.insertelement %arg1, %[[SU]][%[[SZ]] : i32] : vector<8xi32>
// CHECK-NEXT: llvm.shufflevector %[[SE]], %[[SU]] [0, 0, 0, 0, 0, 0, 0, 0] : vector<8xi32>
// CHECK: "llvm.intr.vector.reduce.or"(%arg3) : (vector<4xi1>) -> i1
// CHECK: "llvm.intr.vector.reduce.and"(%arg3) : (vector<4xi1>) -> i1
// CHECK: %[[U:.*]] = llvm.mlir.undef : vector<3xf32>
// CHECK: llvm.insertelement %arg4, %[[U]]
// CHECK: llvm.insertelement %arg2
// CHECK: llvm.insertelement %arg4
// CHECK-NOT: pop.
// IR-LABEL: define void @simd
// IR: shufflevector <4 x i32> %0, <4 x i32> %0, <4 x i32> <i32 0, i32 4, i32 1, i32 5>
// IR: call void @sink({{.*}}, i32 %1, float %2, i1 %5)
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @sink(i32, vector<4xi32>, vector<4xi32>, vector<4xi32>, vector<8xi32>, i1, i1, vector<3xf32>, i32, f32, i1)
  llvm.func @simd(%v: vector<4xi32>, %s: i32, %f: f32, %m: vector<4xi1>, %g: f32, %b: i1) {
    %a = builtin.unrealized_conversion_cast %v : vector<4xi32> to !zado.simd<4, si32>
    %x = builtin.unrealized_conversion_cast %s : i32 to !zado.scalar<si32>
    %y = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %y2 = builtin.unrealized_conversion_cast %g : f32 to !zado.scalar<f32>
    %c = builtin.unrealized_conversion_cast %m : vector<4xi1> to !zado.simd<4, bool>
    %k = builtin.unrealized_conversion_cast %b : i1 to !zado.scalar<bool>
    %i = index.constant 2
    %0 = pop.simd.extractelement %a[%i] : !zado.simd<4, si32>
    %1 = pop.simd.insertelement %x, %a[%i] : !zado.simd<4, si32>
    %2 = pop.simd.select %c, %a, %1 : <4, si32>
    %3 = pop.simd.shuffle <4, si32> %a, %a -> <4, si32> :!pop.array<4, index> [0, 4, 1, 5]
    %4 = pop.simd.splat %x : !zado.simd<8, si32>
    %5 = pop.simd.reduce_or %c : !zado.simd<4, bool>
    %6 = pop.simd.reduce_and %c : !zado.simd<4, bool>
    %7 = pop.simd.shuffle <1, f32> %y, %y2 -> <3, f32> :!pop.array<3, index> [1, 0, 1]
    %8 = pop.simd.extractelement %x[%i] : !zado.scalar<si32>
    %9 = pop.simd.splat %y : !zado.scalar<f32>
    %10 = pop.simd.reduce_or %k : !zado.scalar<bool>
    %c0 = builtin.unrealized_conversion_cast %0 : !zado.scalar<si32> to i32
    %c1 = builtin.unrealized_conversion_cast %1 : !zado.simd<4, si32> to vector<4xi32>
    %c2 = builtin.unrealized_conversion_cast %2 : !zado.simd<4, si32> to vector<4xi32>
    %c3 = builtin.unrealized_conversion_cast %3 : !zado.simd<4, si32> to vector<4xi32>
    %c4 = builtin.unrealized_conversion_cast %4 : !zado.simd<8, si32> to vector<8xi32>
    %c5 = builtin.unrealized_conversion_cast %5 : !zado.scalar<bool> to i1
    %c6 = builtin.unrealized_conversion_cast %6 : !zado.scalar<bool> to i1
    %c7 = builtin.unrealized_conversion_cast %7 : !zado.simd<3, f32> to vector<3xf32>
    %c8 = builtin.unrealized_conversion_cast %8 : !zado.scalar<si32> to i32
    %c9 = builtin.unrealized_conversion_cast %9 : !zado.scalar<f32> to f32
    %c10 = builtin.unrealized_conversion_cast %10 : !zado.scalar<bool> to i1
    llvm.call @sink(%c0, %c1, %c2, %c3, %c4, %c5, %c6, %c7, %c8, %c9, %c10) : (i32, vector<4xi32>, vector<4xi32>, vector<4xi32>, vector<8xi32>, i1, i1, vector<3xf32>, i32, f32, i1) -> ()
    llvm.return
  }
}

// -----

// A plain store of an array built of sixteen values or more stores each
// element through its own address (as one aggregate, instruction selection
// copies the array once per element inserted); smaller arrays and volatile
// stores keep one store of the whole.
// CHECK-LABEL: llvm.func @stored_arrays
// CHECK-NOT: llvm.insertvalue
// CHECK: %[[E0:.*]] = llvm.getelementptr inbounds %arg1[0, %{{.*}}] : (!llvm.ptr, i64) -> !llvm.ptr, !llvm.array<16 x i32>
// CHECK-NEXT: llvm.store %arg0, %[[E0]] {{.*}}: i32, !llvm.ptr
// CHECK-COUNT-15: llvm.store %arg0, %{{.*}} : i32, !llvm.ptr
// CHECK-NOT: llvm.store
// CHECK: llvm.insertvalue
// CHECK: llvm.store volatile %{{.*}}, %arg1 {{.*}}: !llvm.array<16 x i32>, !llvm.ptr
// CHECK-COUNT-2: llvm.insertvalue
// CHECK: llvm.store %{{.*}}, %arg2 {{.*}}: !llvm.array<2 x i32>, !llvm.ptr
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @stored_arrays(%a: i32, %p: !llvm.ptr, %s: !llvm.ptr) {
    %x = builtin.unrealized_conversion_cast %a : i32 to !zado.scalar<si32>
    %q = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!pop.array<16, !zado.scalar<si32>>>
    %r = builtin.unrealized_conversion_cast %s : !llvm.ptr to !zado.pointer<!pop.array<2, !zado.scalar<si32>>>
    %0 = pop.array.create [%x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x] : !pop.array<16, !zado.scalar<si32>>
    pop.store %0, %q : !zado.pointer<!pop.array<16, !zado.scalar<si32>>>
    %1 = pop.array.create [%x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x] : !pop.array<16, !zado.scalar<si32>>
    pop.store volatile<1> %1, %q : !zado.pointer<!pop.array<16, !zado.scalar<si32>>>
    %2 = pop.array.create [%x, %x] : !pop.array<2, !zado.scalar<si32>>
    pop.store %2, %r : !zado.pointer<!pop.array<2, !zado.scalar<si32>>>
    llvm.return
  }
}
