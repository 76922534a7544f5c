// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(zado.func(lower-arg-conventions))' %s | FileCheck %s
// A second run prints what one run prints.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(zado.func(lower-arg-conventions))' %s > %t.once
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(zado.func(lower-arg-conventions,lower-arg-conventions))' %s > %t.twice
// RUN: diff %t.once %t.twice
// RUN: zado-opt --pass-pipeline='builtin.module(zado.func(lower-arg-conventions))' --dump-pass-pipeline %s -o /dev/null 2>&1 | FileCheck %s --check-prefix=PIPELINE

// PIPELINE: lower-arg-conventions{mem-to-reg-size-limit=256}

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i8:8-i16:16-i32:32-i64:64">} {

// 256 bytes are promoted, 257 stay in memory; the in-memory owned
// conventions become owned; mut, ref, mutref and memory-only structs stay.
// The body reads a stack slot initialised from the new argument.
// CHECK-LABEL: zado.func @memory(
// CHECK-SAME: %[[A:.*]]: !pop.array<256, i8>, %{{.*}}: !zado.pointer<array<257, i8>> read_mem,
// CHECK-SAME: %{{.*}}: i32 owned, %{{.*}}: i32 owned, %{{.*}}: !zado.pointer<i32> mut, %{{.*}}: !zado.pointer<i32> ref, %{{.*}}: !zado.pointer<i32> mutref,
// CHECK-SAME: !zado.pointer<struct<(i32) memoryOnly>> read_mem)
// CHECK: %[[SLOT:.*]] = pop.stack_allocation 1 x array<256, i8>
// CHECK-NEXT: pop.store %[[A]], %[[SLOT]]
// CHECK: "test.use"(%[[SLOT]],
zado.func @memory(%a: !zado.pointer<!pop.array<256, i8>> read_mem, %b: !zado.pointer<!pop.array<257, i8>> read_mem, %c: !zado.pointer<i32> owned_in_mem, %d: !zado.pointer<i32> deinit_mem, %e: !zado.pointer<i32> mut, %f: !zado.pointer<i32> ref, %g: !zado.pointer<i32> mutref, %h: !zado.pointer<!zado.struct<(i32) memoryOnly>> read_mem) {
  "test.use"(%a, %b, %c, %d, %e, %f, %g, %h) : (!zado.pointer<!pop.array<256, i8>>, !zado.pointer<!pop.array<257, i8>>, !zado.pointer<i32>, !zado.pointer<i32>, !zado.pointer<i32>, !zado.pointer<i32>, !zado.pointer<i32>, !zado.pointer<!zado.struct<(i32) memoryOnly>>) -> ()
  zado.return
}

// A pack passed in memory is promoted, then unpacked into read_mem fields,
// which are promoted in turn; a field pointing to none is read as it is.
// An empty pack becomes one none argument. A pack of three fields grows the
// argument metadata by two empty entries after its own.
// CHECK-LABEL: zado.func @packs(
// CHECK-SAME: %[[X:.*]]: i32, %[[N:.*]]: !zado.pointer<none>, %{{.*}}: !zado.none, %{{.*}}: i32, %{{.*}}: !zado.pointer<i8> mut, %{{.*}}: i64)
// CHECK-SAME: attributes {LLVMArgMetadata = [{}, {}, {}, {}, {}, {}]}
// CHECK-DAG: zado.struct.create() : !zado.struct<() isParamPack>
// CHECK-DAG: %[[XS:.*]] = pop.stack_allocation 1 x i32
// CHECK-DAG: pop.store %[[X]], %[[XS]]
// CHECK-DAG: zado.struct.create(%[[XS]], %[[N]]) : !zado.struct<(pointer<i32>, pointer<none>) isParamPack>
zado.func @packs(%p: !zado.pointer<!zado.struct<(!zado.pointer<i32>, !zado.pointer<!zado.none>) isParamPack>> read_mem, %e: !zado.struct<() isParamPack>, %t: !zado.struct<(i32, !zado.pointer<i8>, i64) isParamPack>) attributes {LLVMArgMetadata = [{}, {}, {}]} {
  "test.use"(%p, %e, %t) : (!zado.pointer<!zado.struct<(!zado.pointer<i32>, !zado.pointer<!zado.none>) isParamPack>>, !zado.struct<() isParamPack>, !zado.struct<(i32, !zado.pointer<i8>, i64) isParamPack>) -> ()
  zado.return
}

