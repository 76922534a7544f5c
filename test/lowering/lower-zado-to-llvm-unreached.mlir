// Stack slots are lowered with the zado operations only by the conversion
// without rollback, which a module takes only where every operation is of
// a kind whose folds are known: those in blocks no branch reaches count
// too, though the conversion never visits them.
// RUN: zado-opt %s -split-input-file --allow-unregistered-dialect --lower-zado-to-llvm | FileCheck %s

// CHECK-LABEL: llvm.func internal @reached(
// CHECK: llvm.alloca %{{.*}} x !llvm.struct<(i64, i64)>
// CHECK-NOT: pop.stack_allocation 1 x struct<(index, index)> marked
// CHECK-NOT: pop.load
// CHECK: llvm.return
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @reached(%v: index) -> index {
    %s = pop.stack_allocation 1 x !zado.struct<(index, index)> marked
    pop.stack_alloc.lifetime.start(%s) : !zado.pointer<!zado.struct<(index, index)>>
    %f = zado.struct.gep %s[1] : <!zado.struct<(index, index)>>
    pop.store %v, %f : !zado.pointer<index>
    %n = pop.load %f : !zado.pointer<index>
    pop.stack_alloc.lifetime.end(%s) : !zado.pointer<!zado.struct<(index, index)>>
    zado.return %n : index
  }
  llvm.func @helper() {
    llvm.return
  ^bb1:
    llvm.return
  }
}

// -----

// CHECK-LABEL: llvm.func internal @unreached(
// CHECK: pop.stack_allocation 1 x struct<(index, index)> marked
// CHECK: pop.load
// CHECK-LABEL: llvm.func @helper(
// CHECK: ^bb1:
// CHECK-NEXT: "zelktest.unknown"()
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @unreached(%v: index) -> index {
    %s = pop.stack_allocation 1 x !zado.struct<(index, index)> marked
    pop.stack_alloc.lifetime.start(%s) : !zado.pointer<!zado.struct<(index, index)>>
    %f = zado.struct.gep %s[1] : <!zado.struct<(index, index)>>
    pop.store %v, %f : !zado.pointer<index>
    %n = pop.load %f : !zado.pointer<index>
    pop.stack_alloc.lifetime.end(%s) : !zado.pointer<!zado.struct<(index, index)>>
    zado.return %n : index
  }
  llvm.func @helper() {
    llvm.return
  ^bb1:
    "zelktest.unknown"() : () -> ()
    llvm.return
  }
}
