// Canonicalisation of calls, assertions, compile-time branches and the
// data operations.
// RUN: zado-opt --allow-unregistered-dialect --canonicalize %s | FileCheck %s --strict-whitespace

// A call of a constant becomes a direct call and keeps its tail kind; an
// indirect call of a closure calls its callee with the captures first, and
// directly once the callee is a constant.
// CHECK-LABEL: zado.generator @calls
// CHECK-NEXT: %0 = zado.call musttail @f(%arg0) : (i32) -> i32
// CHECK-NEXT: %1 = zado.call_param[(i32, i32, i32) -> i32: F](%arg0, %arg0, %arg0)
// CHECK-NEXT: %2 = zado.call @f3(%arg0, %arg0, %arg0) : (i32, i32, i32) -> i32
zado.generator @calls(%a: i32, %g: !zado.generator<(i32) -> i32>) {
  %0 = zado.call_param musttail[!zado.generator<(i32) -> i32>: #zado.symbol.constant<@f> : !zado.generator<(i32) -> i32>](%a)
  %c = zado.create_closure[(i32, i32, i32) -> i32: F](%a, %a)
  %1 = zado.call_indirect %c(%a) : (i32) capturing -> i32
  %c2 = zado.create_closure[!zado.generator<(i32, i32, i32) -> i32>: #zado.symbol.constant<@f3> : !zado.generator<(i32, i32, i32) -> i32>](%a, %a)
  %2 = zado.call_indirect %c2(%a) : (i32) capturing -> i32
  // A function value of unknown origin stays an indirect call.
  // CHECK-NEXT: %3 = zado.call_indirect %arg1(%arg0)
  // CHECK-NEXT: "test.use"(%0, %1, %2, %3)
  %3 = zado.call_indirect %g(%a) : (i32) -> i32
  "test.use"(%0, %1, %2, %3) : (i32, i32, i32, i32) -> ()
  zado.return
}

// Assertions known to hold go; the others stay.
// CHECK-LABEL: zado.generator @assertions
// CHECK-NEXT: zado.codegen.reachable <0>, "never"
// CHECK-NEXT: zado.codegen.reachable <N>, "maybe"
// CHECK-NEXT: zado.param.assert <false>, "no"
// CHECK-NEXT: zado.param.assert <B>, "maybe"
// CHECK-NEXT: zado.return
zado.generator @assertions() {
  zado.codegen.reachable <1>, "always"
  zado.codegen.reachable <0>, "never"
  zado.codegen.reachable <N>, "maybe"
  zado.param.assert <true>, "yes"
  zado.param.assert <false>, "no"
  zado.param.assert <B>, "maybe"
  zado.return
}

// A known branch is taken in place: its operations move out and its
// yielded values replace the results.
// CHECK-LABEL: zado.generator @taken
// CHECK-NEXT: "test.a"()
// CHECK-NEXT: %[[B:.*]] = "test.b"()
// CHECK-NEXT: "test.use"(%[[B]])
zado.generator @taken() {
  %r = zado.param.if <true> -> i32 {
    "test.a"() : () -> ()
    %b = "test.b"() : () -> i32
    zado.param.yield %b : i32
  } else {
    %c = "test.c"() : () -> i32
    zado.param.yield %c : i32
  }
  "test.use"(%r) : (i32) -> ()
  zado.return
}

// A branch that declares a parameter keeps its scope: the other branch is
// purged, once.
// CHECK-LABEL: zado.generator @declaring
// CHECK-NEXT: "test.before"()
// CHECK-NEXT: zado.param.if <false> {
// CHECK-NEXT:   zado.unreachable
// CHECK-NEXT: } else {
// CHECK-NEXT:   zado.param.declare n = <4>
// CHECK-NEXT:   "test.after"()
// CHECK-NEXT:   zado.param.yield
// CHECK-NEXT: }
zado.generator @declaring() {
  zado.param.if <false> {
    "test.then"() : () -> ()
    zado.param.yield
  } else {
    "test.before"() : () -> ()
    zado.param.declare n = <4>
    "test.after"() : () -> ()
    zado.param.yield
  }
  zado.return
}

// Empty branches go whatever the condition; a branch that leaves the
// enclosing construct takes the rest of the block with it.
// CHECK-LABEL: zado.generator @leaving
// CHECK-NEXT: hlcf.loop {
// CHECK-NEXT:   "test.first"()
// CHECK-NEXT:   hlcf.break
// CHECK-NEXT: }
// CHECK-NEXT: zado.return
zado.generator @leaving() {
  zado.param.if <C> {
    zado.param.yield
  } else {
    zado.param.yield
  }
  hlcf.loop {
    zado.param.if <true> {
      "test.first"() : () -> ()
      hlcf.break
    } else {
      zado.param.yield
    }
    "test.dropped"() : () -> ()
    hlcf.continue
  }
  zado.return
}

// A branch on an unknown condition stays.
// CHECK-LABEL: zado.generator @unknown
// CHECK-NEXT: zado.param.if <C>
zado.generator @unknown() {
  zado.param.if <C> {
    "test.a"() : () -> ()
    zado.param.yield
  } else {
    zado.param.yield
  }
  zado.return
}

// Rebinds to the same type vanish and chains shrink to one; a struct taken
// apart and rebuilt in order is the struct; a variant read and rewrapped is
// the variant.
// CHECK-LABEL: zado.func @data
// CHECK-NEXT: %[[R:.*]] = zado.rebind %arg0 : i32 to i16
// Fields in another order are a new struct.
// CHECK: zado.struct.create(%{{.*}}, %{{.*}}) : !zado.struct<(i64, i32)>
// CHECK-NEXT: "test.use"(%arg0, %[[R]], %arg1, %arg2, %arg1)
zado.func @data(%a: i32, %s: !zado.struct<(i32, i64)>, %v: !zado.variant<i32, i64>) {
  %same = zado.rebind %a : i32 to i32
  %r1 = zado.rebind %a : i32 to i64
  %r2 = zado.rebind %r1 : i64 to i8
  %r3 = zado.rebind %r2 : i8 to i16
  %e0 = zado.struct.extract %s[0] : !zado.struct<(i32, i64)>
  %e1 = zado.struct.extract %s[1] : !zado.struct<(i32, i64)>
  %rebuilt = zado.struct.create(%e0, %e1) : !zado.struct<(i32, i64)>
  %g = zado.variant.get %v, 1 : !zado.variant<i32, i64>
  %w = zado.variant.create %g, 1 : <i32, i64>
  %swapped = zado.struct.create(%e1, %e0) : !zado.struct<(i64, i32)>
  "test.use"(%same, %r3, %rebuilt, %w, %rebuilt) : (i32, i16, !zado.struct<(i32, i64)>, !zado.variant<i32, i64>, !zado.struct<(i32, i64)>) -> ()
  "test.use"(%swapped) : (!zado.struct<(i64, i32)>) -> ()
  zado.return
}

// Constants fold through the data operations.
// CHECK-LABEL: zado.func @constants
// CHECK-DAG: zado.param.constant: i32 = <9>
// CHECK-DAG: zado.param.constant: scalar<bool> = <true>
// CHECK-DAG: zado.param.constant: scalar<bool> = <false>
// CHECK-NOT: zado.struct
// CHECK-NOT: zado.variant
zado.func @constants() {
  %a = zado.param.constant: i32 = <9>
  %b = zado.param.constant: i64 = <3>
  %s = zado.struct.create(%a, %b) : !zado.struct<(i32, i64)>
  %e = zado.struct.extract %s[0] : !zado.struct<(i32, i64)>
  %v = zado.variant.create %b, 1 : <i32, i64>
  %yes = zado.variant.is %v, 1 : <i32, i64>
  %no = zado.variant.is %v, 0 : <i32, i64>
  "test.use"(%e, %yes, %no) : (i32, !zado.scalar<bool>, !zado.scalar<bool>) -> ()
  zado.return
}

// The source location of an inlined call level folds to constants.
// CHECK-LABEL: zado.func @locations
// CHECK-DAG: zado.param.constant = <12>
// CHECK-DAG: zado.param.constant = <3>
// CHECK-DAG: zado.param.constant: string = <"outer.zelk">
zado.func @locations() {
  %l:3 = zado.source_loc[-1] loc(callsite("inner.zelk":1:1 at "outer.zelk":12:3))
  "test.use"(%l#0, %l#1, %l#2) : (index, index, !zado.string) -> ()
  zado.return
}

// A materialisation of memory that only constant globals hold becomes a
// constant; one of stack memory stays.
// CHECK-LABEL: zado.func @memory
// CHECK-NEXT: zado.param.constant: !llvm.ptr = <#interp.memref<{[(#{{.*}}, const_global,
// CHECK-NEXT: zado.param.materialize: !llvm.ptr = <#interp.memref<{[(#{{.*}}, stack,
zado.func @memory() {
  %c = "zado.param.materialize"() <{value = #interp.memref<{[(#interp.memory_handle<8, "0x0700000000000000">, const_global, [], [])], []}, 0, 0> : !llvm.ptr}> : () -> !llvm.ptr
  %s = "zado.param.materialize"() <{value = #interp.memref<{[(#interp.memory_handle<8, "0x0700000000000000">, stack, [], [])], []}, 0, 0> : !llvm.ptr}> : () -> !llvm.ptr
  "test.use"(%c, %s) : (!llvm.ptr, !llvm.ptr) -> ()
  zado.return
}
