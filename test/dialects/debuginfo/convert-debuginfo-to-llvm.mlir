// RUN: zado-opt %s -split-input-file --convert-debuginfo-to-llvm --mlir-print-debuginfo | FileCheck %s --strict-whitespace

// Values, kills and line-table markers on the generic target; scoped
// locations of operations and block arguments become LLVM debug scopes.

#file = #debuginfo.file<"a.zelk" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = #file, producer = "Zelk", isOptimized = false, emissionKind = LineTablesOnly>
#sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"f" from <(module)"m">>, linkageName = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<(i64) -> (i64): DW_CC_normal>
#lb = #debuginfo.lexical_block<scope = #sp, file = #file, line = 2, column = 3>
#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, line = 1, arg = 1> : !debuginfo.unresolved<i64>
#y = #debuginfo.local_variable<scope = #lb, name = "y", file = #file, line = 2, flags = Artificial> : !debuginfo.unresolved<!llvm.ptr<3>>
#z = #debuginfo.local_variable<scope = #lb, name = "z"> : !debuginfo.unresolved<index>

// CHECK-DAG: #[[I64:.*]] = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "i64", sizeInBits = 64, encoding = DW_ATE_unsigned>
// CHECK-DAG: #[[OPAQUE:.*]] = #llvm.di_basic_type<tag = DW_TAG_unspecified_type, name = "opaque">
// CHECK-DAG: #[[FILE:.*]] = #llvm.di_file<"a.zelk" in "/src">
// CHECK-DAG: #[[CU:.*]] = #llvm.di_compile_unit<id = distinct[{{.*}}]<>, sourceLanguage = DW_LANG_C, file = #[[FILE]], producer = "Zelk", isOptimized = false, emissionKind = LineTablesOnly>
// CHECK-DAG: #[[PTR:.*]] = #llvm.di_derived_type<tag = DW_TAG_pointer_type, baseType = #[[OPAQUE]], sizeInBits = 64, alignInBits = 64, dwarfAddressSpace = 3>
// CHECK-DAG: #[[ST:.*]] = #llvm.di_subroutine_type<callingConvention = DW_CC_normal, types = #[[I64]], #[[I64]]>
// CHECK-DAG: #[[SP:.*]] = #llvm.di_subprogram<id = distinct[{{.*}}]<>, compileUnit = #[[CU]], scope = #[[FILE]], name = "f", linkageName = "f", file = #[[FILE]], line = 1, scopeLine = 1, subprogramFlags = Definition, type = #[[ST]], annotations = #llvm.di_annotation<name = "zelk_source_name", value = "module m::fn f">>
// CHECK-DAG: #[[LB:.*]] = #llvm.di_lexical_block<scope = #[[SP]], file = #[[FILE]], line = 2, column = 3>
// CHECK-DAG: #[[X:.*]] = #llvm.di_local_variable<scope = #[[SP]], name = "x", file = #[[FILE]], line = 1, arg = 1, type = #[[I64]]>
// CHECK-DAG: #[[Y:.*]] = #llvm.di_local_variable<scope = #[[LB]], name = "y", file = #[[FILE]], line = 2, type = #[[PTR]], flags = Artificial>
// CHECK-DAG: #[[Z:.*]] = #llvm.di_local_variable<scope = #[[LB]], name = "z", type = #[[I64]]>
// CHECK-DAG: #[[PRE:.*]] = #llvm.di_local_variable<scope = #{{.*}}, name = "pre">

