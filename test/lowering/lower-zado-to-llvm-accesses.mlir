// A plain load or store of a scalar through the address of a struct field is
// lowered with the zado operations around it, where the value it reads or
// writes goes to or comes from those; the others are left to
// lower-pop-to-llvm. Both ways give the same code.
// RUN: zado-opt %s -split-input-file --lower-zado-to-llvm | FileCheck %s
// RUN: zado-opt %s -split-input-file --lower-zado-to-llvm --lower-pop-to-llvm \
// RUN:   --reconcile-unrealized-casts | FileCheck %s --check-prefix=PIPE

// CHECK-LABEL: llvm.func internal @fields(
// CHECK: %[[LEN:.*]] = llvm.getelementptr %arg0[0, 1]
// CHECK-NEXT: %[[N:.*]] = llvm.load %[[LEN]] {{.*}}: !llvm.ptr -> i64
// CHECK: %[[F:.*]] = llvm.getelementptr %arg0[0, 2]
// CHECK: llvm.store %arg1, %[[F]] {alignment = 4 : i64} : f64, !llvm.ptr
// A volatile access, and a value read for a pop operation, stay.
// CHECK-NEXT: pop.load volatile<1>
// CHECK-NEXT: %[[X:.*]] = pop.load %{{.*}} : !zado.pointer<scalar<f64>>
// CHECK-NEXT: pop.select %{{.*}}, %[[X]]
// CHECK-NEXT: llvm.return %[[N]] : i64
// PIPE-LABEL: llvm.func internal @fields(
// PIPE-NEXT: %[[LEN:.*]] = llvm.getelementptr %arg0[0, 1]
// PIPE-NEXT: %[[N:.*]] = llvm.load %[[LEN]] {{.*}}: !llvm.ptr -> i64
// PIPE-NEXT: %[[F:.*]] = llvm.getelementptr %arg0[0, 2]
// PIPE-NEXT: llvm.store %arg1, %[[F]] {alignment = 4 : i64} : f64, !llvm.ptr
// PIPE-NEXT: llvm.load volatile %[[F]]
// PIPE-NEXT: %[[X:.*]] = llvm.load %[[F]] {{.*}}: !llvm.ptr -> f64
// PIPE-NEXT: llvm.select %arg2, %[[X]], %arg1
// PIPE-NEXT: llvm.return %[[N]] : i64
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @fields(%p: !zado.pointer<!zado.struct<(!zado.pointer<none>, index, !zado.scalar<f64>)>>,
                    %v: !zado.scalar<f64>, %c: !zado.scalar<bool>) -> index {
    %len = zado.struct.gep %p[1] : <!zado.struct<(!zado.pointer<none>, index, !zado.scalar<f64>)>>
    %n = pop.load %len : !zado.pointer<index>
    %f = zado.struct.gep %p[2] : <!zado.struct<(!zado.pointer<none>, index, !zado.scalar<f64>)>>
    pop.store %v, %f align<4> : !zado.pointer<!zado.scalar<f64>>
    %w = pop.load volatile<1> %f : !zado.pointer<!zado.scalar<f64>>
    %x = pop.load %f : !zado.pointer<!zado.scalar<f64>>
    %s = pop.select %c, %x, %v : !zado.scalar<f64>
    zado.return %n : index
  }
}

// -----

// A slot with explicit lifetimes whose fields are addressed is lowered with
// them, its markers too; one whose address goes to a pop operation is not.
// CHECK-LABEL: llvm.func internal @slot_fields(
// CHECK: %[[SLOT:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64, i64)>
// CHECK: llvm.intr.lifetime.start %[[SLOT]]
// CHECK: llvm.getelementptr %[[SLOT]][0, 1]
// CHECK: llvm.intr.lifetime.end %[[SLOT]]
// CHECK: pop.stack_allocation 1 x struct<(index, index)> marked
// PIPE-LABEL: llvm.func internal @slot_fields(
// PIPE: %[[SLOT:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64, i64)>
// PIPE: llvm.intr.lifetime.start %[[SLOT]]
// PIPE: llvm.getelementptr %[[SLOT]][0, 1]
// PIPE: llvm.intr.lifetime.end %[[SLOT]]
// PIPE: llvm.alloca
// PIPE-NOT: pop.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @slot_fields(%v: index) -> index {
    %s = pop.stack_allocation 1 x !zado.struct<(index, index)> marked
    pop.stack_alloc.lifetime.start(%s) : !zado.pointer<!zado.struct<(index, index)>>
    %f = zado.struct.gep %s[1] : <!zado.struct<(index, index)>>
    pop.store %v, %f : !zado.pointer<index>
    %n = pop.load %f : !zado.pointer<index>
    pop.stack_alloc.lifetime.end(%s) : !zado.pointer<!zado.struct<(index, index)>>
    %t = pop.stack_allocation 1 x !zado.struct<(index, index)> marked
    %b = pop.pointer.bitcast %t : !zado.pointer<!zado.struct<(index, index)>> to !zado.pointer<index>
    pop.store %v, %b : !zado.pointer<index>
    zado.return %n : index
  }
}

