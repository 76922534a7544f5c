// An instance's debug information names it: its source name shows the
// parameter values and its linkage name is the instance's symbol (a
// parameterless generator's "_concrete" suffix left out).
// RUN: zado-opt --elaborate-generators --mlir-print-debuginfo %s | FileCheck %s

// CHECK-DAG: #[[TWICE:.*]] = #debuginfo.source_name<"twice"<"3 : index">>
// CHECK-DAG: #[[KEPT:.*]] = #debuginfo.source_name<"kept"<"1 : index">>
// CHECK-DAG: #debuginfo.subprogram<sourceName = #[[TWICE]], linkageName = "twice,N=3">
// CHECK-DAG: #debuginfo.subprogram<sourceName = <"plain">, linkageName = "plain">
// CHECK-DAG: #debuginfo.subprogram<sourceName = #[[KEPT]], linkageName = "kept_concrete,N=1">
#twice = #debuginfo.subprogram<sourceName = <"twice">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#plain = #debuginfo.subprogram<sourceName = <"plain">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#kept = #debuginfo.subprogram<sourceName = <"kept">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @twice<N: index>() {
    zado.return loc(fused<#twice>["a.zelk":1:5])
  } loc(fused<#twice>["a.zelk":1:1])
  zado.generator @plain_concrete() {
    zado.return loc(fused<#plain>["a.zelk":2:5])
  } loc(fused<#plain>["a.zelk":2:1])
  zado.generator @kept_concrete<N: index>() {
    zado.return loc(fused<#kept>["a.zelk":3:5])
  } loc(fused<#kept>["a.zelk":3:1])
  zado.generator export @main() {
    zado.call @twice<3>() : <index>() -> ()
    zado.call @plain_concrete() : () -> ()
    zado.call @kept_concrete<1>() : <index>() -> ()
    zado.return
  }
}
