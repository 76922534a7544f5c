// Bindings that do not fit the callee's signature are reported at the
// operation's name, not at the callee.
// RUN: not zado-opt %s -split-input-file 2>&1 | FileCheck %s --strict-whitespace

"test.body"() ({
^bb0(%r: !lit.ref<i32, mut o>):
  %0 = lit.call @f[mut o, mut o](%r) : !zado.generator<!lit.generator<[1]("x": !lit.ref<i32, mut *[0,0]> read_mem) -> i32>>
  "test.end"() : () -> ()
}) : () -> ()
// CHECK: :{{[0-9]+}}:8: error: custom op 'lit.call' 2 origins specified, but signature expected 1

// -----

"test.body"() ({
^bb0(%r: !lit.ref<i32, mut o>, %g: !zado.generator<!lit.generator<[1]("x": !lit.ref<i32, mut *[0,0]> read_mem) -> i32>>):
  %0 = lit.call_indirect %g[mut o, mut o](%r) : !zado.generator<!lit.generator<[1]("x": !lit.ref<i32, mut *[0,0]> read_mem) -> i32>>
  "test.end"() : () -> ()
}) : () -> ()
// CHECK: :{{[0-9]+}}:8: error: custom op 'lit.call_indirect' 2 origins specified, but signature expected 1

// -----

"test.body"() ({
^bb0(%r: !lit.ref<i32, mut o>):
  %0 = lit.async.call[!zado.generator<!lit.generator<[1]("x": !lit.ref<i32, mut *[0,0]> read_mem) async -> i32>>: @f][mut o, mut o](%r)
  "test.end"() : () -> ()
}) : () -> ()
// CHECK: :{{[0-9]+}}:8: error: custom op 'lit.async.call' 2 origins specified, but signature expected 1
