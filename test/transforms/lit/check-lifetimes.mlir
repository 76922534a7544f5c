// Uses of values that may not be initialised, misuses of the ownership
// markers, and variables that nothing looks at. The diagnostics are the
// same whether functions are checked in parallel or one after the other.
// RUN: zado-opt --check-lifetimes --split-input-file --verify-diagnostics %s | FileCheck %s
// RUN: zado-opt --check-lifetimes --mlir-disable-threading --split-input-file --verify-diagnostics %s | FileCheck %s

lit.struct.decl @P {
  lit.struct.field x : i32
  lit.struct.field y : i32
}
lit.struct.decl @M memory_only {
  lit.struct.field p : !lit.struct<@P>
}

// A variable is reported at its first uninitialised use only.
lit.fn @uninit() {
  // expected-note @+1 {{'x' declared here}}
  %x = lit.var.decl "x" var : !lit.ref<i32, mut o>
  // expected-error @+1 {{use of uninitialized value 'x'}}
  %v = lit.ref.load %x : !lit.ref<i32, mut o>
  %w = lit.ref.load %x : !lit.ref<i32, mut o>
  lit.ownership.use %x : !lit.ref<i32, mut o>
  zado.return
}

// The part missing is named by its field path; all fields stored one by
// one still lack the constructor.
lit.fn @path(%c: i32) {
  // expected-note @+1 {{'p' declared here}}
  %p = lit.var.decl "p" var : !lit.ref<!lit.struct<@P>, mut o>
  %px = lit.ref.struct.ger %p[x] : <!lit.struct<@P>, mut o> -> i32
  lit.ref.store %c, %px : <i32, mut o->x>
  // expected-error @+1 {{use of uninitialized value 'p.y'}}
  lit.ownership.use %p : !lit.ref<!lit.struct<@P>, mut o>
  zado.return
}
lit.fn @fields(%c: i32) {
  // expected-note @+1 {{'p' declared here}}
  %p = lit.var.decl "p" var : !lit.ref<!lit.struct<@P>, mut o>
  %px = lit.ref.struct.ger %p[x] : <!lit.struct<@P>, mut o> -> i32
  lit.ref.store %c, %px : <i32, mut o->x>
  %py = lit.ref.struct.ger %p[y] : <!lit.struct<@P>, mut o> -> i32
  lit.ref.store %c, %py : <i32, mut o->y>
  // expected-error @+1 {{'p' used with all fields manually initialized but without calling an '__init__' method}}
  lit.ownership.use %p : !lit.ref<!lit.struct<@P>, mut o>
  zado.return
}

// The join of two branches keeps what both initialise; a branch that
// returns does not constrain it.
lit.fn @branch(%b: !zado.scalar<bool>, %c: i32) {
  // expected-note @+1 {{'x' declared here}}
  %x = lit.var.decl "x" var : !lit.ref<i32, mut o>
  hlcf.if %b {
    lit.ref.store %c, %x : <i32, mut o>
    hlcf.yield
  } else {
    hlcf.yield
  }
  // expected-error @+1 {{use of uninitialized value 'x'}}
  lit.ownership.use %x : !lit.ref<i32, mut o>
  zado.return
}
lit.fn @returning_branch(%b: !zado.scalar<bool>, %c: i32) {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut o>
  hlcf.if %b {
    lit.ref.store %c, %x : <i32, mut o>
    hlcf.yield
  } else {
    zado.return
  }
  lit.ownership.use %x : !lit.ref<i32, mut o>
  zado.return
}

// A value consumed in a loop body and not stored again before the next
// round is reported at the consumption.
lit.fn @loop(%m: !lit.ref<!lit.struct<@M>, imm a> read_mem) {
  // expected-note @+1 {{'x' declared here}}
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@M>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@M>, imm a> -> <!lit.struct<@M>, mut o>
  hlcf.loop {
    // expected-error @+1 {{use of uninitialized value 'x'}}
    %v = lit.load.consume %x : !lit.ref<!lit.struct<@M>, mut o>
    hlcf.continue
  }
  zado.unreachable
}

// A result slot must be stored before a normal return, not before a raise.
lit.fn @result[mut a](%out: !lit.ref<i32, mut a> byref_result) {
  // expected-error @+2 {{'out' is uninitialized at return from this function}}
  // expected-note @-2 {{'out' declared here}}
  zado.return
}

// -----

lit.struct.decl @M memory_only {
  lit.struct.field v : i32
}

