// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-control-flow))' | FileCheck %s
// RUN: zado-opt %s -split-input-file --pass-pipeline='builtin.module(llvm.func(lower-control-flow),reconcile-unrealized-casts)' 2>/dev/null | zado-translate --split-input-file --mlir-to-llvmir | FileCheck %s --check-prefix=IR

// The yields of an if become branches to the block after it, which takes
// the results as arguments.
// CHECK-LABEL: llvm.func @if_results
// CHECK: %[[C:.*]] = builtin.unrealized_conversion_cast %{{.*}} : !zado.scalar<bool> to i1
// CHECK-NEXT: llvm.cond_br %[[C]], ^[[THEN:.*]], ^[[ELSE:.*]]
// CHECK-NEXT: ^[[THEN]]:
// CHECK-NEXT: llvm.br ^[[CONT:.*]](%arg1 : i64)
// CHECK-NEXT: ^[[ELSE]]:
// CHECK-NEXT: llvm.br ^[[CONT]](%arg2 : i64)
// CHECK-NEXT: ^[[CONT]](%[[R:.*]]: i64):
// CHECK-NEXT: llvm.return %[[R]] : i64
// IR-LABEL: define i64 @if_results(i1 %0, i64 %1, i64 %2)
// IR: phi i64 [ %2, %{{.*}} ], [ %1, %{{.*}} ]
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @if_results(%c: i1, %a: i64, %b: i64) -> i64 {
    %cond = builtin.unrealized_conversion_cast %c : i1 to !zado.scalar<bool>
    %r = hlcf.if %cond -> i64 {
      hlcf.yield %a : i64
    } else {
      hlcf.yield %b : i64
    }
    llvm.return %r : i64
  }
}

// -----

// Results of ZADO types become arguments of their LLVM type, cast back for
// the uses that still expect the old type; an unreachable branch ends there.
// CHECK-LABEL: llvm.func @unreachable_branch
// CHECK: llvm.cond_br
// CHECK-NEXT: ^{{.*}}:
// CHECK-NEXT: llvm.unreachable
// CHECK-NEXT: ^{{.*}}:
// CHECK-NEXT: %[[V:.*]] = builtin.unrealized_conversion_cast %arg1 : i32 to !zado.scalar<si32>
// CHECK-NEXT: %[[W:.*]] = builtin.unrealized_conversion_cast %[[V]] : !zado.scalar<si32> to i32
// CHECK-NEXT: llvm.br ^[[CONT:.*]](%[[W]] : i32)
// CHECK-NEXT: ^[[CONT]](%[[R:.*]]: i32):
// CHECK-NEXT: %[[B:.*]] = builtin.unrealized_conversion_cast %[[R]] : i32 to !zado.scalar<si32>
// CHECK-NEXT: builtin.unrealized_conversion_cast %[[B]] : !zado.scalar<si32> to i32
// IR-LABEL: define i32 @unreachable_branch(i1 %0, i32 %1)
// IR: unreachable
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @unreachable_branch(%c: i1, %a: i32) -> i32 {
    %cond = builtin.unrealized_conversion_cast %c : i1 to !zado.scalar<bool>
    %r = hlcf.if %cond -> !zado.scalar<si32> {
      zado.unreachable
    } else {
      %v = builtin.unrealized_conversion_cast %a : i32 to !zado.scalar<si32>
      hlcf.yield %v : !zado.scalar<si32>
    }
    %out = builtin.unrealized_conversion_cast %r : !zado.scalar<si32> to i32
    llvm.return %out : i32
  }
}

// -----

// Loops enter their body with the initial values; continue re-enters it,
// break leaves the labelled loop, and a block that already returns keeps its
// return.
// CHECK-LABEL: llvm.func @loops
// CHECK: llvm.br ^[[OUTER:.*]](%arg0 : i64)
// CHECK-NEXT: ^[[OUTER]](%[[J:.*]]: i64):
// CHECK-NEXT: llvm.br ^[[INNER:.*]]
// CHECK-NEXT: ^[[INNER]]:
// CHECK-NEXT: %[[C:.*]] = builtin.unrealized_conversion_cast
// CHECK-NEXT: llvm.cond_br %[[C]], ^[[T:.*]], ^[[E:.*]]
// CHECK-NEXT: ^[[T]]:
// CHECK-NEXT: llvm.br ^[[EXIT:.*]](%[[J]] : i64)
// CHECK-NEXT: ^[[E]]:
// CHECK-NEXT: llvm.return %[[J]] : i64
// CHECK-NEXT: ^[[EXIT]](%[[L:.*]]: i64):
// CHECK-NEXT: llvm.return %[[L]] : i64
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @loops(%a: i64, %c: i1) -> i64 {
    %cond = builtin.unrealized_conversion_cast %c : i1 to !zado.scalar<bool>
    %l = hlcf.loop "outer" (%j = %a : i64) -> i64 {
      hlcf.loop {
        hlcf.if %cond {
          hlcf.break "outer" %j : i64
        } else {
          llvm.return %j : i64
        }
        hlcf.continue
      }
      hlcf.continue "outer" %j : i64
    }
    llvm.return %l : i64
  }
}

// -----

