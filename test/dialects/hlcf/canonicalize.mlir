// Canonicalisation of hlcf.if, hlcf.loop and hlcf.for.
// RUN: zado-opt --allow-unregistered-dialect --canonicalize --split-input-file %s | FileCheck %s --strict-whitespace

// A constant true condition keeps the then branch, whose value replaces the
// result; the else branch is gone, the constant stays for its other users.
// CHECK-LABEL: func.func @static_true
// CHECK: %[[T:.*]] = zado.param.constant: scalar<bool> = <true>
// CHECK-NEXT: %[[V:.*]] = "test.then"()
// CHECK-NEXT: "test.use"(%[[V]], %[[T]])
// CHECK-NOT: hlcf.if
func.func @static_true() {
  %t = zado.param.constant: !zado.scalar<bool> = <true>
  %r = hlcf.if %t -> index {
    %v = "test.then"() : () -> index
    hlcf.yield %v : index
  } else {
    %w = "test.else"() : () -> index
    hlcf.yield %w : index
  }
  "test.use"(%r, %t) : (index, !zado.scalar<bool>) -> ()
  return
}

// A false constant keeps the else branch.
// CHECK-LABEL: func.func @static_false
// CHECK-NEXT: "test.else"() : () -> ()
// CHECK-NEXT: return
func.func @static_false() {
  %f = zado.param.constant: !zado.scalar<bool> = <false>
  hlcf.if %f { "test.then"() : () -> () hlcf.yield } else { "test.else"() : () -> () hlcf.yield }
  return
}

// A taken branch that ends with a break ends the loop body: what followed the
// hlcf.if can never run.
// CHECK-LABEL: func.func @static_break
// CHECK: hlcf.loop {
// CHECK-NEXT: "test.then"
// CHECK-NEXT: hlcf.break
// CHECK-NEXT: }
func.func @static_break() {
  %t = zado.param.constant: !zado.scalar<bool> = <true>
  hlcf.loop {
    hlcf.if %t { "test.then"() : () -> () hlcf.break } else { hlcf.yield }
    "test.after"() : () -> ()
    hlcf.continue
  }
  return
}

// -----

// Both branches break out of the same loop: one break after the hlcf.if,
// which yields what the branches handed on.
// CHECK-LABEL: func.func @common_break
// CHECK: hlcf.loop "outer" () -> index {
// CHECK-NEXT: %[[R:.*]] = hlcf.if %{{.*}} -> index {
// CHECK-NEXT: hlcf.yield %[[A:.*]] : index
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield %[[B:.*]] : index
// CHECK-NEXT: }
// CHECK-NEXT: hlcf.break "outer" %[[R]] : index
// CHECK-NEXT: }
func.func @common_break(%c: !zado.scalar<bool>, %a: index, %b: index) -> index {
  %r = hlcf.loop "outer" () -> index {
    hlcf.if %c { hlcf.break "outer" %a : index } else { hlcf.break "outer" %b : index }
    "test.unreachable"() : () -> ()
    hlcf.continue
  }
  return %r : index
}

// Continues with the same label move out as one continue, keeping the label.
// CHECK-LABEL: func.func @common_continue
// CHECK: hlcf.if %{{.*}} {
// CHECK: hlcf.continue "l"{{$}}
func.func @common_continue(%c: !zado.scalar<bool>) {
  hlcf.loop "l" {
    hlcf.if %c { "test.a"() : () -> () hlcf.continue "l" } else { hlcf.continue "l" }
    hlcf.break
  }
  return
}

// Breaks with different labels, or a label and none, stay where they are.
// CHECK-LABEL: func.func @different_targets
// CHECK: hlcf.if
// CHECK-NEXT: "test.a"
// CHECK-NEXT: hlcf.break "b"
// CHECK: hlcf.break{{$}}
// CHECK: hlcf.if
// CHECK-NEXT: hlcf.break "b"
// CHECK: hlcf.break "a"
func.func @different_targets(%c: !zado.scalar<bool>) {
  hlcf.loop "b" {
    hlcf.if %c { "test.a"() : () -> () hlcf.break "b" } else { hlcf.break }
    hlcf.continue
  }
  hlcf.loop "a" {
    hlcf.loop "b" {
      hlcf.if %c { hlcf.break "b" } else { hlcf.break "a" }
      hlcf.continue
    }
    hlcf.continue
  }
  return
}

// -----

