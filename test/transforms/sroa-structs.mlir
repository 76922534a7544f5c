// RUN: zado-opt --allow-unregistered-dialect --split-input-file --sroa %s | FileCheck %s

// A struct stored whole and read through constant extracts: one slot, one
// extract and store per field, and one load per field read; no rebuilt
// struct. A field address may go anywhere.
// CHECK-LABEL: zado.func @fields
// CHECK-SAME: (%[[S:[^:]*]]: !zado.struct<(i32, i64, i8)>)
// CHECK-NEXT: %[[F0:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[F1:.*]] = pop.stack_allocation 1 x i64
// CHECK-NEXT: %[[F2:.*]] = pop.stack_allocation 1 x i8
// CHECK-NEXT: %[[E0:.*]] = zado.struct.extract %[[S]][0]
// CHECK-NEXT: pop.store %[[E0]], %[[F0]]
// CHECK-NEXT: %[[E1:.*]] = zado.struct.extract %[[S]][1]
// CHECK-NEXT: pop.store %[[E1]], %[[F1]]
// CHECK-NEXT: %[[E2:.*]] = zado.struct.extract %[[S]][2]
// CHECK-NEXT: pop.store %[[E2]], %[[F2]]
// CHECK-NEXT: %[[L0:.*]] = pop.load %[[F0]]
// CHECK-NEXT: %[[L2:.*]] = pop.load %[[F2]]
// CHECK-NEXT: "test.use"(%[[L2]], %[[L0]])
// CHECK-NEXT: "test.escape"(%[[F1]])
// CHECK-NEXT: zado.return
zado.func @fields(%s: !zado.struct<(i32, i64, i8)>) {
  %p = pop.stack_allocation 1 x !zado.struct<(i32, i64, i8)>
  pop.store %s, %p : !zado.pointer<!zado.struct<(i32, i64, i8)>>
  %l = pop.load %p : !zado.pointer<!zado.struct<(i32, i64, i8)>>
  %a = zado.struct.extract %l[2] : <(i32, i64, i8)>
  %b = zado.struct.extract %l[0] : <(i32, i64, i8)>
  "test.use"(%a, %b) : (i8, i32) -> ()
  %g = zado.struct.gep %p[1] : <!zado.struct<(i32, i64, i8)>> -> <i64>
  "test.escape"(%g) : (!zado.pointer<i64>) -> ()
  zado.return
}

// -----

// A load used whole gets every field load and one rebuilt struct, shared by
// all such uses; lifetime markers name the field slots. A struct whose
// pointer escapes, or is stored, stays whole.
// CHECK-LABEL: zado.func @whole
// CHECK-NEXT: %[[KEPT:.*]] = pop.stack_allocation 1 x struct<(i32, i64)>
// CHECK-NEXT: %[[STORED:.*]] = pop.stack_allocation 1 x struct<(i32, i64)>
// CHECK-NEXT: %[[F0:.*]] = pop.stack_allocation 1 x i32 marked
// CHECK-NEXT: %[[F1:.*]] = pop.stack_allocation 1 x i64 marked
// CHECK-NEXT: pop.stack_alloc.lifetime.start(%[[F0]], %[[F1]])
// CHECK: %[[L0:.*]] = pop.load %[[F0]]
// CHECK-NEXT: %[[L1:.*]] = pop.load %[[F1]]
// CHECK-NEXT: %[[W:.*]] = zado.struct.create(%[[L0]], %[[L1]])
// CHECK-NEXT: "test.use"(%[[W]], %[[W]])
// CHECK-NEXT: zado.return %[[W]]
zado.func @whole(%s: !zado.struct<(i32, i64)>, %slot: !zado.pointer<!zado.pointer<!zado.struct<(i32, i64)>>>) -> !zado.struct<(i32, i64)> {
  %kept = pop.stack_allocation 1 x !zado.struct<(i32, i64)>
  %stored = pop.stack_allocation 1 x !zado.struct<(i32, i64)>
  %p = pop.stack_allocation 1 x !zado.struct<(i32, i64)> marked
  pop.stack_alloc.lifetime.start(%p) : !zado.pointer<!zado.struct<(i32, i64)>>
  "test.escape"(%kept) : (!zado.pointer<!zado.struct<(i32, i64)>>) -> ()
  pop.store %stored, %slot : !zado.pointer<!zado.pointer<!zado.struct<(i32, i64)>>>
  pop.store %s, %p : !zado.pointer<!zado.struct<(i32, i64)>>
  %l = pop.load %p : !zado.pointer<!zado.struct<(i32, i64)>>
  "test.use"(%l, %l) : (!zado.struct<(i32, i64)>, !zado.struct<(i32, i64)>) -> ()
  zado.return %l : !zado.struct<(i32, i64)>
}

// -----

