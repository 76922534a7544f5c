// RUN: zado-opt %s --convert-debuginfo-to-llvm --mlir-print-debuginfo | mlir-translate --mlir-to-llvmir | FileCheck %s --strict-whitespace

// The lowered module translates to LLVM IR with its debug metadata: scopes,
// variables, expressions and the source-name annotation of subprograms.

#file = #debuginfo.file<"a.zelk" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"f"(<"Int">) from <(module)"m">>, linkageName = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<(i64) -> (i64): DW_CC_normal>
#lb = #debuginfo.lexical_block<scope = #sp, file = #file, line = 2, column = 3>
#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, line = 1, arg = 1> : !debuginfo.basic<Int {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
#y = #debuginfo.local_variable<scope = #lb, name = "y", file = #file, line = 2> : !debuginfo.unresolved<i64>

// CHECK: define i64 @f(i64 %0, ptr %1) !dbg ![[SP:[0-9]+]]
// CHECK-NEXT: #dbg_value(i64 %0, ![[X:[0-9]+]], !DIExpression(), ![[XLOC:[0-9]+]])
// CHECK-NEXT: #dbg_value(ptr %1, ![[Y:[0-9]+]], !DIExpression(DW_OP_deref), ![[YLOC:[0-9]+]])
// CHECK-NEXT: call void asm sideeffect "nop", ""(), !dbg
// CHECK: ret i64 %0, !dbg
// CHECK: ![[SP]] = distinct !DISubprogram(name: "f", linkageName: "f", scope: ![[FILE:[0-9]+]], file: ![[FILE]], line: 1, type: !{{[0-9]+}}, scopeLine: 1, spFlags: DISPFlagDefinition, unit: !{{[0-9]+}}, annotations: ![[ANN:[0-9]+]])
// CHECK: ![[ANN]] = !{![[ANN1:[0-9]+]]}
// CHECK: ![[ANN1]] = !{!"zelk_source_name", !"module m::fn f(Int)"}
// CHECK: ![[X]] = !DILocalVariable(name: "x", arg: 1, scope: ![[SP]], file: ![[FILE]], line: 1, type: ![[INT:[0-9]+]])
// CHECK: ![[INT]] = !DIBasicType(name: "Int", size: 64, encoding: DW_ATE_signed)
// CHECK: ![[Y]] = !DILocalVariable(name: "y", scope: ![[LB:[0-9]+]], file: ![[FILE]], line: 2, type: !{{[0-9]+}})
// CHECK: ![[LB]] = distinct !DILexicalBlock(scope: ![[SP]], file: ![[FILE]], line: 2, column: 3)
module {
  llvm.func @f(%a: i64 loc(fused<#sp>["a.zelk":1:10]), %p: !llvm.ptr) -> i64 {
    debuginfo.value #x #debuginfo.expr.irvalue : !debuginfo.basic<Int {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}> = %a : i64 loc(fused<#sp>["a.zelk":1:10])
    debuginfo.value #y #debuginfo.expr.deref<#debuginfo.expr.irvalue : !llvm.ptr> : i64 = %p : !llvm.ptr loc(fused<#lb>["a.zelk":2:3])
    debuginfo.line_table_loc loc(fused<#lb>["a.zelk":3:1])
    llvm.return %a : i64 loc(fused<#sp>["a.zelk":5:1])
  } loc(fused<#sp>["a.zelk":1:1])
}
