// The symbols reachable from the exported ones, through calls, attributes,
// types and locations, each examined once even in a cycle.
// RUN: zado-opt %s --allow-unregistered-dialect -split-input-file -verify-diagnostics -test-live-symbols -o /dev/null

// expected-remark @+1 {{live [cycle_a, cycle_b, f, g, in_loc, in_type, main, missing]}}
module {
  zado.func export @main() {
    zado.call @f() : () -> ()
    "use.op"() {refs = [@cycle_a, @missing]} : () -> ()
    "use.op"() : () -> tensor<2xi32, @in_type>
    "use.op"() : () -> () loc(fused<@in_loc>["here"])
    zado.return
  }
  zado.func @f() {
    zado.call @g() : () -> ()
    zado.return
  }
  zado.func @g() {
    zado.return
  }
  zado.func @cycle_a() {
    zado.call @cycle_b() : () -> ()
    zado.return
  }
  zado.func @cycle_b() {
    zado.call @cycle_a() : () -> ()
    zado.return
  }
  zado.func @in_type() {
    zado.return
  }
  zado.func @in_loc() {
    zado.return
  }
  zado.func @dead() {
    zado.call @g() : () -> ()
    zado.return
  }
}

// -----

// Without an exported symbol nothing is live, even functions that call
// each other.
// expected-remark @+1 {{live []}}
module {
  zado.func @a() {
    zado.call @b() : () -> ()
    zado.return
  }
  zado.func @b() {
    zado.call @a() : () -> ()
    zado.return
  }
}

// -----

// Operations of one kind each keep what they name: calls whose properties
// differ in their callee alone, and calls with equal properties whose
// discardable attributes differ.
// expected-remark @+1 {{live [a, b, c, d, main]}}
module {
  zado.func export @main() {
    zado.call @a() : () -> ()
    zado.call @b() : () -> ()
    "zado.call"() <{callee = #zado.symbol.constant<@a> : !zado.generator<() -> ()>, tailKind = #zado<tailkind none>}> {extra = @c} : () -> ()
    "zado.call"() <{callee = #zado.symbol.constant<@a> : !zado.generator<() -> ()>, tailKind = #zado<tailkind none>}> {extra = @d} : () -> ()
    zado.return
  }
  zado.func @a() {
    zado.return
  }
  zado.func @b() {
    zado.return
  }
  zado.func @c() {
    zado.return
  }
  zado.func @d() {
    zado.return
  }
  zado.func @e() {
    zado.return
  }
}

// -----

// A function constant keeps what its bound values name, down to the
// values of a value, in a constant's property and in an attribute alike.
// expected-remark @+1 {{live [by_property, main, outer, param_of_param, param_value]}}
module {
  zado.func export @main() {
    %0 = "zado.param.constant"() <{value = #zado.symbol.constant<@outer<: !zado.generator<() -> ()> #zado.symbol.constant<@by_property> : !zado.generator<() -> ()>>> : !zado.generator<<!zado.generator<() -> ()>>() -> ()>}> : () -> !zado.generator<<!zado.generator<() -> ()>>() -> ()>
    "use.op"() {v = #zado.symbol.constant<@outer<: !zado.generator<() -> ()> #zado.symbol.constant<@param_value<: !zado.generator<() -> ()> #zado.symbol.constant<@param_of_param> : !zado.generator<() -> ()>>> : !zado.generator<() -> ()>>> : !zado.generator<() -> ()>} : () -> ()
    zado.return
  }
  zado.generator @outer() {
    zado.return
  }
  zado.func @by_property() {
    zado.return
  }
  zado.func @param_value() {
    zado.return
  }
  zado.func @param_of_param() {
    zado.return
  }
  zado.func @dead() {
    zado.return
  }
}
