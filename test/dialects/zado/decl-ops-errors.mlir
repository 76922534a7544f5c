// RUN: zado-opt %s -split-input-file -verify-diagnostics

// expected-error @+1 {{struct.instance cannot be parameterized}}
zado.struct.instance @I<T: !zado.type> = !zado.struct_inst<"I"(x: i32)>

// -----

// expected-error @+1 {{expected valid keyword}}
zado.struct.generator @S<> = !zado.struct_inst<"S"(x: i32)>

// -----

zado.struct.instance @I = !zado.struct_inst<"I"(x: i32)> {
  // expected-error @+1 {{'zado.struct.instance' op expects parent op 'builtin.module'}}
  zado.struct.instance @J = !zado.struct_inst<"J"(x: i32)>
}

// -----

// expected-error @+1 {{'zado.struct.generator' op attribute 'valueDomainType' failed to satisfy constraint: any type attribute}}
zado.struct.generator @S = !zado.struct_inst<"S"(x: i32)> attributes {valueDomainType = 1 : i32}

// -----

zado.struct.generator @S = !zado.struct_inst<"S"(x: i32)> {
  // expected-error @+1 {{'zado.witness' op expects parent op 'zado.conformance'}}
  zado.witness "w" : index = 3
}

// -----

zado.conformance @c {
  // expected-note @+1 {{see existing symbol definition here}}
  zado.witness "w" : index = 3
  // expected-error @+1 {{redefinition of symbol named 'w'}}
  zado.witness "w" : index = 4
}

// -----

// expected-error @+1 {{'zado.conformance' op attribute 'immediateParents' failed to satisfy constraint}}
zado.conformance @c {
} attributes {immediateParents = [@P]}

// -----

zado.conformance @c {
  // expected-error @+1 {{expected '='}}
  zado.witness "w" : index 3
}
