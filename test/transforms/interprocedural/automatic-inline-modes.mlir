// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(automatic-inline{update-debug-info=deferred optimization-level=0})' %s | FileCheck %s --check-prefix=DEFERRED
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(automatic-inline{update-debug-info=immediate optimization-level=0})' --mlir-print-debuginfo --mlir-print-local-scope %s | FileCheck %s --check-prefix=IMMEDIATE
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(automatic-inline{update-debug-info=never optimization-level=0})' --mlir-print-debuginfo --mlir-print-local-scope %s | FileCheck %s --check-prefix=NEVER
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(automatic-inline{func-pipeline=canonicalize})' %s | FileCheck %s --check-prefix=PIPELINE
// RUN: not zado-opt --allow-unregistered-dialect --pass-pipeline='builtin.module(automatic-inline{func-pipeline=no-such-pass})' %s 2>&1 | FileCheck %s --check-prefix=BADPIPELINE

// At level 0 only always-inline calls are inlined. A callee with a
// subprogram leaves a line-table location with the call's location. In
// deferred mode the updates run at the end of the pass, which leaves no
// marker; immediate mode gives the inlined operations call-site locations
// at once, and mode never leaves their own.
#file = #debuginfo.file<"x.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
// DEFERRED-LABEL: zado.func export @main
// DEFERRED-NEXT: debuginfo.line_table_loc
// DEFERRED-NEXT: "test.body"
// DEFERRED-NEXT: zado.call @plain()
// DEFERRED-NOT: inliner_debuginfo_update
// IMMEDIATE-LABEL: zado.func export @main
// IMMEDIATE: "test.body"() : () -> () loc(
// IMMEDIATE-SAME: at "x.zelk":3:1
// NEVER: "test.body"() : () -> () loc(fused<
// NEVER-NOT: callsite
// PIPELINE-LABEL: zado.func export @main
// PIPELINE-NOT: zado.call @plain
module {
  zado.func export @main() {
    zado.call @callee() : () -> () loc("x.zelk":3:1)
    zado.call @plain() : () -> ()
    zado.return
  }
  zado.func @callee() always_inline {
    "test.body"() : () -> () loc(fused<#sp>["x.zelk":9:1])
    zado.return loc(fused<#sp>["x.zelk":10:1])
  } loc(fused<#sp>["x.zelk":8:1])
  zado.func @plain() {
    zado.return
  }
}
// A pipeline text that does not parse fails the pass.
// BADPIPELINE: 'no-such-pass' does not refer to a registered pass
