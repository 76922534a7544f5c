// RUN: zado-opt --allow-unregistered-dialect --pass-pipeline='builtin.module(synth-debuginfo)' --mlir-print-debuginfo %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --pass-pipeline='builtin.module(synth-debuginfo{debug-info-language=C})' --mlir-print-debuginfo %s | FileCheck %s --check-prefix=LANG-C

// Each top-level function gets a subprogram (flags Definition and
// Optimized, one "unknown" type per input and result); an operation with
// regions gets a lexical block per region at its own line and column, and
// the operations inside carry it. A symbol that is not a mangled name is
// its own source name.
// CHECK-LABEL: zado.func @f(
// CHECK: hlcf.if %{{.*}} {
// CHECK-NEXT: "test.then"() : () -> () loc(#[[THEN:loc[0-9]*]])
// CHECK: } else {
// CHECK-NEXT: "test.else"() : () -> () loc(#[[ELSE:loc[0-9]*]])
// CHECK: } loc(#[[IF:loc[0-9]*]])
// CHECK: } loc(#[[FUNC:loc[0-9]*]])
// CHECK: } loc(#[[MODULE:loc[0-9]*]])
// CHECK: !basic = !debuginfo.basic<unknown {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_unsigned}>
// CHECK: !subroutine = !debuginfo.subroutine<(!basic, !basic) -> (!basic): DW_CC_normal>
// CHECK: #compile_unit = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "zado", isOptimized = true, emissionKind = LineTablesOnly, nameTableKind = None>
// CHECK: #[[MODULE]] = loc(fused<#file>[
// CHECK: #subprogram = #debuginfo.subprogram<compileUnit = #compile_unit, scope = #file, sourceName = <(fn)"f">, linkageName = "f", file = #file, line = 3, scopeLine = 3, subprogramFlags = "Definition|Optimized"> : !subroutine
// CHECK: #lexical_block = #debuginfo.lexical_block<scope = #subprogram, file = #file, line = 5, column = 7>
// CHECK: #[[FUNC]] = loc(fused<#subprogram>[
// CHECK: #[[IF]] = loc(fused<#subprogram>[
// CHECK: #[[THEN]] = loc(fused<#lexical_block>[
// CHECK: #[[ELSE]] = loc(fused<#lexical_block>[
// LANG-C: sourceLanguage = DW_LANG_C
module {
  zado.func @f(%c: !zado.scalar<bool>, %x: i32) -> i32 {
    "test.before"() : () -> () loc("a.zelk":4:3)
    hlcf.if %c {
      "test.then"() : () -> () loc("a.zelk":6:5)
      hlcf.yield loc("a.zelk":6:9)
    } else {
      "test.else"() : () -> () loc("a.zelk":8:5)
      hlcf.yield loc("a.zelk":8:9)
    } loc("a.zelk":5:7)
    zado.return %x : i32 loc("a.zelk":9:3)
  } loc("a.zelk":3:1)
} loc("a.zelk":1:1)
