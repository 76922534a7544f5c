// RUN: zado-opt --allow-unregistered-dialect --split-input-file --eliminate-dead-symbols %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --eliminate-dead-symbols --mlir-disable-threading %s | FileCheck %s

// What an exported function reaches through a callee, a location (also
// below a call site, a name or a fused location of positions), a result
// type, a block-argument type, a discardable attribute of a registered or an
// unregistered operation or a property of an unregistered one survives
// (the search takes an operation's attributes from each of these places
// without sorting them); a function nobody names, two dead
// functions that call each other and a symbol named only by a nested
// reference go.
// CHECK-LABEL: module
// CHECK: zado.func export @main
// CHECK: zado.func @callee
// CHECK: zado.func @in_loc
// CHECK: zado.func @in_call_site
// CHECK: zado.func @in_name
// CHECK: zado.func @in_type
// CHECK: zado.func @in_arg
// CHECK: zado.func @in_discardable
// CHECK: zado.func @in_unregistered
// CHECK: zado.func @in_property
// CHECK-NOT: @unused
// CHECK-NOT: @dead_a
// CHECK-NOT: @dead_b
// CHECK-NOT: zado.func @nested_only
module {
  zado.func export @main() {
    zado.call @callee() : () -> ()
    "test.op"() : () -> () loc(fused<@in_loc>["here"])
    "test.op"() : () -> () loc(callsite("a.zelk":1:1 at fused<@in_call_site>["b.zelk":2:1]))
    "test.op"() : () -> () loc(fused["a.zelk":3:1, "n"(fused<@in_name>["a.zelk":4:1])])
    "test.op"() : () -> tensor<1xi32, @in_type>
    "test.region"() ({
    ^bb0(%a: tensor<1xi32, @in_arg>):
      "test.end"() : () -> ()
    }) : () -> ()
    "test.op"() {ref = @outer::@nested_only} : () -> ()
    "test.op"() {a = 1 : i32, ref = {inner = @in_unregistered}} : () -> ()
    "test.op"() <{ref = @in_property}> : () -> ()
    zado.return {extra = [@in_discardable]}
  }
  zado.func @callee() {
    zado.return
  }
  zado.func @in_loc() {
    zado.return
  }
  zado.func @in_call_site() {
    zado.return
  }
  zado.func @in_name() {
    zado.return
  }
  zado.func @in_type() {
    zado.return
  }
  zado.func @in_arg() {
    zado.return
  }
  zado.func @in_discardable() {
    zado.return
  }
  zado.func @in_unregistered() {
    zado.return
  }
  zado.func @in_property() {
    zado.return
  }
  zado.func @unused() {
    zado.return
  }
  zado.func @dead_a() {
    zado.call @dead_b() : () -> ()
    zado.return
  }
  zado.func @dead_b() {
    zado.call @dead_a() : () -> ()
    zado.return
  }
  zado.func @nested_only() {
    zado.return
  }
}

// -----

// Without an exported symbol every top-level symbol goes; operations that
// are not symbols stay.
// CHECK-LABEL: module
// CHECK-NEXT: "test.keep"() {ref = @f}
// CHECK-NEXT: {{^}$}}
module {
  zado.func @f() {
    zado.return
  }
  zado.generator @g() {
    zado.return
  }
  "test.keep"() {ref = @f} : () -> ()
}
