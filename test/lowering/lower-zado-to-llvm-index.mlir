// Index arithmetic in the module's functions is lowered with the zado
// operations around it, so no value crosses between the two by a cast;
// index constants are left to lower-pop-to-llvm, so is an operation that
// would fold with the zado constants it uses (there the operands are casts,
// which do not fold, and the code stays as it was), and so is everything
// when a plug-in adds lowering patterns for the target.
// RUN: zado-opt %s --lower-zado-to-llvm | FileCheck %s
// RUN: zado-opt %s --lower-zado-to-llvm --lower-pop-to-llvm --reconcile-unrealized-casts | FileCheck %s --check-prefix=PIPE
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
// CHECK-LABEL: llvm.func internal @unit_operands(
// CHECK: index.mul
// CHECK: index.add
// CHECK: index.add
// CHECK-LABEL: llvm.func internal @with_constant(%arg0: i64
// CHECK-NEXT: %[[C:.*]] = index.constant 16
// CHECK-NEXT: %[[CI:.*]] = builtin.unrealized_conversion_cast %[[C]] : index to i64
// CHECK-NEXT: %[[S:.*]] = llvm.sub %arg0, %[[CI]] : i64
// CHECK-NEXT: llvm.return %[[S]] : i64
// An argument or a constant takes the lowered type at once only where every
// user reads it through the conversion; one that an operation left as it is
// reads keeps its cast for that user alone.
// CHECK-LABEL: llvm.func internal @mixed_users(%arg0: i64 {{.*}}, %arg1: i64
// CHECK-NEXT: %[[X:.*]] = builtin.unrealized_conversion_cast %arg0 : i64 to index
// CHECK-NEXT: %[[ONE:.*]] = llvm.mlir.constant(1 : i64) : i64
// CHECK-NEXT: %[[ONEI:.*]] = builtin.unrealized_conversion_cast %[[ONE]] : i64 to index
// CHECK-NEXT: index.mul %[[X]], %[[ONEI]]
// CHECK: llvm.add %arg0, %arg1 : i64
// A value also read in a nested region is lowered by the conversion, which
// hands the lowered value on and keeps a cast for what reads the old one.
// CHECK-LABEL: llvm.func internal @nested_user(%arg0: i64 {{.*}}, %arg1: i1
// CHECK: %[[TWO:.*]] = llvm.mlir.constant(2 : i64) : i64
// CHECK-NEXT: %[[A:.*]] = llvm.add %arg0, %[[TWO]] : i64
// CHECK-NEXT: %[[AI:.*]] = builtin.unrealized_conversion_cast %[[A]] : i64 to index
// CHECK-NEXT: hlcf.if
// CHECK-NEXT: llvm.mul %[[A]], %[[TWO]] : i64
// CHECK: hlcf.yield %[[AI]] : index
// CHECK-LABEL: llvm.func internal @call_user(%arg0: i64
// CHECK-NEXT: %[[SEVEN:.*]] = llvm.mlir.constant(7 : i64) : i64
// CHECK-NEXT: llvm.call @mixed_users(%arg0, %[[SEVEN]])
// A call of values lowered already becomes its llvm.call at once, its
// index result handed to what reads it through the conversion, so that
// what it feeds is lowered in turn; one also read in a nested region keeps
// a cast there, and a C-convention callee is called as C passes.
// CHECK-LABEL: llvm.func internal @lowered_operands(%arg0: i1
// CHECK-NEXT: %[[B:.*]] = builtin.unrealized_conversion_cast %arg0
// CHECK-NEXT: %[[THREE:.*]] = llvm.mlir.constant(3 : i64) : i64
// CHECK-NEXT: %[[R:.*]] = llvm.call tail @affine(%[[THREE]]) : (i64) -> i64
// CHECK-NEXT: llvm.call @sink(%[[THREE]]) : (i64) -> ()
// CHECK-NEXT: %[[S:.*]] = llvm.add %[[R]], %[[THREE]] : i64
// CHECK-NEXT: %[[T:.*]] = llvm.call @affine(%[[S]]) : (i64) -> i64
// CHECK-NEXT: %[[U:.*]] = llvm.call @c_affine(%[[T]]) : (i64) -> i64
// CHECK-NEXT: %[[UI:.*]] = builtin.unrealized_conversion_cast %[[U]] : i64 to index
// CHECK-NEXT: %[[N:.*]] = llvm.call @affine(%[[THREE]]) : (i64) -> i64
// CHECK-NEXT: %[[NI:.*]] = builtin.unrealized_conversion_cast %[[N]] : i64 to index
// CHECK-NEXT: hlcf.if %[[B]] -> index {
// CHECK-NEXT: hlcf.yield %[[NI]] : index
// CHECK: hlcf.yield %[[UI]] : index
// PIPE-LABEL: llvm.func internal @unit_operands(%arg0: i64
// PIPE-NEXT: %[[ONE:.*]] = llvm.mlir.constant(1 : i64) : i64
// PIPE-NEXT: %[[ZERO:.*]] = llvm.mlir.constant(0 : i64) : i64
// PIPE-NEXT: %[[M:.*]] = llvm.mul %arg0, %[[ONE]] : i64
// PIPE-NEXT: %[[A:.*]] = llvm.add %[[M]], %[[ZERO]] : i64
// PIPE-NEXT: %[[B:.*]] = llvm.add %[[ONE]], %[[ONE]] : i64
// PIPE-NEXT: %[[C:.*]] = llvm.add %[[A]], %[[B]] : i64
// PIPE-NEXT: llvm.return %[[C]] : i64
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
  zado.func @unit_operands(%x: index) -> index {
    %one = zado.param.constant = <1>
    %zero = zado.param.constant = <0>
    %m = index.mul %x, %one
    %a = index.add %m, %zero
    %b = index.add %one, %one
    %c = index.add %a, %b
    zado.return %c : index
  }
  zado.func @with_constant(%x: index) -> index {
    %c = index.constant 16
    %s = index.sub %x, %c
    zado.return %s : index
  }
  zado.func @mixed_users(%x: index, %y: index) -> index {
    %one = zado.param.constant = <1>
    %m = index.mul %x, %one
    %a = index.add %x, %y
    %s = index.add %m, %a
    zado.return %s : index
  }
  zado.func @nested_user(%x: index, %c: !zado.scalar<bool>) -> index {
    %two = zado.param.constant = <2>
    %a = index.add %x, %two
    %w = hlcf.if %c -> index {
      %b = index.mul %a, %two
      hlcf.yield %b : index
    } else {
      hlcf.yield %a : index
    }
    zado.return %w : index
  }
  zado.func @call_user(%x: index) -> index {
    %seven = zado.param.constant = <7>
    %r = zado.call @mixed_users(%x, %seven) : (index, index) -> index
    zado.return %r : index
  }
  zado.func @sink(%x: index) {
    zado.return
  }
  zado.func export @c_affine(%x: index) cabi -> index {
    zado.return %x : index
  }
  zado.func @lowered_operands(%c: !zado.scalar<bool>) -> index {
    %three = zado.param.constant = <3>
    %r = zado.call tail @affine(%three) : (index) -> index
    zado.call @sink(%three) : (index) -> ()
    %s = index.add %r, %three
    %t = zado.call @affine(%s) : (index) -> index
    %u = zado.call @c_affine(%t) : (index) -> index
    %n = zado.call @affine(%three) : (index) -> index
    %w = hlcf.if %c -> index {
      hlcf.yield %n : index
    } else {
      hlcf.yield %u : index
    }
    zado.return %w : index
  }
}