// CHECK-LABEL: llvm.func @f(
// CHECK-SAME: %[[A:arg[0-9]+]]: i64 loc(fused<#[[SP]]>[#{{.*}}]), %[[P:arg[0-9]+]]: !llvm.ptr<3> loc(
// CHECK-NEXT: llvm.intr.dbg.value #[[X]] = %[[A]] : i64 loc(#[[XLOC:loc[0-9]+]])
// CHECK-NEXT: llvm.intr.dbg.value #[[Y]] #llvm.di_expression<[DW_OP_deref]> = %[[P]] : !llvm.ptr<3>
// CHECK-NEXT: llvm.intr.dbg.value #[[Z]] = %[[A]] : i64
// CHECK-NOT: refof
// CHECK-NEXT: llvm.inline_asm has_side_effects asm_dialect = att "nop", ""  : () -> () loc(#[[NOPLOC:loc[0-9]+]])
// CHECK-NEXT: %[[U:[0-9]+]] = llvm.mlir.undef : !llvm.struct<()> loc(#[[KILLLOC:loc[0-9]+]])
// CHECK-NEXT: llvm.intr.dbg.value #[[X]] = %[[U]] : !llvm.struct<()> loc(#[[KILLLOC]])
// CHECK-NEXT: llvm.intr.dbg.value #[[PRE]] = %[[A]] : i64 loc(#[[PRELOC:loc[0-9]+]])
// CHECK: } loc(#[[FLOC:loc[0-9]+]])
// CHECK-DAG: #[[NOPLOC]] = loc(fused<#[[LB]]>[#{{.*}}])
// CHECK-DAG: #[[KILLLOC]] = loc(fused<#[[SP]]>[#{{.*}}])
// CHECK-DAG: #[[FLOC]] = loc(fused<#[[SP]]>[#{{.*}}])
// An llvm.intr.dbg.value present before the pass is left alone.
// CHECK-DAG: #[[PRELOC]] = loc(fused<#subprogram>[#{{.*}}])
module {
  llvm.func @f(%a: i64 loc(fused<#sp>["a.zelk":1:10]), %p: !llvm.ptr<3>) -> i64 {
    debuginfo.value #x = %a : i64 loc(fused<#sp>["a.zelk":1:10])
    debuginfo.value #y #debuginfo.expr.deref<#debuginfo.expr.irvalue : !llvm.ptr<3>> : i64 = %p : !llvm.ptr<3> loc(fused<#lb>["a.zelk":2:3])
    debuginfo.value #z #debuginfo.expr.irvalue : !debuginfo.unresolved<index> = %a : i64 loc(fused<#lb>["a.zelk":2:3])
    debuginfo.value #y #debuginfo.expr.agg<#debuginfo.expr.refof<#debuginfo.expr.irvalue : i64> : !llvm.ptr<3>, 0> : i64 = %a : i64 loc(fused<#lb>["a.zelk":2:3])
    debuginfo.line_table_loc loc(fused<#lb>["a.zelk":3:1])
    debuginfo.kill #x loc(fused<#sp>["a.zelk":3:1])
    llvm.intr.dbg.value #llvm.di_local_variable<scope = #llvm.di_file<"p" in "">, name = "pre"> = %a : i64 loc(fused<#sp>["a.zelk":3:2])
    llvm.return %a : i64 loc(fused<#sp>["a.zelk":5:1])
  } loc(fused<#sp>["a.zelk":1:1])
}

// -----

// Struct members laid out, fragments for a member of an aggregate, vectors
// and arrays of the llvm dialect.
#file = #debuginfo.file<"a.zelk" in "">
#sp = #debuginfo.subprogram<sourceName = <"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#pair = !debuginfo.struct<Pair(<a: i32>, <b: i64>)>
#s = #debuginfo.local_variable<scope = #sp, name = "s"> : !debuginfo.struct<Pair(<a: i32>, <b: i64>)>
#t = #debuginfo.local_variable<scope = #sp, name = "t"> : !debuginfo.unresolved<!llvm.struct<"T", (i32, ptr)>>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.unresolved<vector<4xf32>>
#w = #debuginfo.local_variable<scope = #sp, name = "w"> : !debuginfo.unresolved<!llvm.array<3 x si16>>
// CHECK-DAG: #[[I32:di_basic_type[0-9]*]] = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "i32", sizeInBits = 32, encoding = DW_ATE_unsigned>
// CHECK-DAG: #[[F32:di_basic_type[0-9]*]] = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "f32", sizeInBits = 32, encoding = DW_ATE_float>
// CHECK-DAG: #[[I16:di_basic_type[0-9]*]] = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "i16", sizeInBits = 16, encoding = DW_ATE_unsigned>
// CHECK-DAG: #[[MA:di_derived_type[0-9]*]] = #llvm.di_derived_type<tag = DW_TAG_member, name = "a", baseType = #[[I32]], sizeInBits = 32, alignInBits = 32>
// CHECK-DAG: #[[MB:di_derived_type[0-9]*]] = #llvm.di_derived_type<tag = DW_TAG_member, name = "b", baseType = #{{.*}}, sizeInBits = 64, alignInBits = 64, offsetInBits = 64>
// CHECK-DAG: #llvm.di_composite_type<tag = DW_TAG_structure_type, name = "Pair", sizeInBits = 128, alignInBits = 64, elements = #[[MA]], #[[MB]]>
// CHECK-DAG: #[[F0:di_derived_type[0-9]*]] = #llvm.di_derived_type<tag = DW_TAG_member, name = "field_0", baseType = #[[I32]], sizeInBits = 32, alignInBits = 32>
// CHECK-DAG: #[[OPQ:di_derived_type[0-9]*]] = #llvm.di_derived_type<tag = DW_TAG_pointer_type, baseType = #{{.*}}, sizeInBits = 64, alignInBits = 64, dwarfAddressSpace = 0>
// CHECK-DAG: #[[F1:di_derived_type[0-9]*]] = #llvm.di_derived_type<tag = DW_TAG_member, name = "field_1", baseType = #[[OPQ]], sizeInBits = 64, alignInBits = 64, offsetInBits = 64>
// CHECK-DAG: #llvm.di_composite_type<tag = DW_TAG_structure_type, name = "T", sizeInBits = 128, alignInBits = 64, elements = #[[F0]], #[[F1]]>
// CHECK-DAG: #llvm.di_composite_type<tag = DW_TAG_array_type, baseType = #[[F32]], flags = Vector, sizeInBits = 128, elements = #llvm.di_subrange<count = 4 : i64>>
// CHECK-DAG: #llvm.di_composite_type<tag = DW_TAG_array_type, name = "", baseType = #[[I16]], sizeInBits = 48, elements = #llvm.di_subrange<count = 3 : i64>>
// CHECK-LABEL: llvm.func @g(
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} #llvm.di_expression<[DW_OP_LLVM_fragment(64, 64)]> = %{{.*}} : i64
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} = %{{.*}} : i32
// CHECK-NEXT: llvm.intr.dbg.value
// CHECK-NEXT: llvm.intr.dbg.value
module {
  llvm.func @g(%a: i64, %b: i32, %c: vector<4xf32>, %d: !llvm.array<3 x i16>) {
    debuginfo.value #s #debuginfo.expr.agg<#debuginfo.expr.irvalue : !debuginfo.unresolved<i64>, 1> : !debuginfo.struct<Pair(<a: i32>, <b: i64>)> = %a : i64
    debuginfo.value #t #debuginfo.expr.irvalue : !debuginfo.unresolved<!llvm.struct<"T", (i32, ptr)>> = %b : i32
    debuginfo.value #v = %c : vector<4xf32>
    debuginfo.value #w #debuginfo.expr.irvalue : !debuginfo.unresolved<!llvm.array<3 x si16>> = %d : !llvm.array<3 x i16>
    llvm.return
  }
}

// -----

// No fragment for the only member of an aggregate, nor for a member as large
// as the aggregate; a reference below a dereference still removes the value.
#sp = #debuginfo.subprogram<sourceName = <"h">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#one = #debuginfo.local_variable<scope = #sp, name = "one"> : !debuginfo.struct<One(<a: i64>)>
#big = #debuginfo.local_variable<scope = #sp, name = "big"> : !debuginfo.struct<Big(<a: i64>, <b: i0>)>
// CHECK-LABEL: llvm.func @h(
// CHECK-NEXT: llvm.intr.dbg.value #{{[a-z_0-9]+}} = %{{.*}} : i64
// CHECK-NEXT: llvm.intr.dbg.value #{{[a-z_0-9]+}} = %{{.*}} : i64
// CHECK-NEXT: llvm.return
module {
  llvm.func @h(%a: i64) {
    debuginfo.value #one #debuginfo.expr.agg<#debuginfo.expr.irvalue : !debuginfo.unresolved<i64>, 0> : !debuginfo.struct<One(<a: i64>)> = %a : i64
    debuginfo.value #big #debuginfo.expr.agg<#debuginfo.expr.irvalue : !debuginfo.unresolved<i64>, 0> : !debuginfo.struct<Big(<a: i64>, <b: i0>)> = %a : i64
    debuginfo.value #big #debuginfo.expr.deref<#debuginfo.expr.refof<#debuginfo.expr.irvalue : i64> : !llvm.ptr> : i64 = %a : i64
    llvm.return
  }
}
