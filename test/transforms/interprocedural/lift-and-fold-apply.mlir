// RUN: zado-opt --allow-unregistered-dialect --split-input-file --lift-and-fold-apply %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --lift-and-fold-apply --mlir-disable-threading %s | FileCheck %s

// One expression used by two operations gets one declaration at the start
// of the body. A nested scope reuses it when it does not depend on the
// nested scope's parameters, and declares its own otherwise, or when no
// enclosing scope has met the expression yet (the enclosing scope then
// declares it again when it meets it later). An expression under a
// condition, or inside a value that opens its own parameters, stays.
// CHECK-LABEL: zado.generator @scopes<N, B: scalar<bool>>()
// CHECK-NEXT: zado.param.apply "(lifted)apply_0" = [(index) -> index: @h](N)
// CHECK-NEXT: zado.param.apply "(lifted)apply_3" = [(index) -> index: @h](7)
// CHECK-NEXT: zado.param.constant = <*"(lifted)apply_0">
// CHECK-NEXT: zado.param.constant = <{{.*}}add(from_builtin(*"(lifted)apply_0"), 1))>
// CHECK-NEXT: zado.param.constant = <cond(B, apply(:(index) -> index @h, 2), 3)>
// CHECK-NEXT: "test.hold"() {v = #zado.gen<apply(
// CHECK-NEXT: zado.param.declare.region nested = <M>
// CHECK-NEXT: zado.param.apply "(lifted)apply_1" = [(index) -> index: @h](M)
// CHECK-NEXT: zado.param.apply "(lifted)apply_2" = [(index) -> index: @h](7)
// CHECK-NEXT: zado.param.constant = <*"(lifted)apply_0">
// CHECK-NEXT: zado.param.constant = <*"(lifted)apply_1">
// CHECK-NEXT: zado.param.constant = <*"(lifted)apply_2">
// CHECK-NEXT: zado.return
// CHECK-NEXT: }
// CHECK-NEXT: zado.param.constant = <*"(lifted)apply_3">
zado.generator @h(%a: index) -> index {
  zado.return %a : index
}
zado.generator @scopes<N, B: !zado.scalar<bool>>() {
  %a = zado.param.constant = <apply(:(index) -> index @h, N)>
  %b = zado.param.constant = <add(apply(:(index) -> index @h, N), 1)>
  %c = zado.param.constant = <cond(B, apply(:(index) -> index @h, 2), 3)>
  "test.hold"() {v = #zado.gen<apply(:(index) -> index @h, *(0,0))> : !zado.generator<<index>index>} : () -> ()
  zado.param.declare.region nested = <M>(%x: i32) -> i32 {
    %d = zado.param.constant = <apply(:(index) -> index @h, N)>
    %e = zado.param.constant = <apply(:(index) -> index @h, M)>
    %f = zado.param.constant = <apply(:(index) -> index @h, 7)>
    zado.return %x : i32
  }
  %g = zado.param.constant = <apply(:(index) -> index @h, 7)>
  zado.return
}

// -----

// Bound values of a binding are lifted too; names restart for each
// generator.
// CHECK-LABEL: zado.generator @binds<N, G: <index>i32>()
// CHECK-NEXT: zado.param.apply "(lifted)apply_0" = [(index) -> index: @h](N)
// CHECK-NEXT: "test.hold"() {v = #zado.bind_params<:<index>i32 G, *"(lifted)apply_0"> : i32}
zado.generator @h(%a: index) -> index {
  zado.return %a : index
}
zado.generator @binds<N, G: !zado.generator<<index> i32>>() {
  "test.hold"() {v = #zado.bind_params<:<index> i32 G, apply(:(index) -> index @h, N)>} : () -> ()
  zado.return
}

// -----

// A module without generators is left alone.
// CHECK-LABEL: func.func @plain
// CHECK-NEXT: "test.op"() {v = #zado.gen
func.func @plain() {
  "test.op"() {v = #zado.gen<apply(:(index) -> index @h, 3)> : !zado.generator<<>index>} : () -> ()
  return
}

// -----

// What one generator leaves alone tells nothing of another's: an expression
// met under a condition, or beside plain values, is lifted in the next
// generator where it stands free, whichever generators share a worker.
// CHECK-LABEL: zado.generator @guarded<N, B: scalar<bool>>()
// CHECK-NEXT: zado.param.constant = <cond(B, apply(:(index) -> index @h, N), 3)>
// CHECK-NEXT: zado.param.constant = <{{.*}}add(from_builtin(N), 1))>
// CHECK-LABEL: zado.generator @free<N>()
// CHECK-NEXT: zado.param.apply "(lifted)apply_0" = [(index) -> index: @h](N)
// CHECK-NEXT: zado.param.constant = <{{.*}}add(from_builtin(N), 1))>
// CHECK-NEXT: zado.param.constant = <{{.*}}add(from_builtin(*"(lifted)apply_0"), 1))>
// CHECK-NEXT: zado.param.constant = <*"(lifted)apply_0">
zado.generator @h(%a: index) -> index {
  zado.return %a : index
}
zado.generator @guarded<N, B: !zado.scalar<bool>>() {
  %a = zado.param.constant = <cond(B, apply(:(index) -> index @h, N), 3)>
  %b = zado.param.constant = <add(N, 1)>
  zado.return
}
zado.generator @free<N>() {
  %b = zado.param.constant = <add(N, 1)>
  %c = zado.param.constant = <add(apply(:(index) -> index @h, N), 1)>
  %d = zado.param.constant = <apply(:(index) -> index @h, N)>
  zado.return
}
