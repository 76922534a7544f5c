// RUN: zado-opt %s --mlir-print-local-scope | FileCheck %s --strict-whitespace --check-prefixes=CHECK,TEXT
// RUN: zado-opt %s --mlir-print-local-scope | zado-opt --mlir-print-local-scope | FileCheck %s --strict-whitespace --check-prefixes=CHECK,TEXT
// RUN: zado-opt %s --emit-bytecode | zado-opt --mlir-print-local-scope | FileCheck %s --strict-whitespace --check-prefixes=CHECK,BC
// RUN: zado-opt %s --mlir-print-local-scope --emit-bytecode | zado-opt --emit-bytecode | zado-opt --mlir-print-local-scope | FileCheck %s --strict-whitespace --check-prefixes=CHECK,BC
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// Every attribute and type of the dialect, parsed, printed back in full (no
// aliases) and sent through bytecode. Vector names are not kept in bytecode.

// CHECK-LABEL: func.func private @types_scalar()
// CHECK-SAME: a = !debuginfo.basic<int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
// CHECK-SAME: b = !debuginfo.basic<"unsigned int" {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_unsigned}>
// CHECK-SAME: c = !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}>
// CHECK-SAME: d = !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64, addressSpace = 0}>
// CHECK-SAME: e = !debuginfo.ptr<!debuginfo.basic<i8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}> {sizeInBits = 64, alignInBits = 64, addressSpace = 3}>
// CHECK-SAME: f = !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}>
// CHECK-SAME: g = !debuginfo.ti.ptr<i8>
// CHECK-SAME: h = !debuginfo.unspecified<"unknown">
// CHECK-SAME: i = !debuginfo.unresolved<i32>
// CHECK-SAME: j = !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}>
func.func private @types_scalar() attributes {
  a = !debuginfo.basic<int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>,
  b = !debuginfo.basic<"unsigned int" {encoding = DW_ATE_unsigned, alignInBits = 32, sizeInBits = 32}>,
  c = !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}>,
  d = !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64, addressSpace = 0}>,
  e = !debuginfo.ptr<!debuginfo.basic<i8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}> {sizeInBits = 64, alignInBits = 64, addressSpace = 3}>,
  f = !debuginfo.ptr<!debuginfo.unresolved<i8> {sizeInBits = 64, alignInBits = 64}>,
  g = !debuginfo.ti.ptr<i8>,
  h = !debuginfo.unspecified<"unknown">,
  i = !debuginfo.unresolved<i32>,
  j = !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64, addressSpace = }>
}

// CHECK-LABEL: func.func private @types_aggregate()
// CHECK-SAME: a = !debuginfo.array<4 x i32>
// CHECK-SAME: b = !debuginfo.array<0 x !debuginfo.basic<i8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>>
// TEXT-SAME: c = !debuginfo.vector<4 x f32 {name = "SIMD"}>
// BC-SAME: c = !debuginfo.vector<4 x f32>
// CHECK-SAME: d = !debuginfo.vector<2 x i64>
// CHECK-SAME: e = !debuginfo.member<count: i64>
// CHECK-SAME: f = !debuginfo.member<"a b": !debuginfo.ti.ptr<i8>>
// CHECK-SAME: g = !debuginfo.struct<Pair(<first: i64>, <second: i64>)>
// CHECK-SAME: h = !debuginfo.struct<Empty()>
// CHECK-SAME: i = !debuginfo.variant<Opt(<some: i64>, <none: f64>), <tag: i8> {sizeInBits = 64, alignInBits = 64}>
// CHECK-SAME: j = !debuginfo.variant<U(<some: i64>) {sizeInBits = 64, alignInBits = 64}>
// CHECK-SAME: k = !debuginfo.subroutine<(i64, !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}>) -> (i64): DW_CC_normal>
// CHECK-SAME: l = !debuginfo.subroutine<() -> (): DW_CC_nocall>
func.func private @types_aggregate() attributes {
  a = !debuginfo.array<4 x i32>,
  b = !debuginfo.array<0 x !debuginfo.basic<i8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>>,
  c = !debuginfo.vector<4 x f32 {name = "SIMD"}>,
  d = !debuginfo.vector<2 x i64 {}>,
  e = !debuginfo.member<count: i64>,
  f = !debuginfo.member<"a b": !debuginfo.ti.ptr<i8>>,
  g = !debuginfo.struct<Pair(<first: i64>, !debuginfo.member<second: i64>)>,
  h = !debuginfo.struct<Empty()>,
  i = !debuginfo.variant<Opt(<some: i64>, <none: f64>), <tag: i8> {sizeInBits = 64, alignInBits = 64}>,
  j = !debuginfo.variant<U(<some: i64>) {alignInBits = 64, sizeInBits = 64}>,
  k = !debuginfo.subroutine<(!debuginfo.unresolved<i64>, !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}>) -> (i64): DW_CC_normal>,
  l = !debuginfo.subroutine<() -> (): DW_CC_nocall>
}

