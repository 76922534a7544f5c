// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s --mlir-print-op-generic | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: zado.func @f
zado.func @f(%a: i32) {
  // CHECK-NEXT: %0:2 = zado.deferred "test.op"(%arg0, %arg0 : i32, i32) {v = #zado.param.decl.ref<"N"> : index} : i32, i64 properties {p = 1 : i32}
  %0:2 = zado.deferred "test.op"(%a, %a : i32, i32) {v = #zado.param.decl.ref<"N"> : index} : i32, i64 properties {p = 1 : i32}
  // Without operands, results or properties only the name and the (empty)
  // dictionary are written.
  // CHECK-NEXT: zado.deferred "test.none" {}{{$}}
  zado.deferred "test.none" {}
  // CHECK-NEXT: zado.deferred "test.none" {} {note = 1 : i32}{{$}}
  zado.deferred "test.none" {} {note = 1 : i32}

  // CHECK-NEXT: %1 = zado.is_run_in_comptime_interpreter : !zado.scalar<bool>
  %b = zado.is_run_in_comptime_interpreter : !zado.scalar<bool>

  // CHECK-NEXT: zado.codegen.reachable <N>, "never here"{{$}}
  zado.codegen.reachable <N>, "never here"
  // CHECK-NEXT: zado.codegen.reachable <0>, "" {note}
  zado.codegen.reachable <0>, "" {note}

  // A function of another type than "type" is written with its type.
  // CHECK-NEXT: %2 = zado.compile_offload<*?, 0, "opt=1", "", :() -> () @g> : !zado.struct<(index)>
  %c = zado.compile_offload<*?, 0, "opt=1", "", :!zado.generator<() -> ()> @g> : !zado.struct<(index)>
  // CHECK-NEXT: %3 = zado.compile_offload<T, K, S, L, F {kernelID = 3 : index}> : index
  %d = zado.compile_offload<T, K, S, L, F {kernelID = 3 : index}> : index
  zado.return
}
