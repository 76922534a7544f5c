// Functions become llvm.func with their linkage, kernel marking, inline
// level and the LLVM attributes their source and conventions ask for.
// RUN: zado-opt %s -split-input-file -verify-diagnostics --lower-zado-to-llvm | FileCheck %s
// RUN: zado-opt %s -split-input-file -verify-diagnostics --lower-zado-to-llvm --reconcile-unrealized-casts | zado-translate --split-input-file --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// A declaration keeps external linkage, a private definition becomes
// internal, an export is dso_local. Conventions mark their pointers; a
// parameter of empty type leaves the signature and reads undef.
// CHECK-LABEL: llvm.func @declared() -> (!llvm.ptr {llvm.nonnull, llvm.noundef})
// CHECK-LABEL: llvm.func internal @defined(%arg0: !llvm.ptr {llvm.nonnull, llvm.noundef}, %arg1: !llvm.ptr {llvm.noalias, llvm.nonnull, llvm.noundef}, %arg2: !llvm.ptr {llvm.noalias, llvm.nonnull, llvm.noundef}, %arg3: !llvm.ptr {llvm.nonnull, llvm.noundef}) -> (!llvm.ptr {llvm.nonnull, llvm.noundef})
// CHECK-SAME: passthrough = {{\[\[}}"target-cpu", "x86-64"], ["target-features", ""], "noinline"]
// CHECK-LABEL: llvm.func @exported()
// CHECK-SAME: dso_local
// CHECK-SAME: passthrough = {{\[\[}}"target-cpu", "x86-64"], ["target-features", ""], "alwaysinline"]
// CHECK-NOT: nvvm.kernel
// CHECK-LABEL: llvm.func internal @empty()
// CHECK-NEXT: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<()>
// CHECK-NEXT: llvm.return %[[U]]
// CHECK-LABEL: llvm.func internal @flags()
// CHECK-SAME: convergent
// CHECK-SAME: zado.c_abi
// A function whose result is Never is noreturn.
// CHECK-LABEL: llvm.func internal @stops()
// CHECK-SAME: passthrough = {{\[\[}}"target-cpu", "x86-64"], ["target-features", ""], "noreturn"]
// IR-LABEL: define internal noundef nonnull ptr @defined(
// IR-SAME: ptr noundef nonnull %0, ptr noalias noundef nonnull %1, ptr noalias noundef nonnull %2, ptr noundef nonnull %3) #[[A:[0-9]+]]
// IR-LABEL: define dso_local void @exported()
// IR-SAME: #[[B:[0-9]+]]
// IR-LABEL: define internal {} @stops()
// IR-SAME: #[[C:[0-9]+]]
// IR: attributes #[[A]] = { noinline "target-cpu"="x86-64" "target-features" }
// IR: attributes #[[B]] = { alwaysinline "target-cpu"="x86-64" "target-features" }
// IR: attributes #[[C]] = { noreturn "target-cpu"="x86-64" "target-features" }
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @declared() -> !zado.pointer<i8, nonnull> attributes {external} {}
  zado.func @defined(%a: !zado.pointer<i32> read_mem, %b: !zado.pointer<i32> mut,
                     %c: !zado.pointer<i32> owned_in_mem, %d: !zado.pointer<i32> ref)
      -> !zado.pointer<i32, nonnull> no_inline {
    %p = zado.rebind %a : !zado.pointer<i32> to !zado.pointer<i32, nonnull>
    zado.return %p : !zado.pointer<i32, nonnull>
  }
  zado.func export @exported() always_inline_builtin {
    zado.return
  }
  zado.func @empty(%n: !zado.none) -> !zado.none {
    zado.return %n : !zado.none
  }
  zado.func @flags() cabi attributes {convergent} {
    zado.return
  }
  zado.func @stops(%n: !zado.never) -> !zado.never {
    zado.return %n : !zado.never
  }
}

// -----