// CHECK-LABEL: func.func private @scopes()
// CHECK-SAME: a = #debuginfo.file<"a.zelk" in "/src">
// CHECK-SAME: b = #debuginfo.file<"b.zelk" in "">
// CHECK-SAME: c = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = <"a.zelk" in "/src">, producer = "Zelk", isOptimized = false, emissionKind = Full, nameTableKind = None>
// CHECK-SAME: d = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zelk" in "/src">, producer = "zado", isOptimized = true, emissionKind = LineTablesOnly>
// CHECK-SAME: e = #debuginfo.subprogram<compileUnit = <sourceLanguage = DW_LANG_Zelk, {{.*}}>, scope = #debuginfo.file<"a.zelk" in "/src">, sourceName = <(fn)"f"(<"Int">) from <(module)"m">>, linkageName = "_f", file = <"a.zelk" in "/src">, line = 3, scopeLine = 4, subprogramFlags = "Definition|Optimized"> : !debuginfo.subroutine<(i64) -> (): DW_CC_normal>
// CHECK-SAME: f = #debuginfo.subprogram<sourceName = <"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
// CHECK-SAME: g = #debuginfo.subprogram<scope = #debuginfo.compile_unit<{{.*}}>, sourceName = <"h">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
// CHECK-SAME: h = #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>, file = <"a.zelk" in "/src">, line = 5, column = 7>
// CHECK-SAME: i = #debuginfo.subprogram<sourceName = <"w">, subprogramFlags = "Virtual|ObjCDirect"> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#file = #debuginfo.file<"a.zelk" in "/src">
#sp_g = #debuginfo.subprogram<sourceName = <"g">, line = 0, subprogramFlags = None> : !debuginfo.subroutine<() -> (): DW_CC_normal>
func.func private @scopes() attributes {
  a = #file,
  b = #debuginfo.file<"b.zelk" in "">,
  c = #debuginfo.compile_unit<nameTableKind = None, sourceLanguage = DW_LANG_Zelk, file = <"a.zelk" in "/src">, producer = "Zelk", isOptimized = 0, emissionKind = Full>,
  d = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = #file, producer = "zado", isOptimized = true, emissionKind = LineTablesOnly, nameTableKind = Default>,
  e = #debuginfo.subprogram<compileUnit = <sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full, nameTableKind = None>, scope = #file, sourceName = <(fn)"f"(<"Int">) from <(module)"m">>, linkageName = "_f", file = #file, line = 3, scopeLine = 4, subprogramFlags = "Definition | Optimized"> : !debuginfo.subroutine<(i64) -> (): DW_CC_normal>,
  f = #sp_g,
  g = #debuginfo.subprogram<subprogramFlags = Definition, sourceName = <"h">, scope = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = #file, producer = "zado", isOptimized = true, emissionKind = LineTablesOnly>> : !debuginfo.subroutine<() -> (): DW_CC_normal>,
  h = #debuginfo.lexical_block<column = 7, line = 5, file = #file, scope = #sp_g>,
  i = #debuginfo.subprogram<sourceName = <"w">, subprogramFlags = "ObjCDirect|Virtual"> : !debuginfo.subroutine<() -> (): DW_CC_normal>
}

// CHECK-LABEL: func.func private @names()
// CHECK-SAME: a = #debuginfo.source_name<"x">
// CHECK-SAME: b = #debuginfo.source_name<"x">
// CHECK-SAME: c = #debuginfo.source_name<(fn)"f"[<"T">, <"U">](<"Int">)<"4", "x"> decorators<<"inline">> from <(struct)"S" from <(pkg)"p">>>
// CHECK-SAME: d = #debuginfo.source_name<"a.b" from <"m">>
func.func private @names() attributes {
  a = #debuginfo.source_name<"x">,
  b = #debuginfo.source_name<(unknown)"x">,
  c = #debuginfo.source_name<(fn)"f"[<"T">, #debuginfo.source_name<"U">](<"Int">)<"4", "x"> decorators<<"inline">> from <("struct")"S" from <(pkg)"p">>>,
  d = #debuginfo.source_name<"a.b" from <"m">>
}

