// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s --emit-bytecode | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s --emit-bytecode --emit-bytecode-version=5 | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// Every operation and attribute of hlcf in its custom syntax, read back from
// text and from bytecode (version 5 keeps the segment sizes of hlcf.for.yield
// as an array attribute, later versions as a sparse array).

// CHECK-LABEL: func.func private @attributes()
// CHECK-SAME: a = #hlcf<unroll_level none>
// CHECK-SAME: b = #hlcf<unroll_level full>
// CHECK-SAME: c = #hlcf<unroll_level 4>
// CHECK-SAME: d = #hlcf<for_loop_bound_cmp_predicate sle>
// CHECK-SAME: e = #hlcf<for_loop_ind_var_compute sub>
func.func private @attributes() attributes {
  a = #hlcf<unroll_level none>, b = #hlcf<unroll_level full>,
  c = #hlcf<unroll_level 4>, d = #hlcf<for_loop_bound_cmp_predicate "sle">,
  e = #hlcf<for_loop_ind_var_compute sub>}

// CHECK-LABEL: func.func @conditionals(
// CHECK-SAME: %[[C:.*]]: !zado.scalar<bool>, %[[A:.*]]: index, %[[B:.*]]: index, %[[I:.*]]: index)
func.func @conditionals(%c: !zado.scalar<bool>, %a: index, %b: index, %i: index) -> index {
  // CHECK: %[[R:.*]] = hlcf.if %[[C]] -> index {
  // CHECK-NEXT: hlcf.yield %[[A]] : index
  // CHECK-NEXT: } else {
  // CHECK-NEXT: hlcf.yield %[[B]] : index
  // CHECK-NEXT: }
  %r = hlcf.if %c -> index { hlcf.yield %a : index } else { hlcf.yield %b : index }
  // CHECK: hlcf.if %[[C]] {
  // CHECK-NEXT: hlcf.yield{{$}}
  // CHECK-NEXT: } else {
  // CHECK-NEXT: hlcf.yield {tag} %[[A]], %[[B]] : index, index
  hlcf.if %c { hlcf.yield } else { hlcf.yield {tag} %a, %b : index, index }

  // CHECK: hlcf.elif -> index {
  // CHECK-NEXT: hlcf.elif.yield %[[C]], %[[A]] : index
  // CHECK-NEXT: } then (%[[X:.*]]: index){
  // CHECK-NEXT: hlcf.yield %[[X]] : index
  // CHECK-NEXT: } (%[[Y:.*]]: index){
  // CHECK-NEXT: hlcf.elif.yield %[[C]], %[[Y]] : index
  // CHECK-NEXT: } then (%[[Z:.*]]: index){
  // CHECK: } else (%[[W:.*]]: index){
  // CHECK-NEXT: hlcf.yield %[[W]] : index
  %e = hlcf.elif -> index { hlcf.elif.yield %c, %a : index } then (%x: index){ hlcf.yield %x : index } (%y: index){ hlcf.elif.yield %c, %y : index } then (%z: index){ hlcf.yield %z : index } else (%w: index){ hlcf.yield %w : index }
  // CHECK: hlcf.elif {
  // CHECK-NEXT: hlcf.elif.yield %[[C]]{{$}}
  // CHECK-NEXT: } then {
  // CHECK-NEXT: hlcf.yield
  // CHECK-NEXT: } else {
  hlcf.elif { hlcf.elif.yield %c } then { hlcf.yield } else { hlcf.yield } {note}

  // CHECK: hlcf.switch %[[I]] -> index
  // CHECK-NEXT: default {
  // CHECK-NEXT: hlcf.yield %[[A]] : index
  // CHECK-NEXT: }
  // CHECK-NEXT: case -2147483648 {
  // CHECK: case -1 {
  // CHECK: case 4 {
  %s = hlcf.switch %i -> index default { hlcf.yield %a : index } case -2147483648 { hlcf.yield %a : index } case -1 { hlcf.yield %b : index } case 4 { hlcf.yield %a : index }
  // Without cases only the default region is written.
  // CHECK: hlcf.switch %[[I]]
  // CHECK-NEXT: default {
  // CHECK-NEXT: hlcf.yield
  // CHECK-NEXT: }{{$}}
  hlcf.switch %i default { hlcf.yield }
  return %r : index
}

// CHECK-LABEL: func.func @loops(
// CHECK-SAME: %[[A:.*]]: index, %[[B:.*]]: index, %[[S:.*]]: index, %[[F:.*]]: f32, %[[N:.*]]: !zado.scalar<si32>)
func.func @loops(%a: index, %b: index, %step: index, %f: f32, %n: !zado.scalar<si32>) {
  // CHECK: hlcf.loop "outer" (%[[J:.*]] = %[[A]] : index) -> index {
  // CHECK-NEXT: hlcf.loop {
  // CHECK-NEXT: hlcf.break "outer" %[[J]] : index
  // CHECK: hlcf.continue {note} "outer" %[[J]] : index
  %l = hlcf.loop "outer" (%j = %a : index) -> index {
    hlcf.loop {
      hlcf.break "outer" %j : index
    }
    hlcf.continue {note} "outer" %j : index
  }
  // Results but no carried values: empty parentheses; a function-typed
  // result stands in parentheses.
  // CHECK: hlcf.loop () -> (index, f32) {
  // CHECK-NEXT: hlcf.break %[[A]], %[[F]] : index, f32
  %m:2 = hlcf.loop () -> (index, f32) { hlcf.break %a, %f : index, f32 }
  // CHECK: hlcf.loop () -> (() -> ()) {
  %fn = hlcf.loop () -> (() -> ()) {
    %g = "test.fn"() : () -> (() -> ())
    hlcf.break %g : () -> ()
  }
  // CHECK: hlcf.loop {
  // CHECK-NEXT: hlcf.break
  // CHECK-NEXT: } {unrollLevel = #hlcf<unroll_level full>}
  hlcf.loop { hlcf.break } {unrollLevel = #hlcf<unroll_level full>}
  // CHECK: hlcf.loop {
  // CHECK: } {unrollLevel = 8 : i64}
  hlcf.loop { hlcf.break } {unrollLevel = 8}

  // CHECK: hlcf.for [%[[A]] to %[[B]] step %[[S]] slt add] (%[[IV:.*]] = %[[A]] : index, %[[ACC:.*]] = %[[F]] : f32) -> f32 {
  // CHECK-NEXT: hlcf.for.yield [induction_var (%[[IV]] : index)] [retvals (%[[ACC]] : f32)] [iterargs ()]
  // CHECK-NEXT: }{{$}}
  %sum = hlcf.for [%a to %b step %step slt add] (%iv = %a : index, %acc = %f : f32) -> f32 {
    hlcf.for.yield [induction_var (%iv : index)] [retvals (%acc : f32)] [iterargs ()]
  }
  // The short and the full form of the loop settings read alike; an unroll
  // level other than none stays in the dictionary.
  // CHECK: hlcf.for [%[[A]] to %[[B]] step %[[S]] sle sub] (%[[IV2:.*]] = %[[A]] : index, %[[X:.*]] = %[[F]] : f32) {
  // CHECK-NEXT: hlcf.for.yield [induction_var (%[[IV2]] : index)] [retvals ()] [iterargs (%[[X]] : f32)]
  // CHECK-NEXT: } {unrollLevel = #hlcf<unroll_level 4>}
  hlcf.for [%a to %b step %step : index #hlcf<for_loop_bound_cmp_predicate sle> #hlcf<for_loop_ind_var_compute sub>] (%iv = %a : index, %x = %f : f32) {
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs (%x : f32)]
  } {unrollLevel = #hlcf<unroll_level 4>}
  // Bounds of a zado scalar type are written after the step.
  // CHECK: hlcf.for [%[[N]] to %[[N]] step %[[N]] : !zado.scalar<si32> sgt add] (%[[K:.*]] = %[[N]] : !zado.scalar<si32>) {
  hlcf.for [%n to %n step %n : !zado.scalar<si32> sgt add] (%k = %n : !zado.scalar<si32>) {
    hlcf.for.yield [induction_var (%k : !zado.scalar<si32>)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level none>}
  return
}
