// The parameter scope verifier: uses are checked against declarations
// collected first, definitions are ordered by what they use, cycles and
// clashes are reported, and nested scopes that use nothing from outside are
// marked isolated.
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-param-scope | FileCheck %s --strict-whitespace

// A definition is ordered after the parameters it uses, whatever the order
// of the operations; the generator's own parameters come first.
// expected-remark @+1 {{order ["N", "a", "b"]; external []; nested scopes 0; closures 0}}
zado.generator @ordered<N>() -> index {
  zado.param.declare b = <add(a, N)>
  zado.param.declare a = <2>
  %b = zado.param.constant = <b>
  zado.return %b : index
}

// -----

// Definitions that use no parameter keep the order they are made in.
// expected-remark @+1 {{order ["N", "b", "a"]; external []; nested scopes 0; closures 0}}
zado.generator @plain<N>() -> index {
  zado.param.declare b = <2>
  zado.param.declare a = <1>
  %b = zado.param.constant = <b>
  zado.return %b : index
}

// -----

// A nested scope that uses only its own values is isolated; one that uses
// an outer parameter is not, and the parameter stays inside the scope that
// declares it.
// CHECK-LABEL: zado.generator @nested
// expected-remark @+1 {{order ["N"]; external []; nested scopes 4; closures 0}}
zado.generator @nested<N>() -> index {
  // CHECK: zado.param.if <true> -> index {
  // CHECK: } else {
  // CHECK: } {elseIsolated, thenIsolated}
  %r = zado.param.if <true> -> index {
    %one = zado.param.constant = <1>
    zado.param.yield %one : index
  } else {
    %two = zado.param.constant = <2>
    zado.param.yield %two : index
  }
  // CHECK: zado.param.if <true> -> index {
  // CHECK: } else {
  // CHECK: } {elseIsolated}
  %s = zado.param.if <true> -> index {
    %n = zado.param.constant = <N>
    zado.param.yield %n : index
  } else {
    %two = zado.param.constant = <2>
    zado.param.yield %two : index
  }
  zado.return %r : index
}

// -----

// Three levels of nested scopes: a parameter declared in the outer one
// leaves the two inside it, not the outer one, and so does the generator's
// parameter; every level's scopes are counted.
// CHECK-LABEL: zado.generator @deep
// expected-remark @+1 {{order ["N"]; external []; nested scopes 6; closures 0}}
zado.generator @deep<N>() {
  zado.param.if <true> {
    zado.param.declare p = <1>
    zado.param.if <true> {
      zado.param.if <true> {
        %p = zado.param.constant = <p>
        zado.param.yield
      } else {
        %n = zado.param.constant = <N>
        zado.param.yield
      }
      // CHECK: zado.param.constant = <N>
      // CHECK-NEXT: zado.param.yield
      // CHECK-NEXT: }{{$}}
      zado.param.yield
    } else {
      zado.param.yield
    }
    // CHECK: } {elseIsolated}
    zado.param.yield
  } else {
    zado.param.yield
  }
  // CHECK: } {elseIsolated}
  // CHECK-NEXT: zado.return
  zado.return
}

// -----

// expected-error @+1 {{cyclic reference between expressions defining and using parameters}}
zado.generator @self() {
  // expected-note @+1 {{parameter "a" is defined here, which references itself}}
  zado.param.declare a = <add(a, 1)>
  zado.return
}

// -----

// expected-error @+1 {{cyclic reference between expressions defining and using parameters}}
zado.generator @three() {
  // expected-note @+1 {{parameter "a" is defined here, which references the expression:}}
  zado.param.declare a = <add(b, 1)>
  // expected-note @+1 {{parameter "b" is defined here, which references the first expression}}
  zado.param.declare b = <add(c, 1)>
  // expected-note @+1 {{parameter "c" is defined here, which references the expression:}}
  zado.param.declare c = <add(a, 1)>
  zado.return
}

// -----

// expected-note @+1 {{previous declaration here}}
zado.generator @redeclared<N>() {
  // expected-error @+1 {{redeclaration of parameter "N"}}
  zado.param.declare N = <1>
  zado.return
}

// -----

// A nested scope cannot declare again what an enclosing one declares.
// expected-note @+1 {{previous declaration here}}
zado.generator @redeclaredInside<N>() {
  zado.param.if <true> {
    zado.param.if <true> {
      // expected-error @+1 {{redeclaration of parameter "N"}}
      zado.param.declare N = <1>
      zado.param.yield
    } else {
      zado.param.yield
    }
    zado.param.yield
  } else {
    zado.param.yield
  }
  zado.return
}

// -----

zado.generator @undeclared() -> index {
  // expected-error @+1 {{'zado.param.constant' op invalid use of parameter with no declaration "x"}}
  %x = zado.param.constant = <x>
  zado.return %x : index
}

// -----

// Of two uses of undeclared parameters in one operation's attributes, the
// one reported is the first by attribute name, wherever the operation keeps
// them (here its own attribute `zz` comes before its callee).
zado.generator @namesOrderUses() -> index {
  // expected-error @+1 {{'zado.call' op invalid use of parameter with no declaration "b"}}
  %0 = zado.call @g<b>() : () -> index {zz = #zado.param.decl.ref<"a"> : index}
  zado.return %0 : index
}

// -----

zado.generator @namesOrderUsesFirst() -> index {
  // expected-error @+1 {{'zado.call' op invalid use of parameter with no declaration "a"}}
  %0 = zado.call @g<b>() : () -> index {aa = #zado.param.decl.ref<"a"> : index}
  zado.return %0 : index
}
