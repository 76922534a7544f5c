// Checks of the hlcf operations and attributes: parse errors, generated
// invariants, hand-written verifiers and property conversion.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

// expected-error @+1 {{expected a positive integer for unroll factor}}
func.func private @f() attributes {a = #hlcf<unroll_level 0>}

// -----

// expected-error @+1 {{expected a positive integer for unroll factor}}
func.func private @f() attributes {a = #hlcf<unroll_level -3>}

// -----

// expected-error @+1 {{integer value too large}}
func.func private @f() attributes {a = #hlcf<unroll_level 4294967296>}

// -----

// expected-error @+1 {{expected 'none', 'full', or a positive integer}}
func.func private @f() attributes {a = #hlcf<unroll_level many>}

// -----

// expected-error @+2 {{expected ::V::HLCF::ForLoopBoundCmpPredicate to be one of: sgt, slt, sge, sle}}
// expected-error @+1 {{failed to parse HLCF_ForLoopBoundCmpPredicateAttr parameter 'value' which is to be a `::V::HLCF::ForLoopBoundCmpPredicate`}}
func.func private @f() attributes {a = #hlcf<for_loop_bound_cmp_predicate le>}

// -----

// expected-error @+2 {{expected ::V::HLCF::ForLoopIndVarCompute to be one of: add, sub}}
// expected-error @+1 {{failed to parse HLCF_ForLoopIndVarComputeAttr parameter 'value' which is to be a `::V::HLCF::ForLoopIndVarCompute`}}
func.func private @f() attributes {a = #hlcf<for_loop_ind_var_compute mul>}

// -----

// expected-error @+1 {{unknown attribute `loop_kind` in dialect `hlcf`}}
func.func private @f() attributes {a = #hlcf<loop_kind>}

// -----

//===----------------------------------------------------------------------===//
// Conditionals
//===----------------------------------------------------------------------===//

// expected-note @+1 {{prior use here}}
func.func @f(%c: index) {
  // The condition of the custom form is always read as !zado.scalar<bool>.
  // expected-error @+1 {{use of value '%c' expects different type than prior uses: '!zado.scalar<bool>' vs 'index'}}
  hlcf.if %c { hlcf.yield } else { hlcf.yield }
  return
}

// -----

func.func @f(%c: !zado.simd<4, bool>) {
  // expected-error @+1 {{'hlcf.if' op operand #0 must be !zado.scalar<bool>, but got '!zado.simd<4, bool>'}}
  "hlcf.if"(%c) ({ hlcf.yield }, { hlcf.yield }) : (!zado.simd<4, bool>) -> ()
  return
}

// -----

func.func @f(%c: !zado.scalar<si32>) {
  // expected-error @+1 {{'hlcf.if' op operand #0 must be !zado.scalar<bool>, but got '!zado.scalar<si32>'}}
  "hlcf.if"(%c) ({ hlcf.yield }, { hlcf.yield }) : (!zado.scalar<si32>) -> ()
  return
}

// -----

func.func @f(%c: !zado.scalar<bool>) {
  // expected-error @+1 {{'hlcf.if' op region #0 ('thenRegion') failed to verify constraint: region with 1 blocks}}
  "hlcf.if"(%c) ({}, { hlcf.yield }) : (!zado.scalar<bool>) -> ()
  return
}

// -----

func.func @f(%c: !zado.scalar<bool>) {
  // expected-error @+1 {{'hlcf.if' op region #1 ('elseRegion') failed to verify constraint: region with 1 blocks}}
  "hlcf.if"(%c) ({ hlcf.yield }, { hlcf.yield ^bb1: hlcf.yield }) : (!zado.scalar<bool>) -> ()
  return
}

// -----

func.func @f(%c: !zado.scalar<bool>) {
  // expected-error @+1 {{'hlcf.if' op result #0 must be variadic of any non-token type, but got '!llvm.token'}}
  %r = "hlcf.if"(%c) ({ hlcf.yield }, { hlcf.yield }) : (!zado.scalar<bool>) -> !llvm.token
  return
}

// -----

func.func @f(%c: !zado.scalar<bool>) {
  // expected-error @+1 {{invalid properties {tag} for op hlcf.if: this operation does not support properties}}
  "hlcf.if"(%c) <{tag}> ({ hlcf.yield }, { hlcf.yield }) : (!zado.scalar<bool>) -> ()
  return
}

// -----

func.func @f(%c: !zado.scalar<bool>) {
  // expected-error @+1 {{'hlcf.elif' op operator elif conditions do not match the number of elif regions.}}
  "hlcf.elif"() ({ hlcf.yield }, { hlcf.elif.yield %c }, { hlcf.yield }, { hlcf.elif.yield %c }) : () -> ()
  return
}

// -----

// A chain with only its else region has no condition to start with.
func.func @f() {
  // expected-error @+1 {{'hlcf.elif' op operator elif conditions do not match the number of elif regions.}}
  "hlcf.elif"() ({ hlcf.yield }) : () -> ()
  return
}

// -----

func.func @f(%c: !zado.scalar<bool>) {
  // expected-error @+1 {{'hlcf.elif' op region #2 ('elifRegions') failed to verify constraint: region with 1 blocks}}
  "hlcf.elif"() ({ hlcf.yield }, { hlcf.elif.yield %c }, { hlcf.yield ^bb1: hlcf.yield }) : () -> ()
  return
}

// -----

func.func @f(%c: !zado.scalar<bool>, %a: index) {
  // expected-error @+1 {{number of operands and types do not match: got 2 operands and 1 types}}
  hlcf.elif { hlcf.elif.yield %c, %a, %a : index } then { hlcf.yield } else { hlcf.yield }
  return
}

// -----

func.func @f(%c: !zado.scalar<bool>) {
  // expected-error @+1 {{expected 'then'}}
  hlcf.elif { hlcf.elif.yield %c } { hlcf.yield } else { hlcf.yield }
  return
}

// -----

func.func @f(%c: !zado.scalar<bool>) {
  hlcf.if %c {
    // expected-error @+1 {{'hlcf.elif.yield' op expects parent op 'hlcf.elif'}}
    hlcf.elif.yield %c
  } else {
    hlcf.yield
  }
  return
}

// -----

func.func @f(%i: index) {
  // expected-error @+1 {{integer value too large}}
  hlcf.switch %i default { hlcf.yield } case 2147483648 { hlcf.yield }
  return
}

// -----

func.func @f(%i: index) {
  // expected-error @+1 {{expected integer value}}
  hlcf.switch %i default { hlcf.yield } case one { hlcf.yield }
  return
}

// -----

func.func @f(%i: index) {
  // expected-error @+1 {{expected 'default'}}
  hlcf.switch %i { hlcf.yield }
  return
}

// -----

func.func @f(%i: index) {
  // expected-error @+1 {{'hlcf.switch' op expected case values to be sorted}}
  hlcf.switch %i default { hlcf.yield } case 5 { hlcf.yield } case 3 { hlcf.yield }
  return
}

// -----

func.func @f(%i: index) {
  // expected-error @+1 {{'hlcf.switch' op duplicate case value: 2147483647}}
  hlcf.switch %i default { hlcf.yield } case 2147483647 { hlcf.yield } case 2147483647 { hlcf.yield }
  return
}

// -----

func.func @f(%i: index) {
  // expected-error @+1 {{'hlcf.switch' op duplicate case value: -2147483648}}
  hlcf.switch %i default { hlcf.yield } case -2147483648 { hlcf.yield } case -2147483648 { hlcf.yield }
  return
}

// -----

func.func @f(%i: index) {
  // expected-error @+1 {{'hlcf.switch' op has 2 case values but 1 case regions}}
  "hlcf.switch"(%i) <{caseValues = array<i32: 1, 2>}> ({ hlcf.yield }, { hlcf.yield }) : (index) -> ()
  return
}

// -----

func.func @f(%i: index) {
  // expected-error @+1 {{'hlcf.switch' op requires attribute 'caseValues'}}
  "hlcf.switch"(%i) ({ hlcf.yield }) : (index) -> ()
  return
}

// -----

func.func @f(%i: index) {
  // expected-error @+1 {{Invalid attribute `caseValues` in property conversion: array<i64: 1>}}
  "hlcf.switch"(%i) <{caseValues = array<i64: 1>}> ({ hlcf.yield }, { hlcf.yield }) : (index) -> ()
  return
}

// -----

func.func @f(%i: index) {
  // expected-error @+1 {{'hlcf.switch' op attribute 'caseValues' failed to satisfy constraint: i32 dense array attribute}}
  hlcf.switch %i default { hlcf.yield } {caseValues = array<i64: 1>}
  return
}

// -----

func.func @f(%i: i32) {
  // expected-error @+1 {{'hlcf.switch' op operand #0 must be index, but got 'i32'}}
  "hlcf.switch"(%i) <{caseValues = array<i32>}> ({ hlcf.yield }) : (i32) -> ()
  return
}

// -----

func.func @f(%a: index, %b: index, %s: index) {
  hlcf.for [%a to %b step %s slt add] (%iv = %a : index) {
    // expected-error @+1 {{'hlcf.yield' op expects parent op to be one of 'hlcf.if, hlcf.switch, hlcf.elif'}}
    hlcf.yield
  }
  return
}

// -----

//===----------------------------------------------------------------------===//
// Loops
//===----------------------------------------------------------------------===//

func.func @f(%v: f32) {
  // expected-error @+1 {{expected operation name in quotes}}
  hlcf.break "outer" {note} %v : f32
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'hlcf.loop' op attribute 'label' failed to satisfy constraint: string attribute}}
  hlcf.loop { hlcf.break } {label = 1}
  return
}

// -----

func.func @f() {
  hlcf.loop {
    // expected-error @+1 {{'hlcf.break' op attribute 'label' failed to satisfy constraint: string attribute}}
    hlcf.break {label = 1}
  }
  return
}

// -----

func.func @f() {
  hlcf.loop {
    // expected-error @+1 {{Invalid attribute `label` in property conversion: 1 : i64}}
    "hlcf.continue"() <{label = 1}> : () -> ()
  }
  return
}

// -----

func.func @f() {
  // An array is accepted as the property and rejected by the verifier.
  // expected-error @+1 {{'hlcf.loop' op attribute 'unrollLevel' failed to satisfy constraint: loop unroll level or TypedAttr instance}}
  "hlcf.loop"() <{unrollLevel = [1]}> ({ hlcf.break }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'hlcf.loop' op region #0 ('body') failed to verify constraint: region with 1 blocks}}
  "hlcf.loop"() ({ hlcf.break ^bb1: hlcf.break }) : () -> ()
  return
}

// -----

func.func @f(%t: !llvm.token) {
  hlcf.loop {
    // expected-error @+1 {{'hlcf.break' op operand #0 must be variadic of any non-token type, but got '!llvm.token'}}
    hlcf.break %t : !llvm.token
  }
  return
}

// -----

func.func @f(%a: f32) {
  // expected-error @+1 {{'hlcf.for' op operand #0 must be index or !zado.scalar<signed integer> type, but got 'f32'}}
  hlcf.for [%a to %a step %a : f32 slt add] (%iv = %a : f32) {
    hlcf.for.yield [induction_var (%iv : f32)] [retvals ()] [iterargs ()]
  }
  return
}

// -----

func.func @f(%a: index, %n: !zado.scalar<si32>) {
  // expected-error @+1 {{'hlcf.for' op upper bound type '!zado.scalar<si32>' does not match lower bound type 'index'}}
  "hlcf.for"(%a, %n, %a, %a) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%iv: index):
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  }) : (index, !zado.scalar<si32>, index, index) -> ()
  return
}

// -----

func.func @f(%a: index, %n: !zado.scalar<si32>) {
  // expected-error @+1 {{'hlcf.for' op step type '!zado.scalar<si32>' does not match lower bound type 'index'}}
  "hlcf.for"(%a, %a, %n, %a) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%iv: index):
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  }) : (index, index, !zado.scalar<si32>, index) -> ()
  return
}

