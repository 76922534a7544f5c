// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(zado.func(simplify-cf))' %s | FileCheck %s

// Without loops or tries nothing changes.
// CHECK-LABEL: zado.func @plain
// CHECK-NEXT: "test.a"
// CHECK-NEXT: zado.return
zado.func @plain() {
  "test.a"() : () -> ()
  zado.return
}

// -----

// A body that ends in its only break becomes straight-line code, the break's
// operands standing for the results and the initial values for the body
// arguments. Nested trivial loops go inner first.
// CHECK-LABEL: zado.func @single_break
// CHECK-SAME: (%[[A:[^:]*]]: index)
// CHECK-NEXT: %[[N:.*]] = "test.next"(%[[A]])
// CHECK-NEXT: %[[M:.*]] = "test.next"(%[[N]])
// CHECK-NEXT: "test.use"(%[[M]])
// CHECK-NEXT: zado.return
zado.func @single_break(%a: index) {
  %r = hlcf.loop (%i = %a : index) -> index {
    %n = "test.next"(%i) : (index) -> index
    %inner = hlcf.loop (%j = %n : index) -> index {
      %m = "test.next"(%j) : (index) -> index
      hlcf.break %m : index
    }
    hlcf.break %inner : index
  }
  "test.use"(%r) : (index) -> ()
  zado.return
}

// -----

// A loop that only leaves an enclosing loop is inlined and the code after
// it goes. The enclosing loop keeps the exits counted before: it stays.
// CHECK-LABEL: zado.func @outer_break
// CHECK-NEXT: %[[R:.*]] = hlcf.loop "outer"
// CHECK-NEXT: "test.body"
// CHECK-NEXT: hlcf.break "outer" %arg0
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%[[R]])
zado.func @outer_break(%a: index) {
  %r = hlcf.loop "outer" () -> index {
    hlcf.loop {
      "test.body"() : () -> ()
      hlcf.break "outer" %a : index
    }
    "test.dead"() : () -> ()
    hlcf.break "outer" %a : index
  }
  "test.use"(%r) : (index) -> ()
  zado.return
}

// -----

// A continue and a final break: two exits, the loop stays. An unlabelled
// break in a nested loop counts for that loop only: inner first, it becomes
// its body, then the outer loop, left by no break or continue, is inlined
// with the rest of its block erased.
// CHECK-LABEL: zado.func @kept
// CHECK: hlcf.loop
// CHECK: hlcf.continue
// CHECK: hlcf.break
// CHECK-LABEL: zado.func @nested_break
// CHECK-NEXT: "test.inner"
// CHECK-NEXT: zado.unreachable
// CHECK-NEXT: }
zado.func @kept(%c: !zado.scalar<bool>) {
  hlcf.loop {
    hlcf.if %c { hlcf.continue } else { hlcf.yield }
    hlcf.break
  }
  zado.return
}
zado.func @nested_break() {
  hlcf.loop {
    hlcf.loop {
      "test.inner"() : () -> ()
      hlcf.break
    }
    zado.unreachable
  }
  "test.dead"() : () -> ()
  zado.return
}

// -----

// Tries whose try region cannot raise: the try region then the else
// region, with the else yield's operands for the results.
// CHECK-LABEL: zado.func @trivial_try
// CHECK-NEXT: %[[V:.*]] = "test.try"()
// CHECK-NEXT: %[[W:.*]] = "test.else"(%[[V]])
// CHECK-NEXT: "test.use"(%[[W]])
// CHECK-NEXT: zado.return
zado.func @trivial_try() {
  %r = lit.try -> index {
    %v = "test.try"() : () -> index
    lit.try.yield %v : index
  } except {
    %h = "test.handler"() : () -> index
    lit.try.yield %h : index
  } else (%x: index) {
    %w = "test.else"(%x) : (index) -> index
    lit.try.yield %w : index
  }
  "test.use"(%r) : (index) -> ()
  zado.return
}

// -----

// A try region that ends otherwise is inlined and the rest of the block goes.
// CHECK-LABEL: zado.func @try_leaves
// CHECK: hlcf.yield
// CHECK-NEXT: }
// CHECK-NEXT: "test.try"
// CHECK-NEXT: hlcf.break "l"
// CHECK-NEXT: }
// CHECK-NEXT: zado.return
zado.func @try_leaves(%c: !zado.scalar<bool>) {
  hlcf.loop "l" {
    hlcf.if %c { hlcf.continue "l" } else { hlcf.yield }
    lit.try {
      "test.try"() : () -> ()
      hlcf.break "l"
    } except {
      lit.try.yield
    } else {
      lit.try.yield
    }
    "test.dead"() : () -> ()
    hlcf.break "l"
  }
  zado.return
}

// -----

// Tries that raise stay: a raise in the try region, also one in a loop
// (which runs once and goes); a
// labelled raise from an inner try reaches the outer try, which raises too;
// a raise in a handler counts against the enclosing try, while the try of
// that handler goes. A try with a finally region stays.
// CHECK-LABEL: zado.func @raising
// CHECK: lit.try "a"
// CHECK-NEXT: lit.try.raise "a"
// CHECK: lit.try "outer"
// CHECK-NEXT: lit.try "h"
// CHECK-NEXT: "test.inner"
// CHECK-NEXT: lit.try.raise "outer"
// CHECK: lit.try "p"
// CHECK-NEXT: "test.try"
// CHECK-NEXT: "test.else"
// CHECK-NEXT: lit.try.yield
// CHECK: lit.try {
// CHECK: } finally {
zado.func @raising(%v: i32) {
  lit.try "a" {
    hlcf.loop {
      lit.try.raise "a" %v : i32
    }
    lit.try.yield
  } except (%e: i32) {
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.try "outer" {
    lit.try "h" {
      "test.inner"() : () -> ()
      lit.try.raise "outer" %v : i32
    } except (%e: i32) {
      lit.try.yield
    } else {
      lit.try.yield
    }
    lit.try.yield
  } except (%e: i32) {
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.try "p" {
    lit.try {
      "test.try"() : () -> ()
      lit.try.yield
    } except {
      lit.try.raise "p" %v : i32
    } else {
      "test.else"() : () -> ()
      lit.try.yield
    }
    lit.try.yield
  } except (%e: i32) {
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.try {
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    "test.finally"() : () -> ()
    lit.try.yield
  }
  zado.return
}
