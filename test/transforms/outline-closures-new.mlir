// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(outline-closures-new)' %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(outline-closures-new{debug-build=true})' --dump-pass-pipeline %s -o /dev/null 2>&1 | FileCheck %s --check-prefix=PIPELINE

// PIPELINE: outline-closures-new{debug-build=true}

// An escaping closure: its struct is allocated on the heap and filled
// field by field, a capture held in memory through its move function
// (called with source and destination), a plain capture by a store. The
// body reads the first from its field's address and loads the second. The
// struct generator gets the instance type, and its witnesses name the new
// body, move, copy and del generators; the closure type becomes the
// struct everywhere.
// CHECK-LABEL: zado.struct.generator @"g::c" = struct_inst<"g::c"(p: i32, a: i32) memoryOnly> {
// CHECK: zado.witness "call" : {{.*}} = @g_c
// CHECK: zado.witness "del" : {{.*}} = @g__del__c
// CHECK: zado.witness "move" : {{.*}} = @g__move__c
// CHECK: zado.witness "copy" : {{.*}} = @g__copy__c
// CHECK-LABEL: zado.generator @g_c(%arg0: !zado.pointer<struct<(i32, i32) memoryOnly>> read_mem, %arg1: i32) -> i32 attributes {sourceName = "c"} {
// CHECK-NEXT: %[[P:.*]] = zado.struct.gep %arg0[0]
// CHECK-NEXT: %[[AF:.*]] = zado.struct.gep %arg0[1]
// CHECK-NEXT: %[[A:.*]] = pop.load %[[AF]]
// A lifetime marker of captures only goes; one of others keeps them.
// CHECK-NEXT: %[[OWN:.*]] = pop.stack_allocation
// CHECK-NEXT: pop.stack_alloc.lifetime.start(%[[OWN]])
// CHECK-NEXT: "test.use"(%[[P]], %[[A]], %[[OWN]])
// CHECK-NOT: lifetime
// CHECK: zado.return %arg1
// The move method moves each field from its first argument to its second.
// CHECK-LABEL: zado.generator @g__move__c(%arg0: !zado.pointer<struct<(i32, i32) memoryOnly>> deinit_mem, %arg1: !zado.pointer<struct<(i32, i32) memoryOnly>> byref_result) -> !zado.none
// CHECK-NEXT: %[[TO:.*]] = zado.struct.gep %arg1[0]
// CHECK-NEXT: %[[FROM:.*]] = zado.struct.gep %arg0[0]
// CHECK-NEXT: zado.call_param[{{.*}}: @mv](%[[FROM]], %[[TO]])
// CHECK-NEXT: %[[TO1:.*]] = zado.struct.gep %arg1[1]
// CHECK-NEXT: %[[FROM1:.*]] = zado.struct.gep %arg0[1]
// CHECK-NEXT: %[[V:.*]] = pop.load %[[FROM1]]
// CHECK-NEXT: pop.store %[[V]], %[[TO1]]
// CHECK-NEXT: %[[NONE:.*]] = zado.param.constant: none
// CHECK-NEXT: zado.return %[[NONE]]
// CHECK-LABEL: zado.generator @g__copy__c(%arg0: !zado.pointer<struct<(i32, i32) memoryOnly>> read_mem,
// CHECK: zado.call_param[{{.*}}: @cp]
// CHECK-LABEL: zado.generator @g__del__c(%arg0: !zado.pointer<struct<(i32, i32) memoryOnly>> deinit_mem) -> !zado.none
// CHECK-NEXT: %[[F:.*]] = zado.struct.gep %arg0[0]
// CHECK-NEXT: zado.call_param[{{.*}}: @dl](%[[F]])
// CHECK-LABEL: zado.generator @g(
// CHECK-NEXT: %[[P:.*]] = pop.stack_allocation 1 x i32 marked
// CHECK-NEXT: %[[SIZE:.*]] = zado.param.constant = <get_sizeof(struct<(i32, i32) memoryOnly>, current_target())>
// CHECK-NEXT: %[[ALIGN:.*]] = zado.param.constant = <get_alignof(struct<(i32, i32) memoryOnly>, current_target())>
// CHECK-NEXT: %[[S:.*]] = pop.aligned_alloc %[[ALIGN]], %[[SIZE]] : <struct<(i32, i32) memoryOnly>>
// CHECK-NEXT: %[[F0:.*]] = zado.struct.gep %[[S]][0]
// CHECK-NEXT: zado.call_param[{{.*}}: @mv](%[[P]], %[[F0]])
// CHECK-NEXT: %[[F1:.*]] = zado.struct.gep %[[S]][1]
// CHECK-NEXT: pop.store %arg0, %[[F1]]
// CHECK-NEXT: "test.use"(%[[S]]) : (!zado.pointer<struct<(i32, i32) memoryOnly>>) -> ()
zado.struct.generator @"g::c" = !zado.struct_inst<"g::c"> {
  zado.conformance @closure {
    zado.witness "call" : !zado.generator<(i32) -> i32> = #zado.closure.symbol<@g, "c", #zado.closure_method<call>, <>> : !zado.generator<(i32) -> i32>
    zado.witness "del" : !zado.generator<(i32) -> i32> = #zado.closure.symbol<@g, "c", #zado.closure_method<del>, <>> : !zado.generator<(i32) -> i32>
    zado.witness "move" : !zado.generator<(i32) -> i32> = #zado.closure.symbol<@g, "c", #zado.closure_method<move>, <>> : !zado.generator<(i32) -> i32>
    zado.witness "copy" : !zado.generator<(i32) -> i32> = #zado.closure.symbol<@g, "c", #zado.closure_method<copy>, <>> : !zado.generator<(i32) -> i32>
  }
}
zado.generator @g(%a: i32) {
  %p = pop.stack_allocation 1 x i32 marked
  %c = zado.closure.init(%p[@cp, @mv, @dl move], %a) (%y: i32) -> i32 {
    %own = pop.stack_allocation 1 x i8 marked
    pop.stack_alloc.lifetime.start (%p) : !zado.pointer<i32>
    pop.stack_alloc.lifetime.start (%p, %own) : !zado.pointer<i32>, !zado.pointer<i8>
    "test.use"(%p, %a, %own) : (!zado.pointer<i32>, i32, !zado.pointer<i8>) -> ()
    pop.stack_alloc.lifetime.end (%p) : !zado.pointer<i32>
    zado.return %y : i32
  } : (!zado.pointer<i32>, i32), !zado.pointer<!zado.closure<@g, "c" escaping>> {captureNames = ["p", "a"], captureTypes = [i32, i32]}
  "test.use"(%c) : (!zado.pointer<!zado.closure<@g, "c" escaping>>) -> ()
  zado.return
}

