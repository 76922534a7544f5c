// RUN: zado-opt --allow-unregistered-dialect --split-input-file --eliminate-duplicate-functions %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --eliminate-duplicate-functions --mlir-disable-threading %s | FileCheck %s

// Equal leaves: the first in the module becomes the representative; the
// duplicate stays (dead-symbol elimination removes it).
// CHECK-LABEL: zado.func @a()
// CHECK-LABEL: zado.func @b()
// CHECK-LABEL: zado.func @c()
// CHECK-NEXT: zado.call @a()
module {
  zado.func @a() {
    "test.op"() : () -> () loc("x.zelk":1:1)
    zado.return loc("x.zelk":2:1)
  }
  zado.func @b() {
    "test.op"() : () -> () loc("x.zelk":1:1)
    zado.return loc("x.zelk":2:1)
  }
  zado.func @c() {
    zado.call @b() : () -> ()
    zado.return
  }
}

// -----

// Two callers of two equal callees become equal once their calls are
// redirected, so calls of the second caller go to the first.
// CHECK-LABEL: zado.func @leaf1()
// CHECK-LABEL: zado.func @leaf2()
// CHECK-LABEL: zado.func @mid1()
// CHECK-NEXT: zado.call @leaf1()
// CHECK-LABEL: zado.func @mid2()
// CHECK-NEXT: zado.call @leaf1()
// CHECK-LABEL: zado.func @top()
// CHECK-NEXT: zado.call @mid1()
// CHECK-NEXT: zado.call @mid1()
module {
  zado.func @leaf1() {
    "test.op"() : () -> () loc("x.zelk":1:1)
    zado.return loc("x.zelk":2:1)
  }
  zado.func @leaf2() {
    "test.op"() : () -> () loc("x.zelk":1:1)
    zado.return loc("x.zelk":2:1)
  }
  zado.func @mid1() {
    zado.call @leaf1() : () -> () loc("x.zelk":3:1)
    zado.return loc("x.zelk":4:1)
  }
  zado.func @mid2() {
    zado.call @leaf2() : () -> () loc("x.zelk":3:1)
    zado.return loc("x.zelk":4:1)
  }
  zado.func @top() {
    zado.call @mid1() : () -> ()
    zado.call @mid2() : () -> ()
    zado.return
  }
}

// -----

// Not merged: a different operation location, a different property, a
// different discardable attribute, external callees; the same discardable
// attribute is merged. A function on a call cycle is neither redirected nor
// used as a representative.
// CHECK-LABEL: zado.func @user()
// CHECK-NEXT: zado.call @loc2()
// CHECK-NEXT: zado.call @inline2()
// CHECK-NEXT: zado.call @ext2()
// CHECK-NEXT: zado.call @loc1()
// CHECK-NEXT: zado.call @tagged2()
// CHECK-NEXT: zado.call @tagged2()
// CHECK-LABEL: zado.func @cycle()
// CHECK-NEXT: zado.call @same2()
// CHECK-NEXT: zado.call @cycle()
module {
  zado.func @loc1() {
    "test.op"() : () -> () loc("x.zelk":1:1)
    zado.return loc("x.zelk":2:1)
  }
  zado.func @loc2() {
    "test.op"() : () -> () loc("x.zelk":9:1)
    zado.return loc("x.zelk":2:1)
  }
  zado.func @same2() {
    "test.op"() : () -> () loc("x.zelk":1:1)
    zado.return loc("x.zelk":2:1)
  }
  zado.func @inline1() {
    zado.return loc("x.zelk":2:1)
  }
  zado.func @inline2() no_inline {
    zado.return loc("x.zelk":2:1)
  }
  zado.func @ext1() attributes {external} {}
  zado.func @ext2() attributes {external} {}
  zado.func @tagged1() attributes {test.tag = 1 : i32} {
    zado.return loc("x.zelk":2:1)
  }
  zado.func @tagged2() attributes {test.tag = 2 : i32} {
    zado.return loc("x.zelk":2:1)
  }
  zado.func @tagged3() attributes {test.tag = 2 : i32} {
    zado.return loc("x.zelk":2:1)
  }
  zado.func @user() {
    zado.call @loc2() : () -> ()
    zado.call @inline2() : () -> ()
    zado.call @ext2() : () -> ()
    zado.call @same2() : () -> ()
    zado.call @tagged2() : () -> ()
    zado.call @tagged3() : () -> ()
    zado.return
  }
  zado.func @cycle() {
    zado.call @same2() : () -> ()
    zado.call @cycle() : () -> ()
    zado.return
  }
}

// -----

// Equal functions whose own locations differ are merged: the equality
// ignores them. Of three functions that agree on their first and last
// operation, the two that also agree on the one between them are merged.
// CHECK-LABEL: zado.func @user()
// CHECK-NEXT: zado.call @own1()
// CHECK-NEXT: zado.call @own1()
// CHECK-NEXT: zado.call @mid1()
// CHECK-NEXT: zado.call @mid2()
// CHECK-NEXT: zado.call @mid1()
// CHECK-NEXT: zado.call @single()
module {
  zado.func @own1() {
    "test.op"() : () -> () loc("x.zelk":1:1)
    zado.return loc("x.zelk":2:1)
  } loc("x.zelk":10:1)
  zado.func @own2() {
    "test.op"() : () -> () loc("x.zelk":1:1)
    zado.return loc("x.zelk":2:1)
  } loc("x.zelk":20:1)
  zado.func @mid1() {
    "test.op"() : () -> () loc("x.zelk":1:1)
    "test.op"() : () -> () loc("x.zelk":5:1)
    zado.return loc("x.zelk":2:1)
  }
  zado.func @mid2() {
    "test.op"() : () -> () loc("x.zelk":1:1)
    "test.op"() : () -> () loc("x.zelk":6:1)
    zado.return loc("x.zelk":2:1)
  }
  zado.func @mid3() {
    "test.op"() : () -> () loc("x.zelk":1:1)
    "test.op"() : () -> () loc("x.zelk":5:1)
    zado.return loc("x.zelk":2:1)
  }
  zado.func @single() {
    zado.return loc("x.zelk":7:1)
  }
  zado.func @user() {
    zado.call @own1() : () -> ()
    zado.call @own2() : () -> ()
    zado.call @mid1() : () -> ()
    zado.call @mid2() : () -> ()
    zado.call @mid3() : () -> ()
    zado.call @single() : () -> ()
    zado.return
  }
}
