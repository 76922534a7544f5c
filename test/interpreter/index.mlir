// index arithmetic at compile time: MLIR's folders without target
// information, the target's index width with it.
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter=engine=comptime -o /dev/null
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter=engine=frame -o /dev/null

// expected-remark @+1 {{results: -2 : index, 12 : index, -4 : index}}
func.func @folds(%a: index, %b: index) -> (index, index, index) attributes {test.interpret = [5 : index, 7 : index]} {
  %c2 = index.constant 2
  %c3 = index.constant 3
  %c4 = index.constant 4
  %cm7 = index.constant -7
  %d = index.sub %a, %b
  %m = index.mul %c3, %c4
  %f = index.floordivs %cm7, %c2
  return %d, %m, %f : index, index, index
}

// expected-error @+1 {{failed to interpret function @by_zero}}
func.func @by_zero(%a: index, %b: index) -> index attributes {test.interpret = [7 : index, 0 : index]} {
  // expected-note @+2 {{failed to interpret operation index.divs(7 : index, 0 : index)}}
  // expected-note @+1 {{failed to fold operation index.divs(7 : index, 0 : index)}}
  %d = index.divs %a, %b
  return %d : index
}

// An operand without a constant value shows as itself; an inherent
// attribute is shown in braces.
// expected-error @+1 {{failed to interpret function @compare}}
func.func @compare(%a: index) -> i1 attributes {test.interpret = ["x"]} {
  %c1 = index.constant 1
  // expected-note @+2 {{failed to interpret operation index.cmp{pred: #index<cmp_predicate slt>}("x", 1 : index)}}
  // expected-note @+1 {{failed to fold operation index.cmp{pred: #index<cmp_predicate slt>}("x", 1 : index)}}
  %c = index.cmp slt(%a, %c1)
  return %c : i1
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64", index_bit_width = 32>} {
// At 32 bits: wrapped products, zero-extended unsigned results, shifts past
// the width, floor division and saturating comparisons.
// expected-remark @+1 {{results: 0 : index, 2147483648 : index, 0 : index, 4294967295 : index, -4 : index, true}}
func.func @width(%a: index) -> (index, index, index, index, index, i1) attributes {test.interpret = [65536 : index]} {
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c31 = index.constant 31
  %c32 = index.constant 32
  %cm1 = index.constant -1
  %cm7 = index.constant -7
  %big = index.constant 4294967296
  %max = index.constant 2147483647
  %m = index.mul %a, %a
  %s = index.shl %c1, %c31
  %t = index.shl %c1, %c32
  %n = index.and %cm1, %cm1
  %f = index.floordivs %cm7, %c2
  %e = index.cmp eq(%big, %max)
  return %m, %s, %t, %n, %f, %e : index, index, index, index, index, i1
}

// expected-error @+1 {{failed to interpret function @overflow}}
func.func @overflow(%a: index) -> index attributes {test.interpret = [2147483647 : index]} {
  %c1 = index.constant 1
  // expected-note @+2 {{failed to interpret operation index.add(2147483647 : index, 1 : index)}}
  // expected-note @+1 {{`index.add` failed due to overflow}}
  %s = index.add %a, %c1
  return %s : index
}

// expected-error @+1 {{failed to interpret function @underflow}}
func.func @underflow(%a: index) -> index attributes {test.interpret = [-2147483648 : index]} {
  %c1 = index.constant 1
  // expected-note @+2 {{failed to interpret operation index.sub(-2147483648 : index, 1 : index)}}
  // expected-note @+1 {{`index.sub` failed due to overflow}}
  %s = index.sub %a, %c1
  return %s : index
}

// expected-error @+1 {{failed to interpret function @too_wide}}
func.func @too_wide(%a: index) -> index attributes {test.interpret = [4294967296 : index]} {
  %c1 = index.constant 1
  // expected-note @+2 {{failed to interpret operation index.sub(4294967296 : index, 1 : index)}}
  // expected-note @+1 {{value '4294967296' of the operation `index.sub` is too large for 32-bit index}}
  %s = index.sub %a, %c1
  return %s : index
}

// expected-error @+1 {{failed to interpret function @zero_divisor}}
func.func @zero_divisor(%a: index) -> index attributes {test.interpret = [7 : index]} {
  %c0 = index.constant 0
  // expected-note @+2 {{failed to interpret operation index.divs(7 : index, 0 : index)}}
  // expected-note @+1 {{`index.divs` failed due to division by zero}}
  %d = index.divs %a, %c0
  return %d : index
}
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64", index_bit_width = 128>} {
// expected-error @+1 {{failed to interpret function @unsupported}}
func.func @unsupported(%a: index) -> index attributes {test.interpret = [1 : index]} {
  // expected-note @+2 {{failed to interpret operation index.mul(1 : index, 1 : index)}}
  // expected-note @+1 {{index bit width 128 of the target is not between 1 and 64}}
  %m = index.mul %a, %a
  return %m : index
}
}