// Small result and error of a raising function: one variant result, error
// first. A constant flag picks the alternative; another flag gets an if.
// CHECK-LABEL: zado.func @constant_flag() throws -> !zado.variant<i32, i64> {
// CHECK-DAG: %[[E:.*]] = pop.stack_allocation 1 x i32
// CHECK-DAG: pop.stack_allocation 1 x i64
// CHECK: %[[V:.*]] = pop.load %[[E]]
// CHECK-NEXT: %[[R:.*]] = zado.variant.create %[[V]], 0
// CHECK-NEXT: zado.return %[[R]] : !zado.variant<i32, i64>
zado.func @constant_flag(%r: !zado.pointer<i32> byref_error, %s: !zado.pointer<i64> byref_result) throws -> !zado.scalar<bool> {
  %t = zado.param.constant: !zado.scalar<bool> = <true>
  zado.return %t : !zado.scalar<bool>
}
// CHECK-LABEL: zado.func @flag(%arg0: !zado.scalar<bool>) throws -> !zado.variant<i32, i64> {
// CHECK: %[[IF:.*]] = hlcf.if %arg0 -> !zado.variant<i32, i64> {
// CHECK: zado.variant.create %{{.*}}, 0
// CHECK: } else {
// CHECK: zado.variant.create %{{.*}}, 1
// CHECK: zado.return %[[IF]]
zado.func @flag(%c: !zado.scalar<bool>, %r: !zado.pointer<i32> byref_error, %s: !zado.pointer<i64> byref_result) throws -> !zado.scalar<bool> {
  zado.return %c : !zado.scalar<bool>
}

// An error of type never is dropped with the flag; its uses read unknown.
// CHECK-LABEL: zado.func @never() throws {
// CHECK-NEXT: %[[U:.*]] = zado.param.constant: pointer<!zado.never> = <*?>
// CHECK-NEXT: "test.use"(%[[U]])
// CHECK: zado.return{{$}}
zado.func @never(%r: !zado.pointer<!zado.never> byref_error) throws -> !zado.scalar<bool> {
  "test.use"(%r) : (!zado.pointer<!zado.never>) -> ()
  %f = zado.param.constant: !zado.scalar<bool> = <false>
  zado.return %f : !zado.scalar<bool>
}

// A non-raising function returns its result slot; a raising one with only
// its result lowered returns flag and value.
// CHECK-LABEL: zado.func @plain() -> i64 {
// CHECK-NEXT: %[[S:.*]] = pop.stack_allocation 1 x i64
// CHECK: %[[L:.*]] = pop.load %[[S]]
// CHECK-NEXT: zado.return %[[L]] : i64
zado.func @plain(%s: !zado.pointer<i64> byref_result) -> i64 {
  %x = "test.value"() : () -> i64
  zado.return %x : i64
}
// CHECK-LABEL: zado.func @only_result(%arg0: !zado.scalar<bool>) throws -> (!zado.scalar<bool>, i64) {
// CHECK: %[[L:.*]] = pop.load
// CHECK-NEXT: zado.return %arg0, %[[L]]
zado.func @only_result(%c: !zado.scalar<bool>, %s: !zado.pointer<i64> byref_result) throws -> !zado.scalar<bool> {
  zado.return %c : !zado.scalar<bool>
}

// Async functions keep their by-reference arguments; an unchanged
// signature leaves returns alone, while function types inside are lowered.
// CHECK-LABEL: zado.func @async(%arg0: !zado.pointer<i64> byref_result) async {
zado.func @async(%s: !zado.pointer<i64> byref_result) async {
  zado.return
}
// A coroutine start passes its arguments as a call does: the promoted one
// is loaded at the start, in the caller, and the by-reference result that
// a hot start also passes stays a pointer. Both starts name the callee by
// its lowered type.
// CHECK-LABEL: zado.func @starts(
// CHECK-NEXT: %[[V:.*]] = pop.load %arg0
// CHECK-NEXT: %[[H:.*]] = co.invoke[(!zado.struct<(i32)>, !zado.pointer<i64> byref_result) async -> (): @async_reader](%[[V]])
// CHECK-NEXT: %[[W:.*]] = pop.load %arg0
// CHECK-NEXT: co.hot_invoke[(!zado.struct<(i32)>, !zado.pointer<i64> byref_result) async -> (): @async_reader](%[[W]], %arg1)
zado.func @starts(%s: !zado.pointer<!zado.struct<(i32)>>, %r: !zado.pointer<i64>) {
  %h = co.invoke[!zado.generator<(!zado.pointer<!zado.struct<(i32)>> read_mem, !zado.pointer<i64> byref_result) async -> ()>: @async_reader](%s)
  co.hot_invoke[!zado.generator<(!zado.pointer<!zado.struct<(i32)>> read_mem, !zado.pointer<i64> byref_result) async -> ()>: @async_reader](%s, %r)
  "test.use"(%h) : (!co.routine) -> ()
  zado.return
}
// CHECK-LABEL: zado.func @unchanged(%arg0: i32) -> i32 {
// CHECK-NEXT: "test.fn"() : () -> !zado.generator<(i32) -> ()>
// CHECK-NEXT: zado.return %arg0 : i32
zado.func @unchanged(%x: i32) -> i32 {
  %f = "test.fn"() : () -> !zado.generator<(!zado.pointer<i32> read_mem) -> ()>
  zado.return %x : i32
}

