// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(lower-calling-conventions)' %s | FileCheck %s
// Discriminators widen with the number of alternatives.
// RUN: %python -c "print('\"test.hold\"() {v = !zado.variant<' + ', '.join(['i8'] * 256) + '>, w = !zado.variant<' + ', '.join(['i8'] * 300) + '>, x = !zado.variant<' + ', '.join(['i8'] * 70000) + '>} : () -> ()')" \
// RUN:   | zado-opt --allow-unregistered-dialect --pass-pipeline='builtin.module(lower-calling-conventions)' | FileCheck %s --check-prefix=WIDTH
// WIDTH: scalar<ui8>)>, w = !zado.struct<(union<{{.*}}>, scalar<ui16>)>, x = !zado.struct<(union<{{.*}}>, scalar<ui32>)>}

// A none result leaves the function type, its returns and its calls; uses
// of the call's result read a none constant. None inputs stay. A none
// constant that only the return read goes with it (once, however often it
// was returned); one that something else reads stays.
// CHECK-LABEL: zado.func @none_result(%arg0: i32) {
// CHECK-NEXT: zado.return{{$}}
// CHECK-LABEL: zado.func @none_twice(%arg0: i32) {
// CHECK-NEXT: zado.return{{$}}
// CHECK-LABEL: zado.func @none_read(%arg0: i32) {
// CHECK-NEXT: %[[R:.*]] = zado.param.constant: none = <#zado.none>
// CHECK-NEXT: "test.use"(%[[R]])
// CHECK-NEXT: zado.return{{$}}
// CHECK-LABEL: zado.func @caller(%arg0: i32, %arg1: !zado.none) -> i32 {
// CHECK-NEXT: zado.call @none_result(%arg0) : (i32) -> ()
// CHECK-NEXT: %[[N:.*]] = zado.param.constant: none = <#zado.none>
// CHECK-NEXT: "test.use"(%[[N]], %arg1)
zado.func @none_result(%x: i32) -> !zado.none {
  %n = zado.param.constant: !zado.none = <#zado.none>
  zado.return %n : !zado.none
}
zado.func @none_twice(%x: i32) -> (!zado.none, !zado.none) {
  %n = zado.param.constant: !zado.none = <#zado.none>
  zado.return %n, %n : !zado.none, !zado.none
}
zado.func @none_read(%x: i32) -> !zado.none {
  %n = zado.param.constant: !zado.none = <#zado.none>
  "test.use"(%n) : (!zado.none) -> ()
  zado.return %n : !zado.none
}
zado.func @caller(%x: i32, %n: !zado.none) -> i32 {
  %r = zado.call @none_result(%x) : (i32) -> !zado.none
  "test.use"(%r, %n) : (!zado.none, !zado.none) -> ()
  zado.return %x : i32
}

// An if yielding an empty struct and an integer keeps the integer; the
// struct's uses read an empty struct constant. A struct whose memory-only
// parameter is not a constant is not empty. A loop leaving with an empty
// value loses that result and the break its operand, not its carried value.
// CHECK-LABEL: zado.func @structured(
// CHECK: %[[IF:.*]] = hlcf.if %arg0 -> i32 {
// CHECK: hlcf.yield %arg1 : i32
// CHECK: hlcf.yield %arg1 : i32
// CHECK: %[[S:.*]] = zado.param.constant: struct<()> = <{  }>
// CHECK-NEXT: "test.use"(%[[S]]) : (!zado.struct<()>) -> ()
// CHECK-NEXT: %[[M:.*]] = "test.mem"() : () -> !zado.struct<() memoryOnly(C)>
// CHECK-NEXT: %[[L:.*]] = hlcf.loop (%{{.*}} = %arg1 : i32) -> !zado.struct<() memoryOnly(C)> {
// CHECK-NEXT: hlcf.if
// CHECK-NEXT: hlcf.break %[[M]] : !zado.struct<() memoryOnly(C)>
// CHECK: hlcf.continue %{{.*}} : i32
// CHECK: zado.return %[[IF]]
zado.func @structured(%c: !zado.scalar<bool>, %x: i32) -> i32 {
  %s, %i = hlcf.if %c -> !zado.struct<()>, i32 {
    %e = "test.empty"() : () -> !zado.struct<()>
    hlcf.yield %e, %x : !zado.struct<()>, i32
  } else {
    %e = "test.empty"() : () -> !zado.struct<()>
    hlcf.yield %e, %x : !zado.struct<()>, i32
  }
  "test.use"(%s) : (!zado.struct<()>) -> ()
  %m = "test.mem"() : () -> !zado.struct<() memoryOnly(C)>
  %n, %l = hlcf.loop (%a = %x : i32) -> (!zado.none, !zado.struct<() memoryOnly(C)>) {
    %none = zado.param.constant: !zado.none = <#zado.none>
    hlcf.if %c {
      hlcf.break %none, %m : !zado.none, !zado.struct<() memoryOnly(C)>
    } else {
      hlcf.yield
    }
    hlcf.continue %a : i32
  }
  zado.return %i : i32
}

