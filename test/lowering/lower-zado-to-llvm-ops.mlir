// The zado operations of a function body become llvm operations, and whole
// modules translate to verified LLVM IR.
// RUN: zado-opt %s -split-input-file --lower-zado-to-llvm | FileCheck %s
// RUN: zado-opt %s -split-input-file --lower-zado-to-llvm --reconcile-unrealized-casts | zado-translate --split-input-file --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// Calls: operands of empty type are not passed, several results come back
// packed and are unpacked, float results get `contract`, tail kinds carry
// over, and returns of several values pack them.
// CHECK-LABEL: llvm.func internal @three(%arg0: i32 {llvm.noundef}) -> !llvm.struct<(i32, f32, i64)>
// CHECK: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(i32, f32, i64)>
// CHECK: llvm.insertvalue %arg0, %[[U]][0]
// CHECK: llvm.return %{{.*}} : !llvm.struct<(i32, f32, i64)>
// CHECK-LABEL: llvm.func internal @float(%arg0: f32 {llvm.noundef}) -> f32
// CHECK-LABEL: llvm.func internal @calls(%arg0: i32 {llvm.noundef}, %arg1: f32 {llvm.noundef}) -> f32
// CHECK: %[[C:.*]] = llvm.call @three(%arg0) : (i32) -> !llvm.struct<(i32, f32, i64)>
// CHECK: llvm.extractvalue %[[C]][0]
// CHECK: llvm.extractvalue %[[C]][1]
// CHECK: llvm.extractvalue %[[C]][2]
// CHECK: llvm.call tail @float(%{{.*}}) {fastmathFlags = #llvm.fastmath<contract>} : (f32) -> f32
// CHECK: llvm.call @int(%arg0) : (i32) -> i32
// CHECK-NOT: fastmath
// CHECK: llvm.return
// IR-LABEL: define internal { i32, float, i64 } @three(i32
// IR-LABEL: define internal float @calls(
// IR: tail call contract float @float(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @three(%a: i32, %n: !zado.none) -> (i32, f32, i64) {
    %f = "zado.param.constant"() <{value = 1.5 : f32}> : () -> f32
    %l = "zado.param.constant"() <{value = 7 : i64}> : () -> i64
    zado.return %a, %f, %l : i32, f32, i64
  }
  zado.func @float(%x: f32) -> f32 {
    zado.return %x : f32
  }
  zado.func @int(%x: i32) -> i32 {
    zado.return %x : i32
  }
  zado.func @calls(%a: i32, %x: f32, %n: !zado.none) -> f32 {
    %r:3 = zado.call @three(%a, %n) : (i32, !zado.none) -> (i32, f32, i64)
    %f = zado.call tail @float(%r#1) : (f32) -> f32
    %i = zado.call @int(%a) : (i32) -> i32
    zado.return %f : f32
  }
}

// -----

// Struct fields are addressed at their place in the converted struct: a
// field the ZADO layout aligns further than LLVM would is preceded by
// padding, so field 1 is member 2. Pointers keep their address space.
// CHECK-LABEL: llvm.func internal @structs
// CHECK: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(i8, array<7 x i8>, struct<(i8)>)>
// CHECK: %[[S0:.*]] = llvm.insertvalue %arg0, %[[U]][0]
// CHECK: %[[S1:.*]] = llvm.insertvalue %arg1, %[[S0]][2]
// CHECK: llvm.extractvalue %arg2[2]
// CHECK: llvm.insertvalue %arg0, %[[S1]][0]
// CHECK: llvm.getelementptr %arg3[0, 2] : (!llvm.ptr<3>) -> !llvm.ptr<3>, !llvm.struct<(i8, array<7 x i8>, struct<(i8)>)>
// CHECK: llvm.getelementptr %arg4[0, 0] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i8, array<7 x i8>, struct<(i8)>)>
// IR-LABEL: define internal void @structs(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @structs(%a: i8, %b: !zado.struct<(i8) align(8)>,
                     %t: !zado.struct<(i8, !zado.struct<(i8) align(8)>)>,
                     %p: !zado.pointer<!zado.struct<(i8, !zado.struct<(i8) align(8)>)>, 3>,
                     %q: !zado.pointer<!zado.struct<(i8, !zado.struct<(i8) align(8)>)>>) {
    %s = zado.struct.create(%a, %b) : !zado.struct<(i8, !zado.struct<(i8) align(8)>)>
    %e = zado.struct.extract %t[1] : !zado.struct<(i8, !zado.struct<(i8) align(8)>)>
    %r = zado.struct.replace %a, %s[0] : !zado.struct<(i8, !zado.struct<(i8) align(8)>)>
    %g = zado.struct.gep %p[1] : <!zado.struct<(i8, !zado.struct<(i8) align(8)>)>, 3>
    %h = zado.struct.gep %q[0] : <!zado.struct<(i8, !zado.struct<(i8) align(8)>)>>
    zado.return
  }
}

// -----

// A rebind between types with one LLVM form disappears; an unreachable end
// traps.
// CHECK-LABEL: llvm.func internal @ends(%arg0: i32 {llvm.noundef}) -> i32
// CHECK-NEXT: llvm.call_intrinsic "llvm.trap"() {fastmathFlags = #llvm.fastmath<contract>} : () -> ()
// CHECK-NEXT: llvm.unreachable
// IR-LABEL: define internal i32 @ends(
// IR: call void @llvm.trap()
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @ends(%a: i32) -> i32 {
    %r = zado.rebind %a : i32 to !zado.scalar<si32>
    zado.unreachable
  }
}

// -----

// A call of a C-convention function, before or after the function itself is
// converted, passes and returns what C does: the three-word struct through a
// hidden result slot, so the call has no tail kind.
// CHECK-LABEL: llvm.func @c_struct(!llvm.ptr {llvm.sret = !llvm.struct<(i64, i64, i64)>}) attributes {{{.*}}zado.c_abi
// CHECK-LABEL: llvm.func internal @c_calls
// CHECK: %[[SLOT:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64, i64, i64)>
// CHECK: llvm.call @c_struct(%[[SLOT]]) : (!llvm.ptr {llvm.sret = !llvm.struct<(i64, i64, i64)>}) -> ()
// CHECK: llvm.load %[[SLOT]]
// IR-LABEL: define internal void @c_calls(
// IR: call void @c_struct(ptr sret({ i64, i64, i64 })
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func export @c_struct() cabi -> !zado.struct<(i64, i64, i64)> attributes {external} {}
  zado.func @c_calls() {
    %s = zado.call tail @c_struct() : () -> !zado.struct<(i64, i64, i64)>
    zado.return
  }
}
