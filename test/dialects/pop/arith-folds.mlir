// Folding and canonicalisation of the element-wise and SIMD operations: one
// function per rule, constants where it folds and the operation where it
// must not.
// RUN: zado-opt --allow-unregistered-dialect --canonicalize %s | FileCheck %s --strict-whitespace

// CHECK-LABEL: func.func @constants
func.func @constants() -> (!zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, bool>, !zado.simd<2, f32>) {
  %a = zado.param.constant: !zado.simd<2, si8> = <<100, -7>>
  %b = zado.param.constant: !zado.simd<2, si8> = <<100, 2>>
  %h = zado.param.constant: !zado.simd<2, f32> = <<"2.5", "-0.5">>
  // CHECK-DAG: = <<-56, -5>>
  %0 = pop.add %a, %b : !zado.simd<2, si8>
  // CHECK-DAG: = <<1, -4>>
  %1 = pop.floordiv %a, %b : !zado.simd<2, si8>
  // CHECK-DAG: = <<0, -1>>
  %2 = pop.rem %a, %b : !zado.simd<2, si8>
  // CHECK-DAG: = <<false, true>>
  %3 = pop.cmp lt(%a, %b) : <2, si8>
  // CHECK-DAG: = <<"2", "-0">>
  %4 = pop.round %h : !zado.simd<2, f32>
  return %0, %1, %2, %3, %4 : !zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, bool>, !zado.simd<2, f32>
}

// A lane that cannot be computed keeps the whole operation.
// CHECK-LABEL: func.func @declines
func.func @declines() -> (!zado.simd<2, si8>, !zado.simd<2, si8>) {
  %a = zado.param.constant: !zado.simd<2, si8> = <<1, 1>>
  %z = zado.param.constant: !zado.simd<2, si8> = <<1, 0>>
  %e = zado.param.constant: !zado.simd<2, si8> = <8>
  // CHECK: pop.div
  %0 = pop.div %a, %z : !zado.simd<2, si8>
  // CHECK: pop.shl
  %1 = pop.shl %a, %e : !zado.simd<2, si8>
  return %0, %1 : !zado.simd<2, si8>, !zado.simd<2, si8>
}

// Identities hold for integer lanes only.
// CHECK-LABEL: func.func @identities
// CHECK-SAME: (%[[X:.*]]: !zado.simd<2, si8>, %[[Y:.*]]: !zado.simd<2, f32>)
func.func @identities(%x: !zado.simd<2, si8>, %y: !zado.simd<2, f32>) -> (!zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, f32>, !zado.simd<2, si8>, !zado.simd<2, bool>, !zado.simd<2, bool>) {
  %z = zado.param.constant: !zado.simd<2, si8> = <0>
  %o = zado.param.constant: !zado.simd<2, si8> = <1>
  %fz = zado.param.constant: !zado.simd<2, f32> = <"0">
  %0 = pop.add %z, %x : !zado.simd<2, si8>
  %1 = pop.sub %x, %z : !zado.simd<2, si8>
  // CHECK: %[[SUB:.*]] = pop.sub %[[Z:.*]], %[[X]]
  %2 = pop.sub %z, %x : !zado.simd<2, si8>
  %3 = pop.mul %o, %x : !zado.simd<2, si8>
  // CHECK: %[[ADDF:.*]] = pop.add %[[Y]], %{{.*}} : !zado.simd<2, f32>
  %4 = pop.add %y, %fz : !zado.simd<2, f32>
  %5 = pop.raz %x, %x : !zado.simd<2, si8>
  // CHECK: %[[CMPF:.*]] = pop.cmp le(%[[Y]], %[[Y]])
  %6 = pop.cmp le(%x, %x) : <2, si8>
  %7 = pop.cmp le(%y, %y) : <2, f32>
  // CHECK: return %[[X]], %[[X]], %[[SUB]], %[[X]], %[[ADDF]], %[[X]], %{{.*}}, %[[CMPF]]
  return %0, %1, %2, %3, %4, %5, %6, %7 : !zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, f32>, !zado.simd<2, si8>, !zado.simd<2, bool>, !zado.simd<2, bool>
}

// An unsigned division by a power of two becomes a shift; a signed one
// stays a division.
// CHECK-LABEL: func.func @division_by_power_of_two
func.func @division_by_power_of_two(%u: !zado.simd<2, ui32>, %s: !zado.simd<2, si32>) -> (!zado.simd<2, ui32>, !zado.simd<2, si32>, !zado.simd<2, ui32>) {
  %eight = zado.param.constant: !zado.simd<2, ui32> = <8>
  %six = zado.param.constant: !zado.simd<2, ui32> = <6>
  %seight = zado.param.constant: !zado.simd<2, si32> = <8>
  // CHECK-DAG: %[[THREE:.*]] = zado.param.constant: simd<2, ui32> = <3>
  // CHECK-DAG: pop.shr %{{.*}}, %[[THREE]] : !zado.simd<2, ui32>
  %0 = pop.div %u, %eight : !zado.simd<2, ui32>
  // CHECK-DAG: pop.div %{{.*}}, %{{.*}} : !zado.simd<2, si32>
  %1 = pop.div %s, %seight : !zado.simd<2, si32>
  // CHECK-DAG: pop.div %{{.*}}, %{{.*}} : !zado.simd<2, ui32>
  %2 = pop.div %u, %six : !zado.simd<2, ui32>
  return %0, %1, %2 : !zado.simd<2, ui32>, !zado.simd<2, si32>, !zado.simd<2, ui32>
}

