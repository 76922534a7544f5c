// RUN: zado-opt --allow-unregistered-dialect --apply-inliner %s | FileCheck %s

// Applications of trivial generators become their results, also inside a
// larger expression; the generators stay, with what they compute in
// `inlinedForm`. A debug-info operation does not hide the shape; any other
// extra operation does.
// CHECK-LABEL: zado.generator @id
// CHECK-SAME: inlinedForm
// CHECK-LABEL: zado.generator @store
// CHECK-SAME: inlinedForm
// CHECK-LABEL: zado.generator @seven
// CHECK-SAME: inlinedForm
// CHECK-LABEL: zado.generator @busy
// CHECK-NOT: inlinedForm
// CHECK-LABEL: zado.generator @user
// CHECK-NEXT: zado.param.constant = <3>
// CHECK-NEXT: zado.param.constant = <4>
// CHECK-NEXT: zado.param.constant = <9>
// CHECK-NEXT: zado.param.constant = <6>
// CHECK-NEXT: zado.param.constant = <apply(:(index) -> index @busy, 6)>
// CHECK-NEXT: zado.return
#sp = #debuginfo.subprogram<sourceName = <"id">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<index>
zado.generator @id(%a: index) -> index {
  debuginfo.value #x = %a : index
  zado.return %a : index
}
zado.generator @store(%a: index, %r: !zado.pointer<index> byref_result) -> !zado.none {
  %n = zado.param.constant: !zado.none = <#zado.none>
  pop.store %a, %r : !zado.pointer<index>
  zado.return %n : !zado.none
}
zado.generator @seven<N: index>() -> index {
  %c = zado.param.constant = <add(N, 7)>
  zado.return %c : index
}
zado.generator @busy(%a: index) -> index {
  "test.op"() : () -> ()
  zado.return %a : index
}
zado.generator @user() {
  %a = zado.param.constant = <apply(:(index) -> index @id, 3)>
  %b = zado.param.constant = <apply_result_slot(:(index, !zado.pointer<index> byref_result) -> !zado.none @store, 4)>
  %c = zado.param.constant = <apply(:() -> index @seven<2>)>
  %d = zado.param.constant = <add(apply(:(index) -> index @id, 5), 1)>
  %e = zado.param.constant = <apply(:(index) -> index @busy, 6)>
  zado.return
}
