// Values die right after their last use on each path: their destructor is
// called there, at the entry of a branch that does not use them, or after
// their definition when nothing does.
// RUN: zado-opt --check-lifetimes --split-input-file --verify-diagnostics %s | FileCheck %s

lit.struct.decl @Res memory_only {
  lit.struct.field v : i32
  zado.conformance @"Res::ImplicitlyDeletable" {
    zado.witness "__del__" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Res>, mut *[0,0]> mut) -> ()>> = #zado.symbol.constant<@"Res::__del__">
    zado.witness "other" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Res>, mut *[0,0]> mut) -> ()>> = #zado.symbol.constant<@"Res::other">
  }
}

// A variable consumed on one branch is destroyed at the entry of the other;
// the consumed value, a register value, is destroyed after its last use in
// a temporary of its own.
// CHECK-LABEL: lit.fn @branch
// CHECK:         hlcf.if
// CHECK-NEXT:      %[[V:.*]] = lit.load.consume %[[X:.*]] :
// CHECK-NEXT:      lit.var.lifetime.end %[[X]]
// CHECK-NEXT:      lit.ownership.use %[[V]]
// CHECK-NEXT:      %[[T:.*]] = lit.var.decl "__dtor_tmp__0" imp : !lit.ref<!lit.struct<@Res>, mut *"__dtor_tmp__`0">
// CHECK-NEXT:      lit.var.lifetime.start %[[T]]
// CHECK-NEXT:      lit.ref.store %[[V]], %[[T]]
// CHECK-NEXT:      lit.call @"Res::__del__"[mut *"__dtor_tmp__`0"](%[[T]])
// CHECK-NEXT:      lit.var.lifetime.end %[[T]]
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      lit.call @"Res::__del__"[mut o](%[[X]])
// CHECK-NEXT:      lit.var.lifetime.end %[[X]]
// CHECK-NEXT:      hlcf.yield
lit.fn @branch(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem, %b: !zado.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
  hlcf.if %b {
    %v = lit.load.consume %x : !lit.ref<!lit.struct<@Res>, mut o>
    lit.ownership.use %v : !lit.struct<@Res>
    hlcf.yield
  } else {
    hlcf.yield
  }
  zado.return
}

// Destroyed after the last use, not at the end of the scope; two values
// dying at one point go in reverse order of their declarations.
// CHECK-LABEL: lit.fn @last_use
// CHECK:         lit.ownership.use %[[X:.*]] :
// CHECK-NEXT:    lit.call @"Res::__del__"[mut o](%[[X]])
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
// CHECK-NEXT:    "test.later"
// CHECK:         lit.call @both(%[[Y:[a-z0-9_]+]], %[[Z:[a-z0-9_]+]])
// CHECK-NEXT:    lit.call @"Res::__del__"[mut q](%[[Z]])
// CHECK-NEXT:    lit.var.lifetime.end %[[Z]]
// CHECK-NEXT:    lit.call @"Res::__del__"[mut p](%[[Y]])
lit.fn @last_use(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
  lit.ownership.use %x : !lit.ref<!lit.struct<@Res>, mut o>
  "test.later"() : () -> ()
  %y = lit.var.decl "y" var : !lit.ref<!lit.struct<@Res>, mut p>
  lit.memcpy %m, %y : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut p>
  %z = lit.var.decl "z" var : !lit.ref<!lit.struct<@Res>, mut q>
  lit.memcpy %m, %z : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut q>
  lit.call @both(%y, %z) : !zado.generator<!lit.generator<("a": !lit.ref<!lit.struct<@Res>, mut p> read_mem, "b": !lit.ref<!lit.struct<@Res>, mut q> read_mem) -> ()>>
  zado.return
}

// The result of an if that nobody uses is destroyed right after the if.
// CHECK-LABEL: lit.fn @if_result
// CHECK:         %[[R:.*]] = hlcf.if
// CHECK:         } else {
// CHECK:           hlcf.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    %[[T:.*]] = lit.var.decl "__dtor_tmp__0"
// CHECK-NEXT:    lit.var.lifetime.start %[[T]]
// CHECK-NEXT:    lit.ref.store %[[R]], %[[T]]
// CHECK-NEXT:    lit.call @"Res::__del__"
lit.fn @if_result(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem, %b: !zado.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
  %r = hlcf.if %b -> !lit.struct<@Res> {
    %v = lit.load.consume %x : !lit.ref<!lit.struct<@Res>, mut o>
    hlcf.yield %v : !lit.struct<@Res>
  } else {
    %w = lit.load.consume %x : !lit.ref<!lit.struct<@Res>, mut o>
    hlcf.yield %w : !lit.struct<@Res>
  }
  zado.return
}

// A value used in every round of a loop dies on the path that leaves it:
// at the entry of the branch that breaks, once, and not in the round that
// goes on.
// CHECK-LABEL: lit.fn @loop
// CHECK:         hlcf.loop {
// CHECK-NEXT:      lit.ownership.use %[[X:.*]] :
// CHECK-NEXT:      hlcf.if
// CHECK-NEXT:        lit.call @"Res::__del__"[mut o](%[[X]])
// CHECK-NEXT:        lit.var.lifetime.end %[[X]]
// CHECK-NEXT:        hlcf.break
// CHECK-NEXT:      } else {
// CHECK-NEXT:        hlcf.yield
// CHECK-NEXT:      }
// CHECK-NEXT:      hlcf.continue
// CHECK-NEXT:    }
// CHECK-NEXT:    zado.return
lit.fn @loop(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem, %b: !zado.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
  hlcf.loop {
    lit.ownership.use %x : !lit.ref<!lit.struct<@Res>, mut o>
    hlcf.if %b {
      hlcf.break
    } else {
      hlcf.yield
    }
    hlcf.continue
  }
  zado.return
}

