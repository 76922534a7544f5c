// Offload requests are collected while bodies are elaborated and compiled
// by the offload services afterwards; a textual pipeline has none, so a
// request that reaches the bundle fails there, while one that no run-time
// code keeps needs nothing. The compile-time compile builtins fail the same
// way, or hand the failure to the code that asked.
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators %s | FileCheck %s
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators --mlir-disable-threading %s | FileCheck %s

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @kernel() {
    zado.return
  }
  zado.generator export @main() {
    // expected-error @+2 {{Compile offload failed.}}
    // expected-note @+1 {{no offload compiler is available to this elaboration}}
    %c = zado.compile_offload<current_target(), 0, "", "", :!zado.generator<() -> ()> @kernel> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    %d = zado.compile_offload<current_target(), 1, "", "", :!zado.generator<() -> ()> @kernel> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    zado.return
  }
}

// -----

// A request in a branch not taken is never collected.
// CHECK-LABEL: zado.func export @main
// CHECK-NOT: compile_offload
// CHECK: zado.return
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @kernel() {
    zado.return
  }
  zado.generator export @main() {
    zado.param.if <false> {
      %c = zado.compile_offload<current_target(), 0, "", "", :!zado.generator<() -> ()> @kernel> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
      zado.param.yield
    } else {
      zado.param.yield
    }
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @k<N: index>() {
    zado.return
  }
  zado.generator export @main() {
    // expected-error @+1 {{'compile_offload' func is not fully bound: k missing 1 parameter binding(s)}}
    %c = zado.compile_offload<current_target(), 0, "", "", :!zado.generator<<index>() -> ()> @k> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.func @concrete() {
    zado.return
  }
  zado.generator export @main() {
    // expected-error @+1 {{compile_offload must reference a valid GeneratorOp, but got concrete}}
    %c = zado.compile_offload<current_target(), 0, "", "", :!zado.generator<() -> ()> @concrete> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator export @main() {
    // expected-error @+1 {{'compile_offload' func argument did not resolve to a concrete function}}
    %c = zado.compile_offload<current_target(), 0, "", "", :i32 3> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    zado.return
  }
}

// -----

// compile_assembly that propagates its error gives the message, -1 and no
// function; the declared capture function of an offload closure is made
// once per instance and laid out after the instances.
// CHECK-LABEL: zado.func export @main
// CHECK: zado.param.constant: struct<(string, i32, (!zado.pointer<none>) capturing -> !zado.none)> = <{ "no offload compiler is available to this elaboration", -1, #interp.uninitmem }>
// CHECK: zado.param.constant: (!zado.pointer<none>) capturing -> !zado.none = <@plain_populate_captures>
// CHECK: zado.param.constant: (!zado.pointer<none>) capturing -> !zado.none = <@plain_populate_captures>
// CHECK: zado.func @plain_populate_captures(!zado.pointer<none>) capturing -> !zado.none
// CHECK-NOT: populate_captures
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @plain() {
    zado.return
  }
  zado.generator export @main() {
    %a = zado.param.constant: !zado.struct<(!zado.string, i32, !zado.generator<(!zado.pointer<none>) -> ()>)> = <#zado.compile_assembly<current_target(), =asm, "", true, :!zado.generator<() -> ()> @plain>>
    %p = zado.param.constant: !zado.generator<(!zado.pointer<none>) -> ()> = <#zado.compile_offload_closure<current_target(), #zado.symbol.constant<@plain> : !zado.generator<() -> ()>>>
    %q = zado.param.constant: !zado.generator<(!zado.pointer<none>) -> ()> = <#zado.compile_offload_closure<current_target(), #zado.symbol.constant<@plain> : !zado.generator<() -> ()>>>
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @plain() {
    zado.return
  }
  zado.generator export @main() {
    // expected-error @+1 {{no offload compiler is available to this elaboration}}
    %a = zado.param.constant: !zado.struct<(!zado.string, i32, !zado.generator<(!zado.pointer<none>) -> ()>)> = <#zado.compile_assembly<current_target(), =asm, "-x,,-y", false, :!zado.generator<() -> ()> @plain>>
    zado.return
  }
}
