// Inline MLIR that waited for parameter values is built once they are known:
// deferred wrappers are unwrapped, spelled attributes parsed, and the built
// operation must pass MLIR's verifier.
// RUN: not zado-opt --split-input-file --elaborate-generators %s 2>/dev/null | FileCheck %s
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators %s -o /dev/null
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators --mlir-disable-threading %s -o /dev/null

// CHECK-LABEL: zado.func @"k,N=7"() -> index {
// CHECK-NEXT:    %idx7 = index.constant 7
// CHECK-NEXT:    %idx3 = index.constant 3
// CHECK-NEXT:    %0 = index.add %idx7, %idx3
// CHECK-NEXT:    zado.return %0 : index
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @k<N>() -> index {
    %c = zado.deferred "index.constant" {value = #zado<attr_ctor_deferred(#zado<to_string_deferred(#zado.param.decl.ref<"N"> : index) elide_type unit>, " : index")>} : index
    %d = zado.deferred "index.constant" {value = #zado<attr_ctor_deferred("3 : index")>} : index
    %s = zado.deferred "index.add"(%c, %d : index, index) {} : index
    zado.return %s : index
  }
  zado.generator export @main() {
    zado.call @k<7>() : <index>() -> index
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator export @spelled() {
    // expected-error @+1 {{invalid MLIR attribute: }}
    %c = zado.deferred "index.constant" {value = #zado<attr_ctor_deferred("not an attribute")>} : index
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator export @verified() {
    // expected-error @+1 {{MLIR verification error: 'index.constant' op result #0 must be index, but got 'i32'}}
    %c = zado.deferred "index.constant" {value = 1 : index} : i32
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator export @unknown() {
    // expected-error @+1 {{unexpected attribute 'bogus' on operation}}
    %c = zado.deferred "index.constant" {value = 1 : index, bogus = 2 : i32} : index
    zado.return
  }
}