// CHECK-LABEL: func.func private @variables_and_expressions()
// CHECK-SAME: a = #debuginfo.local_variable<scope = #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>, file = <"a.zelk" in "/src">, line = 5, column = 7>, name = "x", file = <"a.zelk" in "/src">, line = 5, arg = 1, alignInBits = 32, flags = "Zero|Artificial"> : !debuginfo.basic<int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
// CHECK-SAME: b = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>, name = "y", flags = Artificial> : !debuginfo.unresolved<i32>
// CHECK-SAME: c = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>, name = "z", flags = Zero> : !debuginfo.unresolved<i32>
// CHECK-SAME: d = #debuginfo.call_loc<loc(callsite("a.zelk":1:2 at "a.zelk":9:1))>
// CHECK-SAME: e = #debuginfo.expr.irvalue,
// CHECK-SAME: f = #debuginfo.expr.irvalue : i32
// CHECK-SAME: g = #debuginfo.expr.refof<#debuginfo.expr.deref<#debuginfo.expr.irvalue : !debuginfo.ptr<i32 {sizeInBits = 64, alignInBits = 64}>> : !debuginfo.unresolved<i32>> : i64
// CHECK-SAME: h = #debuginfo.expr.agg<#debuginfo.expr.irvalue : !debuginfo.unresolved<i64>, 1> : !debuginfo.struct<Pair(<first: i64>, <second: i64>)>
// CHECK-SAME: i = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i64, 7> : i32
// CHECK-SAME: j = #debuginfo.expr.deref<#debuginfo.expr.irvalue : !debuginfo.ti.ptr<i8>> : !debuginfo.unresolved<i8>
#lb = #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>, file = #file, line = 5, column = 7>
func.func private @variables_and_expressions() attributes {
  a = #debuginfo.local_variable<flags = "Zero|Artificial", alignInBits = 32, arg = 1, line = 5, file = <"a.zelk" in "/src">, name = "x", scope = #lb> : !debuginfo.basic<int {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>,
  b = #debuginfo.local_variable<scope = #sp_g, name = "y", line = 0, arg = 0, alignInBits = 0, flags = Artificial> : !debuginfo.unresolved<i32>,
  c = #debuginfo.local_variable<scope = #sp_g, name = "z", flags = "Zero"> : !debuginfo.unresolved<i32>,
  d = #debuginfo.call_loc<loc(callsite("a.zelk":1:2 at "a.zelk":9:1))>,
  e = #debuginfo.expr.irvalue,
  f = #debuginfo.expr.irvalue : i32,
  g = #debuginfo.expr.refof<#debuginfo.expr.deref<#debuginfo.expr.irvalue : !debuginfo.ptr<i32 {sizeInBits = 64, alignInBits = 64}>> : !debuginfo.unresolved<i32>> : i64,
  h = #debuginfo.expr.agg<#debuginfo.expr.irvalue : !debuginfo.unresolved<i64>, 1> : !debuginfo.struct<Pair(<first: i64>, <second: i64>)>,
  i = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i64, 7> : i32,
  j = #debuginfo.expr.deref<#debuginfo.expr.irvalue : !debuginfo.ti.ptr<i8>> : !debuginfo.unresolved<i8>
}

// A variable without alias is printed in full, so that its type survives.
// CHECK-LABEL: func.func @ops
#v = #debuginfo.local_variable<scope = #lb, name = "x"> : !debuginfo.unresolved<i64>
#v32 = #debuginfo.local_variable<scope = #lb, name = "y"> : !debuginfo.unresolved<i32>
func.func @ops(%a: i64, %b: i32) {
  // CHECK-NEXT: debuginfo.value #debuginfo.local_variable<scope = {{.*}}, name = "x"> : !debuginfo.unresolved<i64> = %{{.*}} : i64
  debuginfo.value #v = %a : i64 loc(fused<#lb>["a.zelk":5:7])
  // CHECK-NEXT: debuginfo.value #debuginfo.local_variable<{{.*}}name = "y"> : !debuginfo.unresolved<i32> = %{{.*}} : i32
  debuginfo.value #v32 #debuginfo.expr.irvalue : i32 = %b : i32
  // CHECK-NEXT: debuginfo.value #debuginfo.local_variable<{{.*}}name = "y"> : !debuginfo.unresolved<i32> #debuginfo.expr.irvalue : !debuginfo.unresolved<i32> = %{{.*}} : i64 {test.extra}
  debuginfo.value #v32 #debuginfo.expr.irvalue : !debuginfo.unresolved<i32> = %a : i64 {test.extra}
  // CHECK-NEXT: debuginfo.value #debuginfo.local_variable<{{.*}}name = "y"> : !debuginfo.unresolved<i32> #debuginfo.expr.deref<#debuginfo.expr.irvalue : i64> : i32 = %{{.*}} : i64
  debuginfo.value #v32 #debuginfo.expr.deref<#debuginfo.expr.irvalue : i64> : i32 = %a : i64
  // CHECK-NEXT: debuginfo.kill #debuginfo.local_variable<{{.*}}name = "x"> : !debuginfo.unresolved<i64> {test.extra}
  debuginfo.kill #v {test.extra}
  // CHECK-NEXT: debuginfo.line_table_loc
  debuginfo.line_table_loc loc("a.zelk":6:1)
  // CHECK-NEXT: debuginfo.kill #debuginfo.local_variable<{{.*}}name = "x">
  "debuginfo.kill"() <{valueInfo = #v}> : () -> ()
  // CHECK-NEXT: debuginfo.value #debuginfo.local_variable<{{.*}}name = "x"> : !debuginfo.unresolved<i64> = %{{.*}} : i64
  "debuginfo.value"(%a) <{conversionExpr = #debuginfo.expr.irvalue : i64, valueInfo = #v}> : (i64) -> ()
  return
}
