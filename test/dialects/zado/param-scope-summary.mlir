// The elaborator's summary of a generator: the operations that depend on
// parameters, over every nested scope, and whether any parameter is
// defined. Declaring operations are not dependent; a deferred operation is,
// even without a reference.
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-param-scope=summary=true -o /dev/null

// expected-remark @+1 {{defines params: yes; dependent ops: zado.param.constant zado.param.constant zado.param.if zado.deferred}}
zado.generator @summarised() -> index {
  zado.param.declare n = <1>
  %n = zado.param.constant = <n>
  zado.param.if <true> {
    %m = zado.param.constant = <n>
    zado.param.yield
  } else {
    zado.param.yield
  }
  zado.deferred "test.none" {}
  zado.return %n : index
}

// -----

// expected-remark @+1 {{defines params: no; dependent ops:}}
zado.generator @plain() {
  zado.return
}

// -----

// A nested scope that fails leaves out its own operations; those of the
// scopes verified before it, at any depth, are summarised.
// expected-remark @+1 {{defines params: yes; dependent ops: zado.param.constant zado.param.if zado.param.if zado.param.if}}
zado.generator @failing() {
  zado.param.declare n = <1>
  zado.param.if <true> {
    zado.param.if <true> {
      %m = zado.param.constant = <n>
      zado.param.yield
    } else {
      zado.param.yield
    }
    zado.param.yield
  } else {
    zado.param.yield
  }
  // expected-error @+1 {{cyclic reference between expressions defining and using parameters}}
  zado.param.if <true> {
    // expected-note @+1 {{parameter "a" is defined here, which references itself}}
    zado.param.declare a = <add(a, 1)>
    %k = zado.param.constant = <n>
    zado.param.yield
  } else {
    zado.param.yield
  }
  zado.return
}
