// RUN: zado-opt --allow-unregistered-dialect --split-input-file --resolve-compiler-promises %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --resolve-compiler-promises --mlir-disable-threading %s | FileCheck %s

// A load after a store of its global in the same block, or in a region
// nested in it, takes the stored value; a load before the store and one
// after a store inside a branch become one argument each (two loads of a
// global share one). Arguments come in the order the backward walk meets
// their first unresolved load. The stores are gone afterwards.
// CHECK-LABEL: zado.func @f(%arg0: i32, %arg1: !zado.scalar<bool>, %arg2: i64, %arg3: i32) capturing
// CHECK-NEXT: "test.use"(%arg3) : (i32) -> ()
// CHECK-NEXT: "test.use"(%arg0) : (i32) -> ()
// CHECK-NEXT: hlcf.if %arg1 {
// CHECK-NEXT:   "test.use"(%arg0) : (i32) -> ()
// CHECK:      hlcf.if %arg1 {
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: }
// CHECK-NEXT: "test.use"(%arg2) : (i64) -> ()
// CHECK-NEXT: zado.return
// CHECK-NOT: pop.compiler
module {
  zado.func @f(%x: i32, %c: !zado.scalar<bool>) capturing {
    %early = pop.compiler.global_load "a" : i32
    "test.use"(%early) : (i32) -> ()
    pop.compiler.global_store "a", %x : i32
    %late = pop.compiler.global_load "a" : i32
    "test.use"(%late) : (i32) -> ()
    hlcf.if %c {
      %nested = pop.compiler.global_load "a" : i32
      "test.use"(%nested) : (i32) -> ()
      hlcf.yield
    } else {
      hlcf.yield
    }
    hlcf.if %c {
      pop.compiler.global_store "b", %x : i32
      hlcf.yield
    } else {
      hlcf.yield
    }
    %outside = pop.compiler.global_load "b" : i64
    "test.use"(%outside) : (i64) -> ()
    %again = pop.compiler.global_load "a" : i32
    zado.return
  }
}

// -----

// Two callers that store the global before calling a capturing function:
// the function gains one argument, each call passes its caller's value.
// CHECK-LABEL: zado.func @g(%arg0: i32) capturing
// CHECK-NEXT: "test.use"(%arg0)
// CHECK-LABEL: zado.func @caller1(%arg0: i32)
// CHECK-NEXT: zado.call @g(%arg0) : (i32) capturing -> ()
// CHECK-LABEL: zado.func @caller2(%arg0: i32)
// CHECK-NEXT: zado.call @g(%arg0) : (i32) capturing -> ()
// CHECK-NOT: pop.compiler
module {
  zado.func @g() capturing {
    %v = pop.compiler.global_load "cap" : i32
    "test.use"(%v) : (i32) -> ()
    zado.return
  }
  zado.func @caller1(%x: i32) {
    pop.compiler.global_store "cap", %x : i32
    zado.call @g() : () capturing -> ()
    zado.return
  }
  zado.func @caller2(%y: i32) {
    pop.compiler.global_store "cap", %y : i32
    zado.call @g() : () capturing -> ()
    zado.return
  }
}

// -----

// A chain: main stores, f passes on, g loads. The promise argument of a
// function with a trailing result slot goes before the slot, in its metadata
// too, and an exported capturing function records what it captures.
// CHECK-LABEL: zado.func @g2(%arg0: i32, %arg1: !zado.pointer<i32> byref_result) capturing attributes {LLVMArgMetadata = [{}, {slot}]}
// CHECK-LABEL: zado.func @f2(%arg0: !zado.pointer<i32>, %arg1: i32) capturing
// CHECK-NEXT: zado.call @g2(%arg1, %arg0) : (i32, !zado.pointer<i32> byref_result) capturing -> ()
// CHECK-LABEL: zado.func @main(%arg0: i32, %arg1: !zado.pointer<i32>)
// CHECK-NEXT: zado.call @f2(%arg1, %arg0) : (!zado.pointer<i32>, i32) capturing -> ()
// CHECK-LABEL: zado.func export @open(%arg0: i64) capturing attributes {crossDeviceCaptures = #V<strings["k"]>}
module {
  zado.func @g2(%r: !zado.pointer<i32> byref_result) capturing attributes {LLVMArgMetadata = [{slot}]} {
    %v = pop.compiler.global_load "cap" : i32
    "test.use"(%v, %r) : (i32, !zado.pointer<i32>) -> ()
    zado.return
  }
  zado.func @f2(%p: !zado.pointer<i32>) capturing {
    zado.call @g2(%p) : (!zado.pointer<i32> byref_result) capturing -> ()
    zado.return
  }
  zado.func @main(%x: i32, %p: !zado.pointer<i32>) {
    pop.compiler.global_store "cap", %x : i32
    zado.call @f2(%p) : (!zado.pointer<i32>) capturing -> ()
    zado.return
  }
  zado.func export @open() capturing {
    %v = pop.compiler.global_load "k" : i64
    "test.use"(%v) : (i64) -> ()
    zado.return
  }
}

// -----

// A self-recursive capturing function: its own call passes the new argument
// on. A call in a region of several blocks gets its operand as well.
// CHECK-LABEL: zado.func @rec(%arg0: i32) capturing
// CHECK-NEXT: "test.use"(%arg0)
// CHECK-NEXT: zado.call @rec(%arg0) : (i32) capturing -> ()
// CHECK-LABEL: zado.func @multi(%arg0: i32) capturing
// CHECK:      ^bb1:
// CHECK-NEXT: zado.call @rec(%arg0) : (i32) capturing -> ()
module {
  zado.func @rec() capturing {
    %v = pop.compiler.global_load "cap" : i32
    "test.use"(%v) : (i32) -> ()
    zado.call @rec() : () capturing -> ()
    zado.return
  }
  zado.func @multi() capturing {
    "test.region"() ({
      "test.br"() [^bb1] : () -> ()
    ^bb1:
      zado.call @rec() : () capturing -> ()
      "test.end"() : () -> ()
    }) : () -> ()
    zado.return
  }
}

// -----

// A module whose functions store compiler globals but load none: the
// stores still go.
// CHECK-LABEL: zado.func @only_stores(%arg0: i32)
// CHECK-NEXT: zado.return
module {
  zado.func @only_stores(%x: i32) {
    pop.compiler.global_store "cap", %x : i32
    zado.return
  }
}
