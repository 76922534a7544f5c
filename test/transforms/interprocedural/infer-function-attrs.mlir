// RUN: zado-opt --allow-unregistered-dialect --split-input-file --infer-function-attrs %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --infer-function-attrs --mlir-disable-threading %s | FileCheck %s

// A barrier makes its function convergent, and every direct or indirect
// caller; a function already marked convergent passes it on without one.
// CHECK-LABEL: zado.func @barrier() attributes {convergent}
// CHECK-LABEL: zado.func @caller() attributes {convergent}
// CHECK-LABEL: zado.func @outer() attributes {convergent}
// CHECK-LABEL: zado.func @marked() attributes {convergent}
// CHECK-LABEL: zado.func @marked_caller() attributes {convergent}
// CHECK-LABEL: zado.func @plain() {
module {
  zado.func @barrier() {
    nvvm.barrier0
    zado.return
  }
  zado.func @caller() {
    zado.call @barrier() : () -> ()
    zado.return
  }
  zado.func @outer() {
    zado.call @caller() : () -> ()
    zado.return
  }
  zado.func @marked() attributes {convergent} {
    zado.return
  }
  zado.func @marked_caller() {
    zado.call @marked() : () -> ()
    zado.return
  }
  zado.func @plain() {
    zado.call @other() : () -> ()
    zado.return
  }
  zado.func @other() {
    zado.return
  }
}

// -----

// Mutual recursion: a barrier in one member reaches the other.
// CHECK-LABEL: zado.func @ping() attributes {convergent}
// CHECK-LABEL: zado.func @pong() attributes {convergent}
module {
  zado.func @ping() {
    zado.call @pong() : () -> ()
    zado.return
  }
  zado.func @pong() {
    zado.call @ping() : () -> ()
    nvvm.barrier0
    zado.return
  }
}

// -----

// A convergent LLVM intrinsic counts, also under its name before LLVM's
// upgrade; an intrinsic that is not convergent, or a name that is no
// intrinsic, does not.
// CHECK-LABEL: zado.func @sync() attributes {convergent}
// CHECK-LABEL: zado.func @old_sync() attributes {convergent}
// CHECK-LABEL: zado.func @smax(
// CHECK-NOT: convergent
// CHECK-LABEL: zado.func @unknown() {
module {
  zado.func @sync() {
    pop.call_llvm_intrinsic "llvm.nvvm.barrier.cta.sync.aligned.all", () : () -> ()
    zado.return
  }
  zado.func @old_sync() {
    pop.call_llvm_intrinsic "llvm.nvvm.barrier0", () : () -> ()
    zado.return
  }
  zado.func @smax(%a: !zado.scalar<si32>) {
    %0 = pop.call_llvm_intrinsic "llvm.smax", (%a, %a) : (!zado.scalar<si32>, !zado.scalar<si32>) -> !zado.scalar<si32>
    zado.return
  }
  zado.func @unknown() {
    pop.call_llvm_intrinsic "llvm.not.an.intrinsic", () : () -> ()
    zado.return
  }
}

// -----

// A call through another call operation propagates convergence too: code
// moved across it would no longer run in step with the barrier.
// CHECK-LABEL: zado.func @leaf() async attributes {convergent}
// CHECK-LABEL: zado.func @through_invoke() attributes {convergent}
module {
  zado.func @leaf() async {
    nvvm.barrier0
    zado.return
  }
  zado.func @through_invoke() {
    %h = co.invoke[!zado.generator<() async -> ()>: @leaf]()
    co.await %h : (!co.routine) -> ()
    zado.return
  }
}

// -----

// A declaration marked convergent, with no barrier or intrinsic anywhere in
// the module, makes its callers convergent.
// CHECK-LABEL: zado.func @caller() attributes {convergent}
module {
  zado.func @sync() attributes {convergent, external} {}
  zado.func @caller() {
    zado.call @sync() : () -> ()
    zado.return
  }
}
