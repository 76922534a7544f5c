// The checks of the cast, pointer, aggregate, memory, global and call
// operations.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

func.func @f(%a: !zado.simd<4, si32>) {
  // expected-error @+1 {{'pop.bitcast' op input type '!zado.simd<4, si32>' and result type '!zado.simd<8, si8>' are cast incompatible}}
  %0 = pop.bitcast %a : !zado.simd<4, si32> to !zado.simd<8, si8>
  return
}

// -----

func.func @f(%a: !zado.simd<16, bool>) {
  // Bool lanes count one bit each.
  // expected-error @+1 {{are cast incompatible}}
  %0 = pop.bitcast %a : !zado.simd<16, bool> to !zado.scalar<ui8>
  return
}

// -----

func.func @f(%a: !zado.simd<4, si32>) {
  // expected-error @+1 {{'pop.cast' op operand type '!zado.simd<4, si32>' and result type '!zado.simd<8, si16>' are cast incompatible}}
  %0 = pop.cast %a : !zado.simd<4, si32> to !zado.simd<8, si16>
  return
}

// -----

func.func @f(%a: !zado.scalar<si32>) {
  // expected-error @+1 {{'pop.cast_to_builtin' op cannot convert from scalar dtype si32 to ui32}}
  %0 = pop.cast_to_builtin %a : !zado.scalar<si32> to ui32
  return
}

// -----

func.func @f(%a: !zado.simd<4, f32>) {
  // expected-error @+1 {{'pop.cast_to_builtin' op expected vector<4xT>}}
  %0 = pop.cast_to_builtin %a : !zado.simd<4, f32> to vector<8xf32>
  return
}

// -----

func.func @f(%q: !zado.pointer<si32>) {
  // expected-error @+1 {{'pop.noalias_pointer_cast' op failed to verify that all of {in, out} have same type}}
  %0 = "pop.noalias_pointer_cast"(%q) : (!zado.pointer<si32>) -> !zado.pointer<f32>
  return
}

// -----

func.func @f(%x: !zado.scalar<si32>) {
  // expected-error @+1 {{'pop.array.create' op expected 3 operands to create array but got 2}}
  %0 = pop.array.create [%x, %x] : !pop.array<3, !zado.scalar<si32>>
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'pop.array.repeat' op requires at least one operand to create an array whose size is non-zero}}
  %0 = pop.array.repeat [] : !pop.array<3, !zado.scalar<si32>>
  return
}

// -----

func.func @f(%arr: !pop.array<4, si32>) {
  // expected-error @+1 {{'pop.array.get' op array index out of bounds: 4}}
  %0 = pop.array.get %arr[4] : !pop.array<4, si32>
  return
}

// -----

func.func @f(%arr: !pop.array<4, si32>) {
  // expected-error @+1 {{'pop.array.get' op requires attribute 'index'}}
  %0 = "pop.array.get"(%arr) : (!pop.array<4, si32>) -> si32
  return
}

// -----

func.func @f(%x: !zado.scalar<si64>) {
  // expected-error @+1 {{'pop.union.wrap' op operand type '!zado.scalar<si64>' is not an element type of '!pop.union<si32, f32>'}}
  %0 = pop.union.wrap %x : !zado.scalar<si64> as <si32, f32>
  return
}

// -----

// A bitcast keeps the address space: moving a pointer into another one is a
// different operation.
func.func @f(%up: !zado.pointer<!pop.union<si32, f32>, 3>) {
  // expected-error @+1 {{'pop.union.bitcast' op result pointer should have the same address space as the input pointer}}
  %0 = pop.union.bitcast %up : <!pop.union<si32, f32>, 3> as <si32>
  return
}

// -----

func.func @f(%vp: !zado.pointer<!zado.variant<si32, f32, si8>>) {
  // expected-error @+1 {{'pop.variant.bitcast' op variant index 3 is out of bounds in range [0, 3)}}
  %0 = pop.variant.bitcast %vp, <3> : <!zado.variant<si32, f32, si8>> as <f32>
  return
}

// -----