// -----

// A trivial closure is a value: the body extracts its captures from a
// by-value self argument and no methods are made. A capture held in memory
// without a function to initialise its field is copied by a load and a
// store; its move method moves it with its move function. A closure
// without captures still gets a self argument, a body generator and its
// methods, and stands on the stack. An inner closure is outlined first;
// a name already taken gets a number.
// CHECK-LABEL: zado.struct.generator @"g::t" = struct_inst<"g::t"(a: i32, b: i64)> {
// CHECK: zado.witness "call" : (!zado.struct<(i32, i64)>) -> i32 = @g_t_0
// CHECK-LABEL: zado.generator @g_t() {
// CHECK-LABEL: zado.generator @g_t_0(%arg0: !zado.struct<(i32, i64)>) -> i32 attributes {sourceName = "t"} {
// CHECK-NEXT: %[[A:.*]] = zado.struct.extract %arg0[0]
// CHECK-NEXT: %[[B:.*]] = zado.struct.extract %arg0[1]
// CHECK-NEXT: "test.use"(%[[B]])
// CHECK-NEXT: zado.return %[[A]]
// CHECK-NOT: __t
// CHECK-LABEL: zado.generator @g_m(
// CHECK-LABEL: zado.generator @g__move__m(
// CHECK-NEXT: %[[TO:.*]] = zado.struct.gep %arg1[0]
// CHECK-NEXT: %[[FROM:.*]] = zado.struct.gep %arg0[0]
// CHECK-NEXT: zado.call_param[{{.*}}: @mv](%[[FROM]], %[[TO]])
// CHECK-LABEL: zado.generator @g_inner(%arg0: !zado.pointer<struct<() memoryOnly>> read_mem)
// CHECK-LABEL: zado.generator @g_n(%arg0: !zado.pointer<struct<() memoryOnly>> read_mem)
// CHECK-NEXT: %[[I:.*]] = pop.stack_allocation 1 x struct<() memoryOnly> marked
// CHECK-NEXT: "test.use"(%[[I]])
// CHECK-LABEL: zado.generator @g__move__n(
// CHECK-NEXT: %[[NONE:.*]] = zado.param.constant: none
// CHECK-NEXT: zado.return %[[NONE]]
// CHECK-LABEL: zado.generator @g(
// CHECK-NEXT: %[[S:.*]] = pop.stack_allocation 1 x struct<(i32, i64)> marked
// CHECK-NEXT: %[[F0:.*]] = zado.struct.gep %[[S]][0]
// CHECK-NEXT: pop.store %arg0, %[[F0]]
// CHECK-NEXT: %[[F1:.*]] = zado.struct.gep %[[S]][1]
// CHECK-NEXT: pop.store %arg1, %[[F1]]
// CHECK-NEXT: %[[T:.*]] = pop.load %[[S]] : !zado.pointer<struct<(i32, i64)>>
// CHECK-NEXT: %[[M:.*]] = pop.stack_allocation 1 x struct<(i32, i32) memoryOnly> marked
// CHECK-NEXT: %[[M0:.*]] = zado.struct.gep %[[M]][0]
// CHECK-NEXT: %[[PV:.*]] = pop.load %arg2 : !zado.pointer<i32>
// CHECK-NEXT: pop.store %[[PV]], %[[M0]]
// CHECK-NEXT: %[[M1:.*]] = zado.struct.gep %[[M]][1]
// CHECK-NEXT: zado.call_param[{{.*}}: @cp](%arg3, %[[M1]])
// CHECK: %[[N:.*]] = pop.stack_allocation 1 x struct<() memoryOnly> marked
// CHECK: "test.use"(%[[T]], %{{.*}}, %[[N]]) : (!zado.struct<(i32, i64)>,
zado.struct.generator @"g::t" = !zado.struct_inst<"g::t"> {
  zado.conformance @closure {
    zado.witness "call" : !zado.generator<() -> i32> = #zado.closure.symbol<@g, "t", #zado.closure_method<call>, <>> : !zado.generator<() -> i32>
  }
}
zado.struct.generator @"g::m" = !zado.struct_inst<"g::m"> {
  zado.conformance @closure {
    zado.witness "call" : !zado.generator<() -> ()> = #zado.closure.symbol<@g, "m", #zado.closure_method<call>, <>> : !zado.generator<() -> ()>
    zado.witness "move" : !zado.generator<() -> ()> = #zado.closure.symbol<@g, "m", #zado.closure_method<move>, <>> : !zado.generator<() -> ()>
  }
}
zado.struct.generator @"g::n" = !zado.struct_inst<"g::n"> {
  zado.conformance @closure {
    zado.witness "call" : !zado.generator<() -> ()> = #zado.closure.symbol<@g, "n", #zado.closure_method<call>, <>> : !zado.generator<() -> ()>
    zado.witness "move" : !zado.generator<() -> ()> = #zado.closure.symbol<@g, "n", #zado.closure_method<move>, <>> : !zado.generator<() -> ()>
  }
}
zado.struct.generator @"g::inner" = !zado.struct_inst<"g::inner"> {
  zado.conformance @closure {
    zado.witness "call" : !zado.generator<() -> ()> = #zado.closure.symbol<@g, "inner", #zado.closure_method<call>, <>> : !zado.generator<() -> ()>
  }
}
zado.generator @g_t() {
  zado.return
}
zado.generator @g(%a: i32, %b: i64, %p: !zado.pointer<i32>, %q: !zado.pointer<i32>) {
  %t = zado.closure.init(%a, %b) () -> i32 {
    "test.use"(%b) : (i64) -> ()
    zado.return %a : i32
  } : (i32, i64), !zado.closure<@g, "t" trivial> {captureNames = ["a", "b"], captureTypes = [i32, i64]}
  %m = zado.closure.init(%p[@mv, @dl], %q[@cp, @mv, @dl]) () {
    zado.return
  } : (!zado.pointer<i32>, !zado.pointer<i32>), !zado.pointer<!zado.closure<@g, "m" nonescaping>> {captureNames = ["p", "q"], captureTypes = [i32, i32]}
  %n = zado.closure.init() () {
    %i = zado.closure.init() () {
      zado.return
    } : (), !zado.pointer<!zado.closure<@g, "inner" nonescaping>>
    "test.use"(%i) : (!zado.pointer<!zado.closure<@g, "inner" nonescaping>>) -> ()
    zado.return
  } : (), !zado.pointer<!zado.closure<@g, "n" nonescaping>>
  "test.use"(%t, %m, %n) : (!zado.closure<@g, "t" trivial>, !zado.pointer<!zado.closure<@g, "m" nonescaping>>, !zado.pointer<!zado.closure<@g, "n" nonescaping>>) -> ()
  zado.return
}