// A copy nobody uses is not made; a copy of a value that dies right after
// it is the value itself.
// CHECK-LABEL: lit.fn @dead_copy
// CHECK-NOT:     lit.call @copy
// CHECK:         zado.return
// CHECK-LABEL: lit.fn @take
// CHECK:         %[[V:.*]] = lit.load.consume %[[X:.*]] :
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
// CHECK-NEXT:    lit.ownership.use %[[V]]
// CHECK-NOT:     lit.call @copy
// CHECK-NOT:     lit.call @"Res::__del__"[mut o]
lit.fn @copy(%s: !lit.ref<!lit.struct<@Res>, imm a> read_mem) -> !lit.struct<@Res> attributes {specialFnKind = 3 : i8} {
  zado.unreachable
}
lit.fn @dead_copy(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
  %c = lit.call @copy(%x) : !zado.generator<!lit.generator<("s": !lit.ref<!lit.struct<@Res>, mut o> read_mem) -> !lit.struct<@Res>>>
  lit.ownership.use %x : !lit.ref<!lit.struct<@Res>, mut o>
  zado.return
}
lit.fn @take(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
  %c = lit.call @copy(%x) : !zado.generator<!lit.generator<("s": !lit.ref<!lit.struct<@Res>, mut o> read_mem) -> !lit.struct<@Res>>>
  lit.ownership.use %c : !lit.struct<@Res>
  zado.return
}

// Values alive at a call that never returns are neither destroyed nor
// reported.
// CHECK-LABEL: lit.fn @no_return
// CHECK:         lit.var.lifetime.start
// CHECK-NEXT:    lit.memcpy
// CHECK-NEXT:    zado.unreachable
lit.fn @no_return(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
  zado.unreachable {isAfterUnreachableCall = true}
}

// -----

lit.struct.decl @Lin memory_only attributes {linearTypeErrorMsg = "call close() first"} {
  lit.struct.field v : i32
}
lit.struct.decl @P register_passable_trivial {
  lit.struct.field x : i32
  lit.struct.field y : i32
}

// A value that cannot be destroyed implicitly is reported once, where it
// dies.
lit.fn @linear(%m: !lit.ref<!lit.struct<@Lin>, imm a> read_mem, %b: !zado.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Lin>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Lin>, imm a> -> <!lit.struct<@Lin>, mut o>
  // expected-error @+1 {{'x' abandoned without being explicitly destroyed: call close() first}}
  lit.ownership.use %x : !lit.ref<!lit.struct<@Lin>, mut o>
  zado.return
}

// A field stored and never read again is named by its path.
lit.fn @field_store(%c: i32, %m: !lit.ref<!lit.struct<@P>, imm a> read_mem) {
  %p = lit.var.decl "p" var : !lit.ref<!lit.struct<@P>, mut o>
  lit.memcpy %m, %p : <!lit.struct<@P>, imm a> -> <!lit.struct<@P>, mut o>
  lit.ownership.use %p : !lit.ref<!lit.struct<@P>, mut o>
  %px = lit.ref.struct.ger %p[x] : <!lit.struct<@P>, mut o> -> i32
  // expected-warning @+1 {{assignment to 'p.x' was never used; assign to '_' instead?}}
  lit.ref.store %c, %px : <i32, mut o->x>
  zado.return
}