// Dropping an empty result drops the raising flag, metadata and pog list of
// the type, and byref_error passes as read; a type without empty results
// keeps them.
// CHECK-LABEL: zado.func @raising(%arg0: !zado.pointer<i32>) -> !zado.scalar<bool> {
// CHECK-LABEL: zado.func @kept(%arg0: !zado.pointer<i32> byref_error) throws -> !zado.scalar<bool> {
zado.func @raising(%e: !zado.pointer<i32> byref_error) throws -> (!zado.scalar<bool>, !zado.none) {
  %n = zado.param.constant: !zado.none = <#zado.none>
  %f = zado.param.constant: !zado.scalar<bool> = <false>
  zado.return %f, %n : !zado.scalar<bool>, !zado.none
}
zado.func @kept(%e: !zado.pointer<i32> byref_error) throws -> !zado.scalar<bool> {
  %f = zado.param.constant: !zado.scalar<bool> = <false>
  zado.return %f : !zado.scalar<bool>
}

// Variants become a union and an 8-bit discriminator; their operations
// become union, struct and comparison operations, constants struct
// constants.
// CHECK-LABEL: zado.func @variants(%arg0: i32) -> !zado.struct<(union<i32, f32>, scalar<ui8>)> {
// CHECK-NEXT: %[[W:.*]] = pop.union.wrap %arg0 : i32 as <i32, f32>
// CHECK-NEXT: %[[K:.*]] = zado.param.constant: scalar<ui8> = <0>
// CHECK-NEXT: %[[V:.*]] = zado.struct.create(%[[W]], %[[K]]) : !zado.struct<(union<i32, f32>, scalar<ui8>)>
// CHECK-NEXT: %[[D:.*]] = zado.struct.extract %[[V]][1]
// CHECK-NEXT: %[[ONE:.*]] = zado.param.constant: scalar<ui8> = <1>
// CHECK-NEXT: %[[IS:.*]] = pop.cmp eq(%[[D]], %[[ONE]]) : <1, ui8>
// CHECK-NEXT: %[[U:.*]] = zado.struct.extract %[[V]][0]
// CHECK-NEXT: %[[G:.*]] = pop.union.unwrap %[[U]] : <i32, f32> as i32
// CHECK-NEXT: %[[C:.*]] = zado.param.constant: struct<(union<i32, f32>, scalar<ui8>)> = <{ {:f32 1.000000e+00}, 1 }>
// CHECK-NEXT: "test.use"(%[[IS]], %[[G]], %[[C]])
zado.func @variants(%x: i32) -> !zado.variant<i32, f32> {
  %v = zado.variant.create %x, 0 : <i32, f32>
  %is = zado.variant.is %v, 1 : <i32, f32>
  %g = zado.variant.get %v, 0 : <i32, f32>
  %c = zado.param.constant: !zado.variant<i32, f32> = <#zado.variant<:f32 1.0, 1>>
  "test.use"(%is, %g, %c) : (!zado.scalar<bool>, i32, !zado.variant<i32, f32>) -> ()
  zado.return %v : !zado.variant<i32, f32>
}

