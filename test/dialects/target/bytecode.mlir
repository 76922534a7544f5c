// RUN: split-file %s %t
// RUN: zado-opt %t/encoded.mlir --emit-bytecode -o %t/encoded.mlirbc
// RUN: not grep -a -e "strings\[" -e "triple =" -e "aligned_bytes<" -e "primitives_array<" -e "array<" %t/encoded.mlirbc
// RUN: zado-opt %t/encoded.mlirbc | FileCheck %s --strict-whitespace --check-prefix=ENCODED
// RUN: zado-opt %t/text.mlir --emit-bytecode -o %t/text.mlirbc
// RUN: grep -a -q "device_spec<" %t/text.mlirbc
// RUN: zado-opt %t/text.mlirbc | FileCheck %s --strict-whitespace --check-prefix=TEXT

// The V attributes and types with codes of their own are stored in the
// dialect's encoding, never as their text; the device attributes have none and
// are stored as text, which reads back through the attribute parser.

//--- encoded.mlir
// ENCODED: x.bytes = #V.aligned_bytes<"0x0102", align 16>
// ENCODED-SAME: x.dense = #V.dense_array<1, 2> : !V.array<2xi8>
// ENCODED-SAME: x.prim = #V.primitives_array<f64: 2.500000e-01>
// ENCODED-SAME: x.strings = #V<strings["s"]>
// ENCODED-SAME: x.target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "k", index_bit_width = 32>
// ENCODED-SAME: x.type = !V.aligned_bytes<8, align 8>
module attributes {
  x.strings = #V<strings["s"]>,
  x.bytes = #V.aligned_bytes<"0x0102", align 16>,
  x.prim = #V.primitives_array<f64: 0.25>,
  x.dense = #V.dense_array<1, 2> : !V.array<2xi8>,
  x.target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "k", index_bit_width = 32>,
  x.type = !V.aligned_bytes<8, align 8>
} {}

//--- text.mlir
// TEXT: x.spec = #V.device_spec<ref = <"gpu", 3>, target = <triple = "nvptx64-nvidia-cuda", arch = "sm_80">>
module attributes {
  x.spec = #V.device_spec<ref = <"gpu", 3>, target = <triple = "nvptx64-nvidia-cuda", arch = "sm_80">>
} {}
