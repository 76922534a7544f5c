// The three lit passes in the order of every compile: structured control
// flow, lifetimes with their destroys, then zado. What comes out holds only
// zado, pop and hlcf.
// RUN: zado-opt --lower-semantic-cf --check-lifetimes --lower-lit %s | FileCheck %s

// CHECK-LABEL: zado.generator @pipeline(%arg0: !zado.pointer<struct<(i32) memoryOnly>> read_mem, %arg1: i32) -> i32
// CHECK-NEXT:    %[[X:.*]] = pop.stack_allocation 1 x struct<(i32) memoryOnly> align 1 marked
// CHECK-NEXT:    pop.stack_alloc.lifetime.start(%[[X]])
// CHECK-NEXT:    %[[SIZE:.*]] = zado.param.constant = <get_sizeof(struct<(i32) memoryOnly>, current_target())>
// CHECK-NEXT:    pop.memcpy %[[X]], %arg0, %[[SIZE]]
// CHECK-NEXT:    %[[F:.*]] = zado.struct.gep %[[X]][0]
// CHECK-NEXT:    %[[V:.*]] = pop.load %[[F]] : !zado.pointer<i32>
// CHECK-NEXT:    zado.call @"Res::__del__"(%[[X]])
// CHECK-NEXT:    pop.stack_alloc.lifetime.end(%[[X]])
// CHECK-NEXT:    zado.return %[[V]] : i32
// CHECK-NOT:   lit.
lit.struct.decl @Res memory_only {
  lit.struct.field v : i32
  zado.conformance @"Res::ImplicitlyDeletable" {
    zado.witness "__del__" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Res>, mut *[0,0]> mut) -> ()>> = #zado.symbol.constant<@"Res::__del__">
  }
}
lit.fn @pipeline(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem, %c: i32) -> i32 {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
  %f = lit.ref.struct.ger %x[v] : <!lit.struct<@Res>, mut o> -> i32
  %v = lit.ref.load %f : !lit.ref<i32, mut o->v>
  lit.return %v : i32
  lit.end_fn
}
