// RUN: zado-opt --allow-unregistered-dialect --split-input-file --reorder-param-ops %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --reorder-param-ops --mlir-disable-threading %s | FileCheck %s

// Definitions move to the start in dependency order; an assertion follows
// the definition of the latest parameter it checks, and two that wait on
// the same one keep their order; one that checks only input parameters
// opens the block.
// CHECK-LABEL: zado.generator @ordered<N>()
// CHECK-NEXT: zado.param.assert <N>, "input"
// CHECK-NEXT: zado.param.declare a = <2>
// CHECK-NEXT: zado.param.declare b =
// CHECK-NEXT: zado.param.assert <b>, "first"
// CHECK-NEXT: zado.param.assert {{.*}}"second"
// CHECK-NEXT: "test.op"
// CHECK-NEXT: zado.return
zado.generator @ordered<N: index>() {
  "test.op"() : () -> ()
  zado.param.assert <b>, "first"
  zado.param.assert <add(a, b)>, "second"
  zado.param.declare b = <add(a, N)>
  zado.param.assert <N>, "input"
  zado.param.declare a = <2>
  zado.return
}

// -----

// A definition inside a nested scope is reordered there, not hoisted out.
// CHECK-LABEL: zado.generator @nested
// CHECK-NEXT: zado.param.if
// CHECK-NEXT: zado.param.declare c = <1>
// CHECK-NEXT: zado.param.declare d =
// CHECK-NEXT: %[[D:.*]] = zado.param.constant = <d>
zado.generator @nested() -> index {
  %r = zado.param.if <true> -> index {
    zado.param.declare d = <add(c, 1)>
    %d = zado.param.constant = <d>
    zado.param.declare c = <1>
    zado.param.yield %d : index
  } else {
    %two = zado.param.constant = <2>
    zado.param.yield %two : index
  }
  zado.return %r : index
}

// -----

// Nothing to move.
// CHECK-LABEL: zado.generator @plain()
// CHECK-NEXT: "test.a"
// CHECK-NEXT: "test.b"
zado.generator @plain() {
  "test.a"() : () -> ()
  "test.b"() : () -> ()
  zado.return
}