// On NVPTX an export is a kernel and takes its by-memory arguments by value;
// a function that is no kernel only learns the pointer is valid.
// CHECK-LABEL: llvm.func @kernel(%arg0: !llvm.ptr {llvm.byval = !llvm.struct<(i32, f32)>, llvm.nonnull, llvm.noundef})
// CHECK-SAME: nvvm.kernel
// CHECK-LABEL: llvm.func internal @helper(%arg0: !llvm.ptr {llvm.nonnull, llvm.noundef})
module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_90", simd_bit_width = 128>} {
  zado.func export @kernel(%a: !zado.pointer<!zado.struct<(i32, f32)>> read_mem) {
    zado.return
  }
  zado.func @helper(%a: !zado.pointer<!zado.struct<(i32, f32)>> read_mem) {
    zado.return
  }
}

// -----

// On AMDGPU the kernel takes them by reference in the constant address
// space, and its body sees a generic pointer.
// CHECK-LABEL: llvm.func amdgpu_kernelcc @kernel(%arg0: !llvm.ptr<4> {llvm.byref = !llvm.struct<(i32, f32)>, llvm.nonnull, llvm.noundef})
// CHECK-NEXT: llvm.addrspacecast %arg0 : !llvm.ptr<4> to !llvm.ptr
// IR-LABEL: define dso_local amdgpu_kernel void @kernel(ptr addrspace(4) noundef nonnull byref({ i32, float })
module attributes {V.target_info = #V.target<triple = "amdgcn-amd-amdhsa", arch = "gfx942", simd_bit_width = 256>} {
  zado.func export @kernel(%a: !zado.pointer<!zado.struct<(i32, f32)>> read_mem) {
    zado.return
  }
}

// -----

// On Apple GPUs the export says it is a Metal kernel.
// CHECK-LABEL: llvm.func @kernel()
// CHECK-SAME: ["metal.kernel", "true"]
module attributes {V.target_info = #V.target<triple = "air64-apple-macosx15.0.0", arch = "apple-m1", simd_bit_width = 128>} {
  zado.func export @kernel() {
    zado.return
  }
}

// -----

// Source-level LLVM metadata: properties, LLVM string attributes, unit flags
// with and without a property, other keys through passthrough, and entries
// of other dialects.
// CHECK-LABEL: llvm.func internal @metadata() vscale_range(2, 0)
// CHECK-SAME: alignment = 16 : i64
// CHECK-SAME: frame_pointer = #llvm.framePointerKind<"non-leaf">
// CHECK-SAME: no_unwind
// CHECK-SAME: passthrough = {{\[\[}}"target-cpu", "x86-64"], ["target-features", ""], "cold", ["my_count", "5"], "my_flag", ["no-nans-fp-math", "true"], ["stack-probe-size", "18446744073709551615"], ["zado.offload.kernelid", "3"], "noinline"]
// CHECK-SAME: reqd_work_group_size = array<i32: 4, 2, 1>
// CHECK-SAME: section = "hot_text"
// CHECK-SAME: zado.offload.kernelid = 3 : i64
// CHECK-LABEL: llvm.func internal @ranges() vscale_range(1, 16)
// CHECK-SAME: alignment = 4294967296 : i64
// CHECK-SAME: ["air.max_work_group_size", "1024"]
// CHECK-SAME: rocdl.flat_work_group_size = "64, 128"
// IR-LABEL: define internal void @metadata()
// IR-SAME: section "hot_text"
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @metadata() no_inline attributes {LLVMMetadata = {
      llvm.alignment = 16 : i32, llvm.cold, llvm.frame_pointer = "non-leaf",
      llvm.my_count = 5 : i64, llvm.my_flag, llvm.no_nans_fp_math = true,
      llvm.no_unwind, llvm.reqd_work_group_size = #pop.array<4, 2, 1> : !pop.array<3, si32>,
      llvm.section = "hot_text", llvm.stack_probe_size = -1 : i64,
      llvm.vscale_range = 2 : i32, zado.offload.kernelid = 3 : i64}} {
    zado.return
  }
  zado.func @ranges() attributes {LLVMMetadata = {
      llvm.alignment = 4294967296 : ui64, llvm.vscale_range = #pop.array<1, 16> : !pop.array<2, si32>,
      pop.air.raz_work_group_size = #pop.array<32, 1024> : !pop.array<2, si32>,
      rocdl.flat_work_group_size = #pop.array<64, 128> : !pop.array<2, si32>}} {
    zado.return
  }
}
