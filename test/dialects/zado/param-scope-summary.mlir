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
