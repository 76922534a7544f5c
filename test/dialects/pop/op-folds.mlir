// Folding and canonicalisation of the cast, pointer, aggregate, memory and
// global operations: one function per rule.
// RUN: zado-opt --allow-unregistered-dialect --canonicalize %s | FileCheck %s --strict-whitespace

// CHECK-LABEL: func.func @casts
// CHECK-SAME: (%[[X:.*]]: !zado.simd<2, si32>
func.func @casts(%x: !zado.simd<2, si32>, %b: !zado.simd<2, si8>, %h: !zado.scalar<f16>) -> (!zado.simd<2, f32>, !zado.simd<2, si32>, !zado.scalar<ui32>, ui8, !zado.dtype, !zado.simd<2, si32>, !zado.simd<2, si32>, !zado.scalar<f32>, !zado.simd<2, si32>) {
  %c = zado.param.constant: !zado.simd<2, si32> = <<7, -1>>
  %bytes = zado.param.constant: !zado.simd<4, ui8> = <<1, 2, 3, 4>>
  %dt = zado.param.constant: !zado.dtype = <f32>
  %code = zado.param.constant: ui8 = <81>
  // CHECK-DAG: = <<"7", "-1">>
  %0 = pop.cast %c : !zado.simd<2, si32> to !zado.simd<2, f32>
  %1 = pop.cast %x : !zado.simd<2, si32> to !zado.simd<2, si32>
  // Little-endian without a target: lane 0 is the low byte.
  // CHECK-DAG: = <67305985>
  %2 = pop.bitcast %bytes : !zado.simd<4, ui8> to !zado.scalar<ui32>
  // CHECK-DAG: zado.param.constant: ui8 = <81>
  %3 = pop.dtype.to_ui8 %dt
  // CHECK-DAG: = <f32>
  %4 = pop.dtype.from_ui8 %code
  // Two extensions of one signedness are one.
  // CHECK-DAG: %[[ONE:.*]] = pop.cast %{{.*}} : !zado.simd<2, si8> to !zado.simd<2, si32>
  %w = pop.cast %b : !zado.simd<2, si8> to !zado.simd<2, si16>
  %5 = pop.cast %w : !zado.simd<2, si16> to !zado.simd<2, si32>
  // A sign extension then a zero extension is not one extension.
  // CHECK-DAG: pop.cast %{{.*}} : !zado.simd<2, si8> to !zado.simd<2, ui16>
  %u = pop.cast %b : !zado.simd<2, si8> to !zado.simd<2, ui16>
  %6 = pop.cast %u : !zado.simd<2, ui16> to !zado.simd<2, si32>
  // A float step that rounds is not dropped.
  // CHECK-DAG: pop.cast %{{.*}} : !zado.scalar<f16> to !zado.scalar<bf16>
  %r = pop.cast %h : !zado.scalar<f16> to !zado.scalar<bf16>
  %7 = pop.cast %r : !zado.scalar<bf16> to !zado.scalar<f32>
  %v = pop.cast_to_builtin %x : !zado.simd<2, si32> to vector<2xi32>
  %8 = pop.cast_from_builtin %v : vector<2xi32> to !zado.simd<2, si32>
  // CHECK: return %{{.*}}, %[[X]], %{{.*}}, %{{.*}}, %{{.*}}, %[[ONE]], %{{.*}}, %{{.*}}, %[[X]]
  return %0, %1, %2, %3, %4, %5, %6, %7, %8 : !zado.simd<2, f32>, !zado.simd<2, si32>, !zado.scalar<ui32>, ui8, !zado.dtype, !zado.simd<2, si32>, !zado.simd<2, si32>, !zado.scalar<f32>, !zado.simd<2, si32>
}

// CHECK-LABEL: func.func @pointers
// CHECK-SAME: (%[[P:.*]]: !zado.pointer<si32>, %[[I:.*]]: index, %[[A:.*]]: !zado.pointer<array<4, si32>>)
func.func @pointers(%p: !zado.pointer<si32>, %i: index, %a: !zado.pointer<!pop.array<4, si32>>) -> (index, !zado.pointer<si32>, !zado.pointer<si32>, !zado.pointer<si32>, !zado.pointer<si32>) {
  %zero = zado.param.constant: index = <0>
  %two = zado.param.constant: index = <2>
  %three = zado.param.constant: index = <3>
  %f = pop.pointer.bitcast %p : !zado.pointer<si32> to !zado.pointer<f32>
  // CHECK-DAG: %[[IDX:.*]] = pop.pointer_to_index %[[P]] : <si32>
  %0 = pop.pointer_to_index %f : <f32>
  %1 = pop.pointer.bitcast %f : !zado.pointer<f32> to !zado.pointer<si32>
  %2 = pop.offset %p[%zero] : !zado.pointer<si32>
  // CHECK-DAG: %[[FIVE:.*]] = zado.param.constant = <5>
  // CHECK-DAG: %[[OFF:.*]] = pop.offset %[[P]][%[[FIVE]]]
  %o = pop.offset %p[%two] : !zado.pointer<si32>
  %3 = pop.offset %o[%three] : !zado.pointer<si32>
  // CHECK-DAG: %[[GEP:.*]] = pop.array.gep %[[A]][%[[I]]]
  %g = pop.array.gep %a[%zero] : <!pop.array<4, si32>>
  %4 = pop.offset %g[%i] : !zado.pointer<si32>
  // CHECK: return %[[IDX]], %[[P]], %[[P]], %[[OFF]], %[[GEP]]
  return %0, %1, %2, %3, %4 : index, !zado.pointer<si32>, !zado.pointer<si32>, !zado.pointer<si32>, !zado.pointer<si32>
}