// Both branches return: one return of what the hlcf.if yields, and the code
// after it, which could never run, is gone.
// CHECK-LABEL: zado.func @common_return
// CHECK-NEXT: %[[R:.*]] = hlcf.if %{{.*}} -> i32 {
// CHECK-NEXT: hlcf.yield %{{.*}} : i32
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield %{{.*}} : i32
// CHECK-NEXT: }
// CHECK-NEXT: zado.return %[[R]] : i32
// CHECK-NEXT: }
zado.func @common_return(%c: !zado.scalar<bool>, %a: i32, %b: i32) -> i32 {
  hlcf.if %c { zado.return %a : i32 } else { zado.return %b : i32 }
  "test.dead"() : () -> ()
  zado.unreachable
}

// A constant condition whose branch returns ends the function there.
// CHECK-LABEL: zado.func @static_return
// CHECK-NEXT: "test.then"
// CHECK-NEXT: zado.return %arg0 : i32
// CHECK-NEXT: }
zado.func @static_return(%a: i32) -> i32 {
  %t = zado.param.constant: !zado.scalar<bool> = <true>
  hlcf.if %t { "test.then"() : () -> () zado.return %a : i32 } else { hlcf.yield }
  "test.after"() : () -> ()
  zado.return %a : i32
}

// One branch returns, the other yields r; what follows computes z from r and
// returns it. Afterwards the following code is in the yielding branch, using
// the yielded value, and a single return follows the hlcf.if.
// CHECK-LABEL: zado.func @conditional_return
// CHECK-SAME: (%[[C:.*]]: !zado.scalar<bool>, %[[A:.*]]: i32, %[[B:.*]]: index)
// CHECK-NEXT: %[[R:.*]] = hlcf.if %[[C]] -> i32 {
// CHECK-NEXT: hlcf.yield %[[A]] : i32
// CHECK-NEXT: } else {
// CHECK-NEXT: "test.else"
// CHECK-NEXT: %[[Z:.*]] = "test.compute"(%[[B]]) : (index) -> i32
// CHECK-NEXT: hlcf.yield %[[Z]] : i32
// CHECK-NEXT: }
// CHECK-NEXT: zado.return %[[R]] : i32
zado.func @conditional_return(%c: !zado.scalar<bool>, %a: i32, %b: index) -> i32 {
  %r = hlcf.if %c -> index { zado.return %a : i32 } else { "test.else"() : () -> () hlcf.yield %b : index }
  %z = "test.compute"(%r) : (index) -> i32
  zado.return %z : i32
}

// A branch that breaks where the block returns, or returns where it breaks,
// stays.
// CHECK-LABEL: zado.func @mismatched_exits
// CHECK: hlcf.if {{.*}} {
// CHECK-NEXT: hlcf.break
// CHECK: zado.return
// CHECK: hlcf.if {{.*}} {
// CHECK-NEXT: zado.return
// CHECK: hlcf.break
zado.func @mismatched_exits(%c: !zado.scalar<bool>) {
  hlcf.loop {
    hlcf.loop {
      hlcf.if %c { hlcf.break } else { "test.a"() : () -> () hlcf.yield }
      zado.return
    }
    hlcf.if %c { zado.return } else { "test.b"() : () -> () hlcf.yield }
    hlcf.break
  }
  zado.return
}

// -----

// One branch breaks, the other yields: the break moves after the hlcf.if and
// the code that followed it moves into the yielding branch, using the value
// that branch yields.
// CHECK-LABEL: func.func @conditional_break
// CHECK: %[[L:.*]] = hlcf.loop () -> i64 {
// CHECK-NEXT: %[[R:.*]] = hlcf.if %{{.*}} -> i64 {
// CHECK-NEXT: hlcf.yield %[[A:.*]] : i64
// CHECK-NEXT: } else {
// CHECK-NEXT: %[[Z:.*]] = "test.compute"(%[[B:.*]]) : (index) -> i64
// CHECK-NEXT: hlcf.yield %[[Z]] : i64
// CHECK-NEXT: }
// CHECK-NEXT: hlcf.break %[[R]] : i64
func.func @conditional_break(%c: !zado.scalar<bool>, %a: i64, %b: index) -> i64 {
  %l = hlcf.loop () -> i64 {
    %r = hlcf.if %c -> index { hlcf.break %a : i64 } else { hlcf.yield %b : index }
    %z = "test.compute"(%r) : (index) -> i64
    hlcf.break %z : i64
  }
  return %l : i64
}

