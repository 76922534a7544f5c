// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --verify-parameters %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --verify-parameters --mlir-disable-threading %s

// Sound scopes pass; a module without declarations too.
zado.generator @ok<N: index>() -> index {
  zado.param.declare a = <add(N, 1)>
  %a = zado.param.constant = <a>
  zado.return %a : index
}

// -----

zado.generator @undeclared() -> index {
  // expected-error @+1 {{'zado.param.constant' op invalid use of parameter with no declaration "x"}}
  %x = zado.param.constant = <x>
  zado.return %x : index
}

// -----

// expected-error @+1 {{cyclic reference between expressions defining and using parameters}}
zado.generator @self() {
  // expected-note @+1 {{parameter "a" is defined here, which references itself}}
  zado.param.declare a = <add(a, 1)>
  zado.return
}

// -----

"test.nothing"() : () -> ()
