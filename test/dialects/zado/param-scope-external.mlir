// Without use errors, a parameter declared nowhere travels outward as an
// external reference of every scope that uses it.
// RUN: zado-opt %s -verify-diagnostics -test-param-scope=emit-errors=false -o /dev/null

// expected-remark @+1 {{order []; external ["x"]; nested scopes 2; closures 0}}
zado.generator @undeclared() -> index {
  %r = zado.param.if <true> -> index {
    %x = zado.param.constant = <x>
    zado.param.yield %x : index
  } else {
    %two = zado.param.constant = <2>
    zado.param.yield %two : index
  }
  zado.return %r : index
}