// CHECK-LABEL: func.func @logical
// CHECK-SAME: (%[[C:.*]]: i1)
func.func @logical(%c: i1) -> (i1, i1, i1, i1) {
  %t = zado.param.constant: i1 = <1>
  %0 = pop.and %t, %c
  // CHECK: %[[TRUE:.*]] = zado.param.constant: i1 = <1>
  %1 = pop.or %c, %t
  %x = pop.xor %c, %t
  %2 = pop.xor %x, %t
  %3 = pop.and %c, %c
  // CHECK: return %[[C]], %[[TRUE]], %[[C]], %[[C]]
  return %0, %1, %2, %3 : i1, i1, i1, i1
}

// CHECK-LABEL: func.func @select
// CHECK-SAME: (%[[D:.*]]: !zado.scalar<bool>, %[[X:.*]]: !zado.simd<2, si8>, %[[Y:.*]]: !zado.simd<2, si8>)
func.func @select(%d: !zado.scalar<bool>, %x: !zado.simd<2, si8>, %y: !zado.simd<2, si8>) -> (!zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, si8>) {
  %t = zado.param.constant: !zado.scalar<bool> = <true>
  %u = zado.param.constant: !zado.simd<2, si8> = <#zado.unknown : !zado.simd<2, si8>>
  %0 = pop.select %t, %x, %y : !zado.simd<2, si8>
  %1 = pop.select %d, %y, %y : !zado.simd<2, si8>
  %2 = pop.select %d, %x, %u : !zado.simd<2, si8>
  // select(d, select(d, x, y), y) is select(d, x, y).
  %inner = pop.select %d, %x, %y : !zado.simd<2, si8>
  // CHECK: %[[SEL:.*]] = pop.select %[[D]], %[[X]], %[[Y]]
  %3 = pop.select %d, %inner, %y : !zado.simd<2, si8>
  // CHECK: return %[[X]], %[[Y]], %[[X]], %[[SEL]]
  return %0, %1, %2, %3 : !zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, si8>, !zado.simd<2, si8>
}

// CHECK-LABEL: func.func @lanes
func.func @lanes(%c: !zado.simd<2, bool>, %a: !zado.simd<2, ui8>) -> (!zado.scalar<si32>, !zado.simd<4, ui8>, !zado.simd<2, si32>, !zado.simd<4, si32>, !zado.scalar<ui8>, !zado.simd<2, bool>, !zado.simd<2, ui8>, !zado.simd<2, ui8>) {
  %v = zado.param.constant: !zado.simd<4, si32> = <<10, 20, 30, 40>>
  %two = zado.param.constant: index = <2>
  %s = zado.param.constant: !zado.scalar<ui8> = <7>
  %s5 = zado.param.constant: !zado.scalar<si32> = <5>
  %unknown = zado.param.constant: !zado.simd<4, ui8> = <#zado.unknown : !zado.simd<4, ui8>>
  %one = zado.param.constant: index = <1>
  %f = zado.param.constant: !zado.simd<2, bool> = <false>
  %t = zado.param.constant: !zado.simd<2, bool> = <true>
  %ones = zado.param.constant: !zado.simd<2, ui8> = <255>
  %zeros = zado.param.constant: !zado.simd<2, ui8> = <0>
  // CHECK-DAG: zado.param.constant: scalar<si32> = <30>
  %0 = pop.simd.extractelement %v[%two] : !zado.simd<4, si32>
  // Memory never written reads as zeros once a lane is set.
  // CHECK-DAG: zado.param.constant: simd<4, ui8> = <<0, 7, 0, 0>>
  %1 = pop.simd.insertelement %s, %unknown[%one] : !zado.simd<4, ui8>
  // CHECK-DAG: zado.param.constant: simd<2, si32> = <<40, 10>>
  %2 = pop.simd.shuffle <4, si32> %v, %v -> <2, si32> :!pop.array<2, index> [7, 0]
  // CHECK-DAG: zado.param.constant: simd<4, si32> = <5>
  %3 = pop.simd.splat %s5 : !zado.simd<4, si32>
  // CHECK-DAG: zado.param.constant: scalar<ui8> = <255>
  %4 = pop.simd.reduce_or %ones : !zado.simd<2, ui8>
  // select(c, false, true) is not c.
  // CHECK-DAG: pop.simd.xor %{{.*}}, %{{.*}} : <2, bool>
  %5 = pop.simd.select %c, %f, %t : <2, bool>
  // (a ^ m) ^ m is a, and a ^ 0 is a.
  %x1 = pop.simd.xor %a, %ones : <2, ui8>
  %6 = pop.simd.xor %x1, %ones : <2, ui8>
  %7 = pop.simd.xor %a, %zeros : <2, ui8>
  return %0, %1, %2, %3, %4, %5, %6, %7 : !zado.scalar<si32>, !zado.simd<4, ui8>, !zado.simd<2, si32>, !zado.simd<4, si32>, !zado.scalar<ui8>, !zado.simd<2, bool>, !zado.simd<2, ui8>, !zado.simd<2, ui8>
}
