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