// Destroy markers: one on a moved-out value destroys nothing; a field or an
// untracked reference cannot be marked.
// CHECK-LABEL: lit.fn @moved
// CHECK:         lit.ownership.mark_destroyed %{{.*}} {".zelk.unused.mark_destroyed"}
lit.fn @moved(%m: !lit.ref<!lit.struct<@M>, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@M>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@M>, imm a> -> <!lit.struct<@M>, mut o>
  %v = lit.load.consume %x : !lit.ref<!lit.struct<@M>, mut o>
  lit.ownership.mark_destroyed %x : !lit.ref<!lit.struct<@M>, mut o>
  zado.return
}

// -----

lit.struct.decl @M memory_only {
  lit.struct.field v : i32
}
lit.fn @field(%m: !lit.ref<!lit.struct<@M>, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@M>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@M>, imm a> -> <!lit.struct<@M>, mut o>
  %xv = lit.ref.struct.ger %x[v] : <!lit.struct<@M>, mut o> -> i32
  // expected-error @+1 {{can only mark full values as destroyed, not subfields}}
  lit.ownership.mark_destroyed %xv : !lit.ref<i32, mut o->v>
  zado.return
}
lit.fn @indirect() {
  %r = "test.ref"() : () -> !lit.ref<!lit.struct<@M>, mut a>
  // expected-error @+1 {{cannot consume indirect references to values}}
  %v = lit.load.consume %r : !lit.ref<!lit.struct<@M>, mut a>
  %w = lit.load.consume %r : !lit.ref<!lit.struct<@M>, mut a>
  zado.return
}

// -----

// A variable nothing mentions is reported and removed with its lifetime
// markers; one whose name begins with "_" is removed silently, and one that
// is only stored is used (but the store is never read).
// CHECK-LABEL: lit.fn @unused
// CHECK-NEXT:    %[[S:.*]] = lit.var.decl "s"
// CHECK-NEXT:    lit.var.lifetime.start %[[S]]
// CHECK-NEXT:    lit.ref.store
// CHECK-NEXT:    lit.var.lifetime.end %[[S]]
// CHECK-NEXT:    zado.return
lit.fn @unused(%c: i32) {
  // expected-warning @+1 {{variable 'x' was never used, remove it?}}
  %x = lit.var.decl "x" var : !lit.ref<i32, mut o>
  lit.var.lifetime.start %x : !lit.ref<i32, mut o>
  lit.var.lifetime.end %x : !lit.ref<i32, mut o>
  // expected-warning @+1 {{ref 'r' was never used, remove it?}}
  %r = lit.var.decl "r" ref : !lit.ref<i32, mut p>
  %y = lit.var.decl "_y" var : !lit.ref<i32, mut q>
  %s = lit.var.decl "s" var : !lit.ref<i32, mut t>
  // expected-warning @+1 {{assignment to 's' was never used; assign to '_' instead?}}
  lit.ref.store %c, %s : <i32, mut t>
  zado.return
}

// -----

lit.fn @peek[imm a]() {
  zado.unreachable
}

// Two declarations can carry one origin name (temporaries of one name and
// depth do): a use names the one declared last before it in its scope, not
// the last of the function, nor one inside an earlier branch.
lit.fn @same_origin(%b: !zado.scalar<bool>, %c: i32) {
  %t1 = lit.var.decl "t" synth : !lit.ref<i32, mut o>
  lit.ref.store %c, %t1 : <i32, mut o>
  lit.call @peek[muttoimm o]() : !zado.generator<!lit.generator<[1]() -> ()>>
  hlcf.if %b {
    %t2 = lit.var.decl "t" synth : !lit.ref<i32, mut o>
    hlcf.yield
  } else {
    hlcf.yield
  }
  lit.call @peek[muttoimm o]() : !zado.generator<!lit.generator<[1]() -> ()>>
  // expected-note @+1 {{'(expression temporary)' declared here}}
  %t3 = lit.var.decl "t" synth : !lit.ref<i32, mut o>
  // expected-error @+1 {{use of uninitialized value '(expression temporary)'}}
  lit.call @peek[muttoimm o]() : !zado.generator<!lit.generator<[1]() -> ()>>
  lit.ref.store %c, %t3 : <i32, mut o>
  zado.return
}

// -----

lit.fn @read_t[imm a](%v: !lit.ref<i32, imm a> read_mem) {
  zado.unreachable
}

