// Functions take their linkage names: plain, or hashed with their symbol
// and signature when mangled; every call follows. GPU targets get short,
// clean names.
// RUN: zado-opt --split-input-file --elaborate-generators %s | FileCheck %s

// CHECK-LABEL: zado.func @plain()
// CHECK: zado.func @[[H1:h_[0-9a-f]{8}]](%arg0: index)
// CHECK: zado.func @[[H2:h_[0-9a-f]{8}]](%arg0: index)
// CHECK: zado.call @plain()
// CHECK: zado.call @[[H1]](
// CHECK: zado.call @[[H2]](
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @named<N>() attributes {linkageName = #zado.linkage_name<"plain" : !zado.string, false>} {
    zado.return
  }
  zado.generator @hashed<N>(%a: index) attributes {linkageName = #zado.linkage_name<"h" : !zado.string, true>} {
    zado.return
  }
  zado.generator export @main() {
    %x = zado.param.constant = <3>
    zado.call @named<1>() : <index>() -> ()
    zado.call @hashed<1>(%x) : <index>(index) -> ()
    zado.call @hashed<2>(%x) : <index>(index) -> ()
    zado.return
  }
}

// -----

// A function value names the function by its new name too.
// CHECK-LABEL: zado.func @plain()
// CHECK: zado.func export @main()
// CHECK-NEXT: zado.param.constant: () -> () = <@plain>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @named() attributes {linkageName = #zado.linkage_name<"plain" : !zado.string, false>} {
    zado.return
  }
  zado.generator export @main() {
    %f = zado.param.constant: !zado.generator<() -> ()> = <#zado.symbol.constant<@named> : !zado.generator<() -> ()>>
    zado.call_indirect %f() : !zado.generator<() -> ()>
    zado.return
  }
}

// -----

// CHECK-LABEL: module
// CHECK: zado.func @kernel_with_a_rather_long_name_h_{{[0-9a-f]+}}()
// CHECK: zado.func export @main()
// CHECK-NEXT: zado.call @kernel_with_a_rather_long_name_h_{{[0-9a-f]+}}()
module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @kernel_with_a_rather_long_name_here<N>() {
    zado.return
  }
  zado.generator export @main() {
    zado.call @kernel_with_a_rather_long_name_here<1>() : <index>() -> ()
    zado.return
  }
}
