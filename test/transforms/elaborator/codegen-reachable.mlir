// A false `zado.codegen.reachable` in code to be generated is reported
// through every call path that instantiated it; a true one vanishes from
// nothing. Run-time code learns it is not in the interpreter, and offload
// requests need the compiler's offload services.
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators %s
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators --mlir-disable-threading %s
// RUN: not zado-opt --split-input-file --elaborate-generators='error-verbose=no-params' %s 2>&1 | FileCheck %s --check-prefix=NOPARAMS

// NOPARAMS: error: call expansion failed{{$}}
// NOPARAMS: note: codegen unreachable: never with 0
// NOPARAMS: error: call expansion failed{{$}}
// NOPARAMS: note: codegen unreachable: never with 0
// NOPARAMS: zado.func @helper
// NOPARAMS: zado.param.constant: scalar<bool> = <false>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @guarded<N: i1>() {
    // One note for the report of each call.
    // expected-note @+1 {{codegen unreachable: never with 0}}
    zado.codegen.reachable <N>, "never with 0"
    zado.return
  }
  zado.generator export @main() {
    // Two calls: two reports; the guard that holds reports nothing.
    // expected-error @+1 {{call expansion failed}}
    zado.call @guarded<:i1 0>() : <i1>() -> ()
    // expected-error @+1 {{call expansion failed}}
    zado.call @guarded<:i1 0>() : <i1>() -> ()
    zado.call @guarded<:i1 1>() : <i1>() -> ()
    zado.return
  }
}

// -----

// A function reached only by compile-time code is not examined.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @helper() -> index {
    zado.codegen.reachable <0>, "compile time only"
    %c = zado.param.constant = <1>
    zado.return %c : index
  }
  zado.generator export @main() -> !zado.scalar<bool> {
    zado.param.apply R = [() -> index: @helper]()
    %b = zado.is_run_in_comptime_interpreter : !zado.scalar<bool>
    zado.return %b : !zado.scalar<bool>
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @kernel() {
    zado.return
  }
  zado.generator export @main() {
    // expected-error @+2 {{Compile offload failed.}}
    // expected-note @+1 {{no offload compiler is available to this elaboration}}
    %c = zado.compile_offload<current_target(), 0, "", "", :!zado.generator<() -> ()> @kernel> : !zado.struct<(index)>
    zado.return
  }
}
