// Operations that fold are folded while they are lowered, before any of
// their lowering patterns: a read of a field just built is the field, a
// struct rebuilt from its own fields is the struct, a rebind to its own type
// is its input, an inlined source location is its constants. Those that do
// not fold are lowered. Each fold sees the operations as they were, not
// the folds before it: a field read from a struct that a fold has just
// found is read, not folded. A module holding a rebind of a rebind to
// another type (whose fold rewrites it in place) folds it too.
// RUN: zado-opt %s -split-input-file --lower-zado-to-llvm | FileCheck %s

// CHECK-LABEL: llvm.func internal @folds(%arg0: i32 {llvm.noundef}, %arg1: i32 {llvm.noundef}, %arg2: !llvm.struct<(i32, i32)> {llvm.noundef})
// CHECK: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(i32, i32)>
// CHECK: %[[S0:.*]] = llvm.insertvalue %arg0, %[[U]][0]
// CHECK: llvm.insertvalue %arg1, %[[S0]][1]
// CHECK: llvm.extractvalue %arg2[0]
// CHECK: llvm.extractvalue %arg2[1]
// CHECK: %[[R:.*]] = llvm.mlir.undef : !llvm.struct<(i32, struct<(i32, i32)>, i32)>
// CHECK: %[[R0:.*]] = llvm.insertvalue %arg1, %[[R]][0]
// CHECK: %[[R1:.*]] = llvm.insertvalue %arg2, %[[R0]][1]
// CHECK: %[[R2:.*]] = llvm.insertvalue %arg0, %[[R1]][2]
// CHECK: llvm.return %[[R2]]
#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  zado.func @folds(%a: i32, %b: i32, %t: !zado.struct<(i32, i32)>) -> (i32, !zado.struct<(i32, i32)>, i32) {
    %s = zado.struct.create(%a, %b) : !zado.struct<(i32, i32)>
    %e = zado.struct.extract %s[1] : !zado.struct<(i32, i32)>
    %x0 = zado.struct.extract %t[0] : !zado.struct<(i32, i32)>
    %x1 = zado.struct.extract %t[1] : !zado.struct<(i32, i32)>
    %u = zado.struct.create(%x0, %x1) : !zado.struct<(i32, i32)>
    %r = zado.rebind %a : i32 to i32
    zado.return %e, %u, %r : i32, !zado.struct<(i32, i32)>, i32
  }
  // CHECK-LABEL: llvm.func internal @location() -> i64
  // CHECK: %[[LINE:.*]] = llvm.mlir.constant([[#@LINE+4]] : i64) : i64
  // CHECK: llvm.mlir.constant(12 : i64) : i64
  // CHECK: llvm.return %[[LINE]] : i64
  zado.func @location() -> index {
    %l:3 = zado.source_loc[-1]
    zado.return %l#0 : index
  }
}

// -----

// CHECK-LABEL: llvm.func internal @rebinds(%arg0: i32 {llvm.noundef}) -> i32
// CHECK-NEXT: llvm.return %arg0 : i32
#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  zado.func @rebinds(%a: i32) -> i32 {
    %r1 = zado.rebind %a : i32 to !zado.scalar<si32>
    %r2 = zado.rebind %r1 : !zado.scalar<si32> to i32
    zado.return %r2 : i32
  }
}

// -----

// CHECK-LABEL: llvm.func internal @chain(%arg0: i32 {llvm.noundef}, %arg1: i32 {llvm.noundef}) -> i32
// CHECK: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(i32, i32)>
// CHECK: %[[I0:.*]] = llvm.insertvalue %arg0, %[[U]][0]
// CHECK: %[[I1:.*]] = llvm.insertvalue %arg1, %[[I0]][1]
// CHECK: llvm.insertvalue %[[I1]], %{{.*}}[0]
// CHECK: %[[V:.*]] = llvm.extractvalue %[[I1]][1] : !llvm.struct<(i32, i32)>
// CHECK-NEXT: llvm.return %[[V]] : i32
#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  zado.func @chain(%a: i32, %b: i32) -> i32 {
    %inner = zado.struct.create(%a, %b) : !zado.struct<(i32, i32)>
    %outer = zado.struct.create(%inner, %a) : !zado.struct<(!zado.struct<(i32, i32)>, i32)>
    %i = zado.struct.extract %outer[0] : !zado.struct<(!zado.struct<(i32, i32)>, i32)>
    %v = zado.struct.extract %i[1] : !zado.struct<(i32, i32)>
    zado.return %v : i32
  }
}