// -----

// A copy whose two addresses are lowered there is lowered with them, and
// does not keep its slot back; one from a pop address is not.
// CHECK-LABEL: llvm.func internal @copies(
// CHECK: %[[SLOT:.*]] = llvm.alloca
// CHECK: %[[F:.*]] = llvm.getelementptr %arg0[0, 1]
// CHECK: "llvm.intr.memcpy"(%[[SLOT]], %[[F]], %{{.*}}) <{isVolatile = false}>
// CHECK: pop.memcpy
// PIPE-LABEL: llvm.func internal @copies(
// PIPE: %[[SLOT:.*]] = llvm.alloca
// PIPE: %[[F:.*]] = llvm.getelementptr %arg0[0, 1]
// PIPE: "llvm.intr.memcpy"(%[[SLOT]], %[[F]], %{{.*}}) <{isVolatile = false}>
// PIPE: "llvm.intr.memcpy"
// PIPE-NOT: pop.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @copies(%p: !zado.pointer<!zado.struct<(index, index)>>, %n: index) {
    %s = pop.stack_allocation 1 x index marked
    pop.stack_alloc.lifetime.start(%s) : !zado.pointer<index>
    %f = zado.struct.gep %p[1] : <!zado.struct<(index, index)>>
    pop.memcpy %s, %f, %n : !zado.pointer<index> -> !zado.pointer<index>
    %b = pop.pointer.bitcast %p : !zado.pointer<!zado.struct<(index, index)>> to !zado.pointer<index>
    pop.memcpy %s, %b, %n : !zado.pointer<index> -> !zado.pointer<index>
    pop.stack_alloc.lifetime.end(%s) : !zado.pointer<index>
    zado.return
  }
}

// -----

// A slot whose address a struct holds, as the argument pack of a variadic
// call does, is lowered with it: what its loads read goes to the index
// arithmetic at once, without a cast each way.
// CHECK-LABEL: llvm.func internal @slot_in_struct(
// CHECK-NEXT: %[[ONE:.*]] = llvm.mlir.constant(1 : i64) : i64
// CHECK-NEXT: %[[SLOT:.*]] = llvm.alloca %[[ONE]] x i64
// CHECK-NEXT: llvm.intr.lifetime.end %[[SLOT]]
// CHECK-NEXT: llvm.intr.lifetime.start %[[SLOT]]
// CHECK-NEXT: llvm.store %arg0, %[[SLOT]]
// CHECK-NEXT: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(ptr)>
// CHECK-NEXT: %[[PACK:.*]] = llvm.insertvalue %[[SLOT]], %[[U]][0]
// CHECK-NEXT: llvm.call @take(%[[PACK]])
// CHECK-NEXT: %[[X:.*]] = llvm.load %[[SLOT]] {{.*}}: !llvm.ptr -> i64
// CHECK-NEXT: llvm.intr.lifetime.end %[[SLOT]]
// CHECK-NEXT: %[[Y:.*]] = llvm.add %[[X]], %arg0
// CHECK-NEXT: llvm.return %[[Y]] : i64
// Lowered by lower-pop-to-llvm instead, the code is the same.
// PIPE-LABEL: llvm.func internal @slot_in_struct(
// PIPE-NEXT: %[[ONE:.*]] = llvm.mlir.constant(1 : i64) : i64
// PIPE-NEXT: %[[SLOT:.*]] = llvm.alloca %[[ONE]] x i64
// PIPE-NEXT: llvm.intr.lifetime.end %[[SLOT]]
// PIPE-NEXT: llvm.intr.lifetime.start %[[SLOT]]
// PIPE-NEXT: llvm.store %arg0, %[[SLOT]]
// PIPE-NEXT: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(ptr)>
// PIPE-NEXT: %[[PACK:.*]] = llvm.insertvalue %[[SLOT]], %[[U]][0]
// PIPE-NEXT: llvm.call @take(%[[PACK]])
// PIPE-NEXT: %[[X:.*]] = llvm.load %[[SLOT]] {{.*}}: !llvm.ptr -> i64
// PIPE-NEXT: llvm.intr.lifetime.end %[[SLOT]]
// PIPE-NEXT: %[[Y:.*]] = llvm.add %[[X]], %arg0
// PIPE-NEXT: llvm.return %[[Y]] : i64
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @take(%p: !zado.struct<(!zado.pointer<index>)>) {
    zado.return
  }
  zado.func @slot_in_struct(%v: index) -> index {
    %s = pop.stack_allocation 1 x index marked
    pop.stack_alloc.lifetime.start(%s) : !zado.pointer<index>
    pop.store %v, %s : !zado.pointer<index>
    %pack = zado.struct.create(%s) : !zado.struct<(!zado.pointer<index>)>
    zado.call @take(%pack) : (!zado.struct<(!zado.pointer<index>)>) -> ()
    %x = pop.load %s : !zado.pointer<index>
    pop.stack_alloc.lifetime.end(%s) : !zado.pointer<index>
    %y = index.add %x, %v
    zado.return %y : index
  }
}

