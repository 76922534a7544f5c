// RUN: zado-opt %s -split-input-file -verify-diagnostics

// expected-error @+1 {{unknown attribute `Strings` in dialect `V`}}
module attributes {x.a = #V<Strings[]>} {}

// -----

// expected-error @+1 {{unknown  type `arrays` in dialect `V`}}
module attributes {x.a = !V.arrays<1xi8>} {}

// -----

// expected-error @+2 {{expected attribute value}}
// expected-error @+1 {{failed to parse StringArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<StringAttr>`}}
module attributes {x.a = #V<strings["a",]>} {}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse StringArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<StringAttr>`}}
module attributes {x.a = #V<strings[1]>} {}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse V_SymbolRefArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<SymbolRefAttr>`}}
module attributes {x.a = #V<symbols["f"]>} {}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse V_MultiLineStringAttr parameter 'value' which is to be a `::llvm::ArrayRef<StringAttr>`}}
module attributes {x.a = #V<multiline[@f]>} {}

// -----

// expected-error @+1 {{expected ']'}}
module attributes {x.a = #V<type.array[i32 f32]>} {}

// -----

// expected-error @+2 {{expected non-function type}}
// expected-error @+1 {{failed to parse V_TypeArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<Type>`}}
module attributes {x.a = #V<type.array[i32, 3]>} {}

//===----------------------------------------------------------------------===//
// Aligned bytes and arrays
//===----------------------------------------------------------------------===//

// -----

// expected-error @+1 {{invalid hex string for aligned_bytes}}
module attributes {x.a = #V.aligned_bytes<"0x", align 1>} {}

// -----

// expected-error @+1 {{invalid hex string for aligned_bytes}}
module attributes {x.a = #V.aligned_bytes<"0xABC", align 1>} {}

// -----

// expected-error @+1 {{invalid hex string for aligned_bytes}}
module attributes {x.a = #V.aligned_bytes<"ABCD", align 1>} {}

// -----

// expected-error @+1 {{invalid hex string for aligned_bytes}}
module attributes {x.a = #V.aligned_bytes<"0", align 1>} {}

// -----

// expected-error @+1 {{invalid hex string for aligned_bytes}}
module attributes {x.a = #V.aligned_bytes<"0xZZ", align 1>} {}

// -----

// expected-error @+1 {{expected string}}
module attributes {x.a = #V.aligned_bytes<12, align 1>} {}

// -----

// expected-error @+1 {{alignment must be a power of two.}}
module attributes {x.a = #V.aligned_bytes<"0x01", align 0>} {}

// -----

// expected-error @+1 {{alignment must be a power of two.}}
module attributes {x.a = #V.aligned_bytes<"0x01", align 12>} {}

// -----

// The bytes are placed at their alignment, so it is bounded.
// expected-error @+1 {{alignment must not exceed 65536}}
module attributes {x.a = #V.aligned_bytes<"0x01", align 9223372036854775808>} {}

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse V_AlignedBytesAttr parameter 'align' which is to be a `uint64_t`}}
module attributes {x.a = #V.aligned_bytes<"0x01", align x>} {}

// -----

// expected-error @+1 {{expected a single dimension}}
module attributes {x.a = !V.array<2x3xi32>} {}

// -----

// expected-error @+1 {{expected a single dimension}}
module attributes {x.a = !V.array<i32>} {}

// -----

// expected-error @+1 {{expected static shape}}
module attributes {x.a = !V.array<?xi32>} {}

// -----

// expected-error @+2 {{expected non-function type}}
// expected-error @+1 {{failed to parse V_ArrayType parameter 'elementType' which is to be a `Type`}}
module attributes {x.a = !V.array<4x>} {}

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse V_AlignedBytesType parameter 'size' which is to be a `uint64_t`}}
module attributes {x.a = !V.aligned_bytes<x, align 4>} {}

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse V_AlignedBytesType parameter 'align' which is to be a `uint64_t`}}
module attributes {x.a = !V.aligned_bytes<4, align>} {}

//===----------------------------------------------------------------------===//
// Array element data
//===----------------------------------------------------------------------===//

// -----

// expected-error @+1 {{zero-width element type unsupported}}
module attributes {x.a = #V.primitives_array<i0: 0>} {}

// -----

// expected-error @+1 {{expected integer, index, or float element type}}
module attributes {x.a = #V.primitives_array<!V.array<2xi8>>} {}

// -----

// expected-error @+2 {{expected non-function type}}
// expected-error @+1 {{failed to parse V_PrimitiveArrayAttr parameter 'elementType' which is to be a `Type`}}
module attributes {x.a = #V.primitives_array<: 1>} {}

// -----

// expected-error @+1 {{expected integer value}}
module attributes {x.a = #V.primitives_array<i32: x>} {}

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
module attributes {x.a = #V.primitives_array<f32: "x">} {}

// -----

// expected-error @+1 {{attribute type indicates 2 elements, but array has 3}}
module attributes {x.a = #V.dense_array<1, 2, 3> : tensor<2xi32>} {}

// -----

// expected-error @+1 {{shaped type must have static shape}}
module attributes {x.a = #V.dense_array<1> : tensor<?xi32>} {}

// -----

// expected-error @+1 {{expected a shaped type}}
module attributes {x.a = #V.dense_array<1>} {}

// -----

// expected-error @+1 {{expected integer, index, or float element type}}
module attributes {x.a = #V.dense_array<1> : tensor<1x!V.array<1xi8>>} {}

//===----------------------------------------------------------------------===//
// Target information
//===----------------------------------------------------------------------===//

// -----

// expected-error @+1 {{duplicate or unknown struct parameter name: triple}}
module attributes {x.a = #V.target<triple = "a", triple = "b", arch = "">} {}

// -----

// expected-error @+1 {{duplicate or unknown struct parameter name: cpu}}
module attributes {x.a = #V.target<triple = "a", cpu = "b">} {}

// -----

// expected-error @+1 {{struct is missing required parameter: arch}}
module attributes {x.a = #V.target<triple = "a">} {}

// -----

// expected-error @+1 {{struct is missing required parameter: triple}}
module attributes {x.a = #V.target<features = "">} {}

// -----

// expected-error @+2 {{expected valid keyword}}
// expected-error @+1 {{expected a parameter name in struct}}
module attributes {x.a = #V.target<"triple" = "a">} {}

// -----

// expected-error @+2 {{expected string}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'triple' which is to be a `llvm::Triple`}}
module attributes {x.a = #V.target<triple = 1, arch = "">} {}

// -----

// expected-error @+2 {{expected string}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'arch' which is to be a `::llvm::StringRef`}}
module attributes {x.a = #V.target<triple = "a", arch = x>} {}

// -----

// expected-error @+2 {{expected string}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'features' which is to be a `::llvm::StringRef`}}
module attributes {x.a = #V.target<triple = "a", arch = "", features = 1>} {}

// -----

// Only the generic message: the relocation-model parser's own text is dropped.
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'relocation_model' which is to be a `llvm::Reloc::Model`}}
module attributes {x.a = #V.target<triple = "a", arch = "", relocation_model = "PIC">} {}

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'simd_bit_width' which is to be a `int64_t`}}
module attributes {x.a = #V.target<triple = "a", arch = "", simd_bit_width = "x">} {}

// -----

// expected-error @+2 {{integer value too large}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'simd_bit_width' which is to be a `int64_t`}}
module attributes {x.a = #V.target<triple = "a", arch = "", simd_bit_width = 99999999999999999999>} {}

// -----

// expected-error @+2 {{integer value too large}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'index_bit_width' which is to be a `std::optional<int64_t>`}}
module attributes {x.a = #V.target<triple = "a", arch = "", index_bit_width = 99999999999999999999>} {}

// -----

// expected-error @+2 {{expected string}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'tune_cpu' which is to be a `::llvm::StringRef`}}
module attributes {x.a = #V.target<triple = "a", arch = "", tune_cpu = 1>} {}

// -----

// expected-error @+2 {{expected string}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'accelerator_arch' which is to be a `::llvm::StringRef`}}
module attributes {x.a = #V.target<triple = "a", arch = "", accelerator_arch = 1>} {}

//===----------------------------------------------------------------------===//
// Devices and signatures
//===----------------------------------------------------------------------===//

// -----

// expected-error @+2 {{expected string}}
// expected-error @+1 {{failed to parse V_DeviceRefAttr parameter 'label' which is to be a `::llvm::StringRef`}}
module attributes {x.a = #V.device_ref<gpu, 0>} {}

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse V_DeviceRefAttr parameter 'id' which is to be a `DeviceId`}}
module attributes {x.a = #V.device_ref<"gpu", x>} {}

// -----

// expected-error @+1 {{duplicate or unknown struct parameter name: ref}}
module attributes {x.a = #V.device_spec<ref = <"gpu", 0>, ref = <"gpu", 1>>} {}

// -----

// expected-error @+1 {{expected ','}}
module attributes {x.a = #V.device_spec<ref = <"gpu", 0>>} {}

// -----

// expected-error @+2 {{expected valid keyword}}
// expected-error @+1 {{expected a parameter name in struct}}
module attributes {x.a = #V.device_spec<<"gpu", 0>>} {}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse V_DeviceSpecAttr parameter 'ref' which is to be a `::V::DeviceRefAttr`}}
module attributes {x.a = #V.device_spec<ref = #V.inout_sig<"">, target = <triple = "a", arch = "">>} {}

// -----

// expected-error @+2 {{struct is missing required parameter: triple}}
// expected-error @+1 {{failed to parse V_DeviceSpecAttr parameter 'target' which is to be a `::V::TargetInfoAttr`}}
module attributes {x.a = #V.device_spec<ref = <"gpu", 0>, target = <arch = "">>} {}

// -----

// expected-error @+3 {{expected string}}
// expected-error @+2 {{failed to parse V_DeviceRefAttr parameter 'label' which is to be a `::llvm::StringRef`}}
// expected-error @+1 {{failed to parse V_DeviceSpecCollectionAttr parameter 'host' which is to be a `::V::DeviceRefAttr`}}
module attributes {x.a = #V.device_spec_collection<host = <0>, devices = []>} {}

// -----

// expected-error @+1 {{expected 'devices'}}
module attributes {x.a = #V.device_spec_collection<host = <"cpu", 0>, targets = []>} {}

// -----

// expected-error @+1 {{#V.device_spec_collection contains duplicate device specs for the device reference 'gpu:0'.}}
module attributes {x.a = #V.device_spec_collection<host = <"gpu", 0>, devices = [<ref = <"gpu", 0>, target = <triple = "a", arch = "">>, <ref = <"gpu", 0>, target = <triple = "b", arch = "">>]>} {}

// -----

// expected-error @+1 {{#V.device_spec_collection does not contain a device spec with the host device reference 'cpu:0'.}}
module attributes {x.a = #V.device_spec_collection<host = <"cpu", 0>, devices = [<ref = <"gpu", 0>, target = <triple = "a", arch = "">>]>} {}

// -----

// expected-error @+1 {{#V.device_spec_collection does not contain a device spec with the host device reference 'cpu:0'.}}
module attributes {x.a = #V.device_spec_collection<host = <"cpu", 0>, devices = []>} {}

// -----

// Two references with one label and different ids are different devices.
// expected-error @+1 {{does not contain a device spec with the host device reference 'gpu:1'.}}
module attributes {x.a = #V.device_spec_collection<host = <"gpu", 1>, devices = [<ref = <"gpu", 0>, target = <triple = "a", arch = "">>]>} {}

// -----

// expected-error @+1 {{invalid #V.inout_sig at operand 1.}}
module attributes {x.a = #V.inout_sig<"ixo">} {}

// -----

// expected-error @+2 {{expected string}}
// expected-error @+1 {{failed to parse V_InOutSignatureAttr parameter 'signature' which is to be a `::llvm::StringRef`}}
module attributes {x.a = #V.inout_sig<io>} {}

//===----------------------------------------------------------------------===//
// Dispatch
//===----------------------------------------------------------------------===//

// -----

// expected-error @+1 {{expected valid keyword}}
module attributes {x.a = #V<1>} {}

// -----

// A full device specification is not an element of a collection's list.
// expected-error @+1 {{expected '<'}}
module attributes {x.a = #V.device_spec_collection<host = <"gpu", 0>, devices = [#V.device_spec<ref = <"gpu", 0>, target = <triple = "a", arch = "">>]>} {}
