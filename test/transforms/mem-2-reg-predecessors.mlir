// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(zado.func(mem-2-reg))' --mlir-timing --mlir-timing-display=tree %s -o /dev/null 2>&1 | FileCheck %s

// The predecessor lists of the structured control flow are made only for a
// function in which a control-flow node stores to a promoted allocation:
// not for straight-line code, nor for a node that only loads from one.
// CHECK-LABEL: Execution time report
// CHECK: Mem2Reg
// CHECK-NOT: CFGAnalysis
// CHECK: Total
zado.func @straight(%a: !zado.scalar<si32>) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32> marked
  pop.store %a, %p : !zado.pointer<!zado.scalar<si32>>
  %x = pop.load %p : !zado.pointer<!zado.scalar<si32>>
  "test.use"(%x) : (!zado.scalar<si32>) -> ()
  zado.return
}

// -----

// CHECK-LABEL: Execution time report
// CHECK: Mem2Reg
// CHECK-NOT: CFGAnalysis
// CHECK: Total
zado.func @load_in_branch(%c: !zado.scalar<bool>, %a: !zado.scalar<si32>) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  pop.store %a, %p : !zado.pointer<!zado.scalar<si32>>
  hlcf.if %c {
    %x = pop.load %p : !zado.pointer<!zado.scalar<si32>>
    "test.use"(%x) : (!zado.scalar<si32>) -> ()
    hlcf.yield
  } else {
    hlcf.yield
  }
  zado.return
}

// -----

// CHECK-LABEL: Execution time report
// CHECK: Mem2Reg
// CHECK-NEXT: (A) V::HLCF::CFGAnalysis
zado.func @store_in_branch(%c: !zado.scalar<bool>, %a: !zado.scalar<si32>, %b: !zado.scalar<si32>) {
  %p = pop.stack_allocation 1 x !zado.scalar<si32>
  pop.store %a, %p : !zado.pointer<!zado.scalar<si32>>
  hlcf.if %c {
    pop.store %b, %p : !zado.pointer<!zado.scalar<si32>>
    hlcf.yield
  } else {
    hlcf.yield
  }
  %x = pop.load %p : !zado.pointer<!zado.scalar<si32>>
  "test.use"(%x) : (!zado.scalar<si32>) -> ()
  zado.return
}