// No fields: no slot; the store goes, the load becomes an empty struct. A
// struct field of struct type is split in the next sweep.
// CHECK-LABEL: zado.func @empty_and_nested
// CHECK-SAME: (%[[E:[^:]*]]: !zado.struct<()>, %[[N:[^:]*]]: !zado.struct<(struct<(i32, i8)>, i64)>)
// CHECK-NEXT: %[[EMPTY:.*]] = zado.struct.create() : !zado.struct<()>
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[B:.*]] = pop.stack_allocation 1 x i8
// CHECK-NEXT: %[[C:.*]] = pop.stack_allocation 1 x i64
// CHECK: pop.store %{{.*}}, %[[A]]
// CHECK: pop.store %{{.*}}, %[[B]]
// CHECK: pop.store %{{.*}}, %[[C]]
// CHECK: "test.use"(%[[EMPTY]])
zado.func @empty_and_nested(%e: !zado.struct<()>, %n: !zado.struct<(!zado.struct<(i32, i8)>, i64)>) {
  %p = pop.stack_allocation 1 x !zado.struct<()>
  pop.store %e, %p : !zado.pointer<!zado.struct<()>>
  %l = pop.load %p : !zado.pointer<!zado.struct<()>>
  %q = pop.stack_allocation 1 x !zado.struct<(!zado.struct<(i32, i8)>, i64)>
  pop.store %n, %q : !zado.pointer<!zado.struct<(!zado.struct<(i32, i8)>, i64)>>
  "test.use"(%l) : (!zado.struct<()>) -> ()
  zado.return
}

// -----

// Debug values of a split struct are restated per field: through the field
// loads as aggregate members, through the field slots as the address of the
// struct that holds the field.
// CHECK-DAG: #[[$V0:.*]] = #debuginfo.expr.irvalue : i32
// CHECK-DAG: #[[$V1:.*]] = #debuginfo.expr.irvalue : i64
// CHECK-DAG: #[[$P0:.*]] = #debuginfo.expr.irvalue : !zado.pointer<i32>
// CHECK-DAG: #[[$P1:.*]] = #debuginfo.expr.irvalue : !zado.pointer<i64>
// CHECK-DAG: #[[$AGG0:.*]] = #debuginfo.expr.agg<#[[$V0]], 0> : !zado.struct<(i32, i64)>
// CHECK-DAG: #[[$AGG1:.*]] = #debuginfo.expr.agg<#[[$V1]], 1> : !zado.struct<(i32, i64)>
// CHECK-DAG: #[[$D0:.*]] = #debuginfo.expr.deref<#[[$P0]]> : i32
// CHECK-DAG: #[[$D1:.*]] = #debuginfo.expr.deref<#[[$P1]]> : i64
// CHECK-DAG: #[[$PAGG0:.*]] = #debuginfo.expr.agg<#[[$D0]], 0> : !zado.struct<(i32, i64)>
// CHECK-DAG: #[[$PAGG1:.*]] = #debuginfo.expr.agg<#[[$D1]], 1> : !zado.struct<(i32, i64)>
// CHECK-DAG: #[[$R0:.*]] = #debuginfo.expr.refof<#[[$PAGG0]]> : !zado.pointer<struct<(i32, i64)>>
// CHECK-DAG: #[[$R1:.*]] = #debuginfo.expr.refof<#[[$PAGG1]]> : !zado.pointer<struct<(i32, i64)>>
// CHECK-LABEL: zado.func @debug
// CHECK-NEXT: %[[F0:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[F1:.*]] = pop.stack_allocation 1 x i64
// CHECK-NEXT: debuginfo.value #{{.*}} #[[$R0]] = %[[F0]] : !zado.pointer<i32>
// CHECK-NEXT: debuginfo.value #{{.*}} #[[$R1]] = %[[F1]] : !zado.pointer<i64>
// CHECK: %[[L0:.*]] = pop.load %[[F0]]
// CHECK-NEXT: %[[L1:.*]] = pop.load %[[F1]]
// CHECK-NEXT: %[[W:.*]] = zado.struct.create(%[[L0]], %[[L1]])
// CHECK-NEXT: debuginfo.value #{{.*}} #[[$AGG0]] = %[[L0]] : i32
// CHECK-NEXT: debuginfo.value #{{.*}} #[[$AGG1]] = %[[L1]] : i64
// CHECK-NEXT: "test.use"(%[[W]])
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.unresolved<!zado.struct<(i32, i64)>>
zado.func @debug(%s: !zado.struct<(i32, i64)>) {
  %p = pop.stack_allocation 1 x !zado.struct<(i32, i64)>
  debuginfo.value #v = %p : !zado.pointer<!zado.struct<(i32, i64)>>
  pop.store %s, %p : !zado.pointer<!zado.struct<(i32, i64)>>
  %l = pop.load %p : !zado.pointer<!zado.struct<(i32, i64)>>
  debuginfo.value #v = %l : !zado.struct<(i32, i64)>
  "test.use"(%l) : (!zado.struct<(i32, i64)>) -> ()
  zado.return
}
