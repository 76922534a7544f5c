// A function type keeps its arguments' descriptions (names, passing kinds,
// variadics, defaults) through text and bytecode: the type itself, the
// signatures of functions and generators, and the callee types of calls.
// Function types without descriptions print as before.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: zado.func @described(%arg0: index, %arg1: !zado.pointer<index> byref_result) -> index args <[<"a", pos_or_kw, not_vararg, default 3>, <"self", implicit, not_vararg>]> {
zado.func @described(%a: index, %r: !zado.pointer<index> byref_result) -> index
    args <[<"a", pos_or_kw, not_vararg, default 3>, <"self", implicit, not_vararg>]> {
  "test.ret"(%a) : (index) -> ()
}

// CHECK-LABEL: zado.func @plain(%arg0: index) -> index {
zado.func @plain(%a: index) -> index {
  "test.ret"(%a) : (index) -> ()
}

// CHECK-LABEL: zado.generator @gen<N>(%arg0: index, %arg1: index) args <[<"x", pos, not_vararg>, <"y", kw, not_vararg>]> {
zado.generator @gen<N>(%x: index, %y: index) args <[<"x", pos, not_vararg>, <"y", kw, not_vararg>]> {
  "test.t"() : () -> ()
}

// CHECK-LABEL: zado.func @caller(
zado.func @caller(%a: index, %r: !zado.pointer<index>) {
  // CHECK-NEXT: zado.call @described(%arg0, %arg1) : (index, !zado.pointer<index> byref_result) -> index args <[<"a", pos_or_kw, not_vararg, default 3>, <"self", implicit, not_vararg>]>
  %0 = zado.call @described(%a, %r) : (index, !zado.pointer<index> byref_result) -> index args <[<"a", pos_or_kw, not_vararg, default 3>, <"self", implicit, not_vararg>]>
  // CHECK-NEXT: zado.call @plain(%arg0) : (index) -> index{{$}}
  %1 = zado.call @plain(%a) : (index) -> index
  "test.t"() : () -> ()
}

// The type in attributes and inside generator types; the empty list is no
// description.
// CHECK: "test.types"() {described = !zado.func<(index, index) -> index args <[<"a", pos_or_kw, not_vararg>, <"b", kw, not_vararg>]>>, empty = !zado.func<(index) -> index>, generator = !zado.generator<<index>(index) -> () args <[<"n", pos_or_kw, pos_vararg>],{{ +}}owned>>, plain = !zado.func<(index) -> index>}
"test.types"() {
  described = !zado.func<(index, index) -> index args <[<"a", pos_or_kw, not_vararg>, <"b", kw, not_vararg>]>>,
  plain = !zado.func<(index) -> index>,
  empty = !zado.func<(index) -> index args <[]>>,
  generator = !zado.generator<<index>(index) -> () args <[<"n", pos_or_kw, pos_vararg>], owned>>
} : () -> ()
