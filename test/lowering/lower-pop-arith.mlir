// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' | FileCheck %s
// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-pop-to-llvm))' \
// RUN:   | mlir-opt -split-input-file --allow-unregistered-dialect --reconcile-unrealized-casts \
// RUN:   | mlir-translate -split-input-file --allow-unregistered-dialect --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// Integer kinds pick signed or unsigned operations and carry no flags; float
// arithmetic carries `contract`, multiplication its own flags.
// CHECK-LABEL: llvm.func @arith
// CHECK: %[[A:.*]] = builtin.unrealized_conversion_cast %arg0 : vector<4xi32> to !zado.simd<4, si32>
// CHECK-DAG: llvm.add %{{.*}}, %{{.*}} : vector<4xi32>
// CHECK-DAG: llvm.sdiv %{{.*}}, %{{.*}} : vector<4xi32>
// CHECK-DAG: llvm.srem %{{.*}}, %{{.*}} : vector<4xi32>
// CHECK-DAG: llvm.ashr %{{.*}}, %{{.*}} : vector<4xi32>
// CHECK-DAG: llvm.intr.smax(%{{.*}}, %{{.*}}) : (vector<4xi32>, vector<4xi32>) -> vector<4xi32>
// CHECK-DAG: llvm.udiv %{{.*}}, %{{.*}} : i64
// CHECK-DAG: llvm.urem %{{.*}}, %{{.*}} : i64
// CHECK-DAG: llvm.lshr %{{.*}}, %{{.*}} : i64
// CHECK-DAG: llvm.intr.umin(%{{.*}}, %{{.*}}) : (i64, i64) -> i64
// CHECK-DAG: llvm.sdiv %{{.*}}, %{{.*}} : i32
// CHECK-DAG: llvm.fadd %{{.*}}, %{{.*}} {fastmathFlags = #llvm.fastmath<contract>} : f32
// CHECK-DAG: llvm.fsub %{{.*}}, %{{.*}} {fastmathFlags = #llvm.fastmath<contract>} : f32
// CHECK-DAG: llvm.fmul %{{.*}}, %{{.*}} {fastmathFlags = #llvm.fastmath<nnan, ninf>} : f32
// CHECK-DAG: llvm.fmul %{{.*}}, %{{.*}} : f32
// CHECK-DAG: llvm.fdiv %{{.*}}, %{{.*}} {fastmathFlags = #llvm.fastmath<contract>} : f32
// CHECK-DAG: llvm.frem %{{.*}}, %{{.*}} {fastmathFlags = #llvm.fastmath<contract>} : f32
// CHECK-DAG: llvm.intr.maxnum(%{{.*}}, %{{.*}}) {fastmathFlags = #llvm.fastmath<contract>} : (f32, f32) -> f32
// CHECK-DAG: llvm.intr.minnum(%{{.*}}, %{{.*}}) {fastmathFlags = #llvm.fastmath<contract>} : (f32, f32) -> f32
// CHECK-NOT: pop.
// CHECK: llvm.return
// IR-LABEL: define void @arith
// IR: fmul nnan ninf float
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256, index_bit_width = 32>} {
  llvm.func @arith(%a: vector<4xi32>, %u: i64, %i: i32, %f: f32) {
    %v = builtin.unrealized_conversion_cast %a : vector<4xi32> to !zado.simd<4, si32>
    %w = builtin.unrealized_conversion_cast %u : i64 to !zado.scalar<ui64>
    %x = builtin.unrealized_conversion_cast %i : i32 to !zado.scalar<index>
    %g = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %0 = pop.add %v, %v : !zado.simd<4, si32>
    %1 = pop.div %v, %v : !zado.simd<4, si32>
    %2 = pop.rem %v, %v : !zado.simd<4, si32>
    %3 = pop.shr %v, %v : !zado.simd<4, si32>
    %4 = pop.raz %v, %0 : !zado.simd<4, si32>
    %5 = pop.div %w, %w : !zado.scalar<ui64>
    %6 = pop.rem %w, %w : !zado.scalar<ui64>
    %7 = pop.shr %w, %w : !zado.scalar<ui64>
    %8 = pop.min %w, %5 : !zado.scalar<ui64>
    %9 = pop.div %x, %x : !zado.scalar<index>
    %10 = pop.add %g, %g : !zado.scalar<f32>
    %11 = pop.sub %g, %g : !zado.scalar<f32>
    %12 = "pop.mul"(%g, %g) <{fastmathFlags = #pop<fmf nnan|ninf>}> : (!zado.scalar<f32>, !zado.scalar<f32>) -> !zado.scalar<f32>
    %13 = "pop.mul"(%g, %g) <{fastmathFlags = #pop<fmf none>}> : (!zado.scalar<f32>, !zado.scalar<f32>) -> !zado.scalar<f32>
    %14 = pop.div %g, %g : !zado.scalar<f32>
    %15 = pop.rem %g, %g : !zado.scalar<f32>
    %16 = pop.raz %g, %10 : !zado.scalar<f32>
    %17 = pop.min %g, %10 : !zado.scalar<f32>
    llvm.return
  }
}

// -----

// Negation and fused multiply-add: integers subtract from zero and multiply
// then add; floats use fneg and the fused intrinsic with the op's flags.
// Absolute value: unsigned values are themselves, signed ones use llvm.abs
// with a defined minimum, floats llvm.fabs.
// CHECK-LABEL: llvm.func @unary
// CHECK-DAG: %[[Z:.*]] = llvm.mlir.constant(dense<0> : vector<4xi32>) : vector<4xi32>
// CHECK-DAG: llvm.sub %[[Z]], %{{.*}} : vector<4xi32>
// CHECK-DAG: %[[P:.*]] = llvm.mul %{{.*}}, %{{.*}} : vector<4xi32>
// CHECK-DAG: llvm.add %[[P]], %{{.*}} : vector<4xi32>
// CHECK-DAG: llvm.fneg %{{.*}} {fastmathFlags = #llvm.fastmath<contract>} : f64
// CHECK-DAG: llvm.intr.fma(%{{.*}}, %{{.*}}, %{{.*}}) {fastmathFlags = #llvm.fastmath<fast>} : (f64, f64, f64) -> f64
// CHECK-DAG: %[[F:.*]] = llvm.mlir.constant(false) : i1
// CHECK-DAG: llvm.call_intrinsic "llvm.abs"(%{{.*}}, %[[F]]) : (i64, i1) -> i64
// CHECK-DAG: llvm.call_intrinsic "llvm.fabs"(%{{.*}}) : (f64) -> f64
// CHECK-DAG: llvm.call_intrinsic "llvm.fabs"(%{{.*}}) : (vector<8xf16>) -> vector<8xf16>
// CHECK-NOT: pop.
// CHECK: %[[U:.*]] = builtin.unrealized_conversion_cast %{{.*}} : !zado.scalar<ui8> to i8
// CHECK-NEXT: llvm.return %[[U]] : i8
// IR-LABEL: define i8 @unary
// IR: call i64 @llvm.abs.i64(i64 %{{.*}}, i1 false)
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @unary(%a: vector<4xi32>, %d: f64, %s: i64, %h: vector<8xf16>, %b: i8) -> i8 {
    %v = builtin.unrealized_conversion_cast %a : vector<4xi32> to !zado.simd<4, si32>
    %g = builtin.unrealized_conversion_cast %d : f64 to !zado.scalar<f64>
    %t = builtin.unrealized_conversion_cast %s : i64 to !zado.scalar<si64>
    %k = builtin.unrealized_conversion_cast %h : vector<8xf16> to !zado.simd<8, f16>
    %c = builtin.unrealized_conversion_cast %b : i8 to !zado.scalar<ui8>
    %0 = pop.neg %v : !zado.simd<4, si32>
    %1 = pop.fma %v, %v, %v : !zado.simd<4, si32>
    %2 = pop.neg %g : !zado.scalar<f64>
    %3 = "pop.fma"(%g, %g, %g) <{fastmathFlags = #pop<fmf fast>}> : (!zado.scalar<f64>, !zado.scalar<f64>, !zado.scalar<f64>) -> !zado.scalar<f64>
    %4 = pop.abs %t : !zado.scalar<si64>
    %5 = pop.abs %g : !zado.scalar<f64>
    %6 = pop.abs %k : !zado.simd<8, f16>
    %7 = pop.abs %c : !zado.scalar<ui8>
    %r = builtin.unrealized_conversion_cast %7 : !zado.scalar<ui8> to i8
    llvm.return %r : i8
  }
}

// -----

// Comparisons: signedness picks the integer predicate; float predicates are
// the ordered ones (`ne` is `one`). Selection carries `contract` whatever
// the kind; bitwise operations, shifts left and reinterpretations are one
// to one and keep the op's attributes.
// CHECK-LABEL: llvm.func @compare_select
// CHECK-DAG: llvm.icmp "ult" %{{.*}}, %{{.*}} : i32
// CHECK-DAG: llvm.icmp "slt" %{{.*}}, %{{.*}} : i64
// CHECK-DAG: llvm.fcmp "olt" %{{.*}}, %{{.*}} {fastmathFlags = #llvm.fastmath<contract>} : f32
// CHECK-DAG: llvm.fcmp "one" %{{.*}}, %{{.*}} {fastmathFlags = #llvm.fastmath<contract>} : vector<4xf32>
// CHECK-DAG: llvm.select %{{.*}}, %{{.*}}, %{{.*}} {fastmathFlags = #llvm.fastmath<contract>} : i1, i32
// CHECK-DAG: llvm.xor %{{.*}}, %{{.*}} {keep} : i1
// CHECK-DAG: llvm.and %{{.*}}, %{{.*}} : i1
// CHECK-DAG: llvm.or %{{.*}}, %{{.*}} : vector<4xi32>
// CHECK-DAG: llvm.shl %{{.*}}, %{{.*}} : i32
// CHECK-DAG: llvm.bitcast %{{.*}} : vector<4xi32> to vector<4xf32>
// CHECK-DAG: llvm.ptrtoint %{{.*}} : !llvm.ptr to i64
// CHECK-NOT: pop.
// CHECK: llvm.return
// IR-LABEL: define void @compare_select
// IR: fcmp contract one <4 x float>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @compare_select(%i: i32, %n: i64, %f: f32, %vf: vector<4xf32>, %vi: vector<4xi32>, %vj: vector<4xi32>, %c: i1, %p: !llvm.ptr) {
    %u = builtin.unrealized_conversion_cast %i : i32 to !zado.scalar<ui32>
    %x = builtin.unrealized_conversion_cast %n : i64 to !zado.scalar<index>
    %g = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %h = builtin.unrealized_conversion_cast %vf : vector<4xf32> to !zado.simd<4, f32>
    %v = builtin.unrealized_conversion_cast %vi : vector<4xi32> to !zado.simd<4, si32>
    %y = builtin.unrealized_conversion_cast %vj : vector<4xi32> to !zado.simd<4, si32>
    %b = builtin.unrealized_conversion_cast %c : i1 to !zado.scalar<bool>
    %q = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.pointer<!zado.scalar<si8>>
    %0 = pop.cmp lt(%u, %u) : !zado.scalar<ui32>
    %1 = pop.cmp lt(%x, %x) : !zado.scalar<index>
    %2 = pop.cmp lt(%g, %g) : !zado.scalar<f32>
    %3 = pop.cmp ne(%h, %h) : !zado.simd<4, f32>
    %s = pop.shl %u, %u : !zado.scalar<ui32>
    %4 = pop.select %b, %u, %s : !zado.scalar<ui32>
    %5 = pop.xor %c, %c {keep}
    %6 = pop.and %c, %5
    %7 = pop.simd.or %v, %y : !zado.simd<4, si32>
    %9 = pop.bitcast %v : !zado.simd<4, si32> to !zado.simd<4, f32>
    %10 = pop.pointer_to_index %q : !zado.pointer<!zado.scalar<si8>>
    llvm.return
  }
}