// The fields of a value without destructor are used one by one: reading
// one field later leaves a store to another unread, at any depth.
lit.struct.decl @Q register_passable_trivial {
  lit.struct.field a : !lit.struct<@P>
  lit.struct.field z : i32
}
lit.fn @other_field_read(%c: i32) {
  %p = lit.var.decl "p" var : !lit.ref<!lit.struct<@P>, mut o>
  %px = lit.ref.struct.ger %p[x] : <!lit.struct<@P>, mut o> -> i32
  // expected-warning @+1 {{assignment to 'p.x' was never used; assign to '_' instead?}}
  lit.ref.store %c, %px : <i32, mut o->x>
  %py = lit.ref.struct.ger %p[y] : <!lit.struct<@P>, mut o> -> i32
  lit.ref.store %c, %py : <i32, mut o->y>
  %v = lit.ref.load %py : <i32, mut o->y>
  zado.return
}
lit.fn @no_field_read(%c: i32) {
  %p = lit.var.decl "p" var : !lit.ref<!lit.struct<@P>, mut o>
  %px = lit.ref.struct.ger %p[x] : <!lit.struct<@P>, mut o> -> i32
  // expected-warning @+1 {{assignment to 'p.x' was never used; assign to '_' instead?}}
  lit.ref.store %c, %px : <i32, mut o->x>
  %py = lit.ref.struct.ger %p[y] : <!lit.struct<@P>, mut o> -> i32
  // expected-warning @+1 {{assignment to 'p.y' was never used; assign to '_' instead?}}
  lit.ref.store %c, %py : <i32, mut o->y>
  zado.return
}
lit.fn @nested_field_read(%c: i32) {
  %q = lit.var.decl "q" var : !lit.ref<!lit.struct<@Q>, mut o>
  %qa = lit.ref.struct.ger %q[a] : <!lit.struct<@Q>, mut o> -> !lit.struct<@P>
  %qax = lit.ref.struct.ger %qa[x] : <!lit.struct<@P>, mut o->a> -> i32
  // expected-warning @+1 {{assignment to 'q.a.x' was never used; assign to '_' instead?}}
  lit.ref.store %c, %qax : <i32, mut o->a->x>
  %qz = lit.ref.struct.ger %q[z] : <!lit.struct<@Q>, mut o> -> i32
  // expected-warning @+1 {{assignment to 'q.z' was never used; assign to '_' instead?}}
  lit.ref.store %c, %qz : <i32, mut o->z>
  %qay = lit.ref.struct.ger %qa[y] : <!lit.struct<@P>, mut o->a> -> i32
  lit.ref.store %c, %qay : <i32, mut o->a->y>
  %v = lit.ref.load %qay : <i32, mut o->a->y>
  zado.return
}
// Every field read, or the whole value written before one is read: nothing
// to report.
lit.fn @fields_read(%c: i32, %m: !lit.ref<!lit.struct<@P>, imm a> read_mem) {
  %p = lit.var.decl "p" var : !lit.ref<!lit.struct<@P>, mut o>
  %px = lit.ref.struct.ger %p[x] : <!lit.struct<@P>, mut o> -> i32
  lit.ref.store %c, %px : <i32, mut o->x>
  %py = lit.ref.struct.ger %p[y] : <!lit.struct<@P>, mut o> -> i32
  lit.ref.store %c, %py : <i32, mut o->y>
  %v = lit.ref.load %py : <i32, mut o->y>
  %w = lit.ref.load %px : <i32, mut o->x>
  %r = lit.var.decl "r" var : !lit.ref<!lit.struct<@P>, mut q>
  lit.memcpy %m, %r : <!lit.struct<@P>, imm a> -> <!lit.struct<@P>, mut q>
  %ry = lit.ref.struct.ger %r[y] : <!lit.struct<@P>, mut q> -> i32
  %u = lit.ref.load %ry : <i32, mut q->y>
  zado.return
}

// -----

lit.struct.decl @P register_passable_trivial {
  lit.struct.field x : i32
  lit.struct.field y : i32
}

// A variable written whole, then in one field and read in the other lives
// until that read: its lifetime does not end after the first write.
// CHECK-LABEL: lit.fn @whole_then_field
// CHECK:         lit.ref.store %{{.*}}, %[[P:.*]] : <!{{.*}}, mut o>
// CHECK-NOT:     lit.var.lifetime.end
// CHECK:         lit.ref.load
// CHECK-NEXT:    lit.var.lifetime.end %[[P]]
// CHECK-NEXT:    zado.return
lit.fn @whole_then_field(%c: i32, %w: !lit.struct<@P>) {
  %p = lit.var.decl "p" var : !lit.ref<!lit.struct<@P>, mut o>
  lit.ref.store %w, %p : <!lit.struct<@P>, mut o>
  %px = lit.ref.struct.ger %p[x] : <!lit.struct<@P>, mut o> -> i32
  // expected-warning @+1 {{assignment to 'p.x' was never used; assign to '_' instead?}}
  lit.ref.store %c, %px : <i32, mut o->x>
  %py = lit.ref.struct.ger %p[y] : <!lit.struct<@P>, mut o> -> i32
  %v = lit.ref.load %py : <i32, mut o->y>
  zado.return
}

// -----

lit.struct.decl @P register_passable_trivial {
  lit.struct.field x : i32
  lit.struct.field y : i32
}
lit.struct.decl @View<o: origin<false>> register_passable_trivial {
  lit.struct.field p : i32
}
lit.fn @view_of[imm a, mut b](%y: !lit.ref<i32, imm a> read_mem, %d: !lit.ref<!lit.struct<@View<:origin<false> a>>, mut b> byref_result) {
  zado.unreachable
}

// A view whose type names the origin of one field keeps that field alive,
// not the whole variable: a store to another field is still reported.
lit.fn @view_of_other_field(%c: i32) {
  %p = lit.var.decl "p" var : !lit.ref<!lit.struct<@P>, mut o>
  %px = lit.ref.struct.ger %p[x] : <!lit.struct<@P>, mut o> -> i32
  // expected-warning @+1 {{assignment to 'p.x' was never used; assign to '_' instead?}}
  lit.ref.store %c, %px : <i32, mut o->x>
  %py = lit.ref.struct.ger %p[y] : <!lit.struct<@P>, mut o> -> i32
  lit.ref.store %c, %py : <i32, mut o->y>
  %iy = lit.ref.immut %py : <i32, mut o->y>
  %v = lit.var.decl "v" var : !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut o->y)>>, mut v>
  lit.call @view_of[muttoimm o->y, mut v](%iy, %v) : !zado.generator<!lit.generator<[2]("y": !lit.ref<i32, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@View<:origin<false> *[0,0]>>, mut *[0,1]> byref_result) -> ()>>
  lit.ownership.use %v : !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut o->y)>>, mut v>
  zado.return
}

