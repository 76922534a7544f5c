// Lexical exits become terminators, unreachable code goes with a warning,
// loops and tries get their labels and the finally code its copies.
// RUN: zado-opt --lower-semantic-cf --split-input-file --verify-diagnostics %s | FileCheck %s

// CHECK-LABEL: lit.fn @return_then_code
// CHECK-NEXT: zado.return %v : i32
// CHECK-NEXT: }
lit.fn @return_then_code(%v: i32) -> i32 {
  lit.return %v : i32
  // expected-warning @+1 {{unreachable code after return statement}}
  "test.dead"() : () -> ()
  "test.dead"() : () -> ()
  lit.end_fn
}

// -----

// Code synthesised at the function's own location goes without a warning.
// CHECK-LABEL: lit.fn @synthesized
// CHECK-NEXT: zado.return
// CHECK-NEXT: }
lit.fn @synthesized() {
  lit.return
  "test.dead"() : () -> () loc("f.zelk":1:1)
  lit.end_fn
} loc("f.zelk":1:1)

// -----

lit.fn @missing_return(%v: i32) -> i32 {
  "test.op"() : () -> ()
  // expected-error @+1 {{return expected at end of function with results}}
  lit.end_fn
}

// -----

// Errors are collected: both are reported and the rest is still lowered.
lit.fn @misplaced() {
  // expected-error @+1 {{'break' is not inside a loop}}
  lit.break
  // expected-error @+1 {{'continue' is not inside a loop}}
  lit.continue
  lit.return
  lit.end_fn
}

// -----