// A temporary can still be in use after a later one of its origin name was
// declared and consumed (a literal waiting for its conversion while the
// target of an assignment is evaluated): the operand that the use passes
// names the declaration, whichever of the name was declared last.
// CHECK-LABEL: lit.fn @same_origin_operand
lit.fn @same_origin_operand(%c: i32) {
  %t1 = lit.var.decl "t" synth : !lit.ref<i32, mut o>
  lit.ref.store %c, %t1 : <i32, mut o>
  %t2 = lit.var.decl "t" synth : !lit.ref<i32, mut o>
  lit.ref.store %c, %t2 : <i32, mut o>
  %v = lit.load.consume %t2 : !lit.ref<i32, mut o>
  %r = lit.ref.immut %t1 : <i32, mut o>
  lit.call @read_t[muttoimm o](%r) : !zado.generator<!lit.generator<[1]("v": !lit.ref<i32, imm *[0,0]> read_mem) -> ()>>
  zado.return
}

// -----

// A call that takes an argument's storage (`deinit`, owned in memory) also
// binds the callee's implicit origin to that storage: the consumption is the
// access, not a read of the storage after it was given up; the same for a
// field moved out of a `deinit` argument.
lit.struct.decl @Q memory_only {
  lit.struct.field v : i32
}
lit.struct.decl @R memory_only {
  lit.struct.field q : !lit.struct<@Q>
}
lit.fn @take[mut a](%s: !lit.ref<!lit.struct<@Q>, mut a> deinit_mem) {
  zado.unreachable
}
// CHECK-LABEL: lit.fn @consume_with_origin
lit.fn @consume_with_origin[mut o](%x: !lit.ref<!lit.struct<@Q>, mut o> owned_in_mem) {
  lit.call @take[mut o](%x) : !zado.generator<!lit.generator<[1]("s": !lit.ref<!lit.struct<@Q>, mut *[0,0]> deinit_mem) -> ()>>
  zado.return
}
// CHECK-LABEL: lit.fn @consume_field_with_origin
lit.fn @consume_field_with_origin[mut m](%m: !lit.ref<!lit.struct<@R>, mut m> deinit_mem) {
  %q = lit.ref.struct.ger %m[q] : <!lit.struct<@R>, mut m> -> !lit.struct<@Q>
  lit.call @take[mut m->q](%q) : !zado.generator<!lit.generator<[1]("s": !lit.ref<!lit.struct<@Q>, mut *[0,0]> deinit_mem) -> ()>>
  lit.ownership.mark_destroyed %m : <!lit.struct<@R>, mut m>
  zado.return
}

// -----

// Storage given up before is still reported when a later call names it.
lit.struct.decl @Q memory_only {
  lit.struct.field v : i32
}
lit.fn @take[mut a](%s: !lit.ref<!lit.struct<@Q>, mut a> deinit_mem) {
  zado.unreachable
}
// expected-note @+1 {{'x' declared here}}
lit.fn @consume_twice[mut o](%x: !lit.ref<!lit.struct<@Q>, mut o> owned_in_mem) {
  lit.call @take[mut o](%x) : !zado.generator<!lit.generator<[1]("s": !lit.ref<!lit.struct<@Q>, mut *[0,0]> deinit_mem) -> ()>>
  // expected-error @+1 {{use of uninitialized value 'x'}}
  lit.call @take[mut o](%x) : !zado.generator<!lit.generator<[1]("s": !lit.ref<!lit.struct<@Q>, mut *[0,0]> deinit_mem) -> ()>>
  zado.return
}

// -----

// A variable marked initialized was written through its address before
// the mark: its lifetime starts at its declaration, not at the mark, where
// the start would discard what was written.
// CHECK-LABEL: lit.fn @written_through_pointer
// CHECK-NEXT:    %[[X:.*]] = lit.var.decl "x"
// CHECK-NEXT:    lit.var.lifetime.start %[[X]]
// CHECK-NEXT:    lit.ref.to_pointer %[[X]]
// CHECK-NEXT:    "test.fill"
// CHECK:         lit.ownership.mark_initialized %[[X]]
// CHECK-NEXT:    lit.ref.load %[[X]]
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
lit.fn @written_through_pointer(%c: !zado.scalar<bool>) -> i32 {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut o>
  %p = lit.ref.to_pointer %x : <i32, mut o>
  "test.fill"(%p) : (!zado.pointer<i32>) -> ()
  hlcf.if %c {
    hlcf.yield
  } else {
    hlcf.yield
  }
  lit.ownership.mark_initialized %x : <i32, mut o>
  %v = lit.ref.load %x : <i32, mut o>
  lit.return %v : i32
  lit.end_fn
}
