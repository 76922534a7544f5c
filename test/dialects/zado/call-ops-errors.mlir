// RUN: zado-opt --allow-unregistered-dialect %s -split-input-file -verify-diagnostics

zado.generator @g(%a: i32) {
  // The word "only" stays when there are more operands than inputs.
  // expected-error @+1 {{'zado.call' op callee expected 2 arguments but operation only has 3}}
  "zado.call"(%a, %a, %a) <{callee = #zado.symbol.constant<@f> : !zado.generator<(i32, i32) -> ()>}> : (i32, i32, i32) -> ()
  zado.return
}

// -----

zado.generator @g(%a: i32) {
  // expected-error @+1 {{'zado.call' op callee argument #0 expected type 'i64' but operation argument has type 'i32'}}
  "zado.call"(%a) <{callee = #zado.symbol.constant<@f> : !zado.generator<(i64) -> ()>}> : (i32) -> ()
  zado.return
}

// -----

zado.generator @g(%a: i32) {
  // expected-error @+1 {{'zado.call' op callee expected 1 results but operation only has 0}}
  "zado.call"(%a) <{callee = #zado.symbol.constant<@f> : !zado.generator<(i32) -> i32>}> : (i32) -> ()
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.call' op requires attribute 'callee'}}
  "zado.call"() : () -> ()
  zado.return
}

// -----

// A generator may reference a generator with parameter values; a concrete
// function, however deeply the call sits in it, may not.
zado.generator @g() {
  zado.call @h<4>() : <index>() -> ()
  zado.return
}
// expected-note @+1 {{within 'zado.func' @f}}
zado.func @f() {
  "test.wrap"() ({
    // expected-error @+1 {{'zado.call' op cannot reference generator with input parameters from within a concrete 'zado.func'}}
    zado.call @h<4>() : <index>() -> ()
  }) : () -> ()
  zado.return
}

// -----

zado.func @f(%a: i32) {
  // expected-error @+1 {{'zado.call_param' op is only allowed in generators pre-elaboration}}
  %0 = zado.call_param[(i32) -> i32: @f](%a)
  zado.return
}

// -----

// expected-note @+1 {{within 'zado.func' @f}}
zado.func @f(%a: i32) {
  // expected-error @+1 {{'zado.call_param' op cannot reference generator with input parameters from within a concrete 'zado.func'}}
  %0 = zado.call_param[(i32) -> i32: F](%a)
  zado.return
}

// -----

zado.generator @g(%a: i64) {
  // expected-error @+1 {{'zado.call_param' op failed to verify that operands match callee argument types}}
  "zado.call_param"(%a) <{callee = #zado.symbol.constant<@f> : !zado.generator<(i32) -> ()>}> : (i64) -> ()
  zado.return
}

// -----

zado.generator @g(%a: i32) {
  // expected-error @+1 {{'zado.call_param' op attribute 'callee' failed to satisfy constraint: TypedAttr instance ZADO GeneratorType wrapping a FuncType}}
  "zado.call_param"(%a) <{callee = 1 : i32}> : (i32) -> ()
  zado.return
}

// -----

zado.generator @g(%a: i32) {
  // A parameter-typed callee has no signature to call by.
  // expected-error @+1 {{expected type of callee to be FuncTypeGeneratorType}}
  %0 = zado.call_param[!zado.param<T>: F](%a)
  zado.return
}

// -----

zado.generator @g(%a: i32) {
  // expected-error @+1 {{failed to symbolize enum}}
  %0 = zado.call sometimes @f(%a) : (i32) -> i32
  zado.return
}

// -----

zado.generator @g(%f: i32) {
  // expected-error @+1 {{'zado.call_indirect' op operand #0 must be ZADO GeneratorType wrapping a FuncType, but got 'i32'}}
  "zado.call_indirect"(%f) : (i32) -> ()
  zado.return
}

// -----

zado.generator @g(%f: !zado.generator<<index> index>) {
  // expected-error @+2 {{'callee' must be ZADO GeneratorType wrapping a FuncType, but got '!zado.generator<<index>index>'}}
  zado.call_indirect %f() : <index> index
  zado.return
}

// -----

zado.generator @g(%a: i32) {
  // expected-error @+2 {{provided 2 operands but callee only has 1 to bind}}
  %0 = zado.create_closure[(i32) -> i32: @f](%a, %a)
  zado.return
}

// -----

zado.generator @g(%a: i32) {
  // expected-error @+1 {{'zado.create_closure' op result signature argument #0 type is 'i64' but expected to be 'i32'}}
  %0 = "zado.create_closure"(%a) <{callee = #zado.symbol.constant<@f> : !zado.generator<(i32, i32) -> ()>}> : (i32) -> !zado.generator<(i64) capturing -> ()>
  zado.return
}

// -----

zado.generator @g(%a: i32) {
  // expected-error @+1 {{'zado.create_closure' op has captures, so result signature must be 'capturing'}}
  %0 = "zado.create_closure"(%a) <{callee = #zado.symbol.constant<@f> : !zado.generator<(i32, i32) -> ()>}> : (i32) -> !zado.generator<(i32) -> ()>
  zado.return
}

// -----

// Without operands a capturing result passes the own check, but not the
// inferred type.
zado.generator @g() {
  // expected-error @+2 {{'zado.create_closure' op inferred type(s) '!zado.generator<() -> ()>' are incompatible with return type(s) of operation '!zado.generator<() capturing -> ()>'}}
  // expected-error @+1 {{'zado.create_closure' op failed to infer returned types}}
  %0 = "zado.create_closure"() <{callee = #zado.symbol.constant<@f> : !zado.generator<() -> ()>}> : () -> !zado.generator<() capturing -> ()>
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+2 {{expected type of callee to be FuncTypeGeneratorType}}
  %0 = zado.create_closure[!zado.param<T>: F]()
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.create_reg_stub' op throwing function not supported}}
  %0 = zado.create_reg_stub [() throws -> (): @f] : <() -> ()>
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.create_reg_stub' op result signature with output types not supported}}
  %0 = zado.create_reg_stub [() -> i32: @f] : <() -> i32>
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.create_reg_stub' op result signature has 0 arguments, but the expected count is 1}}
  %0 = zado.create_reg_stub [(i32) -> (): @f] : <() -> ()>
  zado.return
}

// -----

// The slot of a byref_result argument receives the callee's result, which
// must exist.
zado.generator @g() {
  // expected-error @+1 {{'zado.create_reg_stub' op result signature has a 'byref_result' argument but the callee has no result to write through it}}
  %0 = zado.create_reg_stub [() -> (): @f] : <(!zado.pointer<i32> byref_result) -> ()>
  zado.return
}

// -----

// A value received in a one-element memory-only struct counts as the value
// itself only when it is passed in memory.
zado.generator @g() {
  %0 = zado.create_reg_stub [(i32) -> (): @f] : <(!zado.pointer<!zado.struct<(i32) memoryOnly>> mut) -> ()>
  // expected-error @+1 {{'zado.create_reg_stub' op result signature argument #0 type is '!zado.pointer<struct<(i32) memoryOnly>>' but callee signature argument is 'i32'}}
  %1 = zado.create_reg_stub [(i32) -> (): @f] : <(!zado.pointer<!zado.struct<(i32) memoryOnly>> read) -> ()>
  zado.return
}

// -----

zado.generator @g(%p: !zado.pointer<i32>) {
  // expected-error @+1 {{'zado.closure.init' op expected symbols to match number of capture types}}
  %0 = "zado.closure.init"(%p) <{funcTypeGenerator = !zado.generator<() -> ()>, functionType = () -> (), inlineLevel = 0 : i32, inputParams = #zado<param.decls[]>, moveOrCopyCaptureSymbols = []}> ({
    zado.return
  }) : (!zado.pointer<i32>) -> !zado.closure<@g, "c" trivial>
  zado.return
}

// -----

zado.generator @g(%p: !zado.pointer<i32>) {
  // expected-error @+1 {{'zado.closure.init' op expected symbol constant attribute or unit attribute}}
  %0 = "zado.closure.init"(%p) <{funcTypeGenerator = !zado.generator<() -> ()>, functionType = () -> (), inlineLevel = 0 : i32, inputParams = #zado<param.decls[]>, moveOrCopyCaptureSymbols = [#zado.symbol.constant<@f> : !zado.generator<() -> ()>]}> ({
    zado.return
  }) : (!zado.pointer<i32>) -> !zado.closure<@g, "c" trivial>
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.closure.init' op number of capture names doesn't match number of capture types, names: ["a", "b"], types: [i32]}}
  %0 = zado.closure.init() () {
    zado.return
  } : (), !zado.closure<@g, "c" trivial> {captureNames = ["a", "b"], captureTypes = [i32]}
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.closure.init' op expected register passable closure type if type is not a pointer}}
  %0 = zado.closure.init() () {
    zado.return
  } : (), !zado.closure<@g, "c" escaping>
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.closure.init' op expected escaping/nonescaping closure type if type is a pointer}}
  %0 = zado.closure.init() () {
    zado.return
  } : (), !zado.pointer<!zado.closure<@g, "c" trivial>>
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.closure.init' op expected closure type}}
  %0 = zado.closure.init() () {
    zado.return
  } : (), !zado.pointer<i32>
  zado.return
}

// -----

zado.generator @g(%p: !zado.pointer<i32>) {
  // expected-error @+1 {{expected 2 or 3 symbols}}
  %0 = zado.closure.init(%p[@a]) () {
    zado.return
  } : (!zado.pointer<i32>), !zado.closure<@g, "c" trivial>
  zado.return
}

// -----

zado.generator @g(%p: !zado.pointer<i32>) {
  %0 = zado.closure.init(%p, %p, %p) () {
    zado.return
  // expected-error @+1 {{expected symbols to match number of capture types}}
  } : (!zado.pointer<i32>, !zado.pointer<i32>), !zado.closure<@g, "c" trivial>
  zado.return
}

// -----

zado.generator @g() {
  %0 = zado.closure.init() <N -> M>() {
  // expected-error @-1 {{invalid result parameters}}
    zado.return
  } : (), !zado.closure<@g, "c" trivial>
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{'zado.cost_of' op result #3 must be index, but got 'i32'}}
  %0:8 = "zado.cost_of"() <{callee = #zado.symbol.constant<@f> : !zado.generator<() -> ()>}> : () -> (index, index, index, i32, index, index, index, index)
  zado.return
}

// -----

zado.generator @g() {
  // expected-error @+1 {{callee parameter type must be a func type generator type. Got '!zado.func<() -> ()>'}}
  %0:8 = zado.cost_of[!zado.func<() -> ()>: F]
  zado.return
}
