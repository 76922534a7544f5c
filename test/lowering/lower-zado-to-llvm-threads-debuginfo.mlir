// With threads, the debug-info types left in a large module's locations and
// debuginfo operations are converted as on one thread, wherever they are.
// RUN: rm -rf %t && mkdir -p %t
// RUN: zado-opt %s --lower-zado-to-llvm --mlir-disable-threading --mlir-print-debuginfo --mlir-print-local-scope -o %t/one.mlir
// RUN: zado-opt %s --lower-zado-to-llvm --mlir-print-debuginfo --mlir-print-local-scope -o %t/many.mlir
// RUN: diff %t/one.mlir %t/many.mlir
// RUN: FileCheck %s < %t/many.mlir

// CHECK-LABEL: llvm.func internal @kills
// CHECK: debuginfo.kill {{.*}}name = "open"> : !debuginfo.unspecified<"!zado.struct<T> (unresolved)">
// CHECK-LABEL: llvm.func internal @located
// CHECK: llvm.return loc(fused<{{.*}}name = "pair"> : !debuginfo.struct<"!zado.struct<(i32, f64)>"(<m0: !debuginfo.basic<i32
// CHECK-NOT: debuginfo.unresolved
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#open = #debuginfo.local_variable<scope = #sp, name = "open"> : !debuginfo.unresolved<!zado.struct<T>>
#pair = #debuginfo.local_variable<scope = #sp, name = "pair"> : !debuginfo.unresolved<!zado.struct<(i32, f64)>>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.func @p0() {
    zado.return
  }
  zado.func @p1() {
    zado.return
  }
  zado.func @p2() {
    zado.return
  }
  zado.func @p3() {
    zado.return
  }
  zado.func @p4() {
    zado.return
  }
  zado.func @kills() {
    debuginfo.kill #open
    zado.return
  }
  zado.func @p6() {
    zado.return
  }
  zado.func @p7() {
    zado.return
  }
  zado.func @p8() {
    zado.return
  }
  zado.func @p9() {
    zado.return
  }
  zado.func @p10() {
    zado.return
  }
  zado.func @p11() {
    zado.return
  }
  zado.func @p12() {
    zado.return
  }
  zado.func @p13() {
    zado.return
  }
  zado.func @p14() {
    zado.return
  }
  zado.func @p15() {
    zado.return
  }
  zado.func @p16() {
    zado.return
  }
  zado.func @p17() {
    zado.return
  }
  zado.func @p18() {
    zado.return
  }
  zado.func @p19() {
    zado.return
  }
  zado.func @p20() {
    zado.return
  }
  zado.func @p21() {
    zado.return
  }
  zado.func @p22() {
    zado.return
  }
  zado.func @p23() {
    zado.return
  }
  zado.func @p24() {
    zado.return
  }
  zado.func @p25() {
    zado.return
  }
  zado.func @p26() {
    zado.return
  }
  zado.func @p27() {
    zado.return
  }
  zado.func @p28() {
    zado.return
  }
  zado.func @p29() {
    zado.return
  }
  zado.func @located() {
    zado.return loc(fused<#pair>["a.zelk":3:1])
  }
  zado.func @p31() {
    zado.return
  }
  zado.func @p32() {
    zado.return
  }
  zado.func @p33() {
    zado.return
  }
}