// -----

// On Hexagon a float maximum or minimum with a NaN operand gives NaN;
// integers are as everywhere.
// CHECK-LABEL: llvm.func @hexagon
// CHECK-DAG: llvm.intr.maximum(%{{.*}}, %{{.*}}) {fastmathFlags = #llvm.fastmath<contract>} : (f32, f32) -> f32
// CHECK-DAG: llvm.intr.minimum(%{{.*}}, %{{.*}}) {fastmathFlags = #llvm.fastmath<contract>} : (f32, f32) -> f32
// CHECK-DAG: llvm.intr.smax(%{{.*}}, %{{.*}}) : (i8, i8) -> i8
module attributes {V.target_info = #V.target<triple = "hexagon-unknown-linux-musl", arch = "hexagonv68", simd_bit_width = 1024>} {
  llvm.func @hexagon(%f: f32, %e: f32, %i: i8, %j: i8) {
    %g = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %h = builtin.unrealized_conversion_cast %e : f32 to !zado.scalar<f32>
    %s = builtin.unrealized_conversion_cast %i : i8 to !zado.scalar<si8>
    %t = builtin.unrealized_conversion_cast %j : i8 to !zado.scalar<si8>
    %0 = pop.raz %g, %h : !zado.scalar<f32>
    %1 = pop.min %g, %h : !zado.scalar<f32>
    %2 = pop.raz %s, %t : !zado.scalar<si8>
    llvm.return
  }
}