// -----

func.func @f(%a: index) {
  // expected-error @+1 {{'hlcf.for' op operand count do not match body region argument count}}
  "hlcf.for"(%a, %a, %a, %a, %a) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%iv: index):
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  }) : (index, index, index, index, index) -> ()
  return
}

// -----

func.func @f(%a: index, %x: f32) {
  // expected-error @+1 {{'hlcf.for' op operand #1 type 'f32' does not match type of corresponding block argument 'i32'}}
  "hlcf.for"(%a, %a, %a, %a, %x) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%iv: index, %y: i32):
    "test.end"() : () -> ()
  }) : (index, index, index, index, f32) -> ()
  return
}

// -----

func.func @f(%a: index, %x: f32) {
  // expected-error @+1 {{'hlcf.for' op operand types do not match return types}}
  %r = hlcf.for [%a to %a step %a slt add] (%iv = %a : index, %y = %x : f32) -> i32 {
    "test.end"() : () -> ()
  }
  return
}

// -----

func.func @f(%a: index) {
  // expected-error @+1 {{'hlcf.for' op requires attribute 'cmpPredicateType'}}
  "hlcf.for"(%a, %a, %a) ({ "test.end"() : () -> () }) : (index, index, index) -> ()
  return
}

// -----

func.func @f(%a: index) {
  // expected-error @+1 {{invalid kind of attribute specified}}
  hlcf.for [%a to %a step %a : index #hlcf<for_loop_ind_var_compute add> add] (%iv = %a : index) {
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  }
  return
}