// -----

lit.struct.decl @Owned memory_only {
  lit.struct.field v : i32
  zado.conformance @"Owned::ImplicitlyDeletable" {
    zado.witness "__del__is_trivial" : i1 = false
    zado.witness "__del__(_Self`1$)" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> deinit_mem) -> ()>> = #zado.symbol.constant<@"Owned::__del__">
  }
}
lit.fn @"Owned::__del__"[mut a](%self: !lit.ref<!lit.struct<@Owned>, mut a> deinit_mem) {
  zado.unreachable
}
lit.fn @fill[mut a](%d: !lit.ref<!lit.struct<@Owned>, mut a> byref_result) {
  zado.unreachable
}

// Memory that a parameter origin of the function designates (an element of
// a `mut` variadic argument) is the caller's: a value written there
// replaces the old one, which is destroyed first, and stays.
// CHECK-LABEL: lit.fn @into_caller_memory
// CHECK:         lit.call @"Owned::__del__"[mut o](%[[E:.*]]) :
// CHECK-NEXT:    lit.var.lifetime.end
// CHECK-NEXT:    lit.call @fill[mut o](%[[E]]) :
// CHECK-NOT:     lit.call
// CHECK:         zado.return
lit.fn @into_caller_memory<?, *"o": origin<true>>(%e: !lit.ref<!lit.struct<@Owned>, mut *"o">) {
  %x = lit.var.decl "x" ref : !lit.ref<!lit.ref<!lit.struct<@Owned>, mut *"o">, mut *"x">
  lit.ref.store %e, %x : <!lit.ref<!lit.struct<@Owned>, mut *"o">, mut *"x">
  %r = lit.ref.load %x : <!lit.ref<!lit.struct<@Owned>, mut *"o">, mut *"x">
  lit.call @fill[mut *"o"](%r) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  zado.return
}

// -----

// The front end names a conformance's destructor witness with the
// overload-unique name of `__del__`; a trivially register-passable struct
// is never destroyed through its witness, which would recurse inside that
// very `__del__`.
lit.struct.decl @Owned memory_only {
  lit.struct.field v : i32
  zado.conformance @"Owned::ImplicitlyDeletable" {
    zado.witness "__del__is_trivial" : i1 = false
    zado.witness "__del__(_Self`1$)" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> deinit_mem) -> ()>> = #zado.symbol.constant<@"Owned::__del__">
  }
}
lit.struct.decl @Plain register_passable_trivial {
  lit.struct.field v : i32
  zado.conformance @"Plain::ImplicitlyDeletable" {
    zado.witness "__del__(_Self`1$)" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Plain>, mut *[0,0]> deinit_mem) -> ()>> = #zado.symbol.constant<@"Plain::__del__">
  }
}
lit.fn @"Owned::__del__"[mut a](%self: !lit.ref<!lit.struct<@Owned>, mut a> deinit_mem) {
  zado.unreachable
}
lit.fn @view[mut a](%o: !lit.ref<!lit.struct<@Owned>, mut a> mut) -> !lit.ref<!lit.struct<@Owned>, mut a> {
  zado.unreachable
}
lit.fn @fill[mut a](%d: !lit.ref<!lit.struct<@Owned>, mut a> byref_result) {
  zado.unreachable
}

// CHECK-LABEL: lit.fn @named_witness
// CHECK:         lit.call @"Owned::__del__"[mut o](%[[X:.*]]) :
// CHECK-NOT:     Plain::__del__
// CHECK:         zado.return
lit.fn @named_witness(%m: !lit.ref<!lit.struct<@Owned>, imm a> read_mem, %n: !lit.ref<!lit.struct<@Plain>, imm b> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Owned>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Owned>, imm a> -> <!lit.struct<@Owned>, mut o>
  lit.ownership.use %x : !lit.ref<!lit.struct<@Owned>, mut o>
  %y = lit.var.decl "y" var : !lit.ref<!lit.struct<@Plain>, mut p>
  lit.memcpy %n, %y : <!lit.struct<@Plain>, imm b> -> <!lit.struct<@Plain>, mut p>
  lit.ownership.use %y : !lit.ref<!lit.struct<@Plain>, mut p>
  zado.return
}

// A reference that a call returns into a tracked value designates that
// value's memory: writing through it destroys the old content first and
// leaves the new content to the value.
// CHECK-LABEL: lit.fn @write_through_reference
// CHECK:         %[[R:.*]] = lit.call @view[mut c](%o)
// CHECK-NEXT:    lit.call @"Owned::__del__"[mut c](%[[R]])
// CHECK-NEXT:    lit.call @fill[mut c](%[[R]])
// CHECK-NEXT:    zado.return
lit.fn @write_through_reference[mut c](%o: !lit.ref<!lit.struct<@Owned>, mut c> mut) {
  %r = lit.call @view[mut c](%o) : !zado.generator<!lit.generator<[1]("o": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> mut) -> !lit.ref<!lit.struct<@Owned>, mut *[0,0]>>>
  lit.call @fill[mut c](%r) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  zado.return
}

