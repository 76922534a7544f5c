// RUN: zado-opt %s -split-input-file --convert-debuginfo-to-llvm | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -split-input-file --convert-debuginfo-to-llvm=tradeoff-perf=true | FileCheck %s --strict-whitespace --check-prefix=PERF

// The line-table instruction and the handling of kills follow the target.

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
// CHECK-LABEL: llvm.func @nvptx
// CHECK-NEXT: llvm.intr.dbg.value
// CHECK-NEXT: llvm.inline_asm has_side_effects asm_dialect = att "pmevent.mask 0;", ""
// CHECK-NEXT: llvm.return
// PERF-LABEL: llvm.func @nvptx
// PERF-NOT: llvm.alloca
// PERF: llvm.return
module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", features = "", relocation_model = "pic", simd_bit_width = 128>} {
  llvm.func @nvptx(%a: i64) {
    debuginfo.value #x = %a : i64
    debuginfo.line_table_loc
    debuginfo.kill #x
    llvm.return
  }
}

// -----

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
// CHECK-LABEL: llvm.func @amdgpu
// CHECK-NEXT: llvm.intr.dbg.value
// CHECK-NEXT: llvm.inline_asm has_side_effects asm_dialect = att "S_NOP 0;", ""
// CHECK-NEXT: llvm.mlir.undef
// CHECK-NEXT: llvm.intr.dbg.value
// PERF-LABEL: llvm.func @amdgpu
// PERF-NOT: llvm.alloca
// PERF: llvm.return
module attributes {V.target_info = #V.target<triple = "amdgcn-amd-amdhsa", arch = "gfx90a", features = "", relocation_model = "pic", simd_bit_width = 128>} {
  llvm.func @amdgpu(%a: i64) {
    debuginfo.value #x = %a : i64
    debuginfo.line_table_loc
    debuginfo.kill #x
    llvm.return
  }
}

// -----

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
// CHECK-LABEL: llvm.func @r600
// CHECK: llvm.inline_asm has_side_effects asm_dialect = att "nop", ""
module attributes {V.target_info = #V.target<triple = "r600--", arch = "r600", features = "", relocation_model = "pic", simd_bit_width = 128>} {
  llvm.func @r600(%a: i64) {
    debuginfo.line_table_loc
    llvm.return
  }
}

// -----

// With tradeoff-perf on the generic target a variable assigned twice and
// never killed lives in one slot, declared after each former value.
#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
#c = #debuginfo.local_variable<scope = #sp, name = "c"> : !debuginfo.unresolved<i64>
// CHECK-LABEL: llvm.func @generic
// CHECK: llvm.intr.dbg.value #{{.*}} = %{{.*}} : i64
// PERF-LABEL: llvm.func @generic(
// PERF-SAME: %[[A:.*]]: i64)
// PERF-NEXT: %[[N:.*]] = llvm.mlir.constant(1 : i32) : i32
// PERF-NEXT: %[[SLOT:.*]] = llvm.alloca %[[N]] x i64 {alignment = 1 : i64} : (i32) -> !llvm.ptr
// PERF-NEXT: llvm.intr.dbg.declare #[[X:.*]] = %[[SLOT]] : !llvm.ptr
// The store of an argument goes after the constants and allocas at entry.
// PERF-NEXT: %[[C:.*]] = llvm.mlir.constant(7 : i64) : i64
// PERF-NEXT: llvm.store volatile %[[A]], %[[SLOT]] {alignment = 1 : i64} : i64, !llvm.ptr
// PERF-NEXT: %[[B:.*]] = llvm.add
// PERF-NEXT: llvm.store volatile %[[B]], %[[SLOT]] {alignment = 1 : i64} : i64, !llvm.ptr
// PERF-NEXT: llvm.intr.dbg.declare #[[X]] = %[[SLOT]] : !llvm.ptr
// A single constant value is left as it is.
// PERF-NEXT: llvm.intr.dbg.value #{{.*}} = %[[C]] : i64
// PERF-NEXT: llvm.return
module {
  llvm.func @generic(%a: i64) {
    debuginfo.value #x = %a : i64
    %c = llvm.mlir.constant(7 : i64) : i64
    %b = llvm.add %a, %c : i64
    debuginfo.value #x = %b : i64
    debuginfo.value #c = %c : i64
    llvm.return
  }
}

// -----

// A killed variable is spilled indirectly: its values go through slots with a
// leading dereference, and its kills stay.
#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
// PERF-LABEL: llvm.func @indirect(
// PERF-NEXT: %[[N:.*]] = llvm.mlir.constant(1 : i32) : i32
// PERF-NEXT: %[[SLOT:.*]] = llvm.alloca %[[N]] x i64 {alignment = 1 : i64} : (i32) -> !llvm.ptr
// PERF-NEXT: %[[B:.*]] = llvm.add
// PERF-NEXT: llvm.store volatile %[[B]], %[[SLOT]] {alignment = 1 : i64} : i64, !llvm.ptr
// PERF-NEXT: llvm.intr.dbg.value #[[X:.*]] #llvm.di_expression<[DW_OP_deref]> = %[[SLOT]] : !llvm.ptr
// PERF-NEXT: %[[U:.*]] = llvm.mlir.undef
// PERF-NEXT: llvm.intr.dbg.value #[[X]] = %[[U]]
module {
  llvm.func @indirect(%a: i64) {
    %b = llvm.add %a, %a : i64
    debuginfo.value #x = %b : i64
    debuginfo.kill #x
    llvm.return
  }
}

