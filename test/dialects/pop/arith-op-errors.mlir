// The checks of the element-wise and SIMD operations.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

func.func @f(%a: !zado.simd<4, bool>) {
  // expected-error @+1 {{'pop.add' op operand #0 must be SIMD type whose element type is either unbound, index, uindex, integer or float dtype, but got '!zado.simd<4, bool>'}}
  %0 = pop.add %a, %a : !zado.simd<4, bool>
  // Minimum and maximum admit bool lanes.
  %1 = pop.raz %a, %a : !zado.simd<4, bool>
  return
}

// -----

func.func @f(%a: !zado.simd<4, f32>) {
  // expected-error @+1 {{'pop.shl' op operand #0 must be SIMD type whose element type is either unbound, index, uindex, or integral dtype, but got '!zado.simd<4, f32>'}}
  %0 = pop.shl %a, %a : !zado.simd<4, f32>
  return
}

// -----

func.func @f(%a: !zado.simd<4, si8>) {
  // expected-error @+1 {{'pop.and' op operand #0 must be 1-bit signless integer, but got '!zado.simd<4, si8>'}}
  %0 = "pop.and"(%a, %a) : (!zado.simd<4, si8>, !zado.simd<4, si8>) -> !zado.simd<4, si8>
  return
}

// -----

func.func @f(%a: !zado.simd<4, f32>) {
  // expected-error @+1 {{this operation does not support properties}}
  %0 = "pop.add"(%a, %a) <{fastmathFlags = #pop<fmf none>}> : (!zado.simd<4, f32>, !zado.simd<4, f32>) -> !zado.simd<4, f32>
  return
}

// -----

func.func @f(%a: !zado.simd<4, f32>) {
  // expected-error @+1 {{Invalid attribute `fastmathFlags` in property conversion: 1 : i32}}
  %0 = "pop.mul"(%a, %a) <{fastmathFlags = 1 : i32}> : (!zado.simd<4, f32>, !zado.simd<4, f32>) -> !zado.simd<4, f32>
  return
}

// -----

func.func @f(%a: !zado.simd<4, f32>) {
  // expected-error @+1 {{'pop.cmp' op requires attribute 'pred'}}
  %0 = "pop.cmp"(%a, %a) : (!zado.simd<4, f32>, !zado.simd<4, f32>) -> !zado.simd<4, bool>
  return
}

// -----

func.func @f(%a: !zado.simd<4, f32>, %b: !zado.simd<4, si32>) {
  // expected-error @+1 {{'pop.cmp' op requires all operands to have the same type}}
  %0 = "pop.cmp"(%a, %b) <{pred = #zado<cmp_pred eq>}> : (!zado.simd<4, f32>, !zado.simd<4, si32>) -> !zado.simd<4, bool>
  return
}

// -----

func.func @f(%a: !zado.simd<4, f32>) {
  // expected-error @+1 {{invalid kind of type specified: expected zado.simd, but found '!zado.string'}}
  %0 = pop.cmp eq(%a, %a) : !zado.string
  return
}

// -----

func.func @f(%c: !zado.simd<4, bool>, %a: !zado.simd<4, f32>) {
  // expected-error @+1 {{'pop.select' op operand #0 must be !zado.scalar<bool>, but got '!zado.simd<4, bool>'}}
  %0 = "pop.select"(%c, %a, %a) : (!zado.simd<4, bool>, !zado.simd<4, f32>, !zado.simd<4, f32>) -> !zado.simd<4, f32>
  return
}

// -----

func.func @f(%c: !zado.scalar<bool>, %a: !zado.simd<4, f32>, %b: !zado.simd<4, si32>) {
  // expected-error @+1 {{'pop.select' op failed to verify that all of {trueValue, falseValue, result} have same type}}
  %0 = "pop.select"(%c, %a, %b) : (!zado.scalar<bool>, !zado.simd<4, f32>, !zado.simd<4, si32>) -> !zado.simd<4, si32>
  return
}

// -----

func.func @f(%a: !zado.simd<4, f32>, %i: index) {
  // expected-error @+1 {{'pop.simd.extractelement' op failed to verify that result type matches dtype of the vector operand}}
  %0 = "pop.simd.extractelement"(%a, %i) : (!zado.simd<4, f32>, index) -> !zado.scalar<si32>
  return
}

// -----

func.func @f(%c: !zado.simd<8, bool>, %a: !zado.simd<4, f32>) {
  // expected-error @+1 {{'pop.simd.select' op failed to verify that bool of same branch type}}
  %0 = "pop.simd.select"(%c, %a, %a) : (!zado.simd<8, bool>, !zado.simd<4, f32>, !zado.simd<4, f32>) -> !zado.simd<4, f32>
  return
}

// -----

func.func @f(%c: !zado.simd<4, bool>, %a: !zado.simd<4, f32>) {
  // expected-error @+1 {{expected ','}}
  %0 = pop.simd.select %c, %a : <4, f32>
  return
}

// -----

func.func @f(%a: !zado.simd<4, si32>) {
  // expected-error @+1 {{'pop.simd.shuffle' op mask element 8 is out of bounds}}
  %0 = pop.simd.shuffle <4, si32> %a, %a -> <4, si32> :!pop.array<4, index> [0, 8, 1, 2]
  return
}

// -----

func.func @f(%a: !zado.simd<4, si32>) {
  // expected-error @+1 {{'pop.simd.shuffle' op expected result to be a vector of 4 elements}}
  %0 = pop.simd.shuffle <4, si32> %a, %a -> <8, si32> :!pop.array<4, index> [0, 5, 1, 2]
  return
}

// -----

func.func @f(%a: !zado.simd<4, si32>) {
  // expected-error @+1 {{'pop.simd.shuffle' op expected result dtype to match operand dtypes}}
  %0 = pop.simd.shuffle <4, si32> %a, %a -> <4, si64> :!pop.array<4, index> [0, 5, 1, 2]
  return
}

// -----

func.func @f(%a: !zado.simd<4, si32>) {
  // expected-error @+1 {{'pop.simd.shuffle' op expected mask to be a list of indices}}
  %0 = pop.simd.shuffle <4, si32> %a, %a -> <4, si32> :!pop.array<4, si32> [0, 5, 1, 2]
  return
}

// -----

func.func @f(%s: !zado.scalar<si32>) {
  // expected-error @+1 {{'pop.simd.splat' op requires a non-negative size}}
  %0 = pop.simd.splat %s : !zado.simd<0, si32>
  return
}

// -----

func.func @f(%s: !zado.scalar<si32>) {
  // expected-error @+1 {{'pop.simd.splat' op failed to verify that scalar type matches dtype of the result operand}}
  %0 = "pop.simd.splat"(%s) : (!zado.scalar<si32>) -> !zado.simd<4, si64>
  return
}
