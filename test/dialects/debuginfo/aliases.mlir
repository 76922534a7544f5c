// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// Every attribute and type of the dialect is printed through an alias named
// after its mnemonic, except plain source names and source names whose name
// is not an identifier.

// CHECK-DAG: !ptr = !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}>
// CHECK-DAG: !ptr1 = !debuginfo.ptr<i16 {sizeInBits = 64, alignInBits = 64}>
// CHECK-DAG: !member = !debuginfo.member<a: i8>
// CHECK-DAG: !struct = !debuginfo.struct<S(!member)>
// CHECK-DAG: #file = #debuginfo.file<"a.zelk" in "">
// CHECK-DAG: #file1 = #debuginfo.file<"b.zelk" in "">
// CHECK-DAG: #foo_name = #debuginfo.source_name<"foo" from <"m">>
// CHECK-DAG: #call_loc = #debuginfo.call_loc<#[[CALL:loc[0-9]*]]>
// CHECK-DAG: #[[CALL]] = loc("a.zelk":3:4)
// CHECK-DAG: #subprogram = #debuginfo.subprogram<sourceName = <"f">> : !subroutine
// CHECK-DAG: #local_variable = #debuginfo.local_variable<scope = #subprogram, name = "v"> : !ptr
// CHECK-DAG: #local_variable1 = #debuginfo.local_variable<scope = #subprogram, name = "w"> : !ptr1
// CHECK: func.func private @f() attributes {
// CHECK-SAME: a = #file, b = #file1, c = #foo_name, d = #debuginfo.source_name<"a-b" from <"m">>, e = #debuginfo.source_name<"plain">, f = #call_loc, g = !ptr, h = !ptr1, i = !struct}
func.func private @f() attributes {
  a = #debuginfo.file<"a.zelk" in "">,
  b = #debuginfo.file<"b.zelk" in "">,
  c = #debuginfo.source_name<"foo" from <"m">>,
  d = #debuginfo.source_name<"a-b" from <"m">>,
  e = #debuginfo.source_name<"plain">,
  f = #debuginfo.call_loc<loc("a.zelk":3:4)>,
  g = !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}>,
  h = !debuginfo.ptr<i16 {sizeInBits = 64, alignInBits = 64}>,
  i = !debuginfo.struct<S(<a: i8>)>
}

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
// CHECK-LABEL: func.func @ops
func.func @ops(%p: i64) {
  // CHECK-NEXT: debuginfo.value #local_variable = %{{.*}} : i64
  debuginfo.value #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}> #debuginfo.expr.irvalue : i64 = %p : i64
  // CHECK-NEXT: debuginfo.kill #local_variable1
  debuginfo.kill #debuginfo.local_variable<scope = #sp, name = "w"> : !debuginfo.ptr<i16 {sizeInBits = 64, alignInBits = 64}>
  return
}
