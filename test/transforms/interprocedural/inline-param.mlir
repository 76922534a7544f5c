// RUN: zado-opt --allow-unregistered-dialect --split-input-file --inline-param="nodebug-only=1 optimization-level=0" %s | FileCheck %s --check-prefixes=CHECK,O0
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --inline-param="nodebug-only=1 optimization-level=0" --mlir-disable-threading %s | FileCheck %s --check-prefixes=CHECK,O0
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --inline-param="nodebug-only=1 optimization-level=2" %s | FileCheck %s --check-prefixes=CHECK,O2
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --inline-param="nodebug-only=1 optimization-level=2" --mlir-disable-threading %s | FileCheck %s --check-prefixes=CHECK,O2
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --inline-param="nodebug-only=1 optimization-level=3" %s | FileCheck %s --check-prefixes=CHECK,O3
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --inline-param %s | FileCheck %s --check-prefixes=CHECK,ALL

// With only no-debug callees inlined freely, a plain always-inline callee
// needs a cost below the level's small threshold (none at level 0, 5 at
// level 2); no-debug and builtin callees only below 5000. Without
// `nodebug-only` every always-inline level is inlined.
// CHECK-LABEL: zado.generator @levels
// O0-NEXT: "test.nodebug"
// O0-NEXT: "test.builtin"
// O0-NEXT: zado.call @cost4
// O0-NEXT: zado.call @cost5
// O2-NEXT: "test.nodebug"
// O2-NEXT: "test.builtin"
// O2-NEXT: "test.a"
// O2-NEXT: "test.a"
// O2-NEXT: zado.call @cost5
// ALL-NEXT: "test.nodebug"
// ALL-NEXT: "test.builtin"
// ALL-NEXT: "test.a"
// ALL-NEXT: "test.a"
// ALL-NEXT: "test.a"
// ALL-NEXT: "test.a"
// ALL-NEXT: "test.a"
// ALL-NEXT: zado.call @never
// ALL-NEXT: zado.return
zado.generator @nodebug() always_inline_no_debug {
  "test.nodebug"() : () -> ()
  zado.return
}
zado.generator @builtin() always_inline_builtin {
  "test.builtin"() : () -> ()
  zado.return
}
// The generator, two operations and the return.
zado.generator @cost4() always_inline {
  "test.a"() : () -> ()
  "test.a"() : () -> ()
  zado.return
}
zado.generator @cost5() always_inline {
  "test.a"() : () -> ()
  "test.a"() : () -> ()
  "test.a"() : () -> ()
  zado.return
}
zado.generator @never() no_inline {
  zado.return
}
zado.generator @levels() {
  zado.call @nodebug() : () -> ()
  zado.call @builtin() : () -> ()
  zado.call @cost4() : () -> ()
  zado.call @cost5() : () -> ()
  zado.call @never() : () -> ()
  zado.return
}

// -----

// A compile-time loop body weighs five times its operations: 1 for the
// generator, 1 for test.x, 6 + 4 * 6 for the body, 1 for the else yield
// and 1 for the return make 34, just below level 3's threshold of 35; one
// more operation outside the loop reaches it.
// CHECK-LABEL: zado.generator @loops
// O3-NEXT: "test.x"
// O3-NEXT: zado.param.for
// O3: zado.call @loop35
// O3-NEXT: zado.return
zado.generator @loop34() always_inline {
  "test.x"() : () -> ()
  zado.param.for i in 0
      has_next :!zado.generator<(index) -> !zado.scalar<bool>> @hn
      get_next_iter :!zado.generator<(!zado.pointer<index> read_mem) -> index> @nx {
    "test.a"() : () -> ()
    "test.a"() : () -> ()
    "test.a"() : () -> ()
    "test.a"() : () -> ()
    "test.a"() : () -> ()
    zado.param.for.continue
  } else {
    zado.param.yield
  }
  zado.return
}
zado.generator @loop35() always_inline {
  "test.x"() : () -> ()
  "test.x"() : () -> ()
  zado.param.for i in 0
      has_next :!zado.generator<(index) -> !zado.scalar<bool>> @hn
      get_next_iter :!zado.generator<(!zado.pointer<index> read_mem) -> index> @nx {
    "test.a"() : () -> ()
    "test.a"() : () -> ()
    "test.a"() : () -> ()
    "test.a"() : () -> ()
    "test.a"() : () -> ()
    zado.param.for.continue
  } else {
    zado.param.yield
  }
  zado.return
}
zado.generator @loops() {
  zado.call @loop34() : () -> ()
  zado.call @loop35() : () -> ()
  zado.return
}

// -----

