// RUN: zado-opt --split-input-file --verify-diagnostics --mem-2-reg --mlir-print-debuginfo --mlir-print-local-scope %s | FileCheck %s

// Debug variables of a promoted allocation. A debug value before any store
// only records the variable; a load before any store gives the variable
// the uninitialised value; each store restates it at the store's location;
// a debug value after a store is restated for the stored value.
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.unresolved<!zado.scalar<si32>>
// CHECK-LABEL: zado.func @debug
// CHECK-SAME: (%[[A:[^:]*]]: !zado.scalar<si32> loc({{.*}}), %[[B:[^:]*]]: !zado.scalar<si32> loc(
// CHECK-NEXT: %[[U:.*]] = zado.param.constant: scalar<si32> = <#interp.uninitmem>
// CHECK-NEXT: debuginfo.value {{.*}} = %[[U]] : !zado.scalar<si32> loc(fused<{{.*}}>["a.zelk":2:1])
// CHECK-NEXT: "test.use"(%[[U]])
// CHECK-NEXT: debuginfo.value {{.*}} = %[[A]] : !zado.scalar<si32> loc(fused<{{.*}}>["a.zelk":3:1])
// CHECK-NEXT: debuginfo.value {{.*}} = %[[A]] : !zado.scalar<si32> loc(fused<{{.*}}>["a.zelk":4:1])
// CHECK-NEXT: debuginfo.value {{.*}} = %[[B]] : !zado.scalar<si32> loc(fused<{{.*}}>["a.zelk":5:1])
// CHECK-NEXT: zado.return
zado.func @debug(%a: !zado.scalar<si32>, %b: !zado.scalar<si32>) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  debuginfo.value #v = %p : !zado.pointer<!zado.scalar<si32>> loc(fused<#sp>["a.zelk":1:1])
  %u = pop.load %p : !zado.pointer<!zado.scalar<si32>> loc(fused<#sp>["a.zelk":2:1])
  "test.use"(%u) : (!zado.scalar<si32>) -> ()
  pop.store %a, %p : !zado.pointer<!zado.scalar<si32>> loc(fused<#sp>["a.zelk":3:1])
  debuginfo.value #v = %p : !zado.pointer<!zado.scalar<si32>> loc(fused<#sp>["a.zelk":4:1])
  pop.store %b, %p : !zado.pointer<!zado.scalar<si32>> loc(fused<#sp>["a.zelk":5:1])
  zado.return
}

// -----

// A store in code inlined from another subprogram restates the variables of
// both scopes: the caller's first, then the callee's at the call site.
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#sg = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"g">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.unresolved<!zado.scalar<si32>>
#w = #debuginfo.local_variable<scope = #sg, name = "w"> : !debuginfo.unresolved<!zado.scalar<si32>>
// CHECK-LABEL: zado.func @inlined
// CHECK-NEXT: debuginfo.value {{.*}}name = "v"{{.*}} = %arg0 : !zado.scalar<si32> loc(fused<{{.*}}>["a.zelk":10:1])
// CHECK-NEXT: debuginfo.value {{.*}}name = "w"{{.*}} = %arg0 : !zado.scalar<si32> loc(callsite(fused<{{.*}}>["a.zelk":21:1] at fused<{{.*}}>["a.zelk":10:1]))
// CHECK-NEXT: zado.return
zado.func @inlined(%a: !zado.scalar<si32>) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  debuginfo.value #v = %p : !zado.pointer<!zado.scalar<si32>> loc(fused<#sp>["a.zelk":1:1])
  debuginfo.value #w = %p : !zado.pointer<!zado.scalar<si32>> loc(callsite(fused<#sg>["a.zelk":20:1] at fused<#sp>["a.zelk":10:1]))
  pop.store %a, %p : !zado.pointer<!zado.scalar<si32>> loc(callsite(fused<#sg>["a.zelk":21:1] at fused<#sp>["a.zelk":10:1]))
  zado.return
}

// -----

#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.unresolved<!zado.scalar<si32>>
zado.func @no_scope() {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  // expected-error @+1 {{location of debug value does not contain a subprogram scope}}
  debuginfo.value #v = %p : !zado.pointer<!zado.scalar<si32>>
  zado.return
}

// -----

// A variable recorded inside a branch is known there alone: a store in the
// other branch, or after the node, restates nothing.
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.unresolved<!zado.scalar<si32>>
// CHECK-LABEL: zado.func @branch_variable
// CHECK-SAME: (%[[C:[^:]*]]: !zado.scalar<bool> loc({{.*}}), %[[A:[^:]*]]: !zado.scalar<si32> loc({{.*}}), %[[B:[^:]*]]: !zado.scalar<si32> loc(
// CHECK-NEXT: hlcf.if %[[C]] -> !zado.scalar<si32> {
// CHECK-NEXT: debuginfo.value {{.*}} = %[[A]] : !zado.scalar<si32> loc(fused<{{.*}}>["a.zelk":3:1])
// CHECK-NEXT: hlcf.yield %[[A]]
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield %[[B]]
// CHECK-NEXT: }
// CHECK-NEXT: zado.return
zado.func @branch_variable(%c: !zado.scalar<bool>, %a: !zado.scalar<si32>, %b: !zado.scalar<si32>) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  hlcf.if %c {
    debuginfo.value #v = %p : !zado.pointer<!zado.scalar<si32>> loc(fused<#sp>["a.zelk":2:1])
    pop.store %a, %p : !zado.pointer<!zado.scalar<si32>> loc(fused<#sp>["a.zelk":3:1])
    hlcf.yield
  } else {
    pop.store %b, %p : !zado.pointer<!zado.scalar<si32>> loc(fused<#sp>["a.zelk":4:1])
    hlcf.yield
  }
  pop.store %b, %p : !zado.pointer<!zado.scalar<si32>> loc(fused<#sp>["a.zelk":5:1])
  zado.return
}
