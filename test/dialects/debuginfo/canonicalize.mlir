// RUN: zado-opt %s --canonicalize --cse | FileCheck %s --strict-whitespace

// The debug-info operations have no results but describe the program: dead
// code removal keeps them.

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
// CHECK-LABEL: func.func @kept
// CHECK-NEXT: debuginfo.value
// CHECK-NEXT: debuginfo.line_table_loc
// CHECK-NEXT: debuginfo.kill
// CHECK-NEXT: return
func.func @kept(%a: i64) {
  debuginfo.value #x = %a : i64
  debuginfo.line_table_loc
  debuginfo.kill #x
  return
}
