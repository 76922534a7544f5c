// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s --emit-bytecode | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// MLIR's lexer only takes a `<...>` body after a pretty dialect name, so the
// bracketed list attributes are written and printed in the `#V<...>` form.

// CHECK-LABEL: module @lists
// CHECK-SAME: x.empty_strings = #V<strings[]>
// CHECK-SAME: x.empty_symbols = #V<symbols[]>
// CHECK-SAME: x.empty_types = #V<type.array[]>
// CHECK-SAME: x.lines = #V<multiline["x", "y"]>
// CHECK-SAME: x.strings = #V<strings["a", "b\0A\22"]>
// CHECK-SAME: x.symbols = #V<symbols[@f, @g::@h]>
// CHECK-SAME: x.types = #V<type.array[i32, !V.array<4xi8>]>
module @lists attributes {
  x.strings = #V<strings["a", "b\n\""]>,
  x.empty_strings = #V<strings[]>,
  x.symbols = #V<symbols[@f, @g::@h]>,
  x.empty_symbols = #V<symbols[]>,
  x.types = #V<type.array[i32, !V.array<4xi8>]>,
  x.empty_types = #V<type.array[]>,
  x.lines = #V<multiline["x", "y"]>
} {}

// A multi-line list and a string list with the same elements stay distinct.
// CHECK-LABEL: module @distinct_lists
// CHECK-SAME: x.a = #V<multiline["s"]>, x.b = #V<strings["s"]>
module @distinct_lists attributes {x.a = #V<multiline["s"]>, x.b = #V<strings["s"]>} {}

// CHECK-LABEL: module @aligned_bytes
// CHECK-SAME: x.bytes = #V.aligned_bytes<"0xABCD", align 8> : !V.array<2xui8>
// CHECK-SAME: x.empty = #V.aligned_bytes<"", align 1> : !V.array<0xui8>
// CHECK-SAME: x.type = !V.aligned_bytes<64, align 16>
// CHECK-SAME: x.type_any_align = !V.aligned_bytes<3, align 0>
module @aligned_bytes attributes {
  x.bytes = #V.aligned_bytes<"0xabcd", align 8>,
  x.empty = #V.aligned_bytes<"", align 1>,
  x.type = !V.aligned_bytes<64, align 16>,
  x.type_any_align = !V.aligned_bytes<3, align 0>
} {}

// CHECK-LABEL: module @arrays
// CHECK-SAME: x.array = !V.array<4xf32>
// CHECK-SAME: x.empty = !V.array<0x!V.array<2xi8>>
module @arrays attributes {x.array = !V.array<4xf32>, x.empty = !V.array<0x!V.array<2xi8>>} {}

// CHECK-LABEL: module @primitives
// CHECK-SAME: x.bool = #V.primitives_array<i1: true, false, true>
// CHECK-SAME: x.empty = #V.primitives_array<i32>
// CHECK-SAME: x.f16 = #V.primitives_array<f16: 1.500000e+00, -2.000000e+00>
// CHECK-SAME: x.f32 = #V.primitives_array<f32: 1.000000e+00>
// CHECK-SAME: x.i24 = #V.primitives_array<i24: -1, 8388607>
// CHECK-SAME: x.i32 = #V.primitives_array<i32: 1, -2>
// CHECK-SAME: x.i8 = #V.primitives_array<i8: -1>
// CHECK-SAME: x.index = #V.primitives_array<index: 9223372036854775807>
// CHECK-SAME: x.truncated = #V.primitives_array<i8: 44>
// CHECK-SAME: x.u8 = #V.primitives_array<ui8: 255>
module @primitives attributes {
  x.i32 = #V.primitives_array<i32: 1, -2>,
  x.empty = #V.primitives_array<i32>,
  x.bool = #V.primitives_array<i1: true, false, 1>,
  x.u8 = #V.primitives_array<ui8: 255>,
  x.i8 = #V.primitives_array<i8: 255>,
  x.truncated = #V.primitives_array<i8: 300>,
  x.i24 = #V.primitives_array<i24: -1, 8388607>,
  x.f32 = #V.primitives_array<f32: 1.0>,
  x.f16 = #V.primitives_array<f16: 1.5, -2.0>,
  x.index = #V.primitives_array<index: 9223372036854775807>
} {}

// CHECK-LABEL: module @dense
// CHECK-SAME: x.array = #V.dense_array<7, 8> : !V.array<2xui16>
// CHECK-SAME: x.empty = #V.dense_array<> : tensor<0xf32>
// CHECK-SAME: x.tensor = #V.dense_array<1, 2, 3> : tensor<3xi32>
// CHECK-SAME: x.vector = #V.dense_array<2.500000e+00> : vector<1xf64>
module @dense attributes {
  x.tensor = #V.dense_array<1, 2, 3> : tensor<3xi32>,
  x.empty = #V.dense_array<> : tensor<0xf32>,
  x.vector = #V.dense_array<2.5> : vector<1xf64>,
  x.array = #V.dense_array<7, 8> : !V.array<2xui16>
} {}

// Entries come in any order and print in declaration order; defaults are
// left out, an explicit index width of 0 is kept.
// CHECK-LABEL: module @targets
// CHECK-SAME: V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64-v3", features = "+avx2", relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>
// CHECK-SAME: x.defaults = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "">
// CHECK-SAME: x.escaped = #V.target<triple = "a\22b\\c", arch = "q\22", data_layout = "e-p:32:32", tune_cpu = "t", accelerator_arch = "gfx90a">
// CHECK-SAME: x.normalized = #V.target<triple = "aarch64-unknown-linux-gnu", arch = "">
// CHECK-SAME: x.zero_index = #V.target<triple = "riscv64", arch = "", relocation_model = "ropi-rwpi", index_bit_width = 0>
module @targets attributes {
  V.target_info = #V.target<arch = "x86-64-v3", triple = "x86_64-unknown-linux-gnu", features = "+avx2", relocation_model = "pic", simd_bit_width = 256, index_bit_width = 64>,
  x.defaults = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", features = "", data_layout = "", relocation_model = "static", simd_bit_width = 0, index_bit_width = , tune_cpu = "", accelerator_arch = "">,
  x.escaped = #V.target<triple = "a\"b\\c", arch = "q\"", data_layout = "e-p:32:32", tune_cpu = "t", accelerator_arch = "gfx90a">,
  x.normalized = #V.target<triple = "aarch64-linux-gnu", arch = "">,
  x.zero_index = #V.target<triple = "riscv64", arch = "", relocation_model = "ropi-rwpi", index_bit_width = 0>
} {}

// CHECK-LABEL: module @devices
// CHECK-SAME: x.collection = #V.device_spec_collection<host = <"cpu", 0>, devices = [<ref = <"cpu", 0>, target = <triple = "x86_64-unknown-linux-gnu", arch = "">>, <ref = <"gpu", 1>, target = <triple = "nvptx64-nvidia-cuda", arch = "sm_80">>]>
// CHECK-SAME: x.ref = #V.device_ref<"gpu", 0>
// CHECK-SAME: x.sig = #V.inout_sig<"iom.">
// CHECK-SAME: x.sig_empty = #V.inout_sig<"">
// CHECK-SAME: x.spec = #V.device_spec<ref = <"gpu", 0>, target = <triple = "nvptx64-nvidia-cuda", arch = "sm_90">>
module @devices attributes {
  x.ref = #V.device_ref<"gpu",0>,
  x.spec = #V.device_spec<target = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_90">, ref = #V.device_ref<"gpu", 0>>,
  x.collection = #V.device_spec_collection<host = #V.device_ref<"cpu", 0>, devices = [<ref = <"cpu", 0>, target = <triple = "x86_64-unknown-linux-gnu", arch = "">>, <target = <triple = "nvptx64-nvidia-cuda", arch = "sm_80">, ref = <"gpu", 1>>]>,
  x.sig = #V.inout_sig<"iom.">,
  x.sig_empty = #V.inout_sig<"">
} {}

// V attributes never get aliases: the full text is repeated at every use.
// CHECK-LABEL: func.func @no_alias
// CHECK: x.t = #V.target<triple = "riscv64", arch = "rv">
// CHECK: x.t = #V.target<triple = "riscv64", arch = "rv">
func.func @no_alias() {
  func.call @no_alias() {x.t = #V.target<triple = "riscv64", arch = "rv">} : () -> ()
  func.call @no_alias() {x.t = #V.target<triple = "riscv64", arch = "rv">} : () -> ()
  return
}
