// Failures of the interpreter-memory operators stop the instance.
// RUN: zado-opt --split-input-file --verify-diagnostics --elaborate-generators %s

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator export @main() {
    // expected-error @+1 {{'data_to_str' did not narrow to a constant}}
    %s = zado.param.constant: !zado.string = <data_to_str(:!zado.struct<(!zado.pointer<si8>, index)> #zado.struct<#interp.pointer<16>, 3> : !zado.struct<(!zado.pointer<si8>, index)>, [])>
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator export @main() {
    // A four-byte blob read as eight bytes.
    // expected-error @+1 {{memory access size 8 is out-of-bounds}}
    %l = zado.param.constant: i64 = <load_from_mem(:!zado.pointer<i64> #interp.memref<{[(#interp.memory_handle<4, "0x07000000">, const_global, [], [])], []}, 0, 0> : !zado.pointer<i64>)>
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator export @main() {
    zado.param.declare C: !zado.pointer<si8> = <#interp.memref<{[(#interp.memory_handle<1, "0x78637A">, const_global, [], [])], []}, 0, 1> : !zado.pointer<si8>>
    // Three bytes from offset 1 of a three-byte blob.
    // expected-error @+1 {{'data_to_str' failed to read data}}
    %s = zado.param.constant: !zado.string = <data_to_str(:!zado.struct<(!zado.pointer<si8>, index)> #zado.struct<C, 3> : !zado.struct<(!zado.pointer<si8>, index)>, [])>
    zado.return
  }
}