// Case values are signed: -1 matches an all-ones selector.
// CHECK-LABEL: llvm.func @switch
// CHECK: %[[S:.*]] = builtin.unrealized_conversion_cast %{{.*}} : index to i64
// CHECK-NEXT: llvm.switch %[[S]] : i64, ^[[D:.*]] [
// CHECK-NEXT: -1: ^[[NEG:.*]],
// CHECK-NEXT: 1: ^[[ONE:.*]],
// CHECK-NEXT: 7: ^[[SEVEN:.*]]
// CHECK-NEXT: ]
// IR-LABEL: define i32 @switch(i64 %0)
// IR: switch i64 %0, label %{{.*}} [
// IR-NEXT: i64 -1, label
// IR-NEXT: i64 1, label
// IR-NEXT: i64 7, label
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @switch(%i: i64) -> i32 {
    %a = llvm.mlir.constant(0 : i32) : i32
    %b = llvm.mlir.constant(1 : i32) : i32
    %index = builtin.unrealized_conversion_cast %i : i64 to index
    %s = hlcf.switch %index -> i32 default { hlcf.yield %a : i32 } case -1 { hlcf.yield %b : i32 } case 1 { hlcf.yield %b : i32 } case 7 { hlcf.yield %a : i32 }
    llvm.return %s : i32
  }
}

// -----

// A block that already ends in a return keeps it; sibling nodes are lowered
// one after the other; unreachable blocks go.
// CHECK-LABEL: llvm.func @siblings
// CHECK: llvm.cond_br
// CHECK: llvm.return
// CHECK: llvm.cond_br
// CHECK: ^bb6:
// CHECK-NEXT: llvm.return
// CHECK-NEXT: }
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @siblings(%c: i1) {
    %cond = builtin.unrealized_conversion_cast %c : i1 to !zado.scalar<bool>
    hlcf.if %cond {
      llvm.return
    } else {
      hlcf.yield
    }
    hlcf.if %cond {
      hlcf.yield
    } else {
      hlcf.yield
    }
    llvm.return
  ^dead:
    llvm.br ^dead
  }
}


// -----

// Nodes one after another in a block, at the top and in a loop body: each
// block ends at its node, the node's regions follow it, and what came after
// the node opens the block its exits branch to, in the order of the source.
// CHECK-LABEL: llvm.func @sibling_chain
// CHECK: llvm.call @f(%arg1)
// CHECK-NEXT: %[[C0:.*]] = builtin.unrealized_conversion_cast
// CHECK-NEXT: llvm.cond_br %[[C0]], ^bb1, ^bb2
// CHECK-NEXT: ^bb1:
// CHECK-NEXT: llvm.br ^bb3(%arg1 : i64)
// CHECK-NEXT: ^bb2:
// CHECK-NEXT: llvm.br ^bb3(%arg1 : i64)
// CHECK-NEXT: ^bb3(%[[X:.*]]: i64):
// CHECK-NEXT: llvm.call @f(%[[X]])
// CHECK-NEXT: llvm.br ^bb4
// CHECK-NEXT: ^bb4:
// CHECK-NEXT: %[[C1:.*]] = builtin.unrealized_conversion_cast
// CHECK-NEXT: llvm.cond_br %[[C1]], ^bb5, ^bb6
// CHECK-NEXT: ^bb5:
// CHECK-NEXT: llvm.br ^bb7
// CHECK-NEXT: ^bb6:
// CHECK-NEXT: llvm.br ^bb11
// CHECK-NEXT: ^bb7:
// CHECK-NEXT: llvm.call @f(%[[X]])
// CHECK-NEXT: %[[C2:.*]] = builtin.unrealized_conversion_cast
// CHECK-NEXT: llvm.cond_br %[[C2]], ^bb8, ^bb9
// CHECK-NEXT: ^bb8:
// CHECK-NEXT: llvm.br ^bb10
// CHECK-NEXT: ^bb9:
// CHECK-NEXT: llvm.br ^bb10
// CHECK-NEXT: ^bb10:
// CHECK-NEXT: llvm.br ^bb4
// CHECK-NEXT: ^bb11:
// CHECK-NEXT: %[[C3:.*]] = builtin.unrealized_conversion_cast
// CHECK-NEXT: llvm.cond_br %[[C3]], ^bb12, ^bb13
// CHECK-NEXT: ^bb12:
// CHECK-NEXT: llvm.br ^bb14(%[[X]] : i64)
// CHECK-NEXT: ^bb13:
// CHECK-NEXT: llvm.br ^bb14(%arg1 : i64)
// CHECK-NEXT: ^bb14(%[[Y:.*]]: i64):
// CHECK-NEXT: llvm.return %[[Y]] : i64
// CHECK-NEXT: }
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @f(i64)
  llvm.func @sibling_chain(%c: i1, %a: i64) -> i64 {
    %cond = builtin.unrealized_conversion_cast %c : i1 to !zado.scalar<bool>
    llvm.call @f(%a) : (i64) -> ()
    %x = hlcf.if %cond -> i64 {
      hlcf.yield %a : i64
    } else {
      hlcf.yield %a : i64
    }
    llvm.call @f(%x) : (i64) -> ()
    hlcf.loop {
      hlcf.if %cond {
        hlcf.yield
      } else {
        hlcf.break
      }
      llvm.call @f(%x) : (i64) -> ()
      hlcf.if %cond {
        hlcf.yield
      } else {
        hlcf.yield
      }
      hlcf.continue
    }
    %y = hlcf.if %cond -> i64 {
      hlcf.yield %x : i64
    } else {
      hlcf.yield %a : i64
    }
    llvm.return %y : i64
  }
}