// Call sites follow their callees: promoted operands are loaded, packs
// passed as their elements (an empty one passes none; a pack built by a
// struct.create, here the unpacked argument, gives its operands, and the
// create goes with its last use), a callee value stays operand 0, a
// dropped error leaves false for the flag, and a returned result is stored
// through the caller's pointer when the flag is false. Every callee symbol
// carries the lowered type.
// CHECK-LABEL: zado.func @calls(
// CHECK-NOT: zado.struct.create
// CHECK: %[[M:.*]] = pop.load %arg0
// CHECK-NEXT: zado.call @m(%[[M]]) : (!pop.array<256, i8>) -> ()
// CHECK-NEXT: %[[NONE:.*]] = zado.param.constant: none = <#zado.none>
// CHECK-NEXT: zado.call @k(%arg1, %arg2, %[[NONE]]) : (i32, i64, !zado.none) -> ()
// CHECK-NEXT: %[[Q:.*]] = pop.load %arg5
// CHECK-NEXT: zado.call_indirect %arg4(%[[Q]]) : (i32) -> ()
// CHECK-NEXT: %[[FALSE:.*]] = zado.param.constant: scalar<bool> = <false>
// CHECK-NEXT: zado.call @never() : () throws -> ()
// CHECK-NEXT: %[[G:.*]]:2 = zado.call @only_result(%[[FALSE]]) : (!zado.scalar<bool>) throws -> (!zado.scalar<bool>, i64)
// CHECK-NEXT: hlcf.if %[[G]]#0 {
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: } else {
// CHECK-NEXT: pop.store %[[G]]#1, %arg7
// CHECK: "test.use"(%[[FALSE]], %[[G]]#0)
zado.func @calls(%a: !zado.pointer<!pop.array<256, i8>>, %p: !zado.struct<(i32, i64) isParamPack>, %e: !zado.struct<() isParamPack>, %fn: !zado.generator<(!zado.pointer<i32> read_mem) -> ()>, %q: !zado.pointer<i32>, %n: !zado.pointer<!zado.never>, %r: !zado.pointer<i64>) {
  zado.call @m(%a) : (!zado.pointer<!pop.array<256, i8>> read_mem) -> ()
  zado.call @k(%p, %e) : (!zado.struct<(i32, i64) isParamPack>, !zado.struct<() isParamPack>) -> ()
  zado.call_indirect %fn(%q) : (!zado.pointer<i32> read_mem) -> ()
  %f = zado.call @never(%n) : (!zado.pointer<!zado.never> byref_error) throws -> !zado.scalar<bool>
  %g = zado.call @only_result(%f, %r) : (!zado.scalar<bool>, !zado.pointer<i64> byref_result) throws -> !zado.scalar<bool>
  "test.use"(%f, %g) : (!zado.scalar<bool>, !zado.scalar<bool>) -> ()
  zado.return
}

// A pack that no struct.create builds is extracted; a create that is still
// read after the call stays.
// CHECK-LABEL: zado.func @pack_sources(
// CHECK: %[[U:.*]] = "test.pack"() : () -> !zado.struct<(i32, i64) isParamPack>
// CHECK-NEXT: %[[U0:.*]] = zado.struct.extract %[[U]][0]
// CHECK-NEXT: %[[U1:.*]] = zado.struct.extract %[[U]][1]
// CHECK-NEXT: %[[N0:.*]] = zado.param.constant: none = <#zado.none>
// CHECK-NEXT: zado.call @k(%[[U0]], %[[U1]], %[[N0]])
// CHECK: %[[C:.*]] = zado.struct.create(%arg0, %arg1) : !zado.struct<(i32, i64) isParamPack>
// CHECK: zado.call @k(%arg0, %arg1, %{{.*}})
// CHECK-NEXT: "test.use"(%[[C]])
zado.func @pack_sources(%x: i32, %y: i64, %e: !zado.struct<() isParamPack>) {
  %u = "test.pack"() : () -> !zado.struct<(i32, i64) isParamPack>
  zado.call @k(%u, %e) : (!zado.struct<(i32, i64) isParamPack>, !zado.struct<() isParamPack>) -> ()
  %c = zado.struct.create(%x, %y) : !zado.struct<(i32, i64) isParamPack>
  zado.call @k(%c, %e) : (!zado.struct<(i32, i64) isParamPack>, !zado.struct<() isParamPack>) -> ()
  "test.use"(%c) : (!zado.struct<(i32, i64) isParamPack>) -> ()
  zado.return
}

// A raising callee returning the variant: the old flag reads whether it
// holds the error; error and result go through the caller's pointers.
// CHECK-LABEL: zado.func @variant_call(
// CHECK: %[[C:.*]] = zado.call @flag(%arg0) : (!zado.scalar<bool>) throws -> !zado.variant<i32, i64>
// CHECK-NEXT: %[[IS:.*]] = zado.variant.is %[[C]], 0
// CHECK-NEXT: hlcf.if %[[IS]] {
// CHECK-NEXT: %[[ERR:.*]] = zado.variant.get %[[C]], 0
// CHECK-NEXT: pop.store %[[ERR]], %arg1
// CHECK: } else {
// CHECK-NEXT: %[[RES:.*]] = zado.variant.get %[[C]], 1
// CHECK-NEXT: pop.store %[[RES]], %arg2
// CHECK: zado.return %[[IS]]
zado.func @variant_call(%c: !zado.scalar<bool>, %a: !zado.pointer<i32>, %b: !zado.pointer<i64>) throws -> !zado.scalar<bool> {
  %f = zado.call @flag(%c, %a, %b) : (!zado.scalar<bool>, !zado.pointer<i32> byref_error, !zado.pointer<i64> byref_result) throws -> !zado.scalar<bool>
  zado.return %f : !zado.scalar<bool>
}

// External calls receive the leaves of nested packs in order.
// CHECK-LABEL: zado.func @external(
// CHECK: pop.external_call @ext(%arg0, %{{.*}}, %{{.*}}, %{{.*}}) : (i32, i32, i8, i16) -> ()
zado.func @external(%x: i32, %p: !zado.struct<(i32, !zado.struct<(i8, i16) isParamPack>) isParamPack>) {
  pop.external_call @ext(%x, %p) : (i32, !zado.struct<(i32, !zado.struct<(i8, i16) isParamPack>) isParamPack>) -> ()
  zado.return
}
}