// The outer loop is numbered first; a break in the inner body leaves the
// inner loop, a break in the inner else part the outer one. The outer else
// part moves to its break.else and ends in a break.
// CHECK-LABEL: lit.fn @nested_loops
// CHECK-NEXT: hlcf.loop "_loop_0" {
// CHECK-NEXT:   hlcf.loop "_loop_1" {
// CHECK-NEXT:     "test.inner"
// CHECK-NEXT:     hlcf.break "_loop_1"
// CHECK-NEXT:   }
// CHECK-NEXT:   "test.else"
// CHECK-NEXT:   hlcf.break "_loop_0"
// CHECK-NEXT: }
// CHECK-NEXT: zado.return
lit.fn @nested_loops() {
  lit.loop {
    lit.loop {
      "test.inner"() : () -> ()
      lit.break
      lit.loop.continue
    } else {
      lit.break
      lit.loop.yield
    }
    lit.loop.break.else
  } else {
    "test.else"() : () -> ()
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// -----

// A loop whose body never breaks and whose else part is never reached.
// CHECK-LABEL: lit.fn @infinite
// CHECK-NEXT: hlcf.loop "_loop_0" {
// CHECK-NEXT:   hlcf.continue "_loop_0"
// CHECK-NEXT: }
// CHECK-NEXT: zado.unreachable
lit.fn @infinite() {
  lit.loop {
    lit.continue
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  // expected-warning @+1 {{unreachable code after infinite loop}}
  "test.after"() : () -> ()
  lit.return
  lit.end_fn
}

// -----

// An else part that returns makes the loop one that is never left normally.
// CHECK-LABEL: lit.fn @else_returns
// CHECK-NEXT: hlcf.loop "_loop_0" {
// CHECK-NEXT:   zado.return
// CHECK-NEXT: }
// CHECK-NEXT: zado.unreachable
lit.fn @else_returns() {
  lit.loop {
    lit.loop.break.else
  } else {
    lit.return
    lit.loop.yield
  }
  // expected-warning @+1 {{unreachable code after infinite loop}}
  "test.after"() : () -> ()
  lit.return
  lit.end_fn
}

// -----

// A compile-time loop: continue and break of its body, a run-time loop
// inside it, and its else part moved to the goto.else.
// CHECK-LABEL: lit.fn @param_for
// CHECK:      zado.param.for i in 0
// CHECK:        hlcf.loop "_loop_0" {
// CHECK-NEXT:     hlcf.if %b {
// CHECK-NEXT:       hlcf.continue "_loop_0"
// CHECK-NEXT:     } else {
// CHECK-NEXT:       hlcf.yield
// CHECK-NEXT:     }
// CHECK-NEXT:     hlcf.break "_loop_0"
// CHECK-NEXT:   }
// CHECK-NEXT:   zado.param.if <B> {
// CHECK-NEXT:     zado.param.for.continue
// CHECK-NEXT:   } else {
// CHECK-NEXT:     "test.else"
// CHECK-NEXT:     zado.param.for.break
// CHECK-NEXT:   }
// CHECK-NEXT:   zado.unreachable
// CHECK-NEXT: } else {
// CHECK-NEXT:   zado.unreachable
// CHECK-NEXT: }
// CHECK-NEXT: zado.return
lit.fn @param_for(%b: !zado.scalar<bool>) {
  zado.param.for i in 0
      has_next :!zado.generator<(index) -> !zado.scalar<bool>> @hn
      get_next_iter :!zado.generator<(!zado.pointer<index> read_mem) -> index> @nx {
    lit.loop {
      hlcf.if %b {
        lit.continue
        hlcf.yield
      } else {
        hlcf.yield
      }
      lit.break
      lit.loop.continue
    } else {
      lit.loop.yield
    }
    zado.param.if <B> {
      lit.continue
      zado.param.yield
    } else {
      zado.param.for.goto.else
    }
    zado.unreachable
  } else {
    "test.else"() : () -> ()
    zado.param.yield
  }
  lit.return
  lit.end_fn
}

// -----

// A constant hlcf.if condition kills the other branch with a warning; a
// constant compile-time condition does so silently, and no warning follows
// one whose branches both return.
// CHECK-LABEL: lit.fn @constant_ifs
// CHECK:      hlcf.if %{{.*}} {
// CHECK-NEXT:   "test.then"
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: } else {
// CHECK-NEXT:   zado.unreachable
// CHECK-NEXT: }
// CHECK-NEXT: zado.param.if <false> {
// CHECK-NEXT:   zado.unreachable
// CHECK-NEXT: } else {
// CHECK-NEXT:   zado.return
// CHECK-NEXT: }
// CHECK-NEXT: zado.unreachable
// CHECK-NEXT: }
lit.fn @constant_ifs() {
  %t = zado.param.constant: !zado.scalar<bool> = <true>
  hlcf.if %t {
    "test.then"() : () -> ()
    hlcf.yield
  } else {
    // expected-warning @+1 {{unreachable code after 'if True'}}
    "test.else"() : () -> ()
    hlcf.yield
  }
  zado.param.if <false> {
    "test.then"() : () -> ()
    zado.param.yield
  } else {
    lit.return
    zado.param.yield
  }
  "test.after"() : () -> ()
  lit.return
  lit.end_fn
}

// -----

// CHECK-LABEL: lit.fn @both_branches_return
// CHECK:      hlcf.if %b {
// CHECK-NEXT:   zado.return
// CHECK-NEXT: } else {
// CHECK-NEXT:   zado.return
// CHECK-NEXT: }
// CHECK-NEXT: zado.unreachable
lit.fn @both_branches_return(%b: !zado.scalar<bool>) {
  hlcf.if %b {
    lit.return
    hlcf.yield
  } else {
    lit.return
    hlcf.yield
  }
  // expected-warning @+1 {{unreachable code after if statement with then/else that do not fall through}}
  "test.after"() : () -> ()
  lit.return
  lit.end_fn
}

// -----

// CHECK-LABEL: lit.fn @assert_false
// CHECK-NEXT: zado.param.assert <false>, "no"
// CHECK-NEXT: zado.unreachable
lit.fn @assert_false() {
  zado.param.assert <false>, "no"
  // expected-warning @+1 {{unreachable code after compile-time assertion failure}}
  "test.after"() : () -> ()
  lit.return
  lit.end_fn
}

// -----

// CHECK-LABEL: lit.fn @never_returns
// CHECK-NEXT: lit.call @abort()
// CHECK-NEXT: zado.unreachable {isAfterUnreachableCall = true}
lit.fn @never_returns() {
  lit.call @abort() : !zado.generator<!lit.generator<() -> !zado.never>>
  // expected-warning @+1 {{unreachable code after function that never returns}}
  "test.after"() : () -> ()
  lit.return
  lit.end_fn
}

// -----

// A raising call is split on its raised flag; out of a raising function the
// raise marks the deinit_mem arguments destroyed and returns the error path.
// CHECK-LABEL: lit.fn @raising_call
// CHECK:      %[[F:.*]] = lit.call @thrower(%e, %r)
// CHECK-NEXT: hlcf.if %[[F]] {
// CHECK-NEXT:   lit.ownership.mark_consumed %r
// CHECK-NEXT:   lit.ownership.mark_destroyed %d
// CHECK-NEXT:   %[[T:.*]] = zado.param.constant: scalar<bool> = <true>
// CHECK-NEXT:   lit.error_return %[[T]]
// CHECK-NEXT: } else {
// CHECK-NEXT:   lit.ownership.mark_consumed %e
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: }
// CHECK-NEXT: zado.param.constant
// CHECK-NEXT: zado.return
lit.fn @raising_call(%d: !lit.ref<i32, mut o> deinit_mem, %e: !lit.ref<i32, mut o> byref_error, %r: !lit.ref<i32, mut o> byref_result) throws -> !zado.scalar<bool> {
  %f = lit.call @thrower(%e, %r) : !zado.generator<!lit.generator<("e": !lit.ref<i32, mut o> byref_error, "r": !lit.ref<i32, mut o> byref_result) throws -> !zado.scalar<bool>>>
  %c = zado.param.constant: !zado.scalar<bool> = <false>
  lit.return %c : !zado.scalar<bool>
  lit.end_fn
}

// -----

// Tries are numbered per function. A raising call in a try body raises to
// the try; a raise in the handler leaves the function.
// CHECK-LABEL: lit.fn @tries
// CHECK:      lit.try "try0" {
// CHECK-NEXT:   lit.try.raise "try0"
// CHECK-NEXT: } except {
// CHECK-NEXT:   lit.try.yield
// CHECK-NEXT: } else {
// CHECK-NEXT:   zado.unreachable
// CHECK-NEXT: }
// CHECK-NEXT: lit.try "try1" {
// CHECK-NEXT:   lit.call @thrower
// CHECK-NEXT:   hlcf.if
// CHECK-NEXT:     lit.ownership.mark_consumed %r
// CHECK-NEXT:     lit.try.raise "try1"
// CHECK:      } except {
// CHECK-NEXT:   zado.param.constant
// CHECK-NEXT:   lit.error_return
// CHECK-NEXT: } else {
// CHECK-NEXT:   lit.try.yield
// CHECK-NEXT: }
// CHECK-LABEL: lit.fn @second
// CHECK: lit.try "try0"
lit.fn @tries(%e: !lit.ref<i32, mut o> byref_error, %r: !lit.ref<i32, mut o> byref_result) throws -> !zado.scalar<bool> {
  lit.try {
    lit.raise
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  }
  lit.try {
    %f = lit.call @thrower(%e, %r) : !zado.generator<!lit.generator<("e": !lit.ref<i32, mut o> byref_error, "r": !lit.ref<i32, mut o> byref_result) throws -> !zado.scalar<bool>>>
    lit.try.yield
  } except {
    lit.raise
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  }
  %c = zado.param.constant: !zado.scalar<bool> = <false>
  lit.return %c : !zado.scalar<bool>
  lit.end_fn
}
lit.fn @second() {
  lit.try {
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } {suppressWarnings = true}
  lit.return
  lit.end_fn
}

// -----

// Bodies that cannot raise: the handler becomes unreachable, with a warning
// unless it is suppressed or a finally clause holds code.
// CHECK-LABEL: lit.fn @no_raise
// CHECK-COUNT-4: } except {
// CHECK-NEXT:   zado.unreachable
// CHECK-NEXT: } else {
// CHECK-NEXT:   zado.unreachable
// CHECK-NEXT: }
// CHECK-NEXT: zado.unreachable
lit.fn @no_raise() {
  lit.try {
    lit.try.yield
  } except {
    // expected-warning @+1 {{'except' logic is unreachable, try doesn't raise an exception}}
    "test.handler"() : () -> ()
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  }
  // expected-warning @+1 {{try body doesn't raise an exception}}
  lit.try {
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.try {
    lit.try.yield
  } except {
    "test.handler"() : () -> ()
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    "test.finally"() : () -> ()
    lit.try.yield
  }
  lit.try {
    lit.return
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    // expected-warning @+1 {{'else' logic in 'try' is unreachable}}
    "test.else"() : () -> ()
    lit.try.yield
  } {suppressWarnings = true}
  // expected-warning @+1 {{unreachable code after try statement that doesn't fall through}}
  "test.after"() : () -> ()
  lit.return
  lit.end_fn
}

// -----

// The finally code precedes every exit that leaves the try; a parameter it
// declares is renamed from the second copy on, at its declaration and uses.
// CHECK-LABEL: lit.fn @finally_copies
// CHECK:      lit.try "try0" {
// CHECK-NEXT:   hlcf.if %b {
// CHECK-NEXT:     zado.param.declare p = <1>
// CHECK-NEXT:     "test.finally"() {v = #zado.param.decl.ref<"p"> : index}
// CHECK-NEXT:     hlcf.break "_loop_0"
// CHECK-NEXT:   } else {
// CHECK-NEXT:     hlcf.yield
// CHECK-NEXT:   }
// CHECK:        lit.try.raise "try0"
// CHECK:      } except {
// CHECK-NEXT:   zado.param.declare pf0 = <1>
// CHECK-NEXT:   "test.finally"() {v = #zado.param.decl.ref<"pf0"> : index}
// CHECK-NEXT:   lit.try.yield
// CHECK-NEXT: } else {
// CHECK-NEXT:   zado.param.declare pf1 = <1>
// CHECK-NEXT:   "test.finally"() {v = #zado.param.decl.ref<"pf1"> : index}
// CHECK-NEXT:   lit.try.yield
// CHECK-NEXT: }
lit.fn @finally_copies(%b: !zado.scalar<bool>, %e: !lit.ref<i32, mut o>, %r: !lit.ref<i32, mut o>) {
  lit.loop {
    lit.try {
      hlcf.if %b {
        lit.break
        hlcf.yield
      } else {
        hlcf.yield
      }
      %f = lit.call @thrower(%e, %r) : !zado.generator<!lit.generator<("e": !lit.ref<i32, mut o> byref_error, "r": !lit.ref<i32, mut o> byref_result) throws -> !zado.scalar<bool>>>
      lit.try.yield
    } except {
      lit.try.yield
    } else {
      lit.try.yield
    } finally {
      zado.param.declare p: index = <1>
      "test.finally"() {v = #zado.param.decl.ref<"p"> : index} : () -> ()
      lit.try.yield
    }
    lit.loop.break.else
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// -----

// A finally clause that returns replaces every exit of the try.
// CHECK-LABEL: lit.fn @finally_returns
// CHECK:      lit.try "try0" {
// CHECK-NEXT:   "test.body"
// CHECK-NEXT:   "test.finally"
// CHECK-NEXT:   zado.return
// CHECK-NEXT: } except {
// CHECK-NEXT:   zado.unreachable
// CHECK-NEXT: } else {
// CHECK-NEXT:   zado.unreachable
// CHECK-NEXT: }
// CHECK-NEXT: zado.unreachable
lit.fn @finally_returns(%e: !lit.ref<i32, mut o>, %r: !lit.ref<i32, mut o>) {
  lit.try {
    "test.body"() : () -> ()
    lit.return
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    "test.finally"() : () -> ()
    lit.return
    lit.try.yield
  } {suppressWarnings = true}
  // expected-warning @+1 {{unreachable code after try statement that doesn't fall through}}
  lit.return
  lit.end_fn
}

// -----

lit.fn @self_recursive(%b: !zado.scalar<bool>) {
  // expected-warning @+1 {{self recursive call will cause an infinite loop}}
  lit.call @self_recursive(%b) : !zado.generator<!lit.generator<(!zado.scalar<bool>) -> ()>>
  lit.return
  lit.end_fn
}
lit.fn @guarded(%b: !zado.scalar<bool>) {
  hlcf.if %b {
    lit.call @guarded(%b) : !zado.generator<!lit.generator<(!zado.scalar<bool>) -> ()>>
    hlcf.yield
  } else {
    lit.return
    hlcf.yield
  }
  lit.call @guarded(%b) : !zado.generator<!lit.generator<(!zado.scalar<bool>) -> ()>>
  lit.return
  lit.end_fn
}

// -----

// A call is to the function itself when it names it from the outermost
// symbol table: a nested function calling itself is reported, a function
// calling one of the same name in another scope is not.
module @m {
  lit.fn @again(%b: !zado.scalar<bool>) {
    // expected-warning @+1 {{self recursive call will cause an infinite loop}}
    lit.call @m::@again(%b) : !zado.generator<!lit.generator<(!zado.scalar<bool>) -> ()>>
    lit.return
    lit.end_fn
  }
  lit.fn @namesake(%b: !zado.scalar<bool>) {
    lit.call @namesake(%b) : !zado.generator<!lit.generator<(!zado.scalar<bool>) -> ()>>
    lit.return
    lit.end_fn
  }
}
lit.fn @namesake(%b: !zado.scalar<bool>) {
  lit.call @m::@namesake(%b) : !zado.generator<!lit.generator<(!zado.scalar<bool>) -> ()>>
  lit.return
  lit.end_fn
}

// -----

// A closure's body is a function of its own: a break in it never leaves the
// loop around the closure, and its own missing return is reported.
lit.fn @closure_in_loop() {
  lit.loop {
    %c = lit.closure.init[0 : index]() () {
      // expected-error @+1 {{'break' is not inside a loop}}
      lit.break
      lit.return
      lit.end_fn
    } : (), !lit.ref<i32, mut d>
    %d = lit.closure.init[0 : index]() () -> i32 {
      // expected-error @+1 {{return expected at end of function with results}}
      lit.end_fn
    } : (), !lit.ref<i32, mut d>
    lit.break
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}
