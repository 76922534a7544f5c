// Compile-time loops run their iterator protocol in the interpreter and
// become one copy of the body per iterator value; wrappers that run once are
// dissolved, loop exits become structured exits.
// RUN: zado-opt --split-input-file --elaborate-generators %s | FileCheck %s
// RUN: zado-opt --split-input-file --elaborate-generators --mlir-disable-threading %s | FileCheck %s
// Loops of three advances stay silent under the default threshold and with
// the warning switched off.
// RUN: zado-opt --split-input-file --elaborate-generators %s 2>&1 | FileCheck %s --implicit-check-not=warning
// RUN: zado-opt --split-input-file --elaborate-generators='loop-unrolling-warn-threshold=0' %s 2>&1 | FileCheck %s --implicit-check-not=warning

// Every value gets a copy, the last (for which has-next said no) included;
// the carried value threads through the copies.
// CHECK-LABEL: zado.func export @sum() -> index {
// CHECK-NEXT:    %idx0 = index.constant 0
// CHECK-NEXT:    %index0 = zado.param.constant = <0>
// CHECK-NEXT:    %0 = index.add %idx0, %index0
// CHECK-NEXT:    %index1 = zado.param.constant = <1>
// CHECK-NEXT:    %1 = index.add %0, %index1
// CHECK-NEXT:    %index2 = zado.param.constant = <2>
// CHECK-NEXT:    %2 = index.add %1, %index2
// CHECK-NEXT:    %index3 = zado.param.constant = <3>
// CHECK-NEXT:    %3 = index.add %2, %index3
// CHECK-NEXT:    zado.return %3 : index
// CHECK-NEXT:  }
// A has-next that says no at once leaves the initial value's copy only.
// CHECK-LABEL: zado.func export @once(%arg0: index) -> index {
// CHECK-NEXT:    %index7 = zado.param.constant = <7>
// CHECK-NEXT:    zado.return %index7 : index
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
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
  zado.generator export @sum() -> index {
    %z = index.constant 0
    %l = zado.param.for i: index in :index 0
        has_next :!zado.generator<(index) -> i1> @below<3>
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next
        (%acc = %z : index) -> index {
      %c = zado.param.constant = <i>
      %s = index.add %acc, %c
      zado.param.for.continue %s : index
    } else {
      zado.param.for.break %z : index
    }
    zado.return %l : index
  }
  zado.generator export @once(%z: index) -> index {
    %l = zado.param.for i: index in :index 7
        has_next :!zado.generator<(index) -> i1> @below<3>
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next
        (%acc = %z : index) -> index {
      %c = zado.param.constant = <i>
      zado.param.for.break %c : index
    } else {
      zado.param.for.break %z : index
    }
    zado.return %l : index
  }
}

// -----

