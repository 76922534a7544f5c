// Debug variables described by the program's types get concrete debug-info
// types when the module is lowered.
// RUN: zado-opt %s -split-input-file -verify-diagnostics --lower-zado-to-llvm --mlir-print-local-scope | FileCheck %s

// On a CPU target, element types are named by their DType; strings,
// structs, pointers, arrays and unions become their debug-info shapes.
// CHECK-LABEL: llvm.func internal @cpu
// CHECK: name = "s4"> : !debuginfo.vector<4 x !debuginfo.basic<zado.dtype.f32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_float}> {name = "!zado.simd<4, f32>"}>
// CHECK: name = "str"> : !debuginfo.struct<"!zado.string"(<data: !debuginfo.ptr<!debuginfo.basic<zado.dtype.si8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}> {sizeInBits = 64, alignInBits = 64}>>, <size: !debuginfo.basic<index {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>)>
// CHECK: name = "pair"> : !debuginfo.struct<"!zado.struct<(i32, f64)>"(<m0: !debuginfo.basic<i32 {{.*}}>>, <m1: !debuginfo.basic<f64 {{.*}}>>)>
// CHECK: name = "open"> : !debuginfo.unspecified<"!zado.struct<T> (unresolved)">
// CHECK: name = "arr"> : !debuginfo.array<3 x !debuginfo.basic<i32
// CHECK: name = "u"> : !debuginfo.variant<""(<v0: !debuginfo.basic<i8 {{.*}}>>, <v1: !debuginfo.basic<i64 {{.*}}>>) {sizeInBits = 64, alignInBits = 64}>
// CHECK: name = "gp"> : !debuginfo.ptr<!debuginfo.basic<i32 {{.*}}> {sizeInBits = 64, alignInBits = 64, addressSpace = 3}>
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#s4 = #debuginfo.local_variable<scope = #sp, name = "s4"> : !debuginfo.unresolved<!zado.simd<4, f32>>
#str = #debuginfo.local_variable<scope = #sp, name = "str"> : !debuginfo.unresolved<!zado.string>
#pair = #debuginfo.local_variable<scope = #sp, name = "pair"> : !debuginfo.unresolved<!zado.struct<(i32, f64)>>
#open = #debuginfo.local_variable<scope = #sp, name = "open"> : !debuginfo.unresolved<!zado.struct<T>>
#arr = #debuginfo.local_variable<scope = #sp, name = "arr"> : !debuginfo.unresolved<!pop.array<3, si32>>
#u = #debuginfo.local_variable<scope = #sp, name = "u"> : !debuginfo.unresolved<!pop.union<i8, i64>>
#gp = #debuginfo.local_variable<scope = #sp, name = "gp"> : !debuginfo.unresolved<!zado.pointer<i32, 3>>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-i64:64-f80:128-n8:16:32:64-S128", simd_bit_width = 256>} {
  zado.func @cpu(%v: !zado.simd<4, f32>, %s: !zado.string, %p: !zado.struct<(i32, f64)>) {
    debuginfo.value #s4 = %v : !zado.simd<4, f32>
    debuginfo.value #str = %s : !zado.string
    debuginfo.value #pair = %p : !zado.struct<(i32, f64)>
    debuginfo.kill #open
    debuginfo.kill #arr
    debuginfo.kill #u
    debuginfo.kill #gp
    zado.return
  }
}

// -----

// On NVPTX, element types take their CUDA names, and half floats the
// struct CUDA declares for them.
// CHECK-LABEL: llvm.func internal @gpu
// CHECK: name = "s4"> : !debuginfo.vector<4 x !debuginfo.basic<float {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_float}>
// CHECK: name = "h"> : !debuginfo.vector<1 x !debuginfo.struct<__half(<__x: !debuginfo.basic<uint16_t {sizeInBits = 16, alignInBits = 16, encoding = DW_ATE_unsigned}>>)> {name = "!zado.scalar<f16>"}>
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#s4 = #debuginfo.local_variable<scope = #sp, name = "s4"> : !debuginfo.unresolved<!zado.simd<4, f32>>
#h = #debuginfo.local_variable<scope = #sp, name = "h"> : !debuginfo.unresolved<!zado.scalar<f16>>
module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_90", simd_bit_width = 128>} {
  zado.func @gpu(%v: !zado.simd<4, f32>) {
    debuginfo.value #s4 = %v : !zado.simd<4, f32>
    debuginfo.kill #h
    zado.return
  }
}

// -----

// A union whose alignment is unknown fails the pass with the first such
// union's message.
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#u = #debuginfo.local_variable<scope = #sp, name = "u"> : !debuginfo.unresolved<!pop.union<i8, !zado.param<T>>>
// expected-error @+1 {{debug info type conversion failed: failed to compute alignment for union type: !pop.union<i8, T>}}
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @open_union() {
    debuginfo.kill #u
    zado.return
  }
}

// -----

// A struct instance that points to itself: the inner occurrence is a
// member-less struct of the same name.
// CHECK-LABEL: llvm.func internal @list
// CHECK: name = "n"> : !debuginfo.struct<Node(<v: !debuginfo.basic<i32 {{.*}}>>, <next: !debuginfo.ptr<!debuginfo.struct<Node()> {sizeInBits = 64, alignInBits = 64, addressSpace = 0}>>)>
// CHECK-NOT: zado.struct.instance
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#n = #debuginfo.local_variable<scope = #sp, name = "n"> : !debuginfo.unresolved<!zado.struct_inst<"Node"(v: i32, next: !zado.pointer<!zado.typevalue<#zado.instref<@Node> : !zado.type>>)>>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.struct.instance @Node = !zado.struct_inst<"Node"(v: i32, next: !zado.pointer<!zado.typevalue<#zado.instref<@Node> : !zado.type>>)>
  zado.func @list() {
    debuginfo.kill #n
    zado.return
  }
}

// -----

// A function holding no debuginfo operation still has the types of its
// subprogram, which only positions carry, made concrete.
// RUN: zado-opt %s -split-input-file -verify-diagnostics --lower-zado-to-llvm --mlir-print-debuginfo --mlir-print-local-scope | FileCheck %s --check-prefix=LOC
// LOC-LABEL: llvm.func internal @located
// LOC: llvm.return loc(fused<#debuginfo.subprogram<{{.*}}!debuginfo.subroutine<(!debuginfo.struct<"!zado.string"(<data: !debuginfo.ptr<
// LOC: } loc(fused<#debuginfo.subprogram<{{.*}}!debuginfo.subroutine<(!debuginfo.struct<"!zado.string"(<data: !debuginfo.ptr<
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<(!debuginfo.unresolved<!zado.string>) -> (): DW_CC_normal>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-i64:64-f80:128-n8:16:32:64-S128", simd_bit_width = 256>} {
  zado.func @located(%s: !zado.string) {
    zado.return loc(fused<#sp>["a.zelk":2:5])
  } loc(fused<#sp>["a.zelk":1:1])
}
