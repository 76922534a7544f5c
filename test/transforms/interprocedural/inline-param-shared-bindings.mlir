// RUN: zado-opt --allow-unregistered-dialect --split-input-file --inline-param="nodebug-only=1 optimization-level=0 update-debug-info=0" %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --inline-param="nodebug-only=1 optimization-level=0 update-debug-info=0" --mlir-disable-threading %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --inline-param="nodebug-only=1 optimization-level=0" %s | FileCheck %s --check-prefix=DEBUG

// A call of a callee with the same constant values as an earlier call in
// the same block refers to the bindings that call declared, under the same
// names, and declares none of its own. A call with other values, one in
// another block and one whose value names a parameter each declare their
// own. With debug information every call declares its own.
// CHECK-LABEL: zado.generator @sites<N>
// CHECK-NEXT:  zado.param.declare A = <5>
// CHECK-NEXT:  zado.param.declare A0 = <1>
// CHECK-NEXT:  zado.param.constant = <A0>
// CHECK-NEXT:  zado.param.declare A1 = <2>
// CHECK-NEXT:  zado.param.constant = <A1>
// CHECK-NEXT:  zado.param.constant = <A0>
// CHECK-NEXT:  zado.param.declare A2 = <N>
// CHECK-NEXT:  zado.param.constant = <A2>
// CHECK-NEXT:  zado.param.declare A3 = <N>
// CHECK-NEXT:  zado.param.constant = <A3>
// CHECK-NEXT:  test.region
// CHECK-NEXT:  zado.param.declare A4 = <1>
// CHECK-NEXT:  zado.param.constant = <A4>
// CHECK-NEXT:  zado.param.constant = <A4>
// CHECK:       zado.param.constant = <A1>
// CHECK-NEXT:  zado.return
// DEBUG-LABEL: zado.generator @sites<N>
// DEBUG-COUNT-9: zado.param.declare
// DEBUG-NOT:   zado.param.declare
// DEBUG:       zado.return
zado.generator @one<A>() always_inline_no_debug {
  %c = zado.param.constant = <A>
  zado.return
}
zado.generator @sites<N>() {
  zado.param.declare A = <5>
  zado.call @one<1>() : <index>() -> ()
  zado.call @one<2>() : <index>() -> ()
  zado.call @one<1>() : <index>() -> ()
  zado.call @one<N>() : <index>() -> ()
  zado.call @one<N>() : <index>() -> ()
  "test.region"() ({
    zado.call @one<1>() : <index>() -> ()
    zado.call @one<1>() : <index>() -> ()
    "test.end"() : () -> ()
  }) : () -> ()
  zado.call @one<2>() : <index>() -> ()
  zado.return
}

// -----

// A callee that declares names beyond its inputs (here those of its own
// inlined callee) declares them afresh at every call, whatever the values.
// CHECK-LABEL: zado.generator @twice
// CHECK-NEXT:  zado.param.declare N = <3>
// CHECK-NEXT:  zado.param.declare M = <N>
// CHECK-NEXT:  zado.param.constant = <M>
// CHECK-NEXT:  zado.param.declare N0 = <3>
// CHECK-NEXT:  zado.param.declare M0 = <N0>
// CHECK-NEXT:  zado.param.constant = <M0>
// CHECK-NEXT:  zado.return
zado.generator @inner<M>() always_inline_no_debug {
  %c = zado.param.constant = <M>
  zado.return
}
zado.generator @outer<N>() always_inline_no_debug {
  zado.call @inner<N>() : <index>() -> ()
  zado.return
}
zado.generator @twice() {
  zado.call @outer<3>() : <index>() -> ()
  zado.call @outer<3>() : <index>() -> ()
  zado.return
}