// -----

func.func @f(%a: index, %x: f32) {
  %r = hlcf.for [%a to %a step %a slt add] (%iv = %a : index, %y = %x : f32) -> f32 {
    // expected-error @+1 {{'hlcf.for.yield' op operand types do not match parent for-loop's body region argument types}}
    hlcf.for.yield [induction_var (%iv : index)] [retvals (%y : f32)] [iterargs (%y : f32)]
  }
  return
}

// -----

func.func @f(%a: index, %x: f32) {
  %r = hlcf.for [%a to %a step %a slt add] (%iv = %a : index, %y = %x : f32) -> f32 {
    // expected-error @+1 {{'hlcf.for.yield' op number of operands in return value segment do not match parent for-loop's number of results.}}
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs (%y : f32)]
  }
  return
}

// -----

func.func @f(%a: index, %x: f32, %z: i32) {
  %r = hlcf.for [%a to %a step %a slt add] (%iv = %a : index, %y = %x : f32) -> f32 {
    // expected-error @+1 {{'hlcf.for.yield' op operand types do not match parent for-loop's operand types}}
    hlcf.for.yield [induction_var (%iv : index)] [retvals (%z : i32)] [iterargs ()]
  }
  return
}

// -----

func.func @f(%a: index) {
  hlcf.loop {
    // The parent is checked before the segments.
    // expected-error @+1 {{'hlcf.for.yield' op expects parent op 'hlcf.for'}}
    "hlcf.for.yield"(%a) <{operandSegmentSizes = array<i32: 1, 5, 0>}> : (index) -> ()
  }
  return
}

// -----

func.func @f(%a: index) {
  hlcf.for [%a to %a step %a slt add] (%iv = %a : index) {
    // expected-error @+1 {{size mismatch in attribute conversion: 2 vs 3}}
    "hlcf.for.yield"(%iv) <{operand_segment_sizes = array<i32: 1, 0>}> : (index) -> ()
  }
  return
}

// -----

func.func @f(%a: index) {
  hlcf.for [%a to %a step %a slt add] (%iv = %a : index) {
    // expected-error @+1 {{expected 'induction_var'}}
    hlcf.for.yield [retvals ()] [iterargs ()]
  }
  return
}