// The walk crosses an enclosing hlcf.if whose branch the matched one ends;
// the outer hlcf.if then exits in one branch and is rewritten in turn.
// CHECK-LABEL: func.func @nested_conditional_break
// CHECK: hlcf.loop () -> index {
// CHECK-NEXT: %[[O:.*]] = hlcf.if %[[C:.*]] -> index {
// CHECK-NEXT: %[[I:.*]] = hlcf.if %[[D:.*]] -> index {
// CHECK-NEXT: hlcf.yield %[[A:.*]] : index
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield %[[B:.*]] : index
// CHECK-NEXT: }
// CHECK-NEXT: hlcf.yield %[[I]] : index
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield %[[B]] : index
// CHECK-NEXT: }
// CHECK-NEXT: hlcf.break %[[O]] : index
func.func @nested_conditional_break(%c: !zado.scalar<bool>, %d: !zado.scalar<bool>, %a: index, %b: index) -> index {
  %l = hlcf.loop () -> index {
    %p = hlcf.if %c -> index {
      %q = hlcf.if %d -> index { hlcf.break %a : index } else { hlcf.yield %b : index }
      hlcf.yield %q : index
    } else {
      hlcf.yield %b : index
    }
    hlcf.break %p : index
  }
  return %l : index
}

// The block of the hlcf.if ends with a continue, or with the yield of an
// hlcf.switch: there is no single exit to move.
// CHECK-LABEL: func.func @no_outer_exit
// CHECK: hlcf.if {{.*}} {
// CHECK-NEXT: hlcf.break
// CHECK: hlcf.continue
// CHECK: hlcf.switch
// CHECK: hlcf.if {{.*}} {
// CHECK-NEXT: hlcf.break
func.func @no_outer_exit(%c: !zado.scalar<bool>, %i: index) {
  hlcf.loop {
    hlcf.if %c { hlcf.break } else { "test.a"() : () -> () hlcf.yield }
    hlcf.continue
  }
  hlcf.loop {
    hlcf.switch %i default {
      hlcf.if %c { hlcf.break } else { "test.a"() : () -> () hlcf.yield }
      hlcf.yield
    }
    hlcf.continue
  }
  return
}

// The outer exit leaves another loop than the branch's break.
// CHECK-LABEL: func.func @other_target
// CHECK: hlcf.if {{.*}} {
// CHECK-NEXT: hlcf.break "inner"
// CHECK: hlcf.break "outer"
func.func @other_target(%c: !zado.scalar<bool>) {
  hlcf.loop "outer" {
    hlcf.loop "inner" {
      hlcf.if %c { hlcf.break "inner" } else { "test.a"() : () -> () hlcf.yield }
      hlcf.break "outer"
    }
    hlcf.continue
  }
  return
}

// -----