func.func @f(%vp: !zado.pointer<!zado.variant<si32, f32>>) {
  // expected-error @+1 {{'pop.variant.discr_gep' op variant expected discriminant bitwidth to be 8 but result returns uint with width 16}}
  %0 = pop.variant.discr_gep %vp : <!zado.variant<si32, f32>> as <!zado.scalar<ui16>>
  return
}

// -----

func.func @f(%p: !zado.pointer<si32>) {
  // expected-error @+1 {{'pop.load' op invalid atomic ordering 'release' for load operation. Valid orderings are: unordered, monotonic, acquire, seq_cst}}
  %0 = pop.load atomic release %p : !zado.pointer<si32>
  return
}

// -----

func.func @f(%p: !zado.pointer<si32>) {
  // Presence counts, not the value.
  // expected-error @+1 {{'pop.load' op invalid combination of volatile or invariant with atomic load}}
  %0 = pop.load volatile<0> atomic seq_cst %p : !zado.pointer<si32>
  return
}

// -----

func.func @f(%p: !zado.pointer<si32>, %v: si32) {
  // expected-error @+1 {{'pop.store' op cannot specify syncscope without an atomic store}}
  "pop.store"(%v, %p) <{syncscope = "x" : !zado.string}> : (si32, !zado.pointer<si32>) -> ()
  return
}

// -----

func.func @f(%a: !zado.pointer<si32>, %b: !zado.pointer<f32>, %n: index) {
  // expected-error @+1 {{'pop.memcpy' op source and destination must have same element type, got 'f32' and 'si32'}}
  pop.memcpy %a, %b, %n : !zado.pointer<f32> -> !zado.pointer<si32>
  return
}

// -----

func.func @f(%x: !zado.pointer<si32>) {
  // expected-error @+1 {{custom op 'pop.load' 'ptr' must be parameterized pointer type, but got 'si32'}}
  %0 = pop.load %x : si32
  return
}

// -----

func.func @f(%p: !zado.pointer<si32>) {
  // expected-note @-1 {{value is defined here}}
  // expected-error @+1 {{'pop.stack_alloc.lifetime.start' op operand #0 is not defined by a stack allocation op}}
  pop.stack_alloc.lifetime.start(%p) : !zado.pointer<si32>
  return
}

// -----

func.func @f() {
  %0 = pop.stack_allocation 1 x si32 marked
  // expected-note @-1 {{operand defined here}}
  // expected-error @+1 {{'pop.stack_alloc.lifetime.end' op operand #1 is a duplicate}}
  pop.stack_alloc.lifetime.end(%0, %0) : !zado.pointer<si32>, !zado.pointer<si32>
  return
}

// -----

func.func @f(%p: !zado.pointer<!zado.scalar<f32>>, %v: !zado.scalar<f32>) {
  // expected-error @+1 {{custom op 'pop.atomic.cmpxchg' 'ptr' must be pointer to whose type is unbound, index, or integral dtype, but got '!zado.pointer<scalar<f32>>'}}
  %0 = pop.atomic.cmpxchg %p, %v, %v seq_cst seq_cst : !zado.pointer<!zado.scalar<f32>>
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'pop.fence' op can be given only acquire, release, acq_rel, and seq_cst orderings}}
  pop.fence monotonic
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'pop.global_alloc' op with an initializer requires count to be 1, but got 2}}
  %0 = pop.global_alloc "g" 2 x si32 = <7>
  return
}

// -----

func.func @f(%i: index) {
  // expected-error @+1 {{external callee has 2 arguments but 1 argument attributes specified}}
  pop.external_call @f(%i, %i) attributes {argAttrs = [{}]} : (index, index) -> ()
  return
}

// -----

func.func @f(%s: !zado.string) {
  // expected-error @+1 {{'pop.string.address' op result #0 must be pointer to !zado.scalar<si8>, but got '!zado.pointer<simd<2, si8>>'}}
  %0 = "pop.string.address"(%s) : (!zado.string) -> !zado.pointer<!zado.simd<2, si8>>
  return
}
