// With full debug information, arguments and variables get debug values
// where they are defined and are killed where they die; at -O0 a variable
// whose type has no destructor stays visible to the end of its scope.
// RUN: zado-opt --check-lifetimes %s | FileCheck %s
// RUN: zado-opt --check-lifetimes=extend-trivial-debug-lifetimes=true %s | FileCheck %s --check-prefix=EXTEND

// CHECK-LABEL: lit.fn @f
// CHECK-NEXT:    debuginfo.value #{{.*}} #{{.*}} = %m : !lit.ref<!lit.struct<@Res>, imm a>
// CHECK-NEXT:    debuginfo.value #[[C:.*]] = %c : i32
// CHECK:         lit.var.lifetime.start %[[XV:[a-z0-9_]+]] :
// CHECK-NEXT:    lit.memcpy
// CHECK-NEXT:    debuginfo.value #[[X:local_variable[0-9]*]] #{{.*}} = %[[XV]] : !lit.ref<!lit.struct<@Res>, mut o>
// CHECK:         lit.var.lifetime.start %[[YV:[a-z0-9_]+]] :
// CHECK-NEXT:    lit.ref.store
// CHECK-NEXT:    debuginfo.value #[[Y:local_variable[0-9]*]] #{{.*}} = %[[YV]] : !lit.ref<i32, mut p>
// CHECK-NEXT:    lit.ownership.use %[[YV]]
// CHECK-NEXT:    debuginfo.kill #[[Y]]
// CHECK-NEXT:    lit.var.lifetime.end %[[YV]]
// CHECK-NEXT:    lit.ownership.use %[[XV]]
// CHECK-NEXT:    debuginfo.kill #[[X]]
// CHECK-NEXT:    lit.call @"Res::__del__"

// EXTEND-LABEL: lit.fn @f
// EXTEND:         lit.ownership.use %[[YV:y]] :
// EXTEND-NEXT:    lit.var.lifetime.end %[[YV]]
// EXTEND-NEXT:    lit.ownership.use %[[XV:x]] :
// EXTEND-NEXT:    debuginfo.kill
// EXTEND-NEXT:    lit.call @"Res::__del__"

#file = #debuginfo.file<"f.zelk" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, file = #file, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
lit.struct.decl @Res memory_only {
  lit.struct.field v : i32
  zado.conformance @"Res::ImplicitlyDeletable" {
    zado.witness "__del__" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Res>, mut *[0,0]> mut) -> ()>> = #zado.symbol.constant<@"Res::__del__">
  }
}
lit.fn @f(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem, %c: i32) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o> loc(fused<#sp>["f.zelk":2:3])
  lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o> loc(fused<#sp>["f.zelk":12:3])
  %y = lit.var.decl "y" var : !lit.ref<i32, mut p> loc(fused<#sp>["f.zelk":3:3])
  lit.ref.store %c, %y : <i32, mut p> loc(fused<#sp>["f.zelk":14:3])
  lit.ownership.use %y : !lit.ref<i32, mut p> loc(fused<#sp>["f.zelk":15:3])
  lit.ownership.use %x : !lit.ref<!lit.struct<@Res>, mut o> loc(fused<#sp>["f.zelk":16:3])
  zado.return loc(fused<#sp>["f.zelk":17:3])
} loc(fused<#sp>["f.zelk":1:1])
