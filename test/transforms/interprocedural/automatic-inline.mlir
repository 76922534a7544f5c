// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --pass-pipeline='builtin.module(automatic-inline{update-debug-info=never optimization-level=1})' %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --pass-pipeline='builtin.module(automatic-inline{update-debug-info=never optimization-level=1})' --mlir-disable-threading %s | FileCheck %s

// Always-inline callees are inlined whatever their size; a small callee is
// inlined at level 1 (at most 9 operations), a larger one and a no_inline
// one are not. A callee whose every call was inlined goes; one still called
// or named by a non-call operation stays, and so does an exported one.
// CHECK-LABEL: zado.func export @main
// CHECK-NEXT: "test.ai"
// CHECK: "test.ai9"
// CHECK-NEXT: "test.small"
// CHECK-NEXT: zado.call @large()
// CHECK-NEXT: zado.call @never()
// CHECK-NEXT: "test.named"
// CHECK-NEXT: "test.ref"
// CHECK-NEXT: "test.exported"
// CHECK-NEXT: zado.return
// CHECK-NOT: @ai
// CHECK-NOT: @small
// CHECK: zado.func @large
// CHECK: zado.func @never
// CHECK: zado.func @named
// CHECK: zado.func export @exp
module {
  zado.func export @main() {
    zado.call @ai() : () -> ()
    zado.call @small() : () -> ()
    zado.call @large() : () -> ()
    zado.call @never() : () -> ()
    zado.call @named() : () -> ()
    "test.ref"() {f = @named} : () -> ()
    zado.call @exp() : () -> ()
    zado.return
  }
  zado.func @ai() always_inline {
    "test.ai"() : () -> ()
    "test.ai2"() : () -> ()
    "test.ai3"() : () -> ()
    "test.ai4"() : () -> ()
    "test.ai5"() : () -> ()
    "test.ai6"() : () -> ()
    "test.ai7"() : () -> ()
    "test.ai8"() : () -> ()
    "test.ai9"() : () -> ()
    zado.return
  }
  zado.func @small() {
    "test.small"() : () -> ()
    zado.return
  }
  zado.func @large() {
    "test.l1"() : () -> ()
    "test.l2"() : () -> ()
    "test.l3"() : () -> ()
    "test.l4"() : () -> ()
    "test.l5"() : () -> ()
    "test.l6"() : () -> ()
    "test.l7"() : () -> ()
    "test.l8"() : () -> ()
    zado.return
  }
  zado.func @never() no_inline {
    zado.return
  }
  zado.func @named() {
    "test.named"() : () -> ()
    zado.return
  }
  zado.func export @exp() {
    "test.exported"() : () -> ()
    zado.return
  }
}

// -----

// A callee with two returns keeps its scope. A function calling itself is
// not inlined into itself; its caller takes in one copy, whose own call
// stays.
// CHECK-LABEL: zado.func export @caller
// CHECK: hlcf.loop
// CHECK-SAME: inlined_cf_scope
// CHECK: hlcf.break
// CHECK: hlcf.break
// CHECK: zado.call @self()
// CHECK-NOT: @two_returns
// CHECK-LABEL: zado.func @self
// CHECK-NEXT: zado.call @self()
module {
  zado.func export @caller(%c: !zado.scalar<bool>) {
    zado.call @two_returns(%c) : (!zado.scalar<bool>) -> ()
    zado.call @self() : () -> ()
    zado.return
  }
  zado.func @two_returns(%c: !zado.scalar<bool>) always_inline {
    hlcf.if %c {
      zado.return
    } else {
      hlcf.yield
    }
    zado.return
  }
  zado.func @self() {
    zado.call @self() : () -> ()
    zado.return
  }
}

// -----

// A self-recursive always-inline function.
module {
  // expected-error @+2 {{function has recursive call to 'always_inline' function}}
  // expected-note @+1 {{back to function here}}
  zado.func @rec() always_inline {
    // expected-note @+1 {{call here recurses}}
    zado.call @rec() : () -> ()
    zado.return
  }
}

// -----

// Two always-inline functions calling each other: the walk starts where the
// search entered the component and closes there.
module {
  // expected-error @+2 {{function has recursive call to 'always_inline' function}}
  // expected-note @+1 {{back to function here}}
  zado.func @ping() always_inline {
    // expected-note @+1 {{through call here}}
    zado.call @pong() : () -> ()
    zado.return
  }
  // expected-note @+1 {{to function marked 'always_inline' here}}
  zado.func @pong() always_inline {
    // expected-note @+1 {{call here recurses}}
    zado.call @ping() : () -> ()
    zado.return
  }
}

// -----

// A cycle through a function that is not always-inline is no error: the
// always-inline member is taken into it, and its call back stays a call.
// CHECK-LABEL: zado.func export @entry
// CHECK-NEXT: zado.call @via()
// CHECK-LABEL: zado.func @via
// CHECK-NEXT: zado.call @via()
// CHECK-NOT: @back
module {
  zado.func export @entry() {
    zado.call @via() : () -> ()
    zado.return
  }
  zado.func @via() {
    zado.call @back() : () -> ()
    zado.return
  }
  zado.func @back() always_inline {
    zado.call @via() : () -> ()
    zado.return
  }
}