// -----

// A variable always described through one dereference of a pointer that an
// operation produces is declared at that pointer; no slot is made.
#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
// PERF-LABEL: llvm.func @declare_in_place(
// PERF-NEXT: %[[P:.*]] = llvm.alloca
// PERF-NEXT: llvm.intr.dbg.declare #{{.*}} = %[[P]] : !llvm.ptr
// PERF-NEXT: llvm.return
module {
  llvm.func @declare_in_place(%n: i32) {
    %p = llvm.alloca %n x i64 : (i32) -> !llvm.ptr
    debuginfo.value #x #debuginfo.expr.deref<#debuginfo.expr.irvalue : !llvm.ptr> : i64 = %p : !llvm.ptr
    llvm.return
  }
}

// -----

// A variable in two fragments gets a byte slot as large as its type; the
// second fragment is stored through a GEP.
#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#s = #debuginfo.local_variable<scope = #sp, name = "s"> : !debuginfo.struct<Pair(<a: i64>, <b: i64>)>
// PERF-LABEL: llvm.func @fragments(
// PERF-NEXT: %[[N:.*]] = llvm.mlir.constant(16 : i32) : i32
// PERF-NEXT: %[[SLOT:.*]] = llvm.alloca %[[N]] x i8 {alignment = 1 : i64} : (i32) -> !llvm.ptr
// PERF: llvm.store volatile %{{.*}}, %[[SLOT]] {alignment = 1 : i64} : i64, !llvm.ptr
// PERF-NEXT: llvm.intr.dbg.declare #{{.*}} = %[[SLOT]] : !llvm.ptr
// PERF: %[[GEP:.*]] = llvm.getelementptr %[[SLOT]][8] : (!llvm.ptr) -> !llvm.ptr, i8
// PERF-NEXT: llvm.store volatile %{{.*}}, %[[GEP]] {alignment = 1 : i64} : i64, !llvm.ptr
module {
  llvm.func @fragments(%a: i64, %b: i64) {
    %c = llvm.add %a, %b : i64
    debuginfo.value #s #debuginfo.expr.agg<#debuginfo.expr.irvalue : !debuginfo.unresolved<i64>, 0> : !debuginfo.struct<Pair(<a: i64>, <b: i64>)> = %c : i64
    %d = llvm.mul %a, %b : i64
    debuginfo.value #s #debuginfo.expr.agg<#debuginfo.expr.irvalue : !debuginfo.unresolved<i64>, 1> : !debuginfo.struct<Pair(<a: i64>, <b: i64>)> = %d : i64
    llvm.return
  }
}

// -----

// Values already in the llvm dialect, with no debuginfo operation and only
// plain positions around them, are spilled all the same.
#file = #llvm.di_file<"a.zelk" in "/">
#cu = #llvm.di_compile_unit<id = distinct[0]<>, sourceLanguage = DW_LANG_C, file = #file, isOptimized = false, emissionKind = Full>
#sp = #llvm.di_subprogram<compileUnit = #cu, scope = #file, name = "g", file = #file, subprogramFlags = Definition>
#ty = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "i64", sizeInBits = 64, encoding = DW_ATE_signed>
#x = #llvm.di_local_variable<scope = #sp, name = "x", file = #file, type = #ty>
// CHECK-LABEL: llvm.func @lowered(
// CHECK-NEXT: llvm.intr.dbg.value
// PERF-LABEL: llvm.func @lowered(
// PERF-SAME: %[[A:.*]]: i64)
// PERF-NEXT: %[[N:.*]] = llvm.mlir.constant(1 : i32) : i32
// PERF-NEXT: %[[SLOT:.*]] = llvm.alloca %[[N]] x i64 {alignment = 1 : i64} : (i32) -> !llvm.ptr
// PERF-NEXT: llvm.intr.dbg.declare #[[X:.*]] = %[[SLOT]] : !llvm.ptr
// PERF-NEXT: llvm.mlir.constant(7 : i64) : i64
// PERF-NEXT: llvm.store volatile %[[A]], %[[SLOT]] {alignment = 1 : i64} : i64, !llvm.ptr
// PERF-NEXT: %[[B:.*]] = llvm.add
// PERF-NEXT: llvm.store volatile %[[B]], %[[SLOT]] {alignment = 1 : i64} : i64, !llvm.ptr
// PERF-NEXT: llvm.intr.dbg.declare #[[X]] = %[[SLOT]] : !llvm.ptr
// PERF-NEXT: llvm.return
module {
  llvm.func @lowered(%a: i64) {
    llvm.intr.dbg.value #x = %a : i64
    %c = llvm.mlir.constant(7 : i64) : i64
    %b = llvm.add %a, %c : i64
    llvm.intr.dbg.value #x = %b : i64
    llvm.return
  }
}