// -----

// A slot whose every access can be lowered ahead of the conversion (what is
// stored is a constant or the result of a call on what was loaded and
// added) comes out as the conversion makes it, beside a struct holding its
// address. One of whose stores takes the result of a C-convention call,
// which the conversion lowers, is left to it with everything that reads
// what the slot holds.
// CHECK-LABEL: llvm.func internal @running_sum(
// CHECK-NEXT: %[[ZERO:.*]] = llvm.mlir.constant(0 : i64) : i64
// CHECK-NEXT: %[[SEVEN:.*]] = llvm.mlir.constant(7 : i64) : i64
// CHECK-NEXT: %[[ONE:.*]] = llvm.mlir.constant(1 : i64) : i64
// CHECK-NEXT: %[[SLOT:.*]] = llvm.alloca %[[ONE]] x i64 {alignment = 8 : i64}
// CHECK-NEXT: llvm.intr.lifetime.end %[[SLOT]]
// CHECK-NEXT: llvm.intr.lifetime.start %[[SLOT]]
// CHECK-NEXT: llvm.store %[[ZERO]], %[[SLOT]] {alignment = 4 : i64} : i64, !llvm.ptr
// CHECK-NEXT: %[[R:.*]] = llvm.call @next(%[[SEVEN]]) : (i64) -> i64
// CHECK-NEXT: %[[L:.*]] = llvm.load %[[SLOT]] {alignment = 4 : i64} : !llvm.ptr -> i64
// CHECK-NEXT: llvm.intr.lifetime.end %[[SLOT]]
// CHECK-NEXT: %[[A:.*]] = llvm.add %[[L]], %[[R]] : i64
// CHECK-NEXT: %[[M:.*]] = llvm.call @next(%[[A]]) : (i64) -> i64
// CHECK-NEXT: llvm.intr.lifetime.start %[[SLOT]]
// CHECK-NEXT: llvm.store volatile %[[M]], %[[SLOT]] {alignment = 2 : i64} : i64, !llvm.ptr
// CHECK-NEXT: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(ptr)>
// CHECK-NEXT: %[[PACK:.*]] = llvm.insertvalue %[[SLOT]], %[[U]][0]
// CHECK-NEXT: llvm.call @take(%[[PACK]])
// CHECK-NEXT: %[[Y:.*]] = llvm.load %[[SLOT]] {alignment = 4 : i64} : !llvm.ptr -> i64
// CHECK-NEXT: llvm.intr.lifetime.end %[[SLOT]]
// CHECK-NEXT: llvm.return %[[Y]] : i64
// CHECK-LABEL: llvm.func internal @c_sum(
// CHECK: %[[SLOT:.*]] = llvm.alloca
// CHECK: %[[L:.*]] = llvm.load %[[SLOT]]
// CHECK-NEXT: %[[A:.*]] = llvm.add %[[L]], %arg0 : i64
// CHECK-NEXT: %[[M:.*]] = llvm.call @c_next(%[[A]]) : (i64) -> i64
// CHECK-NEXT: llvm.store %[[M]], %[[SLOT]]
// CHECK-NEXT: %[[Y:.*]] = llvm.load %[[SLOT]]
// CHECK-NEXT: llvm.intr.lifetime.end %[[SLOT]]
// CHECK-NEXT: llvm.add %[[Y]], %{{.*}} : i64
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @take(%p: !zado.struct<(!zado.pointer<index>)>) {
    zado.return
  }
  zado.func @next(%x: index) -> index {
    zado.return %x : index
  }
  zado.func @running_sum() -> index {
    %zero = zado.param.constant = <0>
    %seven = zado.param.constant = <7>
    %s = pop.stack_allocation 1 x index marked
    pop.stack_alloc.lifetime.start(%s) : !zado.pointer<index>
    pop.store %zero, %s : !zado.pointer<index>
    %r = zado.call @next(%seven) : (index) -> index
    %l = pop.load %s : !zado.pointer<index>
    pop.stack_alloc.lifetime.end(%s) : !zado.pointer<index>
    %a = index.add %l, %r
    %m = zado.call @next(%a) : (index) -> index
    pop.stack_alloc.lifetime.start(%s) : !zado.pointer<index>
    pop.store volatile<1> %m, %s align<2> : !zado.pointer<index>
    %pack = zado.struct.create(%s) : !zado.struct<(!zado.pointer<index>)>
    zado.call @take(%pack) : (!zado.struct<(!zado.pointer<index>)>) -> ()
    %y = pop.load %s : !zado.pointer<index>
    pop.stack_alloc.lifetime.end(%s) : !zado.pointer<index>
    zado.return %y : index
  }
  zado.func export @c_next(%x: index) cabi -> index {
    zado.return %x : index
  }
  zado.func @c_sum(%v: index) -> index {
    %one = zado.param.constant = <1>
    %s = pop.stack_allocation 1 x index marked
    pop.stack_alloc.lifetime.start(%s) : !zado.pointer<index>
    pop.store %one, %s : !zado.pointer<index>
    %l = pop.load %s : !zado.pointer<index>
    %a = index.add %l, %v
    %m = zado.call @c_next(%a) : (index) -> index
    pop.store %m, %s : !zado.pointer<index>
    %y = pop.load %s : !zado.pointer<index>
    pop.stack_alloc.lifetime.end(%s) : !zado.pointer<index>
    %z = index.add %y, %one
    zado.return %z : index
  }
}

