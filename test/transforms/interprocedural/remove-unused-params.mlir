// RUN: zado-opt --allow-unregistered-dialect --split-input-file --remove-unused-params %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --remove-unused-params --mlir-disable-threading %s | FileCheck %s

// Arguments and parameters nothing uses go; each of the three calls drops
// the matching operands and values and keeps the others. A generator
// nothing calls keeps its signature, but an argument only debug values
// use loses them to a kill. The original stays, no longer called.
// CHECK-LABEL: zado.generator export @callee<N, M>(%arg0: i32, %arg1: i32, %arg2: i32) -> i32
// CHECK-LABEL: zado.generator @uncalled<N>(%arg0: i32)
// CHECK-NEXT: debuginfo.kill #[[X:.*]]
// CHECK-NEXT: zado.return
// CHECK-LABEL: zado.generator export @caller
// CHECK-NEXT: zado.call @callee_REMOVED_ARG<3>(%arg0) : <index>(i32) -> i32
// CHECK-NEXT: zado.call @callee_REMOVED_ARG<4>(%arg1) : <index>(i32) -> i32
// CHECK-NEXT: zado.call @callee_REMOVED_ARG<5>(%arg0) : <index>(i32) -> i32
// CHECK-LABEL: zado.generator @callee_REMOVED_ARG<M>(%arg0: i32) -> i32 {
// CHECK-NEXT: zado.param.constant = <M>
// CHECK-NEXT: zado.return %arg0 : i32
#sp = #debuginfo.subprogram<sourceName = <"uncalled">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i32>
zado.generator export @callee<N, M>(%a: i32, %b: i32, %c: i32) -> i32 {
  %m = zado.param.constant = <M>
  zado.return %b : i32
}
zado.generator @uncalled<N>(%a: i32) {
  debuginfo.value #x = %a : i32
  zado.return
}
zado.generator export @caller(%x: i32, %y: i32) {
  %0 = zado.call @callee<1, 3>(%x, %x, %y) : <index, index>(i32, i32, i32) -> i32
  %1 = zado.call @callee<2, 4>(%y, %y, %x) : <index, index>(i32, i32, i32) -> i32
  %2 = zado.call @callee<3, 5>(%x, %x, %x) : <index, index>(i32, i32, i32) -> i32
  zado.return
}

// -----