// Parameters bind the call's values under fresh names where the caller
// uses the name's stem already: the caller's N5 makes the callee's N into
// N6, then N7 at the next call; a value of another type is rebound. An
// argument of another type goes through zado.rebind, and so does the
// returned value on its way out. The callee's own calls went in first.
// CHECK-LABEL: zado.generator @renames<N>
// CHECK-NEXT: zado.param.declare N5 = <3>
// CHECK-NEXT: zado.param.declare N6 = <{{.*}}add(from_builtin(N), 1))>
// CHECK-NEXT: zado.param.declare M = <N6>
// CHECK-NEXT: zado.param.constant = <M>
// CHECK-NEXT: zado.param.constant = <{{.*}}add(from_builtin(M), from_builtin(N6)))>
// CHECK-NEXT: zado.param.declare N7 = <rebind(:i64 8)>
// CHECK-NEXT: zado.param.declare M0 = <N7>
// CHECK-NEXT: zado.param.constant = <M0>
// CHECK-NEXT: zado.param.constant = <{{.*}}add(from_builtin(M0), from_builtin(N7)))>
// CHECK-NEXT: zado.param.declare N8 = <4>
// CHECK-NEXT: zado.rebind %arg0 : !zado.simd<4, f32> to !zado.simd<N8, f32>
// CHECK-NEXT: zado.return %arg0 : !zado.simd<4, f32>
zado.generator @inner<M>() -> index always_inline_no_debug {
  %c = zado.param.constant = <M>
  zado.return %c : index
}
zado.generator @outer<N>() -> index always_inline_no_debug {
  %c = zado.call @inner<N>() : <index>() -> index
  %d = zado.param.constant = <add(M, N)>
  zado.return %d : index
}
zado.generator @vec<N>(%a: !zado.simd<N, f32>) -> !zado.simd<N, f32> always_inline_no_debug {
  zado.return %a : !zado.simd<N, f32>
}
zado.generator @renames<N>(%v: !zado.simd<4, f32>) -> !zado.simd<4, f32> {
  zado.param.declare N5 = <3>
  %a = zado.call @outer<add(N, 1)>() : <index>() -> index
  %b = zado.call @outer<:i64 8>() : <i64>() -> index
  %r = zado.call @vec<4>(%v) : <index>(!zado.simd<4, f32>) -> !zado.simd<4, f32>
  zado.return %r : !zado.simd<4, f32>
}

// -----

// A stem seen with a higher number in the caller makes a numbered callee
// name clash too: T3 meets T5 and becomes T6.
// CHECK-LABEL: zado.generator @numbered
// CHECK-NEXT: zado.param.declare T5 = <1>
// CHECK-NEXT: zado.param.declare T6 = <2>
// CHECK-NEXT: zado.param.constant = <T6>
zado.generator @t3<T3>() always_inline_no_debug {
  %c = zado.param.constant = <T3>
  zado.return
}
zado.generator @numbered() {
  zado.param.declare T5 = <1>
  zado.call @t3<2>() : <index>() -> ()
  zado.return
}

// -----

// Copies of one callee renamed differently stay apart, whatever copy was
// renamed before on the same thread: a caller with A renames only A, one
// with B only B, and the next caller with A renames A again in the same
// way; a block argument's type is renamed with the operations, and an
// operation without parameters is copied as it is.
// CHECK-LABEL: zado.generator @clashA
// CHECK-NEXT: zado.param.declare A = <5>
// CHECK-NEXT: zado.param.declare A0 = <1>
// CHECK-NEXT: zado.param.declare B = <2>
// CHECK-NEXT: "test.plain"() {count = 3 : i64}
// CHECK-NEXT: zado.param.constant = <{{.*}}add(from_builtin(A0), from_builtin(B)))>
// CHECK-NEXT: test.region (%{{.*}}: !zado.simd<A0, f32>)
// CHECK-LABEL: zado.generator @clashB
// CHECK-NEXT: zado.param.declare B = <6>
// CHECK-NEXT: zado.param.declare A = <1>
// CHECK-NEXT: zado.param.declare B0 = <2>
// CHECK-NEXT: "test.plain"() {count = 3 : i64}
// CHECK-NEXT: zado.param.constant = <{{.*}}add(from_builtin(A), from_builtin(B0)))>
// CHECK-NEXT: test.region (%{{.*}}: !zado.simd<A, f32>)
// CHECK-LABEL: zado.generator @clashAgain
// CHECK-NEXT: zado.param.declare A = <7>
// CHECK-NEXT: zado.param.declare A0 = <1>
// CHECK-NEXT: zado.param.declare B = <2>
// CHECK-NEXT: "test.plain"() {count = 3 : i64}
// CHECK-NEXT: zado.param.constant = <{{.*}}add(from_builtin(A0), from_builtin(B)))>
// CHECK-NEXT: test.region (%{{.*}}: !zado.simd<A0, f32>)
zado.generator @pick<A, B>() always_inline_no_debug {
  "test.plain"() {count = 3 : i64} : () -> ()
  %c = zado.param.constant = <add(A, B)>
  "test.region"() ({
  ^bb0(%x: !zado.simd<A, f32>):
    "test.end"() : () -> ()
  }) : () -> ()
  zado.return
}
zado.generator @clashA() {
  zado.param.declare A = <5>
  zado.call @pick<1, 2>() : <index, index>() -> ()
  zado.return
}
zado.generator @clashB() {
  zado.param.declare B = <6>
  zado.call @pick<1, 2>() : <index, index>() -> ()
  zado.return
}
zado.generator @clashAgain() {
  zado.param.declare A = <7>
  zado.call @pick<1, 2>() : <index, index>() -> ()
  zado.return
}

