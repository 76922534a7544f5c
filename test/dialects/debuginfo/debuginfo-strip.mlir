// RUN: zado-opt %s --debuginfo-strip --mlir-print-debuginfo --mlir-print-local-scope | FileCheck %s --strict-whitespace --check-prefix=ALL
// RUN: zado-opt %s --debuginfo-strip=preserveLineTables=true --mlir-print-debuginfo --mlir-print-local-scope | FileCheck %s --strict-whitespace --check-prefix=LINES

#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#cu2 = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = LineTablesOnly>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, file = #file, line = 1> : !debuginfo.subroutine<(i64) -> (i64): DW_CC_normal>
#sp2 = #debuginfo.subprogram<compileUnit = #cu2, sourceName = <"g">> : !debuginfo.subroutine<(i64) -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>

// ALL-LABEL: func.func @f(
// ALL-SAME: %{{.*}}: i64 loc("a.zelk":1:5)
// ALL-NOT: debuginfo.value
// ALL-NOT: debuginfo.kill
// ALL-NOT: debuginfo.line_table_loc
// ALL: return %{{.*}} : i64 loc(callsite("a.zelk":7:1 at "a.zelk":9:1))
// ALL: } loc("a.zelk":1:1)
// ALL-LABEL: func.func private @inlined()
// ALL-SAME: keep = #debuginfo.subprogram<compileUnit = <sourceLanguage = DW_LANG_Zelk, file = <"a.zelk" in "">, producer = "Zelk", isOptimized = false, emissionKind = Full>, sourceName = <"f">, file = <"a.zelk" in "">, line = 1> : !debuginfo.subroutine<(i64) -> (i64): DW_CC_normal>
// ALL-SAME: loc(fused<#debuginfo.call_loc<loc("a.zelk":20:1)>>["a.zelk":21:1])

