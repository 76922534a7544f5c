// Function types with lit metadata are written as lit signatures: the
// implicit-origin count, the capture set, the exclusivity flag, then the
// arguments with names, markers, conventions and defaults; generators that
// carry pog lists are written in the lit generator form.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -


// CHECK: "test.hold"() {v = !zado.func<!lit.fn<() -> ()>>} : () -> ()
"test.hold"() {v = !lit.fn<() -> ()>} : () -> ()
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<() -> ()>>} : () -> ()
"test.hold"() {v = !lit.fn<[0]() -> ()>} : () -> ()
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<[2]:{mut *[0,0]}:no_nested_origin_exclusivity () -> i1>>} : () -> ()
"test.hold"() {v = !lit.fn<[2]:{mut *[0,0]}:no_nested_origin_exclusivity () -> i1>} : () -> ()
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<(i32) -> i1>>} : () -> ()
"test.hold"() {v = !lit.fn<:{}:(i32) -> i1>} : () -> ()
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<("x": i32 owned = 3, "y": !lit.ref<i64, imm *[0,0]> read_mem = 4) -> i1>>} : () -> ()
"test.hold"() {v = !lit.fn<("x": i32 owned = 3, "y": !lit.ref<i64, imm *[0,0]> read_mem = 4) -> i1>} : () -> ()
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<("a": i32, |, "b": i32, *, "c": i32) -> ()>>} : () -> ()
"test.hold"() {v = !lit.fn<("a": i32, |, "b": i32, *, "c": i32) -> ()>} : () -> ()
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<("xs": !lit.ref<i32, imm *[0,0]> owned_in_mem|pack_vararg) -> ()>>} : () -> ()
"test.hold"() {v = !lit.fn<("xs": !lit.ref<i32, imm *[0,0]> owned_in_mem|pack_vararg) -> ()>} : () -> ()
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<("xs": !lit.ref<i32, imm *[0,0]> pos_vararg) -> ()>>} : () -> ()
"test.hold"() {v = !lit.fn<("xs": !lit.ref<i32, imm *[0,0]> pos_vararg) -> ()>} : () -> ()
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<(!lit.ref<i32, mut *[0,0]> byref_error, !lit.ref<i64, mut *[0,1]> byref_result) throws -> ()>>} : () -> ()
"test.hold"() {v = !lit.fn<(!lit.ref<i32, mut *[0,0]> byref_error, !lit.ref<i64, mut *[0,1]> byref_result) throws -> ()>} : () -> ()
// CHECK: "test.hold"() {v = !zado.generator<!lit.generator<<"T": type>(i32) -> i32>>} : () -> ()
"test.hold"() {v = !lit.generator<<"T": !zado.type> !lit.fn<(i32) -> i32>>} : () -> ()
// CHECK: "test.hold"() {v = !zado.generator<!lit.generator<<"T": type, +>[1](i32) -> i32>>} : () -> ()
"test.hold"() {v = !lit.generator<<"T": !zado.type, +> [1](i32) -> i32>} : () -> ()
// CHECK: "test.hold"() {v = !zado.generator<!lit.generator<<>i32>>} : () -> ()
"test.hold"() {v = !lit.generator<<> i32>} : () -> ()
// CHECK: "test.hold"() {v = !zado.generator<!lit.generator<<"T": type>[1](i32) -> i32>>} : () -> ()
"test.hold"() {v = !zado.generator<!lit.generator<<"T": !zado.type> [1](i32) -> i32>>} : () -> ()
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<(i32) -> i32>>} : () -> ()
"test.hold"() {v = !zado.func<!lit.fn<(i32) -> i32>>} : () -> ()

// Argument descriptions the arguments cannot show (constraints, a list that
// does not describe every argument) follow the signature as the whole list; without it the list is read from
// the arguments.
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<(i32) -> () args <[]>>>} : () -> ()
"test.hold"() {v = !lit.fn<(i32) -> () args <[]>>} : () -> ()
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<("x": i32, "y": i64) -> () args <[<"x", pos_or_kw, not_vararg>, <"y", pos_or_kw, not_vararg, {<true, #loc{{.*}}>}>]>>>} : () -> ()
"test.hold"() {v = !lit.fn<("x": i32, "y": i64) -> () args <[<"x", pos_or_kw, not_vararg>, <"y", pos_or_kw, not_vararg, {<true, loc("f.zelk":1:2)>}>]>>} : () -> ()
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<("x": i32) -> () args <[<"x", pos_or_kw, not_vararg>] {<false, #loc{{.*}}>}>>>} : () -> ()
"test.hold"() {v = !lit.fn<("x": i32) -> () args <[<"x", pos_or_kw, not_vararg>] {<false, loc("f.zelk":3:4)>}>>} : () -> ()
// CHECK: "test.hold"() {v = !zado.generator<!lit.generator<<"T": type>(i32) -> () args <[]>>>} : () -> ()
"test.hold"() {v = !lit.generator<<"T": !zado.type>(i32) -> () args <[]>>} : () -> ()
// CHECK: "test.hold"() {v = !zado.func<!lit.fn<("x": i32) -> ()>>} : () -> ()
"test.hold"() {v = !lit.fn<("x": i32) -> () args <[<"x", pos_or_kw, not_vararg>]>>} : () -> ()
