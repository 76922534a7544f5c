// Calls, closures, register stubs and cost queries read and print in their
// custom form and keep their properties through bytecode.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: zado.generator @calls<N>(%arg0: i32, %arg1: !zado.pointer<i32>) -> i32 {
zado.generator @calls<N>(%a: i32, %p: !zado.pointer<i32>) -> i32 {
  // A tail kind shows only when it is not none; an explicit none reads the
  // same as none written.
  // CHECK-NEXT: %0 = zado.call @f(%arg0) : (i32) -> i32
  %0 = zado.call none @f(%a) : (i32) -> i32
  // CHECK-NEXT: %1 = zado.call tail @f(%arg0) : (i32) -> i32 {note = 1 : i64}
  %1 = zado.call tail @f(%a) : (i32) -> i32 {note = 1 : i64}
  // Parameter values follow the symbol; a call without arguments or results
  // still writes its type.
  // CHECK-NEXT: zado.call @h<N, 4>() : <index, index>() -> ()
  zado.call @h<N, 4>() : <index, index>() -> ()
  // CHECK-NEXT: %2 = zado.call_param musttail[(i32) -> i32: @f](%arg0)
  %2 = zado.call_param musttail[!zado.generator<(i32) -> i32>: #zado.symbol.constant<@f> : !zado.generator<(i32) -> i32>](%a)
  // The closure's type is inferred: the arguments left, capturing.
  // CHECK-NEXT: %3 = zado.create_closure[(i32, i32) -> i32: @f2](%arg0) {{$}}
  %3 = zado.create_closure[(i32, i32) -> i32: @f2](%a)
  // CHECK-NEXT: %4 = zado.call_indirect %3(%arg0) : (i32) capturing -> i32
  %4 = zado.call_indirect %3(%a) : (i32) capturing -> i32
  // CHECK-NEXT: %5 = zado.create_closure[(i32) -> i32: @f]() {{$}}
  %5 = zado.create_closure[(i32) -> i32: @f]()
  // A stub may take the callee's result through a trailing byref_result
  // argument.
  // CHECK-NEXT: %6 = zado.create_reg_stub [(i32) -> i32: @f] : <(i32, !zado.pointer<i32> byref_result) -> ()>
  %6 = zado.create_reg_stub [(i32) -> i32: @f] : !zado.generator<(i32, !zado.pointer<i32> byref_result) -> ()>
  // CHECK-NEXT: %loads, %stores, %additions, %comparisons, %divisions, %multiplications, %multiplyAdds, %other = zado.cost_of[(i32) -> i32: @f]
  %c:8 = zado.cost_of[(i32) -> i32: @f]
  zado.return %0 : i32
}

// CHECK-LABEL: zado.generator @closures
zado.generator @closures(%a: i32, %p: !zado.pointer<i32>) {
  // Captures without symbols stand bare; two symbols are move and destroy,
  // three copy, move and destroy, and "move" marks a moved capture. Empty
  // lists and arrays are left out.
  // CHECK-NEXT: %0 = zado.closure.init(%arg1[@cp, @mv, @dl move], %arg0, %arg1[@mv<4>, @dl]) <K>(%arg2: i32) -> i32 always_inline {
  // CHECK-NEXT:   zado.return %arg2 : i32
  // CHECK-NEXT: } : (!zado.pointer<i32>, i32, !zado.pointer<i32>), !zado.closure<@g, "c" trivial> {captureNames = ["p"], captureTypes = [i32]}
  %c = zado.closure.init(%p[@cp, @mv, @dl move], %a, %p[@mv<4>, @dl]) <K>(%y: i32) -> i32 always_inline {
    zado.return %y : i32
  } : (!zado.pointer<i32>, i32, !zado.pointer<i32>), !zado.closure<@g, "c" trivial> {captureNames = ["p"], captureTypes = [i32], LLVMMetadataArray = []}
  // No captures: empty parentheses both times.
  // CHECK-NEXT: %1 = zado.closure.init() (%arg2: i32) {
  // CHECK:      } : (), !zado.pointer<!zado.closure<@g, "d" escaping>>, "scope"
  %d = zado.closure.init() (%y: i32) {
    zado.return
  } : (), !zado.pointer<!zado.closure<@g, "d" escaping>>, "scope"
  // CHECK:      %2 = zado.stage_closure = (%arg2: i32) -> i32 {
  // CHECK-NEXT:   zado.return %arg2 : i32
  // CHECK-NEXT: }
  %s = zado.stage_closure = (%y: i32) -> i32 {
    zado.return %y : i32
  }
  zado.return
}