// -----

// A parameter of the enclosing generator that a capture's type names
// becomes an input parameter of the struct generator and of the body
// generator, and the call symbol passes it on; one nothing names does not.
// CHECK-LABEL: zado.struct.generator @"h::c"<N> = struct_inst<"h::c"(a: array<N, i32>)> {
// CHECK: zado.witness "call" : (!zado.struct<(array<N, i32>)>) -> () = @h_c<N>
// CHECK-LABEL: zado.generator @h_c<N>(%arg0: !zado.struct<(array<N, i32>)>)
// CHECK-LABEL: zado.generator @h<N, M>(
zado.struct.generator @"h::c" = !zado.struct_inst<"h::c"> {
  zado.conformance @closure {
    zado.witness "call" : !zado.generator<() -> ()> = #zado.closure.symbol<@h, "c", #zado.closure_method<call>, <>> : !zado.generator<() -> ()>
  }
}
zado.generator @h<N: index, M: index>(%a: !pop.array<N, i32>) {
  %c = zado.closure.init(%a) () {
    "test.use"(%a) : (!pop.array<N, i32>) -> ()
    zado.return
  } : (!pop.array<N, i32>), !zado.closure<@h, "c" trivial> {captureNames = ["a"], captureTypes = [!pop.array<N, i32>]}
  "test.use"(%c) : (!zado.closure<@h, "c" trivial>) -> ()
  zado.return
}

