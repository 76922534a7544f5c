// The frame interpreter binds parameters as it runs: calls bind a
// generator's parameters, declarations and applications bind names, and
// compile-time branches choose their region by the bound values.
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter=engine=frame -o /dev/null

// A call binds the generator's parameters inside the callee only; a plain
// function binds nothing.
// expected-remark @+1 {{results: 4 : index, 9 : index, 5 : index}}
zado.generator @calls(%a: index) -> (index, index, index) attributes {test.interpret = [5 : index]} {
  %r:2 = zado.call @g<4, 9>(%a) : <index, index>(index) -> (index, index)
  %p = zado.call_param[(index) -> index: @id](%a)
  zado.return %r#0, %r#1, %p : index, index, index
}
zado.generator @g<N, M>(%a: index) -> (index, index) {
  %n = zado.param.constant = <N>
  %m = zado.param.constant = <M>
  zado.return %n, %m : index, index
}
zado.func @id(%a: index) -> index {
  zado.return %a : index
}

// -----

// A declaration and an application bind names that later values see.
// expected-remark @+1 {{results: 12 : index}}
zado.generator @declared() -> index attributes {test.interpret = []} {
  zado.param.declare n = <5>
  zado.param.apply m = [() -> index: @seven]()
  %s = zado.param.constant = <add(n, m)>
  zado.return %s : index
}
zado.generator @seven() -> index {
  %c = zado.param.constant = <7>
  zado.return %c : index
}

// -----

// expected-remark @+1 {{results: 2 : index, 10 : index}}
zado.generator @branches(%a: index) -> (index, index) attributes {test.interpret = [10 : index]} {
  zado.param.declare b: !zado.scalar<bool> = <false>
  %r = zado.param.if <b> -> index {
    %one = zado.param.constant = <1>
    zado.param.yield %one : index
  } else {
    // A branch sees the bindings around it.
    zado.param.declare c = <2>
    %two = zado.param.constant = <c>
    zado.param.yield %two : index
  }
  zado.param.if <true> {
    zado.param.assert <true>, "holds"
    zado.param.yield
  } else {
    zado.param.yield
  }
  zado.return %r, %a : index, index
}

// -----

// expected-error @+1 {{failed to interpret function @asserts}}
zado.generator @asserts() attributes {test.interpret = []} {
  zado.param.declare b: !zado.scalar<bool> = <false>
  // expected-note @+2 {{failed to interpret operation zado.param.assert}}
  // expected-note @+1 {{constraint failed: b must hold}}
  zado.param.assert <b>, "b must hold"
  zado.return
}

// -----

// expected-error @+1 {{failed to interpret function @unbound_callee}}
zado.generator @unbound_callee(%a: index) -> index attributes {test.interpret = [1 : index]} {
  // expected-note @+2 {{failed to interpret operation zado.call_param}}
  // expected-note @+1 {{cannot find callee}}
  %r = zado.call_param[(index) -> index: F](%a)
  zado.return %r : index
}
