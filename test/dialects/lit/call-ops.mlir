// Calls, closures and function exits read and print in their custom forms
// and survive a trip through bytecode.
// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt --emit-bytecode %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: lit.fn @calls
lit.fn @calls(%v: i32, %r: !lit.ref<i32, mut o>, %fv: !zado.generator<!lit.generator<[1]("x": !lit.ref<i32, mut *[0,0]> read_mem) -> i32>>) -> i32 {
  // A symbol callee without origins or values; the signature is written
  // with the call's own types.
  // CHECK: %[[A:.*]] = lit.call @g(%v) : !lit.generator<("x": i32) -> i32>
  %a = lit.call @g(%v) : !zado.generator<!lit.generator<("x": i32) -> i32>>
  // The tail kind, implicit origins and parameter values; the argument type
  // is the callee's input with the origin bound.
  // CHECK-NEXT: lit.call musttail @f[mut o]<4>(%r) : !lit.generator<[1]("x": !lit.ref<i32, mut *[0,0]> read_mem) -> i32>
  %b = lit.call musttail @f[mut o]<4>(%r) : !zado.generator<!lit.generator<[1]("x": !lit.ref<i32, mut *[0,0]> read_mem) -> i32>>
  // "none" reads as the absent keyword; other properties stay in the
  // dictionary.
  // CHECK-NEXT: lit.call @g(%v) : !lit.generator<("x": i32) -> i32> {note}
  %c = lit.call none @g(%v) : !zado.generator<!lit.generator<("x": i32) -> i32>> {note}
  // CHECK-NEXT: lit.call_indirect notail %fv[mut o](%r) : !lit.generator<[1]("x": !lit.ref<i32, mut *[0,0]> read_mem) -> i32>
  %d = lit.call_indirect notail %fv[mut o](%r) : !zado.generator<!lit.generator<[1]("x": !lit.ref<i32, mut *[0,0]> read_mem) -> i32>>
  // An async call leaves out the by-reference error slot and yields the
  // coroutine.
  // CHECK-NEXT: lit.async.call[!lit.generator<("x": i32, "e": !lit.ref<i32, mut s> byref_error) throws|async -> ()>: @af](%v)
  %h = lit.async.call[!zado.generator<!lit.generator<("x": i32, "e": !lit.ref<i32, mut s> byref_error) throws|async -> ()>>: @af](%v)
  // CHECK-NEXT: lit.return %[[A]] : i32
  lit.return %a : i32
  // CHECK-NEXT: lit.end_fn
  lit.end_fn
}

// CHECK-LABEL: lit.fn @closures
lit.fn @closures(%v: i32) -> i32 {
  // Each capture convention: none, an origin, a copy/move/destroy triple
  // with the move flag, and a pair that leaves the copy out.
  // CHECK: lit.closure.init[0 : index](%v, %v[ref: mut q], %v[@cp !lit.generator<(i32) -> ()>, @mv !lit.generator<(i32) -> ()>, @dl !lit.generator<(i32) -> ()> move], %v[@mv<1> !lit.generator<(i32) -> ()>, @dl !lit.generator<(i32) -> ()>])(%[[Y:.*]][y]: i32) -> i32 always_inline {
  // CHECK-NEXT: lit.return %[[Y]] : i32
  // CHECK-NEXT: lit.end_fn
  // CHECK-NEXT: } : (i32, i32, i32, i32), !lit.ref<i32, mut c>, #zado.none {captureNames = ["a", "b"], captureTypes = [i32, i32], linkageName = #zado.linkage_name<"cl" : !zado.string, true> : !zado.string}
  %c = lit.closure.init[0 : index](%v, %v[ref: mut q], %v[@cp !lit.generator<(i32) -> ()>, @mv !lit.generator<(i32) -> ()>, @dl !lit.generator<(i32) -> ()> move], %v[@mv<1> !lit.generator<(i32) -> ()>, @dl !lit.generator<(i32) -> ()>]) (%y: i32) -> i32 always_inline {
    lit.return %y : i32
    lit.end_fn
  } : (i32, i32, i32, i32), !lit.ref<i32, mut c>, #zado.none {captureNames = ["a", "b"], captureTypes = [i32, i32], linkageName = #zado.linkage_name<"cl" : !zado.string, true> : !zado.string}
  // No captures; the empty arrays are left out, the inline level 0 too.
  // CHECK: lit.closure.init[0 : index]()() {
  // CHECK-NEXT: lit.return{{ $}}
  // CHECK: } : (), !lit.ref<i32, mut d>{{$}}
  %e = lit.closure.init[0 : index]() () {
    lit.return
    lit.end_fn
  } : (), !lit.ref<i32, mut d> {captureNames = [], LLVMMetadataArray = []}
  // CHECK: lit.error_return %v {note} : i32
  lit.error_return %v {note} : i32
}