// Variant addresses: the payload is field 0, the discriminator field 1.
// CHECK-LABEL: zado.func @variant_pointers(
// CHECK-NEXT: %[[P:.*]] = zado.struct.gep %arg0[0]
// CHECK-NEXT: %[[A:.*]] = pop.union.bitcast %[[P]]
// CHECK-NEXT: %[[D:.*]] = zado.struct.gep %arg0[1]
// CHECK-NEXT: "test.use"(%[[A]], %[[D]])
zado.func @variant_pointers(%p: !zado.pointer<!zado.variant<i32, f32>>) {
  %a = pop.variant.bitcast %p, <0> : !zado.pointer<!zado.variant<i32, f32>> as !zado.pointer<i32>
  %d = pop.variant.discr_gep %p : !zado.pointer<!zado.variant<i32, f32>> as !zado.pointer<!zado.scalar<ui8>>
  "test.use"(%a, %d) : (!zado.pointer<i32>, !zado.pointer<!zado.scalar<ui8>>) -> ()
  zado.return
}

// Parameter packs become plain structs; linkage names stay as written.
// CHECK-LABEL: zado.func @pack(%arg0: !zado.struct<(i32, i64)>)
// CHECK: "test.hold"() {l = #zado.linkage_name<"x" : !zado.variant<i32, f32>, true> : !zado.string}
zado.func @pack(%p: !zado.struct<(i32, i64) isParamPack>) {
  "test.use"(%p) : (!zado.struct<(i32, i64) isParamPack>) -> ()
  "test.hold"() {l = #zado.linkage_name<"x" : !zado.variant<i32, f32>, true>} : () -> ()
  zado.return
}

// A stub of its callee's own type is a closure of the callee; otherwise an
// adapter loads what the callee takes by value and stores its result
// through the stub's result pointer. Indirect loads load each field.
// CHECK-LABEL: zado.func @stubs(
// CHECK-NEXT: zado.create_closure[(i32) -> (): @g]()
// CHECK-NEXT: zado.stage_closure = (%[[A:.*]]: !zado.pointer<i32> read_mem, %[[R:.*]]: !zado.pointer<i32> byref_result) {
// CHECK-NEXT: %[[V:.*]] = pop.load %[[A]]
// CHECK-NEXT: %[[C:.*]] = zado.call @f(%[[V]]) : (i32) -> i32
// CHECK-NEXT: pop.store %[[C]], %[[R]]
// CHECK-NEXT: zado.return
// CHECK: %[[F0:.*]] = zado.struct.extract %arg0[0]
// CHECK-NEXT: %[[L0:.*]] = pop.load %[[F0]]
// CHECK-NEXT: %[[F1:.*]] = zado.struct.extract %arg0[1]
// CHECK-NEXT: %[[L1:.*]] = pop.load %[[F1]]
// CHECK-NEXT: zado.struct.create(%[[L0]], %[[L1]]) : !zado.struct<(i32, i64)>
zado.func @stubs(%p: !zado.struct<(!zado.pointer<i32>, !zado.pointer<i64>)>) {
  %same = zado.create_reg_stub [(i32) -> (): @g] : !zado.generator<(i32) -> ()>
  %adapter = zado.create_reg_stub [(i32) -> i32: @f] : !zado.generator<(!zado.pointer<i32> read_mem, !zado.pointer<i32> byref_result) -> ()>
  %l = "zado.struct.load_indirect"(%p) : (!zado.struct<(!zado.pointer<i32>, !zado.pointer<i64>)>) -> !zado.struct<(i32, i64)>
  "test.use"(%same, %adapter, %l) : (!zado.generator<(i32) -> ()>, !zado.generator<(!zado.pointer<i32> read_mem, !zado.pointer<i32> byref_result) -> ()>, !zado.struct<(i32, i64)>) -> ()
  zado.return
}
