// After lower-lit a generator's function type generator lists the parameters
// its declarations list, so the module reads back from its text and its
// bytecode as it was printed. An origin whose mutability is an earlier
// parameter is erased like any other.
// RUN: zado-opt --lower-lit %s --mlir-print-op-generic | FileCheck %s
// RUN: zado-opt --lower-lit %s | zado-opt --mlir-print-op-generic | FileCheck %s
// RUN: zado-opt --lower-lit %s --emit-bytecode | zado-opt --mlir-print-op-generic | FileCheck %s
// RUN: zado-opt --lower-lit %s --mlir-print-op-generic -o %t.direct
// RUN: zado-opt --lower-lit %s | zado-opt --mlir-print-op-generic -o %t.text
// RUN: zado-opt --lower-lit %s --emit-bytecode | zado-opt --mlir-print-op-generic -o %t.bytecode
// RUN: diff %t.direct %t.text
// RUN: diff %t.direct %t.bytecode

// CHECK: funcTypeGenerator = !zado.generator<<scalar<bool>>(i32) -> () args <[<"v", pos_or_kw, not_vararg>]>>
// CHECK-SAME: inputParams = #zado<param.decls[mut : !zado.scalar<bool>]>
// CHECK-SAME: sym_name = "S::m"
// CHECK: "test.hold"() {a = !zado.generator<<scalar<bool>, index>index>, b = #zado.gen<*(0,1)> : !zado.generator<<scalar<bool>, index>index>}
lit.struct.decl @S<mut: !zado.scalar<bool>, o: !lit.origin<*"mut">> {
  lit.struct.field x : i32
  lit.fn @m(%v: i32) {
    zado.return
  }
}
lit.fn @gens() {
  "test.hold"() {a = !zado.generator<<!zado.scalar<bool>, !lit.origin<*(0,0)>, index> index>, b = #zado.gen<*(0,2)> : !zado.generator<<!zado.scalar<bool>, !lit.origin<*(0,0)>, index> index>} : () -> ()
  zado.return
}
