// RUN: zado-opt --allow-unregistered-dialect %s -split-input-file -verify-diagnostics

zado.generator @g() {
  // expected-error @+1 {{'zado.param.declare.region' op LLVMArgMetadataArray size does not equal number of arguments, got 2}}
  zado.param.declare.region n = (%a: i32, %b: i32, %c: i32) {
    zado.return
  } {LLVMArgMetadataArray = [{}, {}]}
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.param.declare.region' op entry block must have 1 arguments to match function signature}}
  "zado.param.declare.region"() <{funcTypeGenerator = !zado.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #zado<param.decls[]>, paramDecl = #zado<param.decl n : !zado.generator<(i32) -> ()>>, sourceName = "n"}> ({
    zado.return
  }) : () -> ()
  zado.return
}

// -----

zado.generator @g() {
  zado.param.declare.region n = <N -> M>() {
  // expected-error @-1 {{invalid result parameters}}
    zado.return
  }
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.param.apply' op callee signature must be concrete}}
  zado.param.apply a = [<index>(index) -> index: @h](1)
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{wrong ZADO type}}
  zado.param.apply a = [index: 3]()
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{expected callee to have 1 result}}
  zado.param.apply a = [(index) -> (): @h](1)
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{expected ','}}
  zado.param.apply a = [(index, index, index) -> index: @h](1, 2)
  zado.return
}

// -----

// expected-note @+1 {{within 'zado.func' @f}}
zado.func @f() {
  // expected-error @+1 {{'zado.param.apply' op cannot reference generator with input parameters from within a concrete 'zado.func'}}
  zado.param.apply a = [(index) -> index: @h<4>](1)
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.param.assert' op attribute 'cond' failed to satisfy constraint: TypedAttr instance !zado.scalar<bool>}}
  "zado.param.assert"() <{cond = true, message = "m" : !zado.string}> : () -> ()
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.param.assert' op requires attribute 'cond'}}
  "zado.param.assert"() <{message = "m" : !zado.string}> : () -> ()
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.param.assert' op attribute 'message' failed to satisfy constraint: TypedAttr instance String type for parameters}}
  "zado.param.assert"() <{cond = #zado.param.decl.ref<"B"> : !zado.scalar<bool>, message = 1 : index}> : () -> ()
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.param.if' op requires attribute 'cond'}}
  "zado.param.if"() ({
    zado.param.yield
  }, {
    zado.param.yield
  }) : () -> ()
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.param.if' op region #0 ('thenRegion') failed to verify constraint: region with 1 blocks}}
  zado.param.if <B> {
    zado.param.yield
  ^bb1:
    zado.param.yield
  } else {
    zado.param.yield
  }
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.param.if' op unexpected empty block}}
  zado.param.if <B> {
  ^bb0:
  } else {
    zado.param.yield
  }
  zado.return
}

// -----

zado.generator @g() {
  zado.param.if <B> {
    zado.param.yield
  } else {
    zado.param.yield
  // expected-error @+1 {{'zado.param.if' op attribute 'thenIsolated' failed to satisfy constraint: unit attribute}}
  } {thenIsolated = 1 : i32}
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.param.yield' op expects parent op to be one of 'zado.param.if, zado.param.for'}}
  zado.param.yield
}

// -----

zado.generator @g(%a: i32) {
  // expected-note @+1 {{to end of parent operation here}}
  zado.param.for i in 0
      has_next :!zado.generator<(index) -> !zado.scalar<bool>> @hn
      get_next_iter :!zado.generator<(!zado.pointer<index> read_mem) -> index> @nx {
    zado.param.for.break
  } else {
    // expected-error @+1 {{'zado.param.yield' op specifies 1 branch inputs but target expected 0 along control-flow edge from here}}
    zado.param.yield %a : i32
  }
  zado.return
}

// -----

zado.generator @g(%a: i32) {
  // expected-error @+1 {{'zado.param.for' op has 0 operands but 1 results; it should be the same}}
  %0 = "zado.param.for"() <{getNextIter = #zado.symbol.constant<@nx> : !zado.generator<(!zado.pointer<index> read_mem) -> index>, hasNext = #zado.symbol.constant<@hn> : !zado.generator<(index) -> !zado.scalar<bool>>, initial = 0 : index, paramDecl = #zado<param.decl i : index>}> ({
    zado.param.for.break %a : i32
  }, {
    zado.param.yield %a : i32
  }) : () -> i32
  zado.return
}

// -----

zado.generator @g(%a: i32) {
  // Only the first missing property is reported.
  // expected-error @+1 {{'zado.param.for' op requires attribute 'hasNext'}}
  "zado.param.for"() <{getNextIter = #zado.symbol.constant<@nx> : !zado.generator<(!zado.pointer<index> read_mem) -> index>, initial = 0 : index}> ({
    zado.param.for.break
  }, {
    zado.param.yield
  }) : () -> ()
  zado.return
}

// -----

zado.generator @g(%a: i32) {
  // expected-error @+1 {{'zado.param.for' op attribute 'hasNext' failed to satisfy constraint: TypedAttr instance ZADO GeneratorType wrapping a FuncType}}
  "zado.param.for"() <{getNextIter = #zado.symbol.constant<@nx> : !zado.generator<(!zado.pointer<index> read_mem) -> index>, hasNext = 0 : index, initial = 0 : index, paramDecl = #zado<param.decl i : index>}> ({
    zado.param.for.break
  }, {
    zado.param.yield
  }) : () -> ()
  zado.return
}

// -----

zado.generator @g() {
  zado.param.for i in 0
      has_next :!zado.generator<(index) -> !zado.scalar<bool>> @hn
      get_next_iter :!zado.generator<(!zado.pointer<index> read_mem) -> index> @nx {
    zado.param.for.break
  } else {
    zado.param.yield
  // expected-error @+1 {{'zado.param.for' op attribute 'bodyIsolated' failed to satisfy constraint: unit attribute}}
  } {bodyIsolated = 0 : i32}
  zado.return
}

// -----

// expected-note @+1 {{see invalid parent here}}
zado.func @f() {
  // expected-error @+1 {{'zado.param.for.continue' op expected parent operation to be a control-flow operation but got 'zado.func'}}
  zado.param.for.continue
}
