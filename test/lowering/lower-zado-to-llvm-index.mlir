// Index arithmetic in the module's functions is lowered with the zado
// operations around it, so no value crosses between the two by a cast;
// index constants are left to lower-pop-to-llvm, and so is everything when a
// plug-in adds lowering patterns for the target.
// RUN: zado-opt %s --lower-zado-to-llvm | FileCheck %s
// RUN: sed -e 's/-unknown-/-zelktest-/' %s | env VANTREL_COMPILER_PLUGINS="%zelk_test_plugin_dir/libzelk-test-plugin-serving.so" \
// RUN:   zado-opt --lower-zado-to-llvm | FileCheck %s --check-prefix=PLUGIN

// CHECK-LABEL: llvm.func internal @affine(%arg0: i64
// CHECK-NEXT: %[[TWO:.*]] = llvm.mlir.constant(2 : i64) : i64
// CHECK-NEXT: %[[THREE:.*]] = llvm.mlir.constant(3 : i64) : i64
// CHECK-NEXT: %[[MUL:.*]] = llvm.mul %arg0, %[[THREE]] : i64
// CHECK-NEXT: %[[ADD:.*]] = llvm.add %[[MUL]], %[[TWO]] : i64
// CHECK-NEXT: llvm.return %[[ADD]] : i64
// CHECK-LABEL: llvm.func internal @less(%arg0: i64 {{.*}}, %arg1: i64
// CHECK-NEXT: %[[CMP:.*]] = llvm.icmp "slt" %arg0, %arg1 : i64
// CHECK-NEXT: llvm.return %[[CMP]] : i1
// CHECK-LABEL: llvm.func internal @with_constant(%arg0: i64
// CHECK-NEXT: %[[C:.*]] = index.constant 16
// CHECK-NEXT: %[[CI:.*]] = builtin.unrealized_conversion_cast %[[C]] : index to i64
// CHECK-NEXT: %[[S:.*]] = llvm.sub %arg0, %[[CI]] : i64
// CHECK-NEXT: llvm.return %[[S]] : i64
// PLUGIN-LABEL: llvm.func internal @affine(
// PLUGIN: index.mul
// PLUGIN: index.add
// PLUGIN-LABEL: llvm.func internal @less(
// PLUGIN: index.cmp slt
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @affine(%x: index) -> index {
    %two = zado.param.constant = <2>
    %three = zado.param.constant = <3>
    %m = index.mul %x, %three
    %a = index.add %m, %two
    zado.return %a : index
  }
  zado.func @less(%x: index, %y: index) -> i1 {
    %lt = index.cmp slt(%x, %y)
    zado.return %lt : i1
  }
  zado.func @with_constant(%x: index) -> index {
    %c = index.constant 16
    %s = index.sub %x, %c
    zado.return %s : index
  }
}
