// Compile-time values become LLVM-dialect constants, aggregates and
// globals, and the result translates to verified LLVM IR.
// RUN: zado-opt %s -split-input-file --test-lower-constants | FileCheck %s
// RUN: zado-opt %s -split-input-file --test-lower-constants --reconcile-unrealized-casts | zado-translate --split-input-file --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// Scalars: an index truncated to the index width, a float8 value as its bit
// pattern, a DType as its code, none as an empty struct.
// CHECK-LABEL: llvm.func @scalars
// CHECK: llvm.mlir.constant(-1 : i32) : i32
// CHECK: llvm.mlir.constant(56 : i8) : i8
// CHECK: llvm.mlir.constant(81 : i8) : i8
// CHECK: llvm.mlir.undef : !llvm.struct<()>
// CHECK: llvm.mlir.constant(dense<[7, -1]> : vector<2xi32>) : vector<2xi32>
// CHECK: llvm.mlir.constant(true) : i1
// IR-LABEL: define void @scalars()
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256, index_bit_width = 32>} {
  llvm.func @scalars() {
    %i = "zado.param.constant"() <{value = -1 : index}> : () -> index
    %f = "zado.param.constant"() <{value = 1.0 : f8E4M3FN}> : () -> f8E4M3FN
    %d = zado.param.constant: !zado.dtype = <#zado.dtype.constant<f32>>
    %n = "zado.param.constant"() <{value = #zado.none}> : () -> !zado.none
    %v = zado.param.constant: !zado.simd<2, si32> = <<7, -1>>
    %b = zado.param.constant: !zado.scalar<bool> = <true>
    llvm.return
  }
}

// -----

// One global per string for the whole run, with the zero byte; the value
// is the address and the length without it.
// CHECK: llvm.mlir.global internal constant @[[S:static_string_[0-9a-f]{16}]]("ab\00") {addr_space = 0 : i32, alignment = 16 : i64}
// CHECK-NOT: llvm.mlir.global
// CHECK-LABEL: llvm.func @strings
// CHECK: %[[A:.*]] = llvm.mlir.addressof @[[S]] : !llvm.ptr
// CHECK: llvm.insertvalue %[[A]], %{{.*}}[0] : !llvm.struct<(ptr, i64)>
// CHECK: %[[L:.*]] = llvm.mlir.constant(2 : i64) : i64
// CHECK: llvm.insertvalue %[[L]], %{{.*}}[1] : !llvm.struct<(ptr, i64)>
// CHECK: llvm.mlir.addressof @[[S]] : !llvm.ptr
// IR: @static_string_{{[0-9a-f]+}} = internal constant [3 x i8] c"ab\00", align 16
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @strings() {
    %s = zado.param.constant: !zado.string = <"ab">
    %t = zado.param.constant: !zado.string = <"ab">
    llvm.return
  }
}

// -----

// Struct fields go to their LLVM positions past padding members, which stay
// undefined; arrays fill every element.
// CHECK-LABEL: llvm.func @aggregates
// CHECK: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(i32, array<4 x i8>, i64)>
// CHECK: %[[ONE:.*]] = llvm.mlir.constant(1 : i32) : i32
// CHECK: %[[S0:.*]] = llvm.insertvalue %[[ONE]], %[[U]][0]
// CHECK: %[[TWO:.*]] = llvm.mlir.constant(2 : i64) : i64
// CHECK: llvm.insertvalue %[[TWO]], %[[S0]][2]
// CHECK: llvm.mlir.undef : !llvm.array<2 x i32>
// CHECK-COUNT-2: llvm.insertvalue
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @aggregates() {
    %s = "zado.param.constant"() <{value = #zado.struct<1, 2> : !zado.struct<(!zado.scalar<si32>, !zado.scalar<si64>)>}> : () -> !zado.struct<(!zado.scalar<si32>, !zado.scalar<si64>)>
    %a = "zado.param.constant"() <{value = #pop.array<3, 4> : !pop.array<2, si32>}> : () -> !pop.array<2, si32>
    llvm.return
  }
}

// -----

// A union holds the bits of its active member in the words of its
// representative, the other bits zero.
// CHECK-LABEL: llvm.func @unions
// CHECK: %[[FIVE:.*]] = llvm.mlir.constant(5 : i8) : i8
// CHECK: %[[ZERO:.*]] = llvm.mlir.constant(0 : i64) : i64
// CHECK: %[[WIDE:.*]] = llvm.zext %[[FIVE]] : i8 to i64
// CHECK: %[[WORD:.*]] = llvm.or %[[ZERO]], %[[WIDE]] : i64
// CHECK: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(i64)>
// CHECK: llvm.insertvalue %[[WORD]], %[[U]][0] : !llvm.struct<(i64)>
// IR-LABEL: define void @unions()
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @unions() {
    %u = "zado.param.constant"() <{value = #pop.union<:si8 5> : !pop.union<si64, si8>}> : () -> !pop.union<si64, si8>
    llvm.return
  }
}

// -----

// A reference into constant interpreter memory is its global's address
// plus the offset.
// CHECK: llvm.mlir.global internal constant @[[G:memory_blob_[0-9a-f]{16}]](dense<[7, 0, 0, 0, 0, 0, 0, 0]> : tensor<8xi8>) {addr_space = 0 : i32, alignment = 8 : i64}
// CHECK-LABEL: llvm.func @memory
// CHECK: %[[A:.*]] = llvm.mlir.addressof @[[G]] : !llvm.ptr
// CHECK: llvm.getelementptr inbounds %[[A]][4] : (!llvm.ptr) -> !llvm.ptr, i8
// IR: @memory_blob_{{[0-9a-f]+}} = internal constant [8 x i8] c"\07\00\00\00\00\00\00\00", align 8
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @memory() -> !llvm.ptr {
    %p = "zado.param.constant"() <{value = #interp.memref<{[(#interp.memory_handle<8, "0x0700000000000000">, const_global, [], [])], []}, 0, 4> : !llvm.ptr}> : () -> !llvm.ptr
    llvm.return %p : !llvm.ptr
  }
}