lit.fn @element[imm a](%o: !lit.ref<!lit.struct<@Owned>, imm a> read_mem) -> !lit.ref<i32, imm a> {
  zado.unreachable
}
lit.fn @same[imm a](%r: !lit.ref<i32, imm a> read_mem) -> !lit.ref<i32, imm a> {
  zado.unreachable
}

// A reference that a call returns into a temporary keeps the temporary
// alive until its last read, also when a later temporary of the same origin
// name (temporaries of one depth share it) was declared in between, and
// through a reference returned from that reference.
// CHECK-LABEL: lit.fn @read_through_returned_reference
// CHECK:         %[[T1:.*]] = lit.var.decl "t"
// CHECK:         %[[T2:.*]] = lit.var.decl "t"
// CHECK:         lit.ownership.use %[[T2]]
// CHECK-NEXT:    lit.call @"Owned::__del__"[mut t](%[[T2]])
// CHECK:         %[[V:.*]] = lit.ref.load
// CHECK-NEXT:    lit.call @"Owned::__del__"[mut t](%[[T1]])
// CHECK-NEXT:    lit.var.lifetime.end %[[T1]]
// CHECK-NEXT:    zado.return %[[V]]
lit.fn @read_through_returned_reference() -> i32 {
  %t1 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@Owned>, mut t>
  lit.call @fill[mut t](%t1) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %t2 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@Owned>, mut t>
  lit.call @fill[mut t](%t2) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  lit.ownership.use %t2 : !lit.ref<!lit.struct<@Owned>, mut t>
  %i = lit.ref.immut %t1 : <!lit.struct<@Owned>, mut t>
  %r = lit.call @element[muttoimm t](%i) : !zado.generator<!lit.generator<[1]("o": !lit.ref<!lit.struct<@Owned>, imm *[0,0]> read_mem) -> !lit.ref<i32, imm *[0,0]>>>
  %s = lit.call @same[muttoimm t](%r) : !zado.generator<!lit.generator<[1]("r": !lit.ref<i32, imm *[0,0]> read_mem) -> !lit.ref<i32, imm *[0,0]>>>
  %v = lit.ref.load %s : <i32, muttoimm t>
  zado.return %v : i32
}

lit.struct.decl @View<o: origin<false>> register_passable_trivial {
  lit.struct.field p : i32
}
lit.fn @view_of[imm a, mut b](%o: !lit.ref<!lit.struct<@Owned>, imm a> read_mem, %d: !lit.ref<!lit.struct<@View<:origin<false> a>>, mut b> byref_result) {
  zado.unreachable
}
lit.fn @show[imm a](%v: !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut t)>>, imm a> read_mem) {
  zado.unreachable
}
lit.fn @first[imm a](%v: !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut t)>>, imm a> read_mem) -> !lit.ref<i32, muttoimm t> {
  zado.unreachable
}

// A view into a temporary, made in a later temporary of the same origin
// name, keeps the first one alive while it is used: the origin in the
// view's type names what it was written for, never the view's own
// temporary. So does a variable the view moves into, whose type carries
// the name, and an element read through a reference it hands out.
// CHECK-LABEL: lit.fn @view_of_temporary
// CHECK:         %[[T1:.*]] = lit.var.decl "t"
// CHECK:         lit.call @show
// CHECK-NEXT:    lit.var.lifetime.end
// CHECK-NEXT:    lit.call @"Owned::__del__"[mut t](%[[T1]])
lit.fn @view_of_temporary() {
  %t1 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@Owned>, mut t>
  lit.call @fill[mut t](%t1) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %i = lit.ref.immut %t1 : <!lit.struct<@Owned>, mut t>
  %t2 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut t)>>, mut t>
  lit.call @view_of[muttoimm t, mut t](%i, %t2) : !zado.generator<!lit.generator<[2]("o": !lit.ref<!lit.struct<@Owned>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@View<:origin<false> *[0,0]>>, mut *[0,1]> byref_result) -> ()>>
  %v = lit.ref.immut %t2 : <!lit.struct<@View<:origin<false> (mutcast mut t)>>, mut t>
  lit.call @show[muttoimm t](%v) : !zado.generator<!lit.generator<[1]("v": !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut t)>>, imm *[0,0]> read_mem) -> ()>>
  zado.return
}

// CHECK-LABEL: lit.fn @view_in_variable
// CHECK:         %[[T1:.*]] = lit.var.decl "t"
// CHECK:         "test.later"
// CHECK:         %[[V:.*]] = lit.ref.load
// CHECK-NEXT:    lit.call @"Owned::__del__"[mut t](%[[T1]])
// CHECK-NEXT:    lit.var.lifetime.end %[[T1]]
// CHECK-NEXT:    zado.return %[[V]]
lit.fn @view_in_variable() -> i32 {
  %t1 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@Owned>, mut t>
  lit.call @fill[mut t](%t1) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %i = lit.ref.immut %t1 : <!lit.struct<@Owned>, mut t>
  %t2 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut t)>>, mut t>
  lit.call @view_of[muttoimm t, mut t](%i, %t2) : !zado.generator<!lit.generator<[2]("o": !lit.ref<!lit.struct<@Owned>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@View<:origin<false> *[0,0]>>, mut *[0,1]> byref_result) -> ()>>
  %m = lit.load.consume %t2 : !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut t)>>, mut t>
  %s = lit.var.decl "s" var : !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut t)>>, mut s>
  lit.ref.store %m, %s : <!lit.struct<@View<:origin<false> (mutcast mut t)>>, mut s>
  "test.later"() : () -> ()
  %v = lit.ref.immut %s : <!lit.struct<@View<:origin<false> (mutcast mut t)>>, mut s>
  %e = lit.call @first[muttoimm s](%v) : !zado.generator<!lit.generator<[1]("v": !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut t)>>, imm *[0,0]> read_mem) -> !lit.ref<i32, muttoimm t>>>
  %x = lit.ref.load %e : <i32, muttoimm t>
  zado.return %x : i32
}