// -----

// Generators without a closure of their own are rewritten wherever they
// name one, however deep: in an argument's pointee, in a result inside a
// nested region, in a closure symbol of a plain attribute. One that names
// none stays as it is.
// CHECK-LABEL: zado.generator @plain(%arg0: i32) {
// CHECK-NEXT: "test.use"(%arg0) : (i32) -> ()
// CHECK-LABEL: zado.generator @g_t(%arg0: !zado.struct<(i32)>) -> i32
// CHECK-LABEL: zado.generator @byArgument(%arg0: !zado.pointer<struct<(i32)>>) {
// CHECK-NEXT: "test.use"(%arg0) : (!zado.pointer<struct<(i32)>>) -> ()
// CHECK-LABEL: zado.generator @byNestedResult() {
// CHECK: "test.make"() : () -> !zado.pointer<struct<(i32)>>
// CHECK-LABEL: zado.generator @bySymbol() {
// CHECK-NEXT: "test.hold"() {s = #zado.symbol.constant<@g_t> : !zado.generator<(!zado.struct<(i32)>) -> i32>}
// CHECK-NOT: zado.closure
zado.generator @plain(%x: i32) {
  "test.use"(%x) : (i32) -> ()
  zado.return
}
zado.generator @g(%a: i32) {
  %t = zado.closure.init(%a) () -> i32 {
    zado.return %a : i32
  } : (i32), !zado.closure<@g, "t" trivial> {captureNames = ["a"], captureTypes = [i32]}
  "test.use"(%t) : (!zado.closure<@g, "t" trivial>) -> ()
  zado.return
}
zado.struct.generator @"g::t" = !zado.struct_inst<"g::t"> {
  zado.conformance @closure {
    zado.witness "call" : !zado.generator<() -> i32> = #zado.closure.symbol<@g, "t", #zado.closure_method<call>, <>> : !zado.generator<() -> i32>
  }
}
zado.generator @byArgument(%x: !zado.pointer<!zado.closure<@g, "t" trivial>>) {
  "test.use"(%x) : (!zado.pointer<!zado.closure<@g, "t" trivial>>) -> ()
  zado.return
}
zado.generator @byNestedResult() {
  "test.region"() ({
    %v = "test.make"() : () -> !zado.pointer<!zado.closure<@g, "t" trivial>>
    "test.use"(%v) : (!zado.pointer<!zado.closure<@g, "t" trivial>>) -> ()
  }) : () -> ()
  zado.return
}
zado.generator @bySymbol() {
  "test.hold"() {s = #zado.closure.symbol<@g, "t", #zado.closure_method<call>, <>> : !zado.generator<() -> i32>} : () -> ()
  zado.return
}
