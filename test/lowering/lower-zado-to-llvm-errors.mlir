// What lower-zado-to-llvm cannot lower is reported at the operation.
// RUN: zado-opt %s -split-input-file -verify-diagnostics --lower-zado-to-llvm

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  zado.func @field(%s: !zado.struct<(i32, i32)>) -> i32 {
    // expected-error @+1 {{'zado.struct.extract' op expected constant index for LLVM lowering}}
    %e = zado.struct.extract %s[N] : <(i32, i32)>
    zado.return %e : i32
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  zado.func @field_address(%p: !zado.pointer<!zado.struct<(i32, i64)>>) {
    // expected-error @+1 {{'zado.struct.gep' op expected constant index for LLVM lowering}}
    %g = zado.struct.gep %p[N] : <!zado.struct<(i32, i64)>> -> <i64>
    zado.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  zado.func @location() {
    // expected-error @+1 {{call location was not inlined the specified number of times: requires 1 more time(s)}}
    %l:3 = zado.source_loc[0]
    zado.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  zado.func @rebind(%a: i32) -> i64 {
    // expected-error @+1 {{invalid rebind between two unequal types: i32 to i64}}
    %r = zado.rebind %a : i32 to i64
    zado.return %r : i64
  }
}

// -----

// Metadata a function cannot take is reported at the function, once.
#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'llvm.always_inline' expects no value (unit flag)}}
  zado.func @f() attributes {LLVMMetadata = {llvm.always_inline = "yes"}} {
    zado.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'llvm.dso_local' is not allowed to be set via @__llvm_metadata}}
  zado.func @f() attributes {LLVMMetadata = {llvm.dso_local}} {
    zado.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'llvm.no_jump_tables' is temporarily not supported via @__llvm_metadata}}
  zado.func @f() attributes {LLVMMetadata = {llvm.no_jump_tables}} {
    zado.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{invalid 'llvm.frame_pointer' value 'some'; expected "none", "non-leaf", "all", or "reserved"}}
  zado.func @f() attributes {LLVMMetadata = {llvm.frame_pointer = "some"}} {
    zado.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'llvm.frame_pointer' expects a string value: "none", "non-leaf", "all", or "reserved"}}
  zado.func @f() attributes {LLVMMetadata = {llvm.frame_pointer = 1 : i32}} {
    zado.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'llvm.vscale_range' expects a 2-element array (min, raz)}}
  zado.func @f() attributes {LLVMMetadata = {llvm.vscale_range = #pop.array<1, 2, 3> : !pop.array<3, si32>}} {
    zado.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'llvm.section' expects a string value}}
  zado.func @f() attributes {LLVMMetadata = {llvm.section = 3 : i32}} {
    zado.return
  }
}

// -----

// A function alignment LLVM cannot take is refused, not rounded.
#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'llvm.alignment' expects a power of two between 1 and 4294967296, got 3}}
  zado.func @f() attributes {LLVMMetadata = {llvm.alignment = 3 : i64}} {
    zado.return
  }
}

// -----

// A function alignment LLVM cannot take is refused, not rounded.
#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'llvm.alignment' expects a power of two between 1 and 4294967296, got 0}}
  zado.func @f() attributes {LLVMMetadata = {llvm.alignment = 0 : i64}} {
    zado.return
  }
}

// -----

// A function alignment LLVM cannot take is refused, not rounded.
#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'llvm.alignment' expects a power of two between 1 and 4294967296, got -16}}
  zado.func @f() attributes {LLVMMetadata = {llvm.alignment = -16 : i64}} {
    zado.return
  }
}

// -----

// A function alignment LLVM cannot take is refused, not rounded.
#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'llvm.alignment' expects a power of two between 1 and 4294967296, got 8589934592}}
  zado.func @f() attributes {LLVMMetadata = {llvm.alignment = 8589934592 : i64}} {
    zado.return
  }
}

// -----

// A function alignment LLVM cannot take is refused, not rounded.
#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'llvm.alignment' expects a power of two between 1 and 4294967296, got 18446744073709551632}}
  zado.func @f() attributes {LLVMMetadata = {llvm.alignment = 18446744073709551632 : ui128}} {
    zado.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'llvm.reqd_work_group_size' expects a dense i32 array (e.g. StaticTuple[Int32, N](...))}}
  zado.func @f() attributes {LLVMMetadata = {llvm.reqd_work_group_size = #pop.array<1, 2> : !pop.array<2, si64>}} {
    zado.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{'nosuch.key' is not defined}}
  zado.func @f() attributes {LLVMMetadata = {nosuch.key}} {
    zado.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{unsupported `rocdl.flat_work_group_size`: attribute type must either be ArrayAttr of 1 or 2 elements or IntegerAttr }}
  zado.func @f() attributes {LLVMMetadata = {rocdl.flat_work_group_size = "x"}} {
    zado.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  // expected-error @+1 {{unsupported array type: #pop.array<1.000000e+00> : !pop.array<1, f32> because non-integral dtypes are not supported}}
  zado.func @f() attributes {LLVMMetadata = {zado.table = #pop.array<1.0> : !pop.array<1, f32>}} {
    zado.return
  }
}

// -----

// A GPU kernel's launcher reads no result: an exported function that returns
// one is refused at the function on every GPU target.
module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", simd_bit_width = 128>} {
  // expected-error @+1 {{a GPU kernel cannot return a value; write its result through a pointer argument instead}}
  zado.func export @kernel(%a: i32) -> i32 {
    zado.return %a : i32
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "amdgcn-amd-amdhsa", arch = "gfx942", simd_bit_width = 128>} {
  // expected-error @+1 {{a GPU kernel cannot return a value; write its result through a pointer argument instead}}
  zado.func export @kernel(%a: i32) -> i32 {
    zado.return %a : i32
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "air64-apple-macosx14.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  // expected-error @+1 {{a GPU kernel cannot return a value; write its result through a pointer argument instead}}
  zado.func export @kernel(%a: i32) -> i32 {
    zado.return %a : i32
  }
}
