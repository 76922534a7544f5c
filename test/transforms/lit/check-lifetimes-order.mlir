// Structs that hold themselves are reported in the order of the module,
// those declared inside a function in their place among the others, whether
// the declarations are gathered in parallel or on one thread.
// RUN: not zado-opt --check-lifetimes %s 2>&1 | FileCheck %s --implicit-check-not=error:
// RUN: not zado-opt --check-lifetimes --mlir-disable-threading %s 2>&1 | FileCheck %s --implicit-check-not=error:

// CHECK: order.mlir:[[@LINE+1]]:1: error: struct has recursive reference to itself
lit.struct.decl @A {
  lit.struct.field a : !lit.struct<@A>
}
lit.fn @f() {
  // CHECK: order.mlir:[[@LINE+1]]:3: error: struct has recursive reference to itself
  lit.struct.decl @B {
    lit.struct.field b : !lit.struct<@f::@B>
  }
  lit.end_fn
}
lit.fn @g() {
  lit.end_fn
}
// CHECK: order.mlir:[[@LINE+1]]:1: error: struct has recursive reference to itself
lit.struct.decl @C {
  lit.struct.field c : !lit.struct<@C>
}