// -----

// A renamed parameter is renamed wherever it appears, also in a type value
// repeated within one list: both fields of the struct name T0 (the second
// kept the callee's T, for a type the caller's own T made something else).
// CHECK-LABEL: zado.generator @repeated<T>
// CHECK:       zado.param.declare T0 = <index>
// CHECK:       zado.rebind %arg0 : !zado.pointer<struct<(index, index)>> to !zado.pointer<struct<(T0, T0)>>
zado.generator @pair<T>(%p: !zado.pointer<struct<(*"T", *"T")>>) always_inline_no_debug {
  zado.return
}
zado.generator @repeated<T>(%p: !zado.pointer<struct<(index, index)>>) {
  zado.call @pair<index>(%p) : <type>(!zado.pointer<struct<(index, index)>>) -> ()
  zado.return
}

// -----

// A callee with two returns keeps its scope, each return a break; one
// with a single return at its end leaves no scope behind. Calls of a
// zado.func or of an unknown symbol stay calls. At level 0 a callee with a
// subprogram leaves a line-table location at the call.
// CHECK-LABEL: zado.generator @scopes
// CHECK-NEXT: %[[L:.*]] = hlcf.loop "inlined_cf_scope" () -> i32 {
// CHECK-NEXT: hlcf.if %arg1 {
// CHECK-NEXT: hlcf.break "inlined_cf_scope" %arg0 : i32
// CHECK: hlcf.break "inlined_cf_scope" %arg0 : i32
// CHECK-NEXT: }
// O0-NEXT: debuginfo.line_table_loc
// CHECK-NEXT: "test.one"
// CHECK-NEXT: zado.call @fn()
// CHECK-NEXT: zado.call @missing()
// CHECK-NEXT: zado.return %[[L]]
zado.generator @two(%a: i32, %b: !zado.scalar<bool>) -> i32 always_inline_no_debug {
  hlcf.if %b {
    zado.return %a : i32
  } else {
    hlcf.yield
  }
  zado.return %a : i32
}
#sp = #debuginfo.subprogram<sourceName = <"one">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
zado.generator @one() always_inline_no_debug {
  "test.one"() : () -> () loc(fused<#sp>["one.zelk":2:3])
  zado.return loc(fused<#sp>["one.zelk":3:3])
} loc(fused<#sp>["one.zelk":1:1])
zado.func @fn() always_inline {
  zado.return
}
zado.generator @scopes(%a: i32, %b: !zado.scalar<bool>) -> i32 {
  %r = zado.call @two(%a, %b) : (i32, !zado.scalar<bool>) -> i32
  zado.call @one() : () -> ()
  zado.call @fn() : () -> ()
  zado.call @missing() : () -> ()
  zado.return %r : i32
}

// -----

// Generators that call each other are not inlined into each other; @a
// still takes in its finished callee @leaf, called once, when the cycle is
// handled last. @top calls into the cycle and keeps its call.
// CHECK-LABEL: zado.generator @a()
// CHECK-NEXT: zado.call @b()
// CHECK-NEXT: "test.leaf"
// CHECK-NEXT: zado.return
// CHECK-LABEL: zado.generator @b()
// CHECK-NEXT: zado.call @a()
// CHECK-LABEL: zado.generator @top()
// CHECK-NEXT: zado.call @a()
zado.generator @a() always_inline_no_debug {
  zado.call @b() : () -> ()
  zado.call @leaf() : () -> ()
  zado.return
}
zado.generator @b() always_inline_no_debug {
  zado.call @a() : () -> ()
  zado.return
}
zado.generator @leaf() always_inline_no_debug {
  "test.leaf"() : () -> ()
  zado.return
}
zado.generator @top() {
  zado.call @a() : () -> ()
  zado.return
}
