// The last step of lower-lit: lit types and values take their zado forms
// (structs their layout where values live and a reference to their
// generator's instance where they are type values, references pointers,
// origins the empty struct) and the remaining lit operations become zado
// and pop operations.
// RUN: zado-opt --lower-lit --split-input-file --verify-diagnostics %s | FileCheck %s

// A pointer field is laid out as a pointer to none, so a struct may point
// to itself; its type value keeps what it points to.
// CHECK:       #[[NODE:type_value[0-9]*]] = #zado.type<pointer<typevalue<#zado.genref<@Node>>>, pointer<struct<(pointer<none>, i32) memoryOnly>>> : !zado.type
// CHECK-NEXT:  #[[PAIR:type_value[0-9]*]] = #zado.type<typevalue<#zado.genref<@Pair<:type i32>>>, struct<(i32, i64) memoryOnly>> : !zado.type
// CHECK:       zado.struct.generator @Node : struct_inst<"Node"(next: #[[NODE]], v: i32) memoryOnly> = type
// CHECK-LABEL: zado.generator @types
// CHECK-NEXT:  "test.hold"() {ex = 3 : i32, meta = !zado.type, node = !zado.struct<(pointer<none>, i32) memoryOnly>, pair = !zado.struct<(i32, i64) memoryOnly>, tv = #[[PAIR]], wc = 3 : i32, wide = !zado.struct<(i32) align(8)>, wrap = i32}
// CHECK-NEXT:  "test.hold"() {e = !zado.struct<()>, o = !zado.struct<()>, os = !zado.struct<()>, ov = #zado.struct<> : !zado.struct<()>}
// CHECK-NEXT:  "test.hold"() {pk = !zado.struct<(pointer<i32>, pointer<i64>) isParamPack>, pkv = #zado.struct<> : !zado.struct<() isParamPack>, r = !zado.pointer<i32>}
lit.struct.decl @Pair<T: type> {
  lit.struct.field a : !zado.param<T>
  lit.struct.field b : i64
}
lit.struct.decl @Wrap register_passable {
  lit.struct.field v : i32
}
lit.struct.decl @Wide register_passable attributes {minAlignment = 8 : index} {
  lit.struct.field v : i32
}
lit.struct.decl @Node {
  lit.struct.field next : !zado.pointer<!lit.struct<@Node>>
  lit.struct.field v : i32
}
lit.fn @types() {
  "test.hold"() {pair = !lit.struct<@Pair<:!zado.type i32>, <"T": !zado.type>>, tv = #zado.type<!lit.struct<@Pair<:!zado.type i32>, <"T": !zado.type>>> : !zado.type, wrap = !lit.struct<@Wrap>, wide = !lit.struct<@Wide>, wc = #lit.struct<{v: i32 = 3}> : !lit.struct<@Wrap>, ex = #lit.struct.extract<:!lit.struct<@Wrap> {v: i32 = 3}, "v"> : i32, node = !lit.struct<@Node>, meta = !lit.meta<!lit.struct<@Wrap>>} : () -> ()
  "test.hold"() {o = !lit.origin<true>, os = !lit.origin.set, e = !lit.ellipsis, ov = #lit.static.origin : !lit.origin<false>} : () -> ()
  "test.hold"() {r = !lit.ref<i32, mut *[0,0]>, pk = !lit.ref.pack<:!zado.param_list<!zado.type> [i32, i64], mut *[0,0]>, pkv = #lit.ref.pack<> : !lit.ref.pack<:!zado.param_list<!zado.type> [], mut *[0,0]>} : () -> ()
  zado.return
}

// -----

// Debug-info types: references are pointers, a struct names its fields and
// its parameter values, a register-passable struct of one field is that
// field whatever its alignment, and a struct that points to itself is named
// again without its fields.
// CHECK-DAG:   ![[I32:.*]] = !debuginfo.basic<i32 {{.*}}>
// CHECK-DAG:   ![[I64:.*]] = !debuginfo.basic<i64 {{.*}}>
// CHECK-DAG:   ![[SELF:.*]] = !debuginfo.struct<Node()>
// CHECK-DAG:   ![[A:.*]] = !debuginfo.member<a: ![[I32]]>
// CHECK-DAG:   ![[B:.*]] = !debuginfo.member<b: ![[I64]]>
// CHECK-DAG:   ![[NEXTPTR:.*]] = !debuginfo.ti.ptr<![[SELF]]>
// CHECK-DAG:   ![[NEXT:.*]] = !debuginfo.member<next: ![[NEXTPTR]]>
// CHECK-DAG:   ![[PAIR:.*]] = !debuginfo.struct<"struct Pair<i32>"(![[A]], ![[B]])>
// CHECK-DAG:   ![[NODE:.*]] = !debuginfo.struct<"struct Node"(![[NEXT]])>
// CHECK-DAG:   ![[PAIRPTR:.*]] = !debuginfo.ti.ptr<![[PAIR]]>
// CHECK:       "test.hold"() {a = ![[PAIRPTR]], b = ![[I32]], c = ![[NODE]], d = ![[I32]]}
lit.struct.decl @Pair<T: type> {
  lit.struct.field a : !zado.param<T>
  lit.struct.field b : i64
}
lit.struct.decl @Wide register_passable attributes {minAlignment = 8 : index} {
  lit.struct.field v : i32
}
lit.struct.decl @Node {
  lit.struct.field next : !zado.pointer<!lit.struct<@Node>>
}
lit.fn @di() {
  "test.hold"() {a = !debuginfo.unresolved<!lit.ref<!lit.struct<@Pair<:!zado.type i32>, <"T": !zado.type>>, mut *[0,0]>>, b = !debuginfo.unresolved<!lit.struct<@Wide>>, c = !debuginfo.unresolved<!lit.struct<@Node>>, d = !debuginfo.unresolved<i32>} : () -> ()
  zado.return
}

// -----

// References lower to the pointers they stand for; loads, stores and copies
// go through them (a copy's source and destination swap places), and a
// constant stored into a reference is materialised first.
// CHECK-LABEL: zado.generator @refs(%arg0: !zado.pointer<i32>)
// CHECK-NEXT:    %[[L:.*]] = pop.load %arg0 : !zado.pointer<i32>
// CHECK-NEXT:    pop.store %[[L]], %arg0 : !zado.pointer<i32>
// CHECK-NEXT:    %[[SIZE:.*]] = zado.param.constant = <get_sizeof(i32, current_target())>
// CHECK-NEXT:    pop.memcpy %arg0, %arg0, %[[SIZE]] : !zado.pointer<i32> -> !zado.pointer<i32>
// CHECK-NEXT:    %[[C:.*]] = zado.param.materialize: i32 = <3>
// CHECK-NEXT:    pop.store %[[C]], %arg0 : !zado.pointer<i32>
// CHECK-NEXT:    %[[V:.*]] = zado.param.constant: scalar<index> = <1>
// CHECK-NEXT:    %[[P64:.*]] = "test.ref"() : () -> !zado.pointer<i64>
// CHECK-NEXT:    %[[PK:.*]] = zado.struct.create(%arg0, %[[P64]]) : !zado.struct<(pointer<i32>, pointer<i64>) isParamPack>
// CHECK-NEXT:    %[[E:.*]] = zado.struct.extract %[[PK]][1] : <(pointer<i32>, pointer<i64>) isParamPack>
// CHECK-NEXT:    "test.use"(%[[L]], %[[V]], %[[E]])
// CHECK-NOT:     unrealized_conversion_cast
// CHECK:         zado.return
lit.fn @refs(%p: !zado.pointer<i32>) {
  %r = lit.ref.from_pointer %p : <i32, mut *[0,0]>
  %l = lit.ref.load %r : !lit.ref<i32, mut *[0,0]>
  lit.ref.store %l, %r : <i32, mut *[0,0]>
  %i = lit.ref.immut %r : !lit.ref<i32, mut *[0,0]>
  lit.memcpy %i, %r : <i32, muttoimm *[0,0]> -> <i32, mut *[0,0]>
  lit.materialize_into %r[3 : i32] : <i32, mut *[0,0]>
  %v = "lit.zelk.version.major"() : () -> !zado.scalar<index>
  %p64 = "test.ref"() : () -> !lit.ref<i64, mut *[0,0]>
  %pk = lit.ref.pack.create(%r, %p64) : !lit.ref.pack<:!zado.param_list<!zado.type> [i32, i64], mut *[0,0]>
  %e = lit.ref.pack.extract %pk[1] : <:!zado.param_list<!zado.type> [i32, i64], mut *[0,0]>
  "test.use"(%l, %v, %e) : (i32, !zado.scalar<index>, !lit.ref<i64, mut *[0,0]>) -> ()
  zado.return
}

// -----

// Fields are found by name; a register-passable struct of one field is its
// field, so reading or replacing that field makes no operation. A variable
// is a stack slot aligned as its struct asks (1 by default, none for other
// types) whose lifetime markers name the slot. A pointer field, laid out as
// a pointer to none, is cast back to what the program knows it points to.
// CHECK-LABEL: zado.generator @structs(%arg0: !zado.struct<(i32, i64) memoryOnly align(16)>, %arg1: i32, %arg2: i32)
// CHECK-NEXT:    %[[X:.*]] = zado.struct.extract %arg0[0] : <(i32, i64) memoryOnly align(16)>
// CHECK-NEXT:    %[[S2:.*]] = zado.struct.replace %[[X]], %arg0[0] : !zado.struct<(i32, i64) memoryOnly align(16)>
// CHECK-NEXT:    %[[VAR:.*]] = pop.stack_allocation 1 x struct<(i32, i64) memoryOnly align(16)> align 16 marked
// CHECK-NEXT:    pop.stack_alloc.lifetime.start(%[[VAR]])
// CHECK-NEXT:    %[[Y:.*]] = zado.struct.gep %[[VAR]][1]
// CHECK-NEXT:    %[[YL:.*]] = pop.load %[[Y]] : !zado.pointer<i64>
// CHECK-NEXT:    pop.stack_alloc.lifetime.end(%[[VAR]])
// CHECK-NEXT:    %[[N:.*]] = pop.stack_allocation 1 x struct<(pointer<none>) memoryOnly> align 1 marked
// CHECK-NEXT:    %[[NEXT:.*]] = zado.struct.gep %[[N]][0]
// CHECK-NEXT:    %[[CAST:.*]] = pop.pointer.bitcast %[[NEXT]] : !zado.pointer<pointer<none>> to !zado.pointer<pointer<struct<(pointer<none>) memoryOnly>>>
// CHECK-NEXT:    %[[W:.*]] = pop.stack_allocation 1 x i32 align 1 marked
// CHECK-NEXT:    %[[C:.*]] = pop.stack_allocation 1 x i32 marked
// CHECK-NEXT:    "test.use"(%[[X]], %[[S2]], %arg1, %arg2, %[[YL]], %[[CAST]], %[[W]], %[[C]])
lit.struct.decl @S<T: type> attributes {minAlignment = 16 : index} {
  lit.struct.field x : i32
  lit.struct.field y : i64
}
lit.struct.decl @Wrap register_passable {
  lit.struct.field v : i32
}
lit.struct.decl @Node {
  lit.struct.field next : !zado.pointer<!lit.struct<@Node>>
}
lit.fn @structs(%sv: !lit.struct<@S<:!zado.type i32>, <"T": !zado.type>>, %w: !lit.struct<@Wrap>, %v: i32) {
  %x = lit.struct.extract %sv[x] : i32 from <@S<:!zado.type i32>, <"T": !zado.type>>
  %s2 = lit.struct.insert %x, %sv[x] : i32 into <@S<:!zado.type i32>, <"T": !zado.type>>
  %wv = lit.struct.extract %w[v] : i32 from <@Wrap>
  %w2 = lit.struct.insert %v, %w[v] : i32 into <@Wrap>
  %var = lit.var.decl "s" var : !lit.ref<!lit.struct<@S<:!zado.type i32>, <"T": !zado.type>>, mut o>
  lit.var.lifetime.start %var : !lit.ref<!lit.struct<@S<:!zado.type i32>, <"T": !zado.type>>, mut o>
  %y = lit.ref.struct.ger %var[y] : <!lit.struct<@S<:!zado.type i32>, <"T": !zado.type>>, mut o> -> i64
  %yl = lit.ref.load %y : !lit.ref<i64, mut o->y>
  lit.var.lifetime.end %var : !lit.ref<!lit.struct<@S<:!zado.type i32>, <"T": !zado.type>>, mut o>
  %n = lit.var.decl "n" var : !lit.ref<!lit.struct<@Node>, mut o>
  %nx = lit.ref.struct.ger %n[next] : <!lit.struct<@Node>, mut o> -> !zado.pointer<!lit.struct<@Node>>
  %wr = lit.var.decl "w" var : !lit.ref<!lit.struct<@Wrap>, mut o>
  %wvr = lit.ref.struct.ger %wr[v] : <!lit.struct<@Wrap>, mut o> -> i32
  %c = lit.var.decl "c" var : !lit.ref<i32, mut o>
  "test.use"(%x, %s2, %wv, %w2, %yl, %nx, %wvr, %c) : (i32, !lit.struct<@S<:!zado.type i32>, <"T": !zado.type>>, i32, !lit.struct<@Wrap>, i64, !lit.ref<!zado.pointer<!lit.struct<@Node>>, mut o->next>, !lit.ref<i32, mut o->v>, !lit.ref<i32, mut o>) -> ()
  zado.return
}

// -----

// A loaded value reaches the lit operations lowered after it with the lit
// type they read, and its other users directly; once the types are
// converted all of them take the load itself, and a store the value it
// stores.
// CHECK-LABEL: zado.generator @loaded(%arg0: !zado.pointer<struct<(i32, i64) memoryOnly>>)
// CHECK-NEXT:    %[[L:.*]] = pop.load %arg0 : !zado.pointer<struct<(i32, i64) memoryOnly>>
// CHECK-NEXT:    %[[Y:.*]] = zado.struct.extract %[[L]][1] : <(i32, i64) memoryOnly>
// CHECK-NEXT:    "test.use"(%[[L]], %[[Y]])
// CHECK-NEXT:    pop.store %[[L]], %arg0
// CHECK-NEXT:    %[[M:.*]] = "test.make"() : () -> !zado.struct<(i32, i64) memoryOnly>
// CHECK-NEXT:    pop.store %[[M]], %arg0
// CHECK-NEXT:    zado.return
lit.struct.decl @P {
  lit.struct.field x : i32
  lit.struct.field y : i64
}
lit.fn @loaded(%p: !zado.pointer<!lit.struct<@P>>) {
  %r = lit.ref.from_pointer %p : <!lit.struct<@P>, mut *[0,0]>
  %l = lit.ref.load %r : !lit.ref<!lit.struct<@P>, mut *[0,0]>
  %y = lit.struct.extract %l[y] : i64 from <@P>
  "test.use"(%l, %y) : (!lit.struct<@P>, i64) -> ()
  lit.ref.store %l, %r : <!lit.struct<@P>, mut *[0,0]>
  %m = "test.make"() : () -> !lit.struct<@P>
  lit.ref.store %m, %r : <!lit.struct<@P>, mut *[0,0]>
  zado.return
}

// -----

// A marker of something that is not a local variable is an internal error,
// never a marker of nothing.
lit.fn @f(%v: !lit.ref<i32, mut o>) {
  // expected-error @+1 {{internal error: 'lit.var.lifetime.start' of a value that is not a local variable}}
  lit.var.lifetime.start %v : !lit.ref<i32, mut o>
  zado.return
}

// -----

// A type that cannot be converted fails the pass, inside a struct
// generator's body as elsewhere.
lit.struct.decl @S memory_only {
  lit.struct.field x : i32
  zado.conformance @own {
    // expected-error @+1 {{cannot convert the types of 'test.hold'}}
    "test.hold"() {t = !lit.struct<@Missing>} : () -> ()
  }
}

// -----

lit.fn @g() {
  // expected-error @+1 {{cannot convert the types of 'test.hold'}}
  "test.hold"() {t = !lit.struct<@Missing>} : () -> ()
  zado.return
}
