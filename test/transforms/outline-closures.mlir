// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --pass-pipeline='builtin.module(outline-closures)' %s | FileCheck %s
// RUN: echo | zado-opt --pass-pipeline='builtin.module(outline-closures)' --dump-pass-pipeline -o /dev/null 2>&1 | FileCheck %s --check-prefix=PIPELINE
// After verify-parameters the generators its simplification left as they
// were are outlined from the walks it kept: the output is the same.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --pass-pipeline='builtin.module(verify-parameters{simplify=true},outline-closures)' %s | FileCheck %s

// PIPELINE: outline-closures{debug-build=false}

// Regions become generators named after the top-level generator and their
// parameter, standing before it, inner ones first. A region that captures
// nothing is declared by its plain symbol; captured values travel through
// context variables whose numbers run on across one generator's regions.
// CHECK-LABEL: zado.generator @top_plain(%arg0: i32) attributes {sourceName = "plain"} {
// CHECK-LABEL: zado.generator @top_inner(%arg0: i32) capturing attributes {sourceName = "inner"} {
// CHECK-NEXT: %[[A:.*]] = pop.compiler.global_load "top_context_var_0" : i32
// CHECK-NEXT: "test.use"(%[[A]], %[[A]])
// CHECK-LABEL: zado.generator @top_outer(%arg0: i32) capturing attributes {sourceName = "outer"} {
// CHECK-NEXT: %[[B:.*]] = pop.compiler.global_load "top_context_var_1" : i32
// CHECK-NEXT: pop.compiler.global_store "top_context_var_0", %[[B]] : i32
// CHECK-NEXT: zado.param.declare inner: (i32) capturing -> () = <@top_inner>
// CHECK-LABEL: zado.generator @top() {
// CHECK-NEXT: %[[X:.*]] = "test.value"
// CHECK-NEXT: zado.param.declare plain: (i32) -> () = <@top_plain>
// CHECK-NEXT: pop.compiler.global_store "top_context_var_1", %[[X]] : i32
// CHECK-NEXT: zado.param.declare outer: (i32) capturing -> () = <@top_outer>
// CHECK-NEXT: zado.return
zado.generator @top() {
  %x = "test.value"() : () -> i32
  zado.param.declare.region plain = (%y: i32) {
    zado.return
  }
  zado.param.declare.region outer = (%y: i32) capturing {
    zado.param.declare.region inner = (%z: i32) capturing {
      "test.use"(%x, %x) : (i32, i32) -> ()
      zado.return
    }
    zado.return
  }
  zado.return
}

// -----

// A lifetime marker in the region that names a captured value loses that
// operand and stays.
// CHECK-LABEL: zado.generator @life_r(
// CHECK-NEXT: %[[P:.*]] = pop.compiler.global_load "life_context_var_0"
// CHECK-NEXT: pop.stack_alloc.lifetime.start()
// CHECK-NEXT: "test.use"(%[[P]])
zado.generator @life() {
  %p = pop.stack_allocation 1 x i32 marked
  zado.param.declare.region r = () capturing {
    pop.stack_alloc.lifetime.start(%p) : !zado.pointer<i32>
    "test.use"(%p) : (!zado.pointer<i32>) -> ()
    zado.return
  }
  zado.return
}

// -----

// A region that is not capturing may not use outer values; a captured none
// is refused.
zado.generator @noncapturing() {
  // expected-note @+1 {{captured value defined here}}
  %x = "test.value"() : () -> i32
  // expected-error @+1 {{nested function is marked as @noncapturing, but it captures values}}
  zado.param.declare.region r = () {
    // expected-note @+1 {{use of captured value here}}
    "test.use"(%x) : (i32) -> ()
    zado.return
  }
  zado.return
}

// -----

zado.generator @none_capture() {
  // expected-note @+1 {{captured value defined here}}
  %n = zado.param.constant: !zado.none = <#zado.none>
  // expected-error @+1 {{we do not expect the capturing of None type.}}
  zado.param.declare.region r = () capturing {
    "test.use"(%n) : (!zado.none) -> ()
    zado.return
  }
  zado.return
}
