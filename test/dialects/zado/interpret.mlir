// Both interpreters run zado calls, closures, returns, constants and data
// operations to the same results and errors.
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter=engine=comptime -o /dev/null
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter=engine=frame -o /dev/null

// A call takes the two values its callee returns; a closure without
// captures is its callee, and calling it indirectly calls the callee.
// expected-remark @+1 {{results: 49 : index, 7 : index, 16 : index}}
zado.func @calls(%a: index, %b: index) -> (index, index, index) attributes {test.interpret = [3 : index, 4 : index]} {
  %c = index.add %a, %b
  %d:2 = zado.call @square(%c) : (index) -> (index, index)
  %f = zado.create_closure[(index) -> (index, index): @square]()
  %e:2 = zado.call_indirect %f(%b) : (index) -> (index, index)
  zado.return %d#0, %d#1, %e#0 : index, index, index
}
zado.func @square(%a: index) -> (index, index) {
  %d = index.mul %a, %a
  zado.return %d, %a : index, index
}

// -----

// expected-remark @+1 {{results: 7 : index, #zado<simd true> : !zado.scalar<bool>, 30 : index}}
zado.func @values() -> (index, !zado.scalar<bool>, index) attributes {test.interpret = []} {
  %c = zado.param.constant = <7>
  %t = zado.is_run_in_comptime_interpreter : !zado.scalar<bool>
  // Neither assertion stops anything at compile time.
  zado.codegen.reachable <0>, "never"
  zado.codegen.reachable <N>, "maybe"
  %l:3 = zado.source_loc[-1]
  zado.return %c, %t, %l#0 : index, !zado.scalar<bool>, index
}

// -----

// Struct and variant values are built and taken apart.
// expected-remark @+1 {{results: #zado.struct<2, 9> : !zado.struct<(index, index)>, 2 : index, #zado<simd true> : !zado.scalar<bool>, 9 : index}}
zado.func @data(%a: index, %b: index) -> (!zado.struct<(index, index)>, index, !zado.scalar<bool>, index) attributes {test.interpret = [1 : index, 2 : index]} {
  %s = zado.struct.create(%a, %b) : !zado.struct<(index, index)>
  %e = zado.struct.extract %s[1] : !zado.struct<(index, index)>
  %n = index.constant 9
  %r = zado.struct.replace %n, %s[1] : !zado.struct<(index, index)>
  %r2 = zado.struct.replace %e, %r[0] : !zado.struct<(index, index)>
  %v = zado.variant.create %n, 1 : <i32, index>
  %is = zado.variant.is %v, 1 : <i32, index>
  %g = zado.variant.get %v, 1 : !zado.variant<i32, index>
  %rb = zado.rebind %g : index to index
  zado.return %r2, %e, %is, %rb : !zado.struct<(index, index)>, index, !zado.scalar<bool>, index
}

// -----

// Loads, stores, then additions, comparisons, divisions, multiplications,
// multiply-adds and the rest; constants, terminators and calls up to two
// levels deep are not counted themselves.
// expected-remark @+1 {{results: 2 : index, 1 : index, 1 : index, 1 : index, 0 : index, 1 : index, 0 : index, 2 : index}}
zado.func @cost() -> (index, index, index, index, index, index, index, index) attributes {test.interpret = []} {
  %c:8 = zado.cost_of[() -> (): @counted]
  zado.return %c#0, %c#1, %c#2, %c#3, %c#4, %c#5, %c#6, %c#7 : index, index, index, index, index, index, index, index
}
zado.func @counted() {
  %a = index.constant 1
  %b = index.add %a, %a
  %c = index.cmp slt(%a, %b)
  %one = llvm.mlir.constant(1 : i64) : i64
  %p = llvm.alloca %one x i64 : (i64) -> !llvm.ptr
  llvm.store %one, %p : i64, !llvm.ptr
  zado.call @callee(%p) : (!llvm.ptr) -> ()
  zado.return
}
zado.func @callee(%p: !llvm.ptr) {
  %a = index.constant 3
  %l = llvm.load %p : !llvm.ptr -> i64
  %m = index.mul %a, %a
  zado.call @deeper(%p) : (!llvm.ptr) -> ()
  zado.return
}
zado.func @deeper(%p: !llvm.ptr) {
  %l = llvm.load %p : !llvm.ptr -> i64
  // Two calls deep: counted as an operation of no kind.
  zado.call @deepest() : () -> ()
  zado.return
}
zado.func @deepest() {
  %l = index.constant 1
  %m = index.mul %l, %l
  zado.return
}

// -----

// expected-error @+1 {{failed to interpret function @capturing}}
zado.func @capturing(%a: index) -> index attributes {test.interpret = [1 : index]} {
  // expected-note @+2 {{failed to interpret operation zado.create_closure}}
  // expected-note @+1 {{TODO: cannot form a closure at compile time}}
  %f = zado.create_closure[(index, index) -> index: @add](%a)
  %r = zado.call_indirect %f(%a) : (index) capturing -> index
  zado.return %r : index
}
zado.func @add(%a: index, %b: index) -> index {
  %c = index.add %a, %b
  zado.return %c : index
}