// -----

// A slot stored from a C-convention call is left to the conversion, and so,
// down the chain, is each slot stored from a value read from the one before;
// each comes out as the conversion makes it.
// CHECK-LABEL: llvm.func internal @chain(
// CHECK: %[[M:.*]] = llvm.call @c_next(%arg0)
// CHECK: %[[A:.*]] = llvm.alloca
// CHECK: llvm.store %[[M]], %[[A]]
// CHECK-NEXT: %[[LA:.*]] = llvm.load %[[A]]
// CHECK: %[[B:.*]] = llvm.alloca
// CHECK: %[[SA:.*]] = llvm.add %[[LA]], %arg0
// CHECK-NEXT: llvm.store %[[SA]], %[[B]]
// CHECK-NEXT: %[[LB:.*]] = llvm.load %[[B]]
// CHECK: %[[C:.*]] = llvm.alloca
// CHECK: %[[SB:.*]] = llvm.add %[[LB]], %arg0
// CHECK-NEXT: llvm.store %[[SB]], %[[C]]
// CHECK-NEXT: %[[LC:.*]] = llvm.load %[[C]]
// CHECK-NOT: pop.
// CHECK: llvm.return
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func export @c_next(%x: index) cabi -> index {
    zado.return %x : index
  }
  zado.func @chain(%v: index) -> index {
    %m = zado.call @c_next(%v) : (index) -> index
    %a = pop.stack_allocation 1 x index marked
    pop.stack_alloc.lifetime.start(%a) : !zado.pointer<index>
    pop.store %v, %a : !zado.pointer<index>
    pop.store %m, %a : !zado.pointer<index>
    %la = pop.load %a : !zado.pointer<index>
    %b = pop.stack_allocation 1 x index marked
    pop.stack_alloc.lifetime.start(%b) : !zado.pointer<index>
    pop.store %v, %b : !zado.pointer<index>
    %sa = index.add %la, %v
    pop.store %sa, %b : !zado.pointer<index>
    %lb = pop.load %b : !zado.pointer<index>
    %c = pop.stack_allocation 1 x index marked
    pop.stack_alloc.lifetime.start(%c) : !zado.pointer<index>
    pop.store %v, %c : !zado.pointer<index>
    %sb = index.add %lb, %v
    pop.store %sb, %c : !zado.pointer<index>
    %lc = pop.load %c : !zado.pointer<index>
    pop.stack_alloc.lifetime.end(%c) : !zado.pointer<index>
    pop.stack_alloc.lifetime.end(%b) : !zado.pointer<index>
    pop.stack_alloc.lifetime.end(%a) : !zado.pointer<index>
    %r = index.add %lc, %v
    zado.return %r : index
  }
}