// Branches that only yield: a result that is true exactly when the condition
// is becomes the condition, the same value on both sides is forwarded, and
// the hlcf.if disappears.
// CHECK-LABEL: func.func @forward_results
// CHECK-SAME: (%[[C:.*]]: !zado.scalar<bool>, %[[V:.*]]: index)
// CHECK-NOT: hlcf.if
// CHECK: "test.use"(%[[C]], %[[V]])
func.func @forward_results(%c: !zado.scalar<bool>, %v: index) {
  %t = zado.param.constant: !zado.scalar<bool> = <true>
  %f = zado.param.constant: !zado.scalar<bool> = <false>
  %r:2 = hlcf.if %c -> !zado.scalar<bool>, index { hlcf.yield %t, %v : !zado.scalar<bool>, index } else { hlcf.yield %f, %v : !zado.scalar<bool>, index }
  "test.use"(%r#0, %r#1) : (!zado.scalar<bool>, index) -> ()
  return
}

// No negation is built: false then true stays; the same constant on both
// sides is forwarded, and the result that then has no use is removed.
// CHECK-LABEL: func.func @no_negation
// CHECK: %[[T:.*]] = zado.param.constant: scalar<bool> = <true>
// CHECK: %[[R:.*]] = hlcf.if %{{.*}} -> !zado.scalar<bool> {
// CHECK-NEXT: hlcf.yield %[[F:.*]] : !zado.scalar<bool>
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield %[[T]] : !zado.scalar<bool>
// CHECK: "test.use"(%[[R]], %[[T]])
func.func @no_negation(%c: !zado.scalar<bool>) {
  %t = zado.param.constant: !zado.scalar<bool> = <true>
  %f = zado.param.constant: !zado.scalar<bool> = <false>
  %r:2 = hlcf.if %c -> !zado.scalar<bool>, !zado.scalar<bool> { hlcf.yield %f, %t : !zado.scalar<bool>, !zado.scalar<bool> } else { hlcf.yield %t, %t : !zado.scalar<bool>, !zado.scalar<bool> }
  "test.use"(%r#0, %r#1) : (!zado.scalar<bool>, !zado.scalar<bool>) -> ()
  return
}

// An hlcf.if without results whose branches only yield does nothing.
// CHECK-LABEL: func.func @empty_if
// CHECK-NEXT: return
func.func @empty_if(%c: !zado.scalar<bool>) {
  hlcf.if %c { hlcf.yield } else { hlcf.yield }
  return
}

// Of three results only the second has no use: both yields lose their second
// operand.
// CHECK-LABEL: func.func @unused_results
// CHECK: %[[R:.*]]:2 = hlcf.if %{{.*}} -> index, f32 {
// CHECK-NEXT: "test.a"
// CHECK-NEXT: hlcf.yield %{{.*}}, %{{.*}} : index, f32
// CHECK: "test.use"(%[[R]]#0, %[[R]]#1)
func.func @unused_results(%c: !zado.scalar<bool>, %a: index, %b: i32, %x: f32) {
  %r:3 = hlcf.if %c -> index, i32, f32 {
    "test.a"() : () -> ()
    hlcf.yield %a, %b, %x : index, i32, f32
  } else {
    hlcf.yield %a, %b, %x : index, i32, f32
  }
  "test.use"(%r#0, %r#2) : (index, f32) -> ()
  return
}

// -----

// A loop whose body only breaks: the result is the initial value it carried.
// CHECK-LABEL: func.func @dead_loops
// CHECK-SAME: (%[[A:.*]]: index)
// CHECK-NEXT: "test.use"(%[[A]])
// CHECK-NEXT: return
func.func @dead_loops(%a: index) {
  %r = hlcf.loop (%i = %a : index) -> index { hlcf.break %i : index }
  hlcf.loop { hlcf.break }
  hlcf.loop "a" { hlcf.break "a" }
  "test.use"(%r) : (index) -> ()
  return
}

// A body that only breaks out of an outer loop: the break replaces the loop,
// bound to the initial values, and ends the outer body, whose carried value
// nobody reads any more.
// CHECK-LABEL: func.func @dead_loop_to_outer
// CHECK-SAME: (%[[A:.*]]: index)
// CHECK: hlcf.loop "outer" () -> index {
// CHECK-NEXT: "test.before"
// CHECK-NEXT: hlcf.break "outer" %[[A]] : index
// CHECK-NEXT: }
func.func @dead_loop_to_outer(%a: index) -> index {
  %r = hlcf.loop "outer" (%j = %a : index) -> index {
    "test.before"() : () -> ()
    hlcf.loop (%i = %a : index) { hlcf.break "outer" %i : index }
    "test.after"(%j) : (index) -> ()
    hlcf.continue %j : index
  }
  return %r : index
}

// Of the results (a, b) only b is used: every break of the loop loses its
// first operand, also in an hlcf.for (never a target) and one labelled "m"
// in an unlabelled inner loop; the breaks inside an inner loop labelled "m"
// belong to that inner loop.
// CHECK-LABEL: func.func @unused_loop_results
// CHECK: %[[L:.*]] = hlcf.loop "m" () -> f32 {
// CHECK: hlcf.break %[[X:.*]] : f32
// CHECK: hlcf.for
// CHECK: hlcf.break %[[X]] : f32
// CHECK: hlcf.loop {
// CHECK-NEXT: "test.c"
// CHECK-NEXT: hlcf.break "m" %[[X]] : f32
// CHECK: hlcf.loop "m" () -> (index, f32) {
// CHECK-NEXT: "test.b"
// CHECK-NEXT: hlcf.break %{{.*}}, %[[X]] : index, f32
// CHECK: "test.use"(%[[L]])
func.func @unused_loop_results(%c: !zado.scalar<bool>, %a: index, %x: f32) {
  %r:2 = hlcf.loop "m" () -> (index, f32) {
    hlcf.if %c { hlcf.break %a, %x : index, f32 } else { "test.a"() : () -> () hlcf.yield }
    hlcf.for [%a to %a step %a slt add] (%iv = %a : index) {
      hlcf.break %a, %x : index, f32
    }
    hlcf.loop {
      "test.c"() : () -> ()
      hlcf.break "m" %a, %x : index, f32
    }
    %inner:2 = hlcf.loop "m" () -> (index, f32) {
      "test.b"() : () -> ()
      hlcf.break %a, %x : index, f32
    }
    "test.use"(%inner#0, %inner#1) : (index, f32) -> ()
    hlcf.continue
  }
  "test.use"(%r#1) : (f32) -> ()
  return
}

// The body never reads the second carried value: its initial value, its
// argument and the matching operand of every continue go.
// CHECK-LABEL: func.func @unused_loop_args
// CHECK: hlcf.loop (%[[I:.*]] = %{{.*}} : index) {
// CHECK-NEXT: "test.use"(%[[I]])
// CHECK-NEXT: hlcf.continue %[[I]] : index
func.func @unused_loop_args(%a: index, %x: f32) {
  hlcf.loop (%i = %a : index, %y = %x : f32) {
    "test.use"(%i) : (index) -> ()
    hlcf.continue %i, %x : index, f32
  }
  return
}

// -----

// An hlcf.for without results whose body has at most six operations, none
// with regions and none with effects other than reads, is removed.
// CHECK-LABEL: func.func @noop_for
// CHECK-NEXT: return
func.func @noop_for(%a: index, %v: i64, %p: !llvm.ptr) {
  hlcf.for [%a to %a step %a slt add] (%iv = %a : index, %x = %v : i64) {
    %l = llvm.load %p : !llvm.ptr -> i64
    %1 = llvm.add %x, %l : i64
    %2 = llvm.add %1, %1 : i64
    %3 = llvm.add %2, %2 : i64
    %4 = llvm.add %3, %3 : i64
    %5 = llvm.add %4, %4 : i64
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs (%5 : i64)]
  }
  hlcf.for [%a to %a step %a slt add] (%iv = %a : index) {
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  }
  return
}

// Seven operations are too many; a store, an operation without a memory
// effect interface, an operation with regions, results and a body that
// leaves an outer loop all keep the loop.
// CHECK-LABEL: func.func @kept_for
// CHECK-COUNT-6: hlcf.for
func.func @kept_for(%c: !zado.scalar<bool>, %a: index, %v: i64, %p: !llvm.ptr) {
  hlcf.for [%a to %a step %a slt add] (%iv = %a : index, %x = %v : i64) {
    %1 = llvm.add %x, %x : i64
    %2 = llvm.add %1, %1 : i64
    %3 = llvm.add %2, %2 : i64
    %4 = llvm.add %3, %3 : i64
    %5 = llvm.add %4, %4 : i64
    %6 = llvm.add %5, %5 : i64
    %7 = llvm.add %6, %6 : i64
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs (%7 : i64)]
  }
  hlcf.for [%a to %a step %a slt add] (%iv = %a : index) {
    llvm.store %v, %p : i64, !llvm.ptr
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  }
  hlcf.for [%a to %a step %a slt add] (%iv = %a : index) {
    "test.op"() : () -> ()
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  }
  hlcf.for [%a to %a step %a slt add] (%iv = %a : index) {
    hlcf.if %c { hlcf.yield } else { hlcf.yield }
    hlcf.for.yield [induction_var (%iv : index)] [retvals ()] [iterargs ()]
  }
  %r = hlcf.for [%a to %a step %a slt add] (%iv = %a : index, %x = %v : i64) -> i64 {
    hlcf.for.yield [induction_var (%iv : index)] [retvals (%x : i64)] [iterargs ()]
  }
  hlcf.loop {
    hlcf.for [%a to %a step %a slt add] (%iv = %a : index) {
      hlcf.break
    }
    hlcf.continue
  }
  return
}

// -----

// The debug information of folded branches, and a constant that only it
// reads, keep their order among the other operations, level by level.
#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<index>
// CHECK-LABEL: func.func @static_debug_chain
// CHECK:      debuginfo.line_table_loc
// CHECK-NEXT: debuginfo.value #{{.*}} = %{{.*}} : index
// CHECK-NEXT: debuginfo.line_table_loc
// CHECK-NEXT: "test.else1"() : () -> ()
// CHECK-NEXT: debuginfo.kill #{{.*}}
// CHECK-NEXT: "test.after1"() : () -> ()
// CHECK-NEXT: return
func.func @static_debug_chain() {
  %f = zado.param.constant: !zado.scalar<bool> = <false>
  hlcf.if %f { "test.then0"() : () -> () hlcf.yield } else {
    debuginfo.line_table_loc
    %k = index.constant 7
    debuginfo.value #x = %k : index
    hlcf.if %f { "test.then1"() : () -> () hlcf.yield } else {
      debuginfo.line_table_loc
      "test.else1"() : () -> ()
      debuginfo.kill #x
      hlcf.yield
    }
    "test.after1"() : () -> ()
    hlcf.yield
  }
  return
}