// LINES-LABEL: func.func @f(
// LINES-SAME: %{{.*}}: i64 loc(fused<#debuginfo.subprogram<compileUnit = <{{.*}}emissionKind = LineTablesOnly>, sourceName = <"f">, file = <"a.zelk" in "">, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>>["a.zelk":1:5])
// LINES-NOT: debuginfo.value
// LINES-NOT: debuginfo.kill
// LINES-NOT: debuginfo.line_table_loc
// LINES: return %{{.*}} : i64 loc(fused<#debuginfo.subprogram<{{.*}}> : !debuginfo.subroutine<() -> (): DW_CC_normal>>[callsite(fused<#debuginfo.subprogram<{{.*}}>["a.zelk":7:1] at "a.zelk":9:1)])
// LINES: } loc(fused<#debuginfo.subprogram<{{.*}}emissionKind = LineTablesOnly>, sourceName = <"f">{{.*}}: !debuginfo.subroutine<() -> (): DW_CC_normal>>["a.zelk":1:1])
// LINES-LABEL: func.func private @inlined()
// LINES-SAME: keep = #debuginfo.subprogram<compileUnit = <sourceLanguage = DW_LANG_Zelk, file = <"a.zelk" in "">, producer = "Zelk", isOptimized = false, emissionKind = LineTablesOnly>, sourceName = <"f">, file = <"a.zelk" in "">, line = 1> : !debuginfo.subroutine<() -> (): DW_CC_normal>}
// LINES-SAME: loc(fused<#debuginfo.subprogram<compileUnit = <{{.*}}emissionKind = LineTablesOnly>, sourceName = <"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>>[fused<#debuginfo.call_loc<loc("a.zelk":20:1)>>["a.zelk":21:1]])
func.func @f(%a: i64 loc(fused<#sp>["a.zelk":1:5])) -> i64 {
  debuginfo.value #v = %a : i64 loc(fused<#sp>["a.zelk":2:1])
  debuginfo.kill #v loc(fused<#sp>["a.zelk":3:1])
  debuginfo.line_table_loc loc(fused<#sp>["a.zelk":4:1])
  return %a : i64 loc(fused<#sp>[callsite(fused<#sp2>["a.zelk":7:1] at "a.zelk":9:1)])
} loc(fused<#sp>["a.zelk":1:1])

func.func private @inlined() attributes {keep = #sp} loc(fused<#sp2>[fused<#debuginfo.call_loc<loc("a.zelk":20:1)>>["a.zelk":21:1]])

// Attributes and locations that hold debug information below plain ones.
// ALL-LABEL: func.func private @nested()
// ALL-SAME: {count = 3 : i64, name = "n", ref = @f, typed = !debuginfo.subroutine<(i64) -> (i64): DW_CC_normal>}
// ALL-SAME: loc("n"("a.zelk":30:1))
// LINES-LABEL: func.func private @nested()
// LINES-SAME: {count = 3 : i64, name = "n", ref = @f, typed = !debuginfo.subroutine<() -> (): DW_CC_normal>}
// LINES-SAME: loc("n"(fused<#debuginfo.subprogram<{{.*}}emissionKind = LineTablesOnly>{{.*}}: !debuginfo.subroutine<() -> (): DW_CC_normal>>["a.zelk":30:1]))
func.func private @nested() attributes {typed = !debuginfo.subroutine<(i64) -> (i64): DW_CC_normal>, count = 3 : i64, name = "n", ref = @f} loc("n"(fused<#sp>["a.zelk":30:1]))

// Operations of one kind whose properties are equal and hold debug
// information are each stripped, the later ones too, and so are the
// discardable attributes of one whose properties equal theirs.
// ALL-LABEL: func.func @calls(
// ALL-NEXT: call @k(%{{.*}}) {arg_attrs = [{l = loc("a.zelk":40:1)}]}
// ALL-NEXT: call @k(%{{.*}}) {arg_attrs = [{l = loc("a.zelk":40:1)}]}
// ALL-NEXT: call @k(%{{.*}}) {arg_attrs = [{l = loc("a.zelk":40:1)}], d = loc("a.zelk":41:1)}
// LINES-LABEL: func.func @calls(
// LINES-NEXT: call @k(%{{.*}}) {arg_attrs = [{l = loc(fused<{{.*}}LineTablesOnly{{.*}}["a.zelk":40:1])}]}
// LINES-NEXT: call @k(%{{.*}}) {arg_attrs = [{l = loc(fused<{{.*}}LineTablesOnly{{.*}}["a.zelk":40:1])}]}
// LINES-NEXT: call @k(%{{.*}}) {arg_attrs = [{l = loc(fused<{{.*}}LineTablesOnly{{.*}}["a.zelk":40:1])}], d = loc(fused<{{.*}}LineTablesOnly{{.*}}["a.zelk":41:1])}
func.func private @k(i64)
func.func @calls(%a: i64) {
  "func.call"(%a) <{callee = @k, arg_attrs = [{l = loc(fused<#sp>["a.zelk":40:1])}]}> : (i64) -> ()
  "func.call"(%a) <{callee = @k, arg_attrs = [{l = loc(fused<#sp>["a.zelk":40:1])}]}> : (i64) -> ()
  "func.call"(%a) <{callee = @k, arg_attrs = [{l = loc(fused<#sp>["a.zelk":40:1])}]}> {d = loc(fused<#sp>["a.zelk":41:1])} : (i64) -> ()
  return
}

// Call sites, names and fused locations without metadata are stripped where
// anything below them holds debug information, on either side of a call
// site and however deep the chain of call sites.
// ALL-LABEL: func.func @sites(
// ALL-NEXT: call @k(%{{.*}}) : (i64) -> () loc(callsite("a.zelk":50:1 at "a.zelk":51:1))
// ALL-NEXT: call @k(%{{.*}}) : (i64) -> () loc(callsite("a.zelk":52:1 at "a.zelk":53:1))
// ALL-NEXT: call @k(%{{.*}}) : (i64) -> () loc(callsite("a.zelk":54:1 at "a.zelk":55:1))
// ALL-NEXT: call @k(%{{.*}}) : (i64) -> () loc(fused["a.zelk":56:1, "n"("a.zelk":57:1)])
// ALL-NEXT: call @k(%{{.*}}) : (i64) -> () loc(callsite(callsite(callsite(callsite(callsite(callsite(callsite(callsite(callsite("a.zelk":60:1 at "a.zelk":61:1) at "a.zelk":62:1) at "a.zelk":63:1) at "a.zelk":64:1) at "a.zelk":65:1) at "a.zelk":66:1) at "a.zelk":67:1) at "a.zelk":68:1) at "a.zelk":69:1))
// LINES-LABEL: func.func @sites(
// LINES-NEXT: call @k(%{{.*}}) : (i64) -> () loc(callsite("a.zelk":50:1 at "a.zelk":51:1))
// LINES-NEXT: call @k(%{{.*}}) : (i64) -> () loc(callsite(fused<{{.*}}LineTablesOnly{{.*}}: !debuginfo.subroutine<() -> (): DW_CC_normal>>["a.zelk":52:1] at "a.zelk":53:1))
// LINES-NEXT: call @k(%{{.*}}) : (i64) -> () loc(callsite("a.zelk":54:1 at fused<{{.*}}LineTablesOnly{{.*}}: !debuginfo.subroutine<() -> (): DW_CC_normal>>["a.zelk":55:1]))
// LINES-NEXT: call @k(%{{.*}}) : (i64) -> () loc(fused["a.zelk":56:1, "n"(fused<{{.*}}LineTablesOnly{{.*}}: !debuginfo.subroutine<() -> (): DW_CC_normal>>["a.zelk":57:1])])
// LINES-NEXT: call @k(%{{.*}}) : (i64) -> () loc(callsite(callsite(callsite(callsite(callsite(callsite(callsite(callsite(callsite(fused<{{.*}}LineTablesOnly{{.*}}: !debuginfo.subroutine<() -> (): DW_CC_normal>>["a.zelk":60:1] at "a.zelk":61:1) at "a.zelk":62:1) at "a.zelk":63:1) at "a.zelk":64:1) at "a.zelk":65:1) at "a.zelk":66:1) at "a.zelk":67:1) at "a.zelk":68:1) at "a.zelk":69:1))
func.func @sites(%a: i64) {
  call @k(%a) : (i64) -> () loc(callsite("a.zelk":50:1 at "a.zelk":51:1))
  call @k(%a) : (i64) -> () loc(callsite(fused<#sp>["a.zelk":52:1] at "a.zelk":53:1))
  call @k(%a) : (i64) -> () loc(callsite("a.zelk":54:1 at fused<#sp>["a.zelk":55:1]))
  call @k(%a) : (i64) -> () loc(fused["a.zelk":56:1, "n"(fused<#sp>["a.zelk":57:1])])
  call @k(%a) : (i64) -> () loc(callsite(callsite(callsite(callsite(callsite(callsite(callsite(callsite(callsite(fused<#sp>["a.zelk":60:1] at "a.zelk":61:1) at "a.zelk":62:1) at "a.zelk":63:1) at "a.zelk":64:1) at "a.zelk":65:1) at "a.zelk":66:1) at "a.zelk":67:1) at "a.zelk":68:1) at "a.zelk":69:1))
  return
}

// A location fused with debug information alone becomes what it fuses:
// a position, a name, a call site or nothing known; with several positions
// it stays a fusion of them.
// ALL-LABEL: func.func @fused(
// ALL-SAME: %{{.*}}: i64 loc("v"("a.zelk":70:5))
// ALL-NEXT: call @k(%{{.*}}) : (i64) -> () loc("a.zelk":71:1)
// ALL-NEXT: call @k(%{{.*}}) : (i64) -> () loc("n"("a.zelk":72:1))
// ALL-NEXT: call @k(%{{.*}}) : (i64) -> () loc(callsite("a.zelk":73:1 at "a.zelk":74:1))
// ALL-NEXT: call @k(%{{.*}}) : (i64) -> () loc(unknown)
// ALL-NEXT: call @k(%{{.*}}) : (i64) -> () loc(fused["a.zelk":75:1, "a.zelk":76:1])
// ALL-NEXT: call @k(%{{.*}}) : (i64) -> () loc("a.zelk":77:1)
// LINES-LABEL: func.func @fused(
// LINES-SAME: %{{.*}}: i64 loc(fused<{{.*}}LineTablesOnly{{.*}}>["v"("a.zelk":70:5)])
// LINES-NEXT: call @k(%{{.*}}) : (i64) -> () loc(fused<{{.*}}LineTablesOnly{{.*}}>["a.zelk":71:1])
// LINES-NEXT: call @k(%{{.*}}) : (i64) -> () loc(fused<{{.*}}LineTablesOnly{{.*}}>["n"("a.zelk":72:1)])
// LINES-NEXT: call @k(%{{.*}}) : (i64) -> () loc(fused<{{.*}}LineTablesOnly{{.*}}>[callsite("a.zelk":73:1 at "a.zelk":74:1)])
// LINES-NEXT: call @k(%{{.*}}) : (i64) -> () loc(fused<{{.*}}LineTablesOnly{{.*}}>[unknown])
// LINES-NEXT: call @k(%{{.*}}) : (i64) -> () loc(fused<{{.*}}LineTablesOnly{{.*}}>["a.zelk":75:1, "a.zelk":76:1])
// LINES-NEXT: call @k(%{{.*}}) : (i64) -> () loc(fused<#debuginfo.file<"a.zelk" in "">>["a.zelk":77:1])
func.func @fused(%a: i64 loc(fused<#sp>["v"("a.zelk":70:5)])) {
  call @k(%a) : (i64) -> () loc(fused<#sp>["a.zelk":71:1])
  call @k(%a) : (i64) -> () loc(fused<#sp>["n"("a.zelk":72:1)])
  call @k(%a) : (i64) -> () loc(fused<#sp>[callsite("a.zelk":73:1 at "a.zelk":74:1)])
  call @k(%a) : (i64) -> () loc(fused<#sp>[unknown])
  call @k(%a) : (i64) -> () loc(fused<#sp>["a.zelk":75:1, "a.zelk":76:1])
  call @k(%a) : (i64) -> () loc(fused<#file>["a.zelk":77:1])
  return
}

// An attribute is stripped wherever it holds debug information, however
// deep, and whatever its parts held where they were met before.
// ALL-LABEL: func.func private @deep1()
// ALL-SAME: {x = [1, [2]], y = {{\[\[}}2], loc("a.zelk":80:1)]}
// ALL-LABEL: func.func private @deep2()
// ALL-SAME: {t = [!debuginfo.subroutine<(i64) -> (i64): DW_CC_normal>], x = [1, [2]], z = {{\[\[}}2], loc("a.zelk":80:1)]}
// LINES-LABEL: func.func private @deep1()
// LINES-SAME: {x = [1, [2]], y = {{\[\[}}2], loc(fused<{{.*}}LineTablesOnly{{.*}}["a.zelk":80:1])]}
// LINES-LABEL: func.func private @deep2()
// LINES-SAME: {t = [!debuginfo.subroutine<() -> (): DW_CC_normal>], x = [1, [2]], z = {{\[\[}}2], loc(fused<{{.*}}LineTablesOnly{{.*}}["a.zelk":80:1])]}
func.func private @deep1() attributes {x = [1, [2]], y = [[2], loc(fused<#sp>["a.zelk":80:1])]}
func.func private @deep2() attributes {x = [1, [2]], z = [[2], loc(fused<#sp>["a.zelk":80:1])], t = [!debuginfo.subroutine<(i64) -> (i64): DW_CC_normal>]}
