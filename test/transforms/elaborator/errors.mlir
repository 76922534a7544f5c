// Elaboration errors are reported once per root, at the call that led to
// them, with the callee's failure as notes.
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators %s
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators --mlir-disable-threading %s

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // expected-note @+1 {{function instantiation failed}}
  zado.generator @check<N>() {
    // expected-note @+1 {{constraint failed: bad}}
    zado.param.assert <false>, "bad"
    zado.return
  }
  zado.generator export @main() {
    // expected-error @+1 {{call expansion failed with parameter value(s): ("N": 4)}}
    zado.call @check<4>() : <index>() -> ()
    zado.return
  }
}

// -----

// A callee that fails while the caller is still being walked is reported
// the same way, when the caller completes.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // expected-note @+1 {{function instantiation failed}}
  zado.generator @inner<N>() {
    // expected-note @+1 {{constraint failed: inner}}
    zado.param.assert <false>, "inner"
    zado.return
  }
  // expected-note @+1 {{function instantiation failed}}
  zado.generator @outer<N>() {
    // expected-note @+1 {{call expansion failed with parameter value(s): ("N": 2)}}
    zado.call @inner<N>() : <index>() -> ()
    zado.return
  }
  zado.generator export @main() {
    // expected-error @+1 {{call expansion failed with parameter value(s): ("N": 2)}}
    zado.call @outer<2>() : <index>() -> ()
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator export @main() {
    %c = zado.param.constant: i32 = <5>
    // expected-error @+1 {{error: rebind input type 'i32' does not match result type 'i64'}}
    %r = zado.rebind %c : i32 to i64
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @g<N>() {
    zado.return
  }
  zado.generator export @main() {
    // expected-error @+1 {{cannot reference parametric function}}
    zado.call @g() : <index>() -> ()
    zado.return
  }
}

// -----

// A condition that stays symbolic is never taken as false.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator export @main() {
    // expected-error @+1 {{comptime if condition did not evaluate to a constant}}
    zado.param.if <X> {
      zado.param.yield
    } else {
      zado.param.yield
    }
    zado.return
  }
}

// -----

// Each failing root is reported, in root order.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @a() {
    // expected-error @+1 {{constraint failed: first}}
    zado.param.assert <false>, "first"
    zado.return
  }
  zado.generator @b() {
    // expected-error @+1 {{constraint failed: second}}
    zado.param.assert <false>, "second"
    zado.return
  }
}

// -----

// A new name that another function has, or keeps, is refused.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // expected-error @+1 {{duplicate functions named "same"}}
  zado.generator @clash<N>() attributes {linkageName = #zado.linkage_name<"same" : !zado.string, false>} {
    zado.return
  }
  // expected-note @+1 {{existing function here}}
  zado.generator @same() {
    zado.return
  }
  // expected-note @+1 {{existing function here}}
  zado.generator @first<N>() attributes {linkageName = #zado.linkage_name<"twin" : !zado.string, false>} {
    zado.return
  }
  // expected-error @+1 {{duplicate functions named "twin"}}
  zado.generator @second<N>() attributes {linkageName = #zado.linkage_name<"twin" : !zado.string, false>} {
    zado.return
  }
  zado.generator export @main() {
    zado.call @clash<1>() : <index>() -> ()
    zado.call @same() : () -> ()
    zado.call @first<1>() : <index>() -> ()
    zado.call @second<1>() : <index>() -> ()
    zado.return
  }
}

// -----

// Failures of what the elaboration evaluates inside parameter expressions.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // expected-note @+1 {{failed to interpret function @trap}}
  zado.generator @trap(%a: index) -> index {
    // expected-note @+1 {{failed to fold operation zado.unreachable()}}
    zado.unreachable
  }
  zado.generator export @main() {
    // expected-error @+1 {{failed to compile-time evaluate function call}}
    %a = zado.param.constant = <apply(:(index) -> index @trap, 1)>
    zado.return
  }
}