// A view used in every round of a loop keeps what it views alive through
// the loop, not only to the view's last use in the walk's first pass: the
// viewed value dies with the view, on the path that breaks.
// CHECK-LABEL: lit.fn @view_in_loop
// CHECK:         %[[T1:.*]] = lit.var.decl "t"
// CHECK-NOT:     Owned::__del__
// CHECK:         hlcf.loop {
// CHECK:           lit.call @show
// CHECK-NEXT:      hlcf.if
// CHECK-NEXT:        lit.var.lifetime.end
// CHECK-NEXT:        lit.call @"Owned::__del__"[mut t](%[[T1]])
// CHECK-NEXT:        lit.var.lifetime.end %[[T1]]
// CHECK-NEXT:        hlcf.break
lit.fn @view_in_loop(%b: !zado.scalar<bool>) {
  %t1 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@Owned>, mut t>
  lit.call @fill[mut t](%t1) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %i = lit.ref.immut %t1 : <!lit.struct<@Owned>, mut t>
  %s = lit.var.decl "s" var : !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut t)>>, mut s>
  lit.call @view_of[muttoimm t, mut s](%i, %s) : !zado.generator<!lit.generator<[2]("o": !lit.ref<!lit.struct<@Owned>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@View<:origin<false> *[0,0]>>, mut *[0,1]> byref_result) -> ()>>
  hlcf.loop {
    %v = lit.ref.immut %s : <!lit.struct<@View<:origin<false> (mutcast mut t)>>, mut s>
    lit.call @show[muttoimm s](%v) : !zado.generator<!lit.generator<[1]("v": !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut t)>>, imm *[0,0]> read_mem) -> ()>>
    hlcf.if %b {
      hlcf.break
    } else {
      hlcf.yield
    }
    hlcf.continue
  }
  zado.return
}

lit.fn @show_o[imm a](%v: !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut o)>>, imm a> read_mem) {
  zado.unreachable
}

// CHECK-LABEL: lit.fn @assign_after_view
// CHECK:         lit.call @show_o
// CHECK:         lit.call @"Owned::__del__"[mut o]
// CHECK-NEXT:    lit.var.lifetime.end
// CHECK-NEXT:    lit.var.lifetime.start
// CHECK-NEXT:    lit.call @fill[mut o]
lit.fn @assign_after_view() {
  %o = lit.var.decl "o" var : !lit.ref<!lit.struct<@Owned>, mut o>
  lit.call @fill[mut o](%o) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %i = lit.ref.immut %o : <!lit.struct<@Owned>, mut o>
  %s = lit.var.decl "s" var : !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut o)>>, mut s>
  lit.call @view_of[muttoimm o, mut s](%i, %s) : !zado.generator<!lit.generator<[2]("o": !lit.ref<!lit.struct<@Owned>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@View<:origin<false> *[0,0]>>, mut *[0,1]> byref_result) -> ()>>
  %v = lit.ref.immut %s : <!lit.struct<@View<:origin<false> (mutcast mut o)>>, mut s>
  lit.call @show_o[muttoimm s](%v) : !zado.generator<!lit.generator<[1]("v": !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut o)>>, imm *[0,0]> read_mem) -> ()>>
  lit.call @fill[mut o](%o) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  lit.ownership.use %o : !lit.ref<!lit.struct<@Owned>, mut o>
  zado.return
}

lit.fn @copy_out[imm a, mut b](%r: !lit.ref<i32, imm a> read_mem, %d: !lit.ref<i32, mut b> byref_result) {
  zado.unreachable
}

// A call that reads an element of a temporary into its own result
// temporary, of the same origin name: each implicit origin means the
// argument that carries it as written, and the element the temporary it
// was returned from. The result slot is not read, and the temporary dies
// after the call.
// CHECK-LABEL: lit.fn @copy_element
// CHECK:         %[[T1:.*]] = lit.var.decl "t"
// CHECK:         lit.call @copy_out
// CHECK-NEXT:    lit.call @"Owned::__del__"[mut t](%[[T1]])
// CHECK-NEXT:    lit.var.lifetime.end %[[T1]]
lit.fn @copy_element() -> i32 {
  %t1 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@Owned>, mut t>
  lit.call @fill[mut t](%t1) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %i = lit.ref.immut %t1 : <!lit.struct<@Owned>, mut t>
  %r = lit.call @element[muttoimm t](%i) : !zado.generator<!lit.generator<[1]("o": !lit.ref<!lit.struct<@Owned>, imm *[0,0]> read_mem) -> !lit.ref<i32, imm *[0,0]>>>
  %t2 = lit.var.decl "t" synth : !lit.ref<i32, mut t>
  lit.call @copy_out[muttoimm t, mut t](%r, %t2) : !zado.generator<!lit.generator<[2]("r": !lit.ref<i32, imm *[0,0]> read_mem, "d": !lit.ref<i32, mut *[0,1]> byref_result) -> ()>>
  %v = lit.ref.load %t2 : <i32, mut t>
  zado.return %v : i32
}

