// RUN: zado-opt %s -split-input-file --convert-debuginfo-to-llvm | FileCheck %s --strict-whitespace

// With full debug information a kill waits for the end of its source line
// and scope, and a new value of the variable before then removes it.

#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.unresolved<i64>
#w = #debuginfo.local_variable<scope = #sp, name = "w"> : !debuginfo.unresolved<i64>
// CHECK-LABEL: llvm.func @moved(
// CHECK-NEXT: llvm.intr.dbg.value #[[V:.*]] = %arg0 : i64
// CHECK-NEXT: %[[ADD:.*]] = llvm.add %arg0, %arg0 : i64
// CHECK-NEXT: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<()>
// CHECK-NEXT: llvm.intr.dbg.value #[[V]] = %[[U]] : !llvm.struct<()>
// CHECK-NEXT: llvm.mul
llvm.func @moved(%a: i64) {
  debuginfo.value #v = %a : i64 loc(fused<#sp>["a.zelk":10:1])
  debuginfo.kill #v loc(fused<#sp>["a.zelk":10:2])
  %b = llvm.add %a, %a : i64 loc(fused<#sp>["a.zelk":10:3])
  %c = llvm.mul %b, %b : i64 loc(fused<#sp>["a.zelk":11:1])
  llvm.return loc(fused<#sp>["a.zelk":12:1])
} loc(fused<#sp>["a.zelk":1:1])

// -----

#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.unresolved<i64>
// CHECK-LABEL: llvm.func @erased(
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} = %arg0 : i64
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} = %arg0 : i64
// CHECK-NEXT: llvm.return
llvm.func @erased(%a: i64) {
  debuginfo.value #v = %a : i64 loc(fused<#sp>["a.zelk":10:1])
  debuginfo.kill #v loc(fused<#sp>["a.zelk":10:2])
  debuginfo.value #v = %a : i64 loc(fused<#sp>["a.zelk":10:3])
  llvm.return loc(fused<#sp>["a.zelk":11:1])
} loc(fused<#sp>["a.zelk":1:1])

// -----

// Without full debug information the kill stays where it is.
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = LineTablesOnly>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.unresolved<i64>
// CHECK-LABEL: llvm.func @kept(
// CHECK-NEXT: llvm.intr.dbg.value
// CHECK-NEXT: llvm.mlir.undef
// CHECK-NEXT: llvm.intr.dbg.value
// CHECK-NEXT: llvm.add
llvm.func @kept(%a: i64) {
  debuginfo.value #v = %a : i64 loc(fused<#sp>["a.zelk":10:1])
  debuginfo.kill #v loc(fused<#sp>["a.zelk":10:2])
  %b = llvm.add %a, %a : i64 loc(fused<#sp>["a.zelk":10:3])
  llvm.return loc(fused<#sp>["a.zelk":11:1])
} loc(fused<#sp>["a.zelk":1:1])

// -----

// Kills of a block whose scope never changes end up before its terminator.
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.unresolved<i64>
// CHECK-LABEL: llvm.func @block_end(
// CHECK-NEXT: llvm.add
// CHECK-NEXT: llvm.mlir.undef
// CHECK-NEXT: llvm.intr.dbg.value
// CHECK-NEXT: llvm.return
llvm.func @block_end(%a: i64) {
  debuginfo.kill #v loc(fused<#sp>["a.zelk":10:2])
  %b = llvm.add %a, %a : i64 loc(fused<#sp>["a.zelk":10:3])
  llvm.return loc(fused<#sp>["a.zelk":10:4])
} loc(fused<#sp>["a.zelk":1:1])