// -----

// 16-bit float absolute values on NVPTX use the NVVM intrinsic, two lanes at
// a time; f32 stays with llvm.fabs.
// CHECK-LABEL: llvm.func @nvptx_abs
// CHECK: %[[R0:.*]] = llvm.mlir.poison : vector<8xf16>
// CHECK: %[[I0:.*]] = llvm.mlir.constant(0 : i64) : i64
// CHECK: %[[E0:.*]] = llvm.call_intrinsic "llvm.vector.extract"(%{{.*}}, %[[I0]]) : (vector<8xf16>, i64) -> vector<2xf16>
// CHECK: %[[A0:.*]] = llvm.call_intrinsic "llvm.nvvm.fabs"(%[[E0]]) : (vector<2xf16>) -> vector<2xf16>
// CHECK: %[[R1:.*]] = llvm.call_intrinsic "llvm.vector.insert"(%[[R0]], %[[A0]], %[[I0]]) : (vector<8xf16>, vector<2xf16>, i64) -> vector<8xf16>
// CHECK: llvm.mlir.constant(2 : i64) : i64
// CHECK: llvm.mlir.constant(4 : i64) : i64
// CHECK: llvm.mlir.constant(6 : i64) : i64
// CHECK: %[[LAST:.*]] = llvm.call_intrinsic "llvm.vector.insert"
// CHECK-NEXT: %[[BACK:.*]] = builtin.unrealized_conversion_cast %[[LAST]] : vector<8xf16> to !zado.simd<8, f16>
// CHECK-NEXT: llvm.call_intrinsic "llvm.nvvm.fabs"(%{{.*}}) : (bf16) -> bf16
// CHECK-NEXT: llvm.call_intrinsic "llvm.fabs"(%{{.*}}) : (f32) -> f32
// CHECK-NEXT: builtin.unrealized_conversion_cast %[[BACK]] : !zado.simd<8, f16> to vector<8xf16>
module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_90", simd_bit_width = 128>} {
  llvm.func @nvptx_abs(%h: vector<8xf16>, %b: bf16, %f: f32) -> vector<8xf16> {
    %k = builtin.unrealized_conversion_cast %h : vector<8xf16> to !zado.simd<8, f16>
    %c = builtin.unrealized_conversion_cast %b : bf16 to !zado.scalar<bf16>
    %g = builtin.unrealized_conversion_cast %f : f32 to !zado.scalar<f32>
    %0 = pop.abs %k : !zado.simd<8, f16>
    %1 = pop.abs %c : !zado.scalar<bf16>
    %2 = pop.abs %g : !zado.scalar<f32>
    %r = builtin.unrealized_conversion_cast %0 : !zado.simd<8, f16> to vector<8xf16>
    llvm.return %r : vector<8xf16>
  }
}