// CHECK-LABEL: func.func @arrays
// CHECK-SAME: (%[[X:.*]]: si32, %[[Y:.*]]: si32, %[[A1:.*]]: !zado.pointer<array<1, si32>>, %[[I:.*]]: index)
func.func @arrays(%x: si32, %y: si32, %a1: !zado.pointer<!pop.array<1, si32>>, %i: index) -> (!pop.array<3, si32>, !pop.array<5, si32>, si32, si32, !pop.array<2, si32>, !zado.pointer<si32>) {
  %one = zado.param.constant: si32 = <1>
  %two = zado.param.constant: si32 = <2>
  // CHECK-DAG: = <[1, 2, 1]>
  %0 = pop.array.create [%one, %two, %one] : !pop.array<3, si32>
  // CHECK-DAG: = <[1, 2, 1, 2, 1]>
  %1 = pop.array.repeat [%one, %two] : !pop.array<5, si32>
  %c = pop.array.create [%x, %y] : !pop.array<2, si32>
  %2 = pop.array.get %c[1] : !pop.array<2, si32>
  %r = pop.array.repeat [%x, %y] : !pop.array<4, si32>
  %3 = pop.array.get %r[2] : !pop.array<4, si32>
  // CHECK-DAG: %[[NEW:.*]] = pop.array.create [%[[Y]], %[[Y]]] : !pop.array<2, si32>
  %4 = pop.array.replace %y, %c[0] : !pop.array<2, si32>
  // CHECK-DAG: %[[ZERO:.*]] = zado.param.constant = <0>
  // CHECK-DAG: %[[GEP:.*]] = pop.array.gep %[[A1]][%[[ZERO]]]
  %5 = pop.array.gep %a1[%i] : <!pop.array<1, si32>>
  // CHECK: return %{{.*}}, %{{.*}}, %[[Y]], %[[X]], %[[NEW]], %[[GEP]]
  return %0, %1, %2, %3, %4, %5 : !pop.array<3, si32>, !pop.array<5, si32>, si32, si32, !pop.array<2, si32>, !zado.pointer<si32>
}

// CHECK-LABEL: func.func @unions
// CHECK-SAME: (%[[U:.*]]: !pop.union<si32, f32>)
func.func @unions(%u: !pop.union<si32, f32>) -> (!pop.union<si32, f32>, !pop.union<si32, f32>) {
  %seven = zado.param.constant: si32 = <7>
  // CHECK-DAG: = <{:si32 7}>
  %0 = pop.union.wrap %seven : si32 as <si32, f32>
  %x = pop.union.unwrap %u : <si32, f32> as si32
  %1 = pop.union.wrap %x : si32 as <si32, f32>
  // CHECK: return %{{.*}}, %[[U]]
  return %0, %1 : !pop.union<si32, f32>, !pop.union<si32, f32>
}

// CHECK-LABEL: func.func @memory
// CHECK-SAME: (%[[P:.*]]: !zado.pointer<si32>, %[[V:[^:]*]]: si32
func.func @memory(%p: !zado.pointer<si32>, %v: si32, %i: index) -> (si32, si32, si32) {
  %g = pop.global_constant: !pop.array<3, si32> = <[10, 20, 30]>
  %two = zado.param.constant: index = <2>
  %e = pop.array.gep %g[%two] : <!pop.array<3, si32>>
  // CHECK-DAG: %[[THIRTY:.*]] = zado.param.constant: si32 = <30>
  %0 = pop.load %e : !zado.pointer<si32>
  // A load right after a store to the same pointer reads the stored value.
  pop.store %v, %p : !zado.pointer<si32>
  %1 = pop.load %p : !zado.pointer<si32>
  // A volatile load happens as written, and stays even when unused.
  // CHECK: %[[VOL:.*]] = pop.load volatile<1> %[[P]]
  pop.store %v, %p : !zado.pointer<si32>
  %2 = pop.load volatile<1> %p : !zado.pointer<si32>
  // CHECK: pop.load volatile<1> %[[P]]
  %3 = pop.load volatile<1> %p : !zado.pointer<si32>
  // A store of uninitialised memory writes nothing.
  // CHECK-NOT: pop.store %{{.*}}uninit
  %u = zado.param.constant: si32 = <#interp.uninitmem : si32>
  pop.store %u, %p : !zado.pointer<si32>
  // CHECK: return %[[THIRTY]], %[[V]], %[[VOL]]
  return %0, %1, %2 : si32, si32, si32
}

// Compiler globals are read as memory: two loads around a store stay two.
// RUN: zado-opt --allow-unregistered-dialect --cse %s | FileCheck %s --strict-whitespace --check-prefix=CSE
// CSE-LABEL: func.func @compiler_globals
func.func @compiler_globals(%x: si32) -> (si32, si32) {
  // CSE: pop.compiler.global_load "cap"
  %0 = pop.compiler.global_load "cap" : si32
  // CSE: pop.compiler.global_store "cap"
  pop.compiler.global_store "cap", %x : si32
  // CSE: pop.compiler.global_load "cap"
  %1 = pop.compiler.global_load "cap" : si32
  return %0, %1 : si32, si32
}

// CHECK-LABEL: func.func @strings
func.func @strings() -> index {
  %s = zado.param.constant: !zado.string = <"abc">
  // CHECK: zado.param.constant = <3>
  %0 = pop.string.size %s
  return %0 : index
}