// An argument only a debug value uses is removed: the value becomes a
// kill, and the copy's subprogram shows the argument "optimized out" under
// the copy's name; the debug value of a kept argument stays. With line
// tables only, the subprogram stays as it was.
// CHECK: ![[OUT:subroutine[0-9]*]] = !debuginfo.subroutine<(!unspecified, i32) -> (): DW_CC_normal>
// CHECK: #[[NEW:subprogram[0-9]*]] = #debuginfo.subprogram<{{.*}}sourceName = <"full">, linkageName = "full_REMOVED_ARG"> : ![[OUT]]
// CHECK-NOT: linkageName = "lines_REMOVED_ARG"
// CHECK: #debuginfo.local_variable<scope = #[[NEW]], name = "x">
// CHECK-LABEL: zado.generator @lines_REMOVED_ARG(%arg0: i32)
// CHECK-LABEL: zado.generator @full_REMOVED_ARG(%arg0: i32)
// CHECK-NEXT: debuginfo.kill
// CHECK-NEXT: debuginfo.value #{{.*}} = %arg0 : i32
#file = #debuginfo.file<"a.zelk" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#culines = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = LineTablesOnly>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"full">> : !debuginfo.subroutine<(!debuginfo.unresolved<i32>, !debuginfo.unresolved<i32>) -> (): DW_CC_normal>
#splines = #debuginfo.subprogram<compileUnit = #culines, sourceName = <"lines">> : !debuginfo.subroutine<(!debuginfo.unresolved<i32>, !debuginfo.unresolved<i32>) -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i32>
#y = #debuginfo.local_variable<scope = #sp, name = "y"> : !debuginfo.unresolved<i32>
zado.generator @full(%a: i32, %b: i32) {
  debuginfo.value #x = %a : i32 loc(fused<#sp>["a.zelk":2:3])
  debuginfo.value #y = %b : i32 loc(fused<#sp>["a.zelk":2:3])
  "test.use"(%b) : (i32) -> () loc(fused<#sp>["a.zelk":3:3])
  zado.return loc(fused<#sp>["a.zelk":4:3])
} loc(fused<#sp>["a.zelk":1:1])
zado.generator @lines(%a: i32, %b: i32) {
  "test.use"(%b) : (i32) -> () loc(fused<#splines>["a.zelk":7:3])
  zado.return loc(fused<#splines>["a.zelk":8:3])
} loc(fused<#splines>["a.zelk":6:1])
zado.generator export @main(%v: i32) {
  zado.call @full(%v, %v) : (i32, i32) -> ()
  zado.call @lines(%v, %v) : (i32, i32) -> ()
  zado.return
}

// -----

// A recursive generator loses an argument it only hands on to the same
// position of its self-calls, and a parameter handed on as itself; the
// copy calls itself without them. Handing a value on at another position
// keeps it.
// CHECK-LABEL: zado.generator @rec_REMOVED_ARG<K: i64>(%arg0: i32, %arg1: i32)
// CHECK-NEXT: zado.call @rec_REMOVED_ARG<:i64 1>(%arg1, %arg0) : <i64>(i32, i32) -> ()
// CHECK-NEXT: zado.param.constant: i64 = <K>
zado.generator @rec<N, K: i64>(%a: i32, %b: i32, %c: i32) {
  zado.call @rec<N, :i64 1>(%a, %c, %b) : <index, i64>(i32, i32, i32) -> ()
  %k = zado.param.constant: i64 = <K>
  zado.return
}
zado.generator export @user(%v: i32) {
  zado.call @rec<1, :i64 2>(%v, %v, %v) : <index, i64>(i32, i32, i32) -> ()
  zado.return
}

// -----

// Uses that keep a parameter: a decorator, the type of a kept argument, a
// result type. One used only in the type of a removed argument goes.
// CHECK-LABEL: zado.generator @uses_REMOVED_ARG<A, B, C>(%arg0: !zado.simd<B, f32>)
// CHECK-NEXT: decorators <A>
// CHECK-NEXT: "test.use"(%arg0)
// CHECK-NEXT: "test.make"() : () -> !zado.simd<C, f32>
zado.generator @uses<A, B, C, D>(%kept: !zado.simd<B, f32>, %gone: !zado.simd<D, f32>) decorators <A> {
  "test.use"(%kept) : (!zado.simd<B, f32>) -> ()
  %made = "test.make"() : () -> !zado.simd<C, f32>
  zado.return
}
zado.generator export @uses_caller(%x: !zado.simd<2, f32>, %y: !zado.simd<4, f32>) {
  zado.call @uses<1, 2, 3, 4>(%x, %y) : <index, index, index, index>(!zado.simd<2, f32>, !zado.simd<4, f32>) -> ()
  zado.return
}

// -----

// Mutual recursion: the cycle is broken at @b, whose copy's call of @a is
// handed to @a, so it ends up calling @a's copy too. A name already taken
// makes the copy's name unique, and calls use the final name.
// CHECK-LABEL: zado.generator export @top()
// CHECK-NEXT: zado.call @[[A:a_REMOVED_ARG_[0-9]+]]()
// CHECK-LABEL: zado.generator @a<N>()
// CHECK-NEXT: zado.call @[[B:b_REMOVED_ARG_[0-9]+]]()
// CHECK-LABEL: zado.generator @b<M>()
// CHECK-NEXT: zado.call @[[A]]()
// CHECK: zado.generator @[[B]]()
// CHECK-NEXT: zado.call @[[A]]()
// CHECK: zado.generator @[[A]]()
// CHECK-NEXT: zado.call @[[B]]()
zado.generator export @top() {
  zado.call @a<0>() : <index>() -> ()
  zado.return
}
zado.generator @a<N>() {
  zado.call @b<1>() : <index>() -> ()
  zado.return
}
zado.generator @b<M>() {
  zado.call @a<2>() : <index>() -> ()
  zado.return
}
zado.generator export @a_REMOVED_ARG() {
  zado.return
}
zado.generator export @b_REMOVED_ARG() {
  zado.return
}

// -----

// A signature that names its arguments loses the names of the removed ones
// with them.
// CHECK-LABEL: zado.generator export @named_caller
// CHECK-NEXT: zado.call @named_REMOVED_ARG(%arg0) : !lit.generator<("b": i32) -> i32>
// CHECK-LABEL: zado.generator @named_REMOVED_ARG(%arg0: i32) -> i32
"zado.generator"() <{LLVMArgMetadataArray = [], LLVMMetadataArray = [], decorators = #zado<decorators[]>, exportKind = #zado.export<exported>, funcTypeGenerator = !lit.generator<<index>("a": i32, "b": i32) -> i32>, functionType = (i32, i32) -> i32, inlineLevel = 0 : i32, inputParams = #zado<param.decls[N : index]>, sym_name = "named"}> ({
^bb0(%a: i32, %b: i32):
  "zado.return"(%b) : (i32) -> ()
}) : () -> ()
zado.generator export @named_caller(%x: i32) {
  %0 = zado.call @named<1>(%x, %x) : <index>(i32, i32) -> i32
  zado.return
}

// -----

// A chain of calls: each generator is handled once its callee has been, so
// every call reaches the copy of a callee that lost its parameter, and the
// copies are made from the end of the chain.
// CHECK-LABEL: zado.generator export @chain_top()
// CHECK-NEXT: zado.call @d_REMOVED_ARG()
// CHECK-LABEL: zado.generator @a_REMOVED_ARG()
// CHECK-NEXT: zado.return
// CHECK-LABEL: zado.generator @b_REMOVED_ARG()
// CHECK-NEXT: zado.call @a_REMOVED_ARG()
// CHECK-LABEL: zado.generator @c_REMOVED_ARG()
// CHECK-NEXT: zado.call @b_REMOVED_ARG()
// CHECK-LABEL: zado.generator @d_REMOVED_ARG()
// CHECK-NEXT: zado.call @c_REMOVED_ARG()
zado.generator export @chain_top() {
  zado.call @d<0>() : <index>() -> ()
  zado.return
}
zado.generator @d<N>() {
  zado.call @c<1>() : <index>() -> ()
  zado.return
}
zado.generator @c<N>() {
  zado.call @b<2>() : <index>() -> ()
  zado.return
}
zado.generator @b<N>() {
  zado.call @a<3>() : <index>() -> ()
  zado.return
}
zado.generator @a<N>() {
  zado.return
}
