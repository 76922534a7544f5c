// A generator's LLVM metadata arrays become the dictionaries of its
// instances; the last of a repeated name wins, with a warning, and a name
// that is not a string stops the instance.
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators %s | FileCheck %s

// CHECK-LABEL: zado.func @"tagged,N=3"(%arg0: index) attributes {LLVMArgMetadata = [{x = 5 : i32}], LLVMMetadata = {a = 2 : i32, b = 3 : i32}}
// CHECK-NOT: zado.elaborator
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // expected-warning @+1 {{duplicate LLVM metadata attribute for a. Value of the last occurrence will be used.}}
  zado.generator @tagged<N>(%a: index) attributes {LLVMMetadataArray = ["a", 1 : i32, "a", 2 : i32, "b", 3 : i32], LLVMArgMetadataArray = [["x", 5 : i32]]} {
    zado.return
  }
  zado.generator export @main() {
    %x = zado.param.constant = <3>
    zado.call @tagged<3>(%x) : <index>(index) -> ()
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // expected-error @+1 {{cannot concretize name in 'llvm_metadata'}}
  zado.generator export @main() attributes {LLVMMetadataArray = [1 : i32, 2 : i32]} {
    zado.return
  }
}