// -----

// Without a target any size is promoted.
// CHECK-LABEL: zado.func @no_target(%arg0: !pop.array<4096, i8>) {
zado.func @no_target(%p: !zado.pointer<!pop.array<4096, i8>> read_mem) {
  "test.use"(%p) : (!zado.pointer<!pop.array<4096, i8>>) -> ()
  zado.return
}

// -----

// Removed by-reference arguments take their metadata entries along, so the
// array keeps one entry per argument.
// CHECK-LABEL: zado.func @byref_metadata(%arg0: i32) -> i64 attributes {LLVMArgMetadata = [{llvm.noundef}]} {
zado.func @byref_metadata(%x: i32, %s: !zado.pointer<i64> byref_result) -> i64 attributes {LLVMArgMetadata = [{llvm.noundef}, {llvm.nonnull}]} {
  %v = "test.value"() : () -> i64
  zado.return %v : i64
}

// -----

// A signature that names its arguments loses the names once a pack splits
// its argument in two, at the function and at its calls alike.
// CHECK-LABEL: zado.func @named(%arg0: i32, %arg1: i64) {
// CHECK-LABEL: zado.func @named_caller(
// CHECK: zado.call @named(%{{.*}}, %{{.*}}) : (i32, i64) -> ()
"zado.func"() <{LLVMArgMetadata = [], LLVMMetadata = {}, crossDeviceCaptures = #V<strings[]>, decorators = #zado<decorators[]>, exportKind = #zado.export<not_exported>, funcTypeGenerator = !zado.generator<!lit.generator<("t": !zado.struct<(i32, i64) isParamPack>) -> ()>>, inlineLevel = 0 : i32, sym_name = "named"}> ({
^bb0(%t: !zado.struct<(i32, i64) isParamPack>):
  zado.return
}) : () -> ()
zado.func @named_caller(%t: !zado.struct<(i32, i64) isParamPack>) {
  zado.call @named(%t) : !lit.generator<("t": !zado.struct<(i32, i64) isParamPack>) -> ()>
  zado.return
}
