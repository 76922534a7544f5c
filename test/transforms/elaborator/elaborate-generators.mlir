// Generators become one concrete function per set of parameter values,
// laid out by generator and by printed values whatever order the parallel
// tasks finished in, and compile-time code is gone from their bodies.
// RUN: zado-opt --split-input-file --elaborate-generators %s | FileCheck %s
// RUN: zado-opt --split-input-file --elaborate-generators --mlir-disable-threading %s | FileCheck %s
// The output does not depend on how many workers ran the tasks.
// RUN: zado-opt --split-input-file --elaborate-generators %s > %t.parallel
// RUN: zado-opt --split-input-file --elaborate-generators --mlir-disable-threading %s > %t.serial
// RUN: diff %t.parallel %t.serial

// Calls name their instances; one instance per value, shared by all calls;
// instances follow the operations that are no generators.
// CHECK-LABEL: module
// CHECK: zado.func @"add,N=2"(%arg0: index) -> index {
// CHECK-NEXT:   %index2 = zado.param.constant = <2>
// CHECK-NEXT:   zado.return %index2 : index
// CHECK: zado.func @"add,N=4"(%arg0: index) -> index {
// CHECK-NEXT:   %index4 = zado.param.constant = <4>
// CHECK: zado.func export @main() -> index {
// CHECK-NEXT:   %index3 = zado.param.constant = <3>
// CHECK-NEXT:   zado.call @"add,N=4"(%index3)
// CHECK-NEXT:   zado.call @"add,N=2"(%index3)
// CHECK-NEXT:   zado.call @"add,N=4"(%index3)
// CHECK-NOT: zado.generator
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @add<N>(%a: index) -> index {
    %c = zado.param.constant = <N>
    zado.param.assert <true>, "holds"
    zado.return %c : index
  }
  zado.generator export @main() -> index {
    %x = zado.param.constant = <3>
    %0 = zado.call @add<4>(%x) : (index) -> index
    %1 = zado.call @add<2>(%x) : (index) -> index
    %2 = zado.call @add<4>(%x) : (index) -> index
    zado.return %0 : index
  }
}

// -----

// The order is that of the printed values as text, not as numbers, also
// where the instances share some of their values.
// CHECK-LABEL: module
// CHECK: zado.func @"one,N=1"(
// CHECK: zado.func @"one,N=10"(
// CHECK: zado.func @"one,N=12"(
// CHECK: zado.func @"one,N=2"(
// CHECK: zado.func @"two,A=1,B=9"(
// CHECK: zado.func @"two,A=10,B=0"(
// CHECK: zado.func @"two,A=5,B=1"(
// CHECK: zado.func @"two,A=5,B=10"(
// CHECK: zado.func @"two,A=5,B=2"(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @one<N>(%a: index) -> index {
    zado.return %a : index
  }
  zado.generator @two<A, B>(%a: index) -> index {
    zado.return %a : index
  }
  zado.generator export @main() -> index {
    %x = zado.param.constant = <3>
    %0 = zado.call @one<10>(%x) : (index) -> index
    %1 = zado.call @one<2>(%x) : (index) -> index
    %2 = zado.call @one<1>(%x) : (index) -> index
    %3 = zado.call @one<12>(%x) : (index) -> index
    %4 = zado.call @two<5, 10>(%x) : (index) -> index
    %5 = zado.call @two<10, 0>(%x) : (index) -> index
    %6 = zado.call @two<5, 2>(%x) : (index) -> index
    %7 = zado.call @two<1, 9>(%x) : (index) -> index
    %8 = zado.call @two<5, 1>(%x) : (index) -> index
    zado.return %0 : index
  }
}

// -----

// With an exported root the others are not elaborated; a given environment
// stays.
// CHECK-LABEL: module attributes
// CHECK-SAME: zado.env = #zado.env<{FOO}>
// CHECK-NOT: @other
// CHECK: zado.func export @root()
// CHECK-NOT: @other
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">, zado.env = #zado.env<{FOO}>} {
  zado.generator @other() {
    zado.return
  }
  zado.generator export @root() {
    zado.return
  }
}

// -----

// Declarations bind in their scope, rebinds between equal types vanish,
// a compile-time branch is put in place with its yielded values, and the
// bindings made inside a branch stay there.
// CHECK-LABEL: zado.func @"pick,N=1,B=false"
// CHECK-NEXT:   %index7 = zado.param.constant = <7>
// CHECK-NEXT:   %index1 = zado.param.constant = <1>
// CHECK-NEXT:   zado.return %index1 : index
// CHECK-LABEL: zado.func @"pick,N=1,B=true"
// CHECK-NEXT:   %index1 = zado.param.constant = <1>
// CHECK-NEXT:   %index1_0 = zado.param.constant = <1>
// CHECK-NEXT:   zado.return %index1_0 : index
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @pick<N, B: !zado.scalar<bool>>() -> index {
    zado.param.declare M = <N>
    %r = zado.param.if <B> -> index {
      %c = zado.param.constant = <M>
      zado.param.yield %c : index
    } else {
      zado.param.declare M = <7>
      %d = zado.param.constant = <M>
      zado.param.yield %d : index
    }
    %e = zado.param.constant = <M>
    %f = zado.rebind %e : index to index
    zado.return %f : index
  }
  zado.generator export @main() {
    %0 = zado.call @pick<1, :!zado.scalar<bool> true>() : <index, !zado.scalar<bool>>() -> index
    %1 = zado.call @pick<1, :!zado.scalar<bool> false>() : <index, !zado.scalar<bool>>() -> index
    zado.return
  }
}

// -----

// Run-time recursion finishes: a function calling itself, and two
// functions calling each other, each call rewritten to its instance.
// CHECK-LABEL: zado.func @"self,N=2"
// CHECK: zado.call @"self,N=2"
// CHECK-LABEL: zado.func @"even,N=1"
// CHECK: zado.call @"odd,N=1"
// CHECK-LABEL: zado.func @"odd,N=1"
// CHECK: zado.call @"even,N=1"
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @self<N>() {
    zado.call @self<N>() : <index>() -> ()
    zado.return
  }
  zado.generator @even<N>() {
    zado.call @odd<N>() : <index>() -> ()
    zado.return
  }
  zado.generator @odd<N>() {
    zado.call @even<N>() : <index>() -> ()
    zado.return
  }
  zado.generator export @main() {
    zado.call @self<2>() : <index>() -> ()
    zado.call @even<1>() : <index>() -> ()
    zado.return
  }
}