lit.fn @lookup[imm b, mut c](%o: !lit.ref<!lit.struct<@Owned>, muttoimm t> read_mem, %k: !lit.ref<!lit.struct<@Owned>, imm b> read_mem, %d: !lit.ref<!lit.ref<i32, muttoimm t>, mut c> byref_result) {
  zado.unreachable
}

// A reference returned through a result slot (as raising calls return
// them), loaded from the slot: it points into the argument whose parameter
// carries its origin, not into the key of the same origin name, nor into
// the slot.
// CHECK-LABEL: lit.fn @slot_reference
// CHECK:         %[[T1:.*]] = lit.var.decl "t"
// CHECK:         %[[T2:.*]] = lit.var.decl "t"
// CHECK:         lit.call @lookup
// CHECK-NEXT:    lit.call @"Owned::__del__"[mut t](%[[T2]])
// CHECK:         %[[V:.*]] = lit.ref.load
// CHECK-NEXT:    lit.call @"Owned::__del__"[mut t](%[[T1]])
// CHECK-NEXT:    lit.var.lifetime.end %[[T1]]
// CHECK-NEXT:    zado.return %[[V]]
lit.fn @slot_reference() -> i32 {
  %t1 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@Owned>, mut t>
  lit.call @fill[mut t](%t1) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %t2 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@Owned>, mut t>
  lit.call @fill[mut t](%t2) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %i = lit.ref.immut %t1 : <!lit.struct<@Owned>, mut t>
  %k = lit.ref.immut %t2 : <!lit.struct<@Owned>, mut t>
  %slot = lit.var.decl "t" synth : !lit.ref<!lit.ref<i32, muttoimm t>, mut t>
  lit.call @lookup[muttoimm t, mut t](%i, %k, %slot) : !zado.generator<!lit.generator<[2]("o": !lit.ref<!lit.struct<@Owned>, muttoimm t> read_mem, "k": !lit.ref<!lit.struct<@Owned>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.ref<i32, muttoimm t>, mut *[0,1]> byref_result) -> ()>>
  %r = lit.load.consume %slot : !lit.ref<!lit.ref<i32, muttoimm t>, mut t>
  %x = lit.ref.load %r : <i32, muttoimm t>
  zado.return %x : i32
}

lit.fn @either[imm a, imm b](%x: !lit.ref<!lit.struct<@Owned>, imm a> read_mem, %y: !lit.ref<!lit.struct<@Owned>, imm b> read_mem) -> !lit.ref<i32, imm a> {
  zado.unreachable
}

// A reference that may point into either of two temporaries of one origin
// name, kept in a `ref` variable: both live until the last read through
// it.
// CHECK-LABEL: lit.fn @either_in_variable
// CHECK:         %[[T1:.*]] = lit.var.decl "t"
// CHECK:         %[[T2:.*]] = lit.var.decl "t"
// CHECK:         "test.later"
// CHECK:         %[[V:.*]] = lit.ref.load %{{.*}} : <i32, muttoimm t>
// CHECK-NEXT:    lit.call @"Owned::__del__"[mut t](%[[T2]])
// CHECK-NEXT:    lit.var.lifetime.end %[[T2]]
// CHECK-NEXT:    lit.call @"Owned::__del__"[mut t](%[[T1]])
// CHECK-NEXT:    lit.var.lifetime.end %[[T1]]
// CHECK-NEXT:    zado.return %[[V]]
lit.fn @either_in_variable(%c: i32) -> i32 {
  %t1 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@Owned>, mut t>
  lit.call @fill[mut t](%t1) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %t2 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@Owned>, mut t>
  lit.call @fill[mut t](%t2) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %a = lit.ref.immut %t1 : <!lit.struct<@Owned>, mut t>
  %b = lit.ref.immut %t2 : <!lit.struct<@Owned>, mut t>
  %e = lit.call @either[muttoimm t, muttoimm t](%a, %b) : !zado.generator<!lit.generator<[2]("x": !lit.ref<!lit.struct<@Owned>, imm *[0,0]> read_mem, "y": !lit.ref<!lit.struct<@Owned>, imm *[0,1]> read_mem) -> !lit.ref<i32, imm *[0,0]>>>
  %r = lit.var.decl "r" ref : !lit.ref<!lit.ref<i32, muttoimm t>, mut r>
  lit.ref.store %e, %r : <!lit.ref<i32, muttoimm t>, mut r>
  %t3 = lit.var.decl "t" synth : !lit.ref<i32, mut t>
  lit.ref.store %c, %t3 : <i32, mut t>
  lit.ownership.use %t3 : !lit.ref<i32, mut t>
  "test.later"() : () -> ()
  %l = lit.ref.load %r : <!lit.ref<i32, muttoimm t>, mut r>
  %v = lit.ref.load %l : <i32, muttoimm t>
  zado.return %v : i32
}

// -----

