// RUN: zado-opt %s -split-input-file -verify-diagnostics --lower-zado-to-llvm | FileCheck %s
// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(lower-zado-to-llvm{global-ctor-fn-name=init global-dtor-fn-name=fini})' | FileCheck %s

// The module takes the normalized triple and the data layout of its target,
// replacing what it had, and loses its environment; constants lower.
// CHECK-LABEL: module attributes
// CHECK-SAME: llvm.data_layout = "e-i64:64"
// CHECK-SAME: llvm.target_triple = "x86_64-unknown-linux-gnu"
// CHECK-NOT: zado.env
// CHECK: llvm.func @constants() -> i64
// CHECK-NEXT: llvm.mlir.constant(7 : i64) : i64
// CHECK-NOT: zado.param.constant
module attributes {V.target_info = #V.target<triple = "x86_64-linux-gnu", arch = "x86-64", data_layout = "e-i64:64", simd_bit_width = 256>,
                   llvm.target_triple = "old", zado.env = "x"} {
  llvm.func @constants() -> i64 {
    %c = "zado.param.constant"() <{value = 7 : index}> : () -> index
    %r = builtin.unrealized_conversion_cast %c : index to i64
    llvm.return %r : i64
  }
}

// -----

// Every failing constant is reported, and replaced so that the others go on.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @two_failures() {
    // expected-error @+1 {{cannot lower unknown attribute to LLVM: #zado.unbound : index}}
    %a = "zado.param.constant"() <{value = #zado.unbound : index}> : () -> index
    // expected-error @+1 {{cannot lower unknown attribute to LLVM: #zado.unbound : index}}
    %b = "zado.param.materialize"() <{value = #zado.unbound : index}> : () -> index
    llvm.return
  }
}

// -----

// expected-error @+1 {{could not find an enclosing target specification}}
module {
  llvm.func @no_target()
}

// -----

// AMDGPU kernels take struct arguments by reference in the constant
// address space; other arguments and non-kernels stay.
// CHECK-LABEL: llvm.func amdgpu_kernelcc @kernel(%arg0: !llvm.ptr<4> {llvm.byref = !llvm.struct<(i32, i32)>}, %arg1: !llvm.ptr {llvm.byref = i32})
// CHECK-NEXT: %[[G:.*]] = llvm.addrspacecast %arg0 : !llvm.ptr<4> to !llvm.ptr
// CHECK-NEXT: llvm.load %[[G]]
// CHECK-LABEL: llvm.func amdgpu_kernelcc @declared(!llvm.ptr<4> {llvm.byref = !llvm.struct<(i32, i32)>})
// CHECK-LABEL: llvm.func @plain(%arg0: !llvm.ptr {llvm.byref = !llvm.struct<(i32, i32)>})
module attributes {V.target_info = #V.target<triple = "amdgcn-amd-amdhsa", arch = "gfx942", simd_bit_width = 256>} {
  llvm.func amdgpu_kernelcc @kernel(%p: !llvm.ptr {llvm.byref = !llvm.struct<(i32, i32)>}, %q: !llvm.ptr {llvm.byref = i32}) {
    %v = llvm.load %p : !llvm.ptr -> i32
    llvm.return
  }
  llvm.func amdgpu_kernelcc @declared(!llvm.ptr {llvm.byref = !llvm.struct<(i32, i32)>})
  llvm.func @plain(%p: !llvm.ptr {llvm.byref = !llvm.struct<(i32, i32)>}) {
    llvm.return
  }
}

// -----

// Other targets leave kernels alone; a target that passes everything
// unchanged leaves C-convention signatures alone.
// CHECK-LABEL: llvm.func amdgpu_kernelcc @kernel(%arg0: !llvm.ptr {llvm.byref = !llvm.struct<(i32, i32)>})
// CHECK-LABEL: llvm.func @c_function(%arg0: !llvm.struct<(i64, i64, i64)>) -> !llvm.struct<(i64, i64, i64)>
// CHECK-NOT: llvm.sret
module attributes {V.target_info = #V.target<triple = "riscv64-unknown-linux-gnu", arch = "generic", simd_bit_width = 128>} {
  llvm.func amdgpu_kernelcc @kernel(%p: !llvm.ptr {llvm.byref = !llvm.struct<(i32, i32)>}) {
    llvm.return
  }
  llvm.func @c_function(%s: !llvm.struct<(i64, i64, i64)>) -> !llvm.struct<(i64, i64, i64)> attributes {zado.c_abi} {
    llvm.return %s : !llvm.struct<(i64, i64, i64)>
  }
}
