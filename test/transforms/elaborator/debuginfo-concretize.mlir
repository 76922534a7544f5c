// With elaborate-debuginfo, the parameter references left in debug
// information become concrete: those of a compile-time branch when the
// branch completes (its bindings end with it), the rest of the function's
// once its body is done, operation and block-argument locations included;
// each copy of an unrolled loop with its own value.
// RUN: zado-opt --allow-unregistered-dialect --elaborate-generators="elaborate-debuginfo=true" --mlir-print-debuginfo %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --elaborate-generators="elaborate-debuginfo=true" --mlir-print-debuginfo --mlir-disable-threading %s | FileCheck %s

// CHECK-DAG: ![[ARRAY4:.*]] = !debuginfo.unresolved<!pop.array<4, si32>>
// CHECK-DAG: ![[ARRAY5:.*]] = !debuginfo.unresolved<!pop.array<5, si32>>
// CHECK-DAG: #[[X:.*]] = #debuginfo.local_variable<{{.*}}name = "x"> : ![[ARRAY4]]
// CHECK-DAG: #[[Y:.*]] = #debuginfo.local_variable<{{.*}}name = "y"> : ![[ARRAY5]]
// CHECK-DAG: ![[ARRAYI1:.*]] = !debuginfo.unresolved<!pop.array<1, si32>>
// CHECK-DAG: #[[Z1:.*]] = #debuginfo.local_variable<{{.*}}name = "z"> : ![[ARRAYI1]]
// CHECK-DAG: ![[ARRAYI2:.*]] = !debuginfo.unresolved<!pop.array<2, si32>>
// CHECK-DAG: #[[Z2:.*]] = #debuginfo.local_variable<{{.*}}name = "z"> : ![[ARRAYI2]]
// CHECK-DAG: ![[ARRAYI3:.*]] = !debuginfo.unresolved<!pop.array<3, si32>>
// CHECK-DAG: #[[Z3:.*]] = #debuginfo.local_variable<{{.*}}name = "z"> : ![[ARRAYI3]]
// CHECK:       zado.func @"f,N=4"(%{{.*}}: index loc(fused<#[[X]]>
// CHECK:         debuginfo.value #[[X]] = %{{.*}} : !pop.array<4, si32> loc(#[[XLOC:[a-z0-9]+]])
// CHECK:         debuginfo.value #[[Y]] = %{{.*}} : !pop.array<5, si32>
// CHECK:       } loc(#[[FLOC:[a-z0-9]+]])
// CHECK:       zado.func @loop() -> index {
// CHECK:         debuginfo.value #[[Z1]] = %{{.*}} : !pop.array<1, si32>
// CHECK:         debuginfo.value #[[Z2]] = %{{.*}} : !pop.array<2, si32>
// CHECK:         debuginfo.value #[[Z3]] = %{{.*}} : !pop.array<3, si32>
// CHECK-NOT: pop.array<{{[NMi]}},
// CHECK-DAG: #[[XLOC]] = loc(fused<#[[X]]>
// CHECK-DAG: #[[FLOC]] = loc(fused<#[[X]]>
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<!pop.array<N, si32>>
#y = #debuginfo.local_variable<scope = #sp, name = "y"> : !debuginfo.unresolved<!pop.array<M, si32>>
#z = #debuginfo.local_variable<scope = #sp, name = "z"> : !debuginfo.unresolved<!pop.array<i, si32>>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @f<N: index>(%i: index loc(fused<#x>["a.zelk":1:3])) {
    %u = "test.make"() : () -> !pop.array<N, si32> loc(fused<#x>["a.zelk":2:1])
    debuginfo.value #x = %u : !pop.array<N, si32> loc(fused<#x>["a.zelk":2:2])
    zado.param.if <true> {
      zado.param.declare M: index = <add(N, 1)>
      %w = "test.make"() : () -> !pop.array<M, si32>
      debuginfo.value #y = %w : !pop.array<M, si32>
      zado.param.yield
    } else {
      zado.param.yield
    }
    zado.return loc(fused<#sp>["a.zelk":3:1])
  } loc(fused<#x>["a.zelk":1:1])
  zado.generator @below<N>(%i: index) -> i1 {
    %n = zado.param.constant = <N>
    %c = index.cmp slt(%i, %n)
    zado.return %c : i1
  }
  zado.generator @next(%p: !zado.pointer<index> read_mem, %r: !zado.pointer<index> byref_result) {
    %i = pop.load %p : !zado.pointer<index>
    %one = index.constant 1
    %j = index.add %i, %one
    pop.store %j, %r : !zado.pointer<index>
    zado.return
  }
  zado.generator @loop() -> index {
    %z = index.constant 0
    %l = zado.param.for i: index in :index 1
        has_next :!zado.generator<(index) -> i1> @below<3>
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next
        (%acc = %z : index) -> index {
      %w = "test.make"() : () -> !pop.array<i, si32>
      debuginfo.value #z = %w : !pop.array<i, si32>
      zado.param.for.continue %acc : index
    } else {
      zado.param.for.break %z : index
    }
    zado.return %l : index
  }
  zado.generator export @main(%i: index) {
    zado.call @loop() : () -> index
    zado.call @f<4>(%i) : <index>(index) -> ()
    zado.return
  }
}