lit.struct.decl @Owned memory_only {
  lit.struct.field v : i32
  zado.conformance @"Owned::ImplicitlyDeletable" {
    zado.witness "__del__is_trivial" : i1 = false
    zado.witness "__del__(_Self`1$)" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> deinit_mem) -> ()>> = #zado.symbol.constant<@"Owned::__del__">
  }
}
lit.fn @"Owned::__del__"[mut a](%self: !lit.ref<!lit.struct<@Owned>, mut a> deinit_mem) {
  zado.unreachable
}
lit.fn @fill[mut a](%d: !lit.ref<!lit.struct<@Owned>, mut a> byref_result) {
  zado.unreachable
}
lit.struct.decl @View<o: origin<false>> register_passable_trivial {
  lit.struct.field p : i32
}
lit.fn @view_of[imm a, mut b](%o: !lit.ref<!lit.struct<@Owned>, imm a> read_mem, %d: !lit.ref<!lit.struct<@View<:origin<false> a>>, mut b> byref_result) {
  zado.unreachable
}
lit.fn @show_o[imm a](%v: !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut o)>>, imm a> read_mem) {
  zado.unreachable
}

// Assigning to a variable while a view into its old content is still used
// would free what the view reads: an error at the assignment. Once the
// view's last use is behind, the assignment is fine.
lit.fn @assign_under_view() {
  %o = lit.var.decl "o" var : !lit.ref<!lit.struct<@Owned>, mut o>
  lit.call @fill[mut o](%o) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %i = lit.ref.immut %o : <!lit.struct<@Owned>, mut o>
  %s = lit.var.decl "s" var : !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut o)>>, mut s>
  lit.call @view_of[muttoimm o, mut s](%i, %s) : !zado.generator<!lit.generator<[2]("o": !lit.ref<!lit.struct<@Owned>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@View<:origin<false> *[0,0]>>, mut *[0,1]> byref_result) -> ()>>
  // expected-error @+1 {{value 'o' cannot be assigned, because 's', which points into it, is used later}}
  lit.call @fill[mut o](%o) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %v = lit.ref.immut %s : <!lit.struct<@View<:origin<false> (mutcast mut o)>>, mut s>
  lit.call @show_o[muttoimm s](%v) : !zado.generator<!lit.generator<[1]("v": !lit.ref<!lit.struct<@View<:origin<false> (mutcast mut o)>>, imm *[0,0]> read_mem) -> ()>>
  zado.return
}

// -----

lit.struct.decl @Owned memory_only {
  lit.struct.field v : i32
  zado.conformance @"Owned::ImplicitlyDeletable" {
    zado.witness "__del__" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> mut) -> ()>> = #zado.symbol.constant<@"Owned::__del__">
  }
}
lit.fn @fill[mut a](%d: !lit.ref<!lit.struct<@Owned>, mut a> byref_result) {
  zado.unreachable
}
lit.fn @start[imm a](%o: !lit.ref<!lit.struct<@Owned>, imm a> read_mem) -> i64 {
  zado.unreachable
}
lit.struct.decl @Handle<o: origin<false>> memory_only {
  lit.struct.field p : i64
}
lit.fn @wrap[mut b](%raw: i64, %d: !lit.ref<!lit.struct<@Handle<:origin<false> (mutcast mut s)>>, mut b> byref_result) {
  zado.unreachable
}
lit.fn @take[mut a](%v: !lit.ref<!lit.struct<@Handle<:origin<false> (mutcast mut s)>>, mut a> deinit_mem) {
  zado.unreachable
}

// A temporary whose type names the origin of a variable keeps that
// variable alive until the operation that consumes the temporary, which
// still reaches it (a coroutine that borrowed an argument, made from a
// plain handle and consumed by the await that runs it): the variable is
// destroyed after the consuming call, not after its own last use.
// CHECK-LABEL: lit.fn @consumed_handle
// CHECK:         lit.call @start
// CHECK-NOT:     Owned::__del__
// CHECK:         lit.call @take
// CHECK-NEXT:    lit.var.lifetime.end
// CHECK-NEXT:    lit.call @"Owned::__del__"[mut s]
lit.fn @consumed_handle() {
  %s = lit.var.decl "s" var : !lit.ref<!lit.struct<@Owned>, mut s>
  lit.call @fill[mut s](%s) : !zado.generator<!lit.generator<[1]("d": !lit.ref<!lit.struct<@Owned>, mut *[0,0]> byref_result) -> ()>>
  %i = lit.ref.immut %s : <!lit.struct<@Owned>, mut s>
  %raw = lit.call @start[muttoimm s](%i) : !zado.generator<!lit.generator<[1]("o": !lit.ref<!lit.struct<@Owned>, imm *[0,0]> read_mem) -> i64>>
  %h = lit.var.decl "h" synth : !lit.ref<!lit.struct<@Handle<:origin<false> (mutcast mut s)>>, mut h>
  lit.call @wrap[mut h](%raw, %h) : !zado.generator<!lit.generator<[1]("raw": i64, "d": !lit.ref<!lit.struct<@Handle<:origin<false> (mutcast mut s)>>, mut *[0,0]> byref_result) -> ()>>
  lit.call @take[mut h](%h) : !zado.generator<!lit.generator<[1]("v": !lit.ref<!lit.struct<@Handle<:origin<false> (mutcast mut s)>>, mut *[0,0]> deinit_mem) -> ()>>
  zado.return
}