// A break reached at run time leaves the whole unrolled loop with its
// operands as the results; a continue leaves only its copy. The outer loop
// stays, since it has more than one exit.
// CHECK-LABEL: zado.func export @find(%arg0: !zado.scalar<bool>) -> index {
// CHECK-NEXT:    %idx0 = index.constant 0
// CHECK-NEXT:    %0 = hlcf.loop "param_for_outer" () -> index {
// CHECK-NEXT:      %index0 = zado.param.constant = <0>
// CHECK-NEXT:      %1 = index.add %idx0, %index0
// CHECK-NEXT:      hlcf.if %arg0 {
// CHECK-NEXT:        hlcf.break "param_for_outer" %1 : index
// CHECK-NEXT:      } else {
// CHECK-NEXT:        hlcf.yield
// CHECK-NEXT:      }
// CHECK-NEXT:      %index1 = zado.param.constant = <1>
// CHECK-NEXT:      %2 = index.add %1, %index1
// CHECK-NEXT:      hlcf.if %arg0 {
// CHECK-NEXT:        hlcf.break "param_for_outer" %2 : index
// CHECK-NEXT:      } else {
// CHECK-NEXT:        hlcf.yield
// CHECK-NEXT:      }
// CHECK-NEXT:      hlcf.break "param_for_outer" %2 : index
// CHECK-NEXT:    }
// CHECK-NEXT:    zado.return %0 : index
// A loop nested in the body is unrolled in every copy, with the outer
// variable bound to that copy's value.
// CHECK-LABEL: zado.func export @nested() -> index {
// CHECK-NEXT:    %idx0 = index.constant 0
// CHECK-NEXT:    %index0 = zado.param.constant = <0>
// CHECK-NEXT:    %index0_0 = zado.param.constant = <0>
// CHECK-NEXT:    %0 = index.add %idx0, %index0
// CHECK-NEXT:    %1 = index.add %0, %index0_0
// CHECK-NEXT:    %index0_1 = zado.param.constant = <0>
// CHECK-NEXT:    %index1 = zado.param.constant = <1>
// CHECK-NEXT:    %2 = index.add %1, %index0_1
// CHECK-NEXT:    %3 = index.add %2, %index1
// CHECK-NEXT:    %index1_2 = zado.param.constant = <1>
// CHECK-NEXT:    %index0_3 = zado.param.constant = <0>
// CHECK-NEXT:    %4 = index.add %3, %index1_2
// CHECK-NEXT:    %5 = index.add %4, %index0_3
// CHECK-NEXT:    %index1_4 = zado.param.constant = <1>
// CHECK-NEXT:    %index1_5 = zado.param.constant = <1>
// CHECK-NEXT:    %6 = index.add %5, %index1_4
// CHECK-NEXT:    %7 = index.add %6, %index1_5
// CHECK-NEXT:    zado.return %7 : index
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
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
  zado.generator export @find(%found: !zado.scalar<bool>) -> index {
    %z = index.constant 0
    %l = zado.param.for i: index in :index 0
        has_next :!zado.generator<(index) -> i1> @below<1>
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next
        (%acc = %z : index) -> index {
      %c = zado.param.constant = <i>
      %s = index.add %acc, %c
      hlcf.if %found {
        zado.param.for.break %s : index
      } else {
        hlcf.yield
      }
      zado.param.for.continue %s : index
    } else {
      zado.param.for.break %z : index
    }
    zado.return %l : index
  }
  zado.generator export @nested() -> index {
    %z = index.constant 0
    %l = zado.param.for i: index in :index 0
        has_next :!zado.generator<(index) -> i1> @below<1>
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next
        (%acc = %z : index) -> index {
      %m = zado.param.for j: index in :index 0
          has_next :!zado.generator<(index) -> i1> @below<1>
          get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next
          (%acc2 = %acc : index) -> index {
        %ci = zado.param.constant = <i>
        %cj = zado.param.constant = <j>
        %s = index.add %acc2, %ci
        %t = index.add %s, %cj
        zado.param.for.continue %t : index
      } else {
        zado.param.for.break %acc : index
      }
      zado.param.for.continue %m : index
    } else {
      zado.param.for.break %z : index
    }
    zado.return %l : index
  }
}

// -----

// The shape loops come in: the body decides in a compile-time branch; the
// code after it never runs and goes with the copy.
// CHECK-LABEL: zado.func export @f(%arg0: index) -> index {
// CHECK-NEXT:    %index0 = zado.param.constant = <0>
// CHECK-NEXT:    %0 = index.add %arg0, %index0
// CHECK-NEXT:    %index1 = zado.param.constant = <1>
// CHECK-NEXT:    %1 = index.add %0, %index1
// CHECK-NEXT:    %index2 = zado.param.constant = <2>
// CHECK-NEXT:    %2 = index.add %1, %index2
// CHECK-NEXT:    zado.return %2 : index
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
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
  zado.generator export @f(%a: index) -> index {
    %l = zado.param.for it: index in :index 0
        has_next :!zado.generator<(index) -> i1> @below<2>
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next
        (%acc = %a : index) -> index {
      zado.param.if <true> {
        %c = zado.param.constant = <it>
        %s = index.add %acc, %c
        zado.param.for.continue %s : index
      } else {
        zado.param.for.goto.else
      }
      zado.unreachable
    } else {
      zado.param.for.break %a : index
    }
    zado.return %l : index
  }
}
