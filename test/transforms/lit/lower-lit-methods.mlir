// A method's generator takes the parameters of its declaration in front of
// its own, and its signature names them by their positions in that list,
// whatever declarations with other lists come between.
// RUN: zado-opt --lower-lit --mlir-print-op-generic %s | FileCheck %s

// CHECK: funcTypeGenerator = !zado.generator<<type>(!zado.pointer<*(0,0)> read_mem){{.*}}sym_name = "A::f"
// CHECK: funcTypeGenerator = !zado.generator<<index, type>(!zado.pointer<*(0,1)> read_mem){{.*}}sym_name = "B::g"
// CHECK: funcTypeGenerator = !zado.generator<<index, type>(!zado.pointer<*(0,1)> read_mem){{.*}}sym_name = "B::h"
// CHECK: funcTypeGenerator = !zado.generator<<type>(!zado.pointer<*(0,0)> read_mem){{.*}}sym_name = "ext::e"
lit.struct.decl @A<T: type> {
  lit.struct.field x : i32
  lit.fn @f(%p: !lit.ref<:type T, imm a> read_mem) {
    zado.return
  }
}
lit.struct.decl @B<U: index, T: type> {
  lit.struct.field x : i32
  lit.fn @g(%p: !lit.ref<:type T, imm a> read_mem) {
    zado.return
  }
  lit.fn @h(%p: !lit.ref<:type T, imm a> read_mem) {
    zado.return
  }
}
lit.extension.decl @ext attributes {targetStructName = "A", targetStruct = @A} {
  lit.fn @e(%p: !lit.ref<:type T, imm a> read_mem) {
    zado.return
  }
}
