// Nested function declarations, applications, assertions, compile-time
// branches and loops read and print in their custom form and survive
// bytecode.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: zado.generator @g<N>(%arg0: i32) -> i32 {
zado.generator @g<N>(%a: i32) -> i32 {
  // The source name shows only when it differs from the parameter's name;
  // empty metadata arrays are left out, the isolation mark is kept.
  // CHECK-NEXT: zado.param.declare.region nested = <M>(%arg1: i32) -> i32 always_inline {
  // CHECK-NEXT:   zado.return %arg1 : i32
  // CHECK-NEXT: } {isolated}
  zado.param.declare.region nested = <M>(%x: i32) -> i32 always_inline {
    zado.return %x : i32
  } {isolated, LLVMMetadataArray = []}
  // CHECK-NEXT: zado.param.declare.region "two words"["src name"] = (%arg1: i32) {
  // CHECK-NEXT:   zado.return
  // CHECK-NEXT: } {LLVMArgMetadataArray = [{}], sym_name = "kept"}
  zado.param.declare.region "two words"["src name"] = (%x: i32) {
    zado.return
  } {LLVMArgMetadataArray = [{}], sym_name = "kept"}
  // A lifted application's name is no identifier, so it is quoted.
  // CHECK-NEXT: zado.param.apply "(lifted)apply_0" = [(index, index) -> index: @h](N, 4)
  zado.param.apply "(lifted)apply_0" = [!zado.generator<(index, index) -> index>: @h](N, 4)
  // CHECK-NEXT: zado.param.apply none = [() -> index: @z]()
  zado.param.apply none = [() -> index: @z]()
  // CHECK-NEXT: zado.param.assert <true>, "holds"
  zado.param.assert <true>, "holds"
  // CHECK-NEXT: %0:2 = zado.param.if <B> -> i32, i32 {
  // CHECK-NEXT:   zado.param.yield %arg0, %arg0 : i32, i32
  // CHECK-NEXT: } else {
  // CHECK-NEXT:   zado.param.yield %arg0, %arg0 : i32, i32
  // CHECK-NEXT: } {thenIsolated}
  %r:2 = zado.param.if <B> -> i32, i32 {
    zado.param.yield %a, %a : i32, i32
  } else {
    zado.param.yield %a, %a : i32, i32
  } {thenIsolated}
  // CHECK-NEXT: zado.param.if <false> {
  // CHECK-NEXT:   zado.param.yield
  // CHECK-NEXT: } else {
  zado.param.if <false> {
    zado.param.yield
  } else {
    zado.param.yield
  }
  // CHECK:      %1 = zado.param.for it: i32 in :i32 0
  // CHECK-NEXT:  has_next :(i32) -> !zado.scalar<bool> @hn
  // CHECK-NEXT:  get_next_iter :(!zado.pointer<i32> read_mem) -> i32 @nx  (%arg1 = %arg0 : i32) -> i32 {
  // CHECK-NEXT:   zado.param.if <true> {
  // CHECK-NEXT:     zado.param.for.continue %arg1 : i32
  // CHECK-NEXT:   } else {
  // CHECK-NEXT:     zado.param.for.goto.else
  // CHECK-NEXT:   }
  // CHECK-NEXT:   zado.unreachable
  // CHECK-NEXT: } else {
  // CHECK-NEXT:   zado.param.for.break %arg0 : i32
  // CHECK-NEXT: }
  %l = zado.param.for it: i32 in :i32 0
      has_next :!zado.generator<(i32) -> !zado.scalar<bool>> @hn
      get_next_iter :!zado.generator<(!zado.pointer<i32> read_mem) -> i32> @nx
      (%acc = %a : i32) -> i32 {
    zado.param.if <true> {
      zado.param.for.continue %acc : i32
    } else {
      zado.param.for.goto.else
    }
    zado.unreachable
  } else {
    zado.param.for.break %a : i32
  }
  // A loop without carried values has neither list nor arrow.
  // CHECK-NEXT: zado.param.for i in 0
  // CHECK-NEXT:  has_next :(index) -> !zado.scalar<bool> @hn
  // CHECK-NEXT:  get_next_iter :(!zado.pointer<index> read_mem) -> index @nx  {
  // CHECK:      } else {
  // CHECK-NEXT:   zado.param.yield
  // CHECK-NEXT: } {bodyIsolated}
  zado.param.for i in 0
      has_next :!zado.generator<(index) -> !zado.scalar<bool>> @hn
      get_next_iter :!zado.generator<(!zado.pointer<index> read_mem) -> index> @nx {
    zado.param.for.break
  } else {
    zado.param.yield
  } {bodyIsolated}
  zado.return %l : i32
}
