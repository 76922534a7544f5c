// A copy into memory from a source that dies right after it is a move: a
// fresh variable of the same block takes over the source's storage when
// nothing until its last use may touch the source; otherwise the type's
// move constructor is called, and without one the copy stays.
// RUN: zado-opt --check-lifetimes --split-input-file --verify-diagnostics %s | FileCheck %s

lit.struct.decl @Res memory_only attributes {moveInit = #zado.symbol.constant<@move> : !zado.generator<!lit.generator<[2]("s": !lit.ref<!lit.struct<@Res>, mut *[0,0]> mut, "d": !lit.ref<!lit.struct<@Res>, mut *[0,1]> byref_result) -> ()>>} {
  lit.struct.field v : i32
  zado.conformance @"Res::ImplicitlyDeletable" {
    zado.witness "__del__" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Res>, mut *[0,0]> deinit_mem) -> ()>> = #zado.symbol.constant<@"Res::__del__">
  }
}
lit.fn @copy_into[imm a, mut b](%s: !lit.ref<!lit.struct<@Res>, imm a> read_mem, %d: !lit.ref<!lit.struct<@Res>, mut b> byref_result) attributes {specialFnKind = 3 : i8} {
  zado.unreachable
}
lit.fn @read[imm a](%s: !lit.ref<!lit.struct<@Res>, imm a> read_mem) {
  zado.unreachable
}

// The new variable is the old storage: no call remains, the source's
// lifetime ends where the variable's did, and the variable's origin stands
// for any origin.
// CHECK-LABEL: lit.fn @reuse
// CHECK:         lit.var.lifetime.start %[[X:.*]] :
// CHECK-NOT:     lit.ref.immut %[[X]]
// CHECK:         zado.param.declare p: origin<true> = <#lit.any.origin>
// CHECK-NEXT:    %[[Y:.*]] = zado.rebind %[[X]] : !lit.ref<!lit.struct<@Res>, mut o> to !lit.ref<!lit.struct<@Res>, mut p>
// CHECK-NEXT:    %[[YI:.*]] = lit.ref.immut %[[Y]]
// CHECK-NEXT:    lit.call @read[muttoimm p](%[[YI]])
// CHECK-NEXT:    lit.call @"Res::__del__"[mut p](%[[Y]])
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
// CHECK-NEXT:    zado.return
lit.fn @reuse(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
  %y = lit.var.decl "y" var : !lit.ref<!lit.struct<@Res>, mut p>
  %xi = lit.ref.immut %x : <!lit.struct<@Res>, mut o>
  lit.call @copy_into[muttoimm o, mut p](%xi, %y) : !zado.generator<!lit.generator<[2]("s": !lit.ref<!lit.struct<@Res>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@Res>, mut *[0,1]> byref_result) -> ()>>
  %yi = lit.ref.immut %y : <!lit.struct<@Res>, mut p>
  lit.call @read[muttoimm p](%yi) : !zado.generator<!lit.generator<[1]("s": !lit.ref<!lit.struct<@Res>, imm *[0,0]> read_mem) -> ()>>
  zado.return
}

// Two copies reused in one block whose destinations share an origin name
// (temporaries of one depth do) declare that origin once, before the first.
// CHECK-LABEL: lit.fn @reuse_shared_origin
// CHECK:         zado.param.declare p: origin<true> = <#lit.any.origin>
// CHECK-NOT:     zado.param.declare
// CHECK:         zado.return
lit.fn @reuse_shared_origin(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem) {
  %x1 = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
  lit.memcpy %m, %x1 : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
  %x2 = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut q>
  lit.memcpy %m, %x2 : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut q>
  %y1 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@Res>, mut p>
  %x1i = lit.ref.immut %x1 : <!lit.struct<@Res>, mut o>
  lit.call @copy_into[muttoimm o, mut p](%x1i, %y1) : !zado.generator<!lit.generator<[2]("s": !lit.ref<!lit.struct<@Res>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@Res>, mut *[0,1]> byref_result) -> ()>>
  %y2 = lit.var.decl "t" synth : !lit.ref<!lit.struct<@Res>, mut p>
  %x2i = lit.ref.immut %x2 : <!lit.struct<@Res>, mut q>
  lit.call @copy_into[muttoimm q, mut p](%x2i, %y2) : !zado.generator<!lit.generator<[2]("s": !lit.ref<!lit.struct<@Res>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@Res>, mut *[0,1]> byref_result) -> ()>>
  %y1i = lit.ref.immut %y1 : <!lit.struct<@Res>, mut p>
  lit.call @read[muttoimm p](%y1i) : !zado.generator<!lit.generator<[1]("s": !lit.ref<!lit.struct<@Res>, imm *[0,0]> read_mem) -> ()>>
  %y2i = lit.ref.immut %y2 : <!lit.struct<@Res>, mut p>
  lit.call @read[muttoimm p](%y2i) : !zado.generator<!lit.generator<[1]("s": !lit.ref<!lit.struct<@Res>, imm *[0,0]> read_mem) -> ()>>
  zado.return
}

// An operation with regions, or a pointer that may address anything,
// before the variable's last use: the move constructor instead.
// CHECK-LABEL: lit.fn @region_between
// CHECK:         %[[Y:[a-z0-9_]+]] = lit.var.decl "y"
// CHECK-NEXT:    lit.var.lifetime.start %[[Y]]
// CHECK-NEXT:    lit.call @move[mut o, mut p](%[[X:[a-z0-9_]+]], %[[Y]])
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
// CHECK-LABEL: lit.fn @pointer_between
// CHECK:         lit.call @move[mut o, mut p]
// CHECK-NOT:     zado.param.declare
lit.fn @region_between(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem, %b: !zado.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
  %y = lit.var.decl "y" var : !lit.ref<!lit.struct<@Res>, mut p>
  %xi = lit.ref.immut %x : <!lit.struct<@Res>, mut o>
  lit.call @copy_into[muttoimm o, mut p](%xi, %y) : !zado.generator<!lit.generator<[2]("s": !lit.ref<!lit.struct<@Res>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@Res>, mut *[0,1]> byref_result) -> ()>>
  hlcf.if %b {
    hlcf.yield
  } else {
    hlcf.yield
  }
  %yi = lit.ref.immut %y : <!lit.struct<@Res>, mut p>
  lit.call @read[muttoimm p](%yi) : !zado.generator<!lit.generator<[1]("s": !lit.ref<!lit.struct<@Res>, imm *[0,0]> read_mem) -> ()>>
  zado.return
}
lit.fn @pointer_between(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem, %ptr: !zado.pointer<i32>) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
  %y = lit.var.decl "y" var : !lit.ref<!lit.struct<@Res>, mut p>
  %xi = lit.ref.immut %x : <!lit.struct<@Res>, mut o>
  lit.call @copy_into[muttoimm o, mut p](%xi, %y) : !zado.generator<!lit.generator<[2]("s": !lit.ref<!lit.struct<@Res>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@Res>, mut *[0,1]> byref_result) -> ()>>
  "test.touch"(%ptr) : (!zado.pointer<i32>) -> ()
  %yi = lit.ref.immut %y : <!lit.struct<@Res>, mut p>
  lit.call @read[muttoimm p](%yi) : !zado.generator<!lit.generator<[1]("s": !lit.ref<!lit.struct<@Res>, imm *[0,0]> read_mem) -> ()>>
  zado.return
}

// A variable declared outside the copy's block is not taken over.
// CHECK-LABEL: lit.fn @other_block
// CHECK:         hlcf.if
// CHECK:           lit.call @move[mut o, mut p]
lit.fn @other_block(%m: !lit.ref<!lit.struct<@Res>, imm a> read_mem, %b: !zado.scalar<bool>) {
  %y = lit.var.decl "y" var : !lit.ref<!lit.struct<@Res>, mut p>
  hlcf.if %b {
    %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Res>, mut o>
    lit.memcpy %m, %x : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut o>
    %xi = lit.ref.immut %x : <!lit.struct<@Res>, mut o>
    lit.call @copy_into[muttoimm o, mut p](%xi, %y) : !zado.generator<!lit.generator<[2]("s": !lit.ref<!lit.struct<@Res>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@Res>, mut *[0,1]> byref_result) -> ()>>
    hlcf.yield
  } else {
    lit.memcpy %m, %y : <!lit.struct<@Res>, imm a> -> <!lit.struct<@Res>, mut p>
    hlcf.yield
  }
  %yi = lit.ref.immut %y : <!lit.struct<@Res>, mut p>
  lit.call @read[muttoimm p](%yi) : !zado.generator<!lit.generator<[1]("s": !lit.ref<!lit.struct<@Res>, imm *[0,0]> read_mem) -> ()>>
  zado.return
}

// -----

// Without a move constructor the copy stays; the source is destroyed after
// it as usual.
lit.struct.decl @Pinned memory_only {
  lit.struct.field v : i32
  zado.conformance @"Pinned::ImplicitlyDeletable" {
    zado.witness "__del__" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Pinned>, mut *[0,0]> deinit_mem) -> ()>> = #zado.symbol.constant<@"Pinned::__del__">
  }
}
lit.fn @copy_pinned[imm a, mut b](%s: !lit.ref<!lit.struct<@Pinned>, imm a> read_mem, %d: !lit.ref<!lit.struct<@Pinned>, mut b> byref_result) attributes {specialFnKind = 3 : i8} {
  zado.unreachable
}
// CHECK-LABEL: lit.fn @pinned
// CHECK:         %[[PY:[a-z0-9_]+]] = lit.var.decl "y"
// CHECK:         lit.var.lifetime.start %[[PY]]
// CHECK-NEXT:    lit.call @copy_pinned[muttoimm o, mut p]
// CHECK-NEXT:    lit.call @"Pinned::__del__"[mut o]
lit.fn @pinned(%m: !lit.ref<!lit.struct<@Pinned>, imm a> read_mem, %b: !zado.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Pinned>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Pinned>, imm a> -> <!lit.struct<@Pinned>, mut o>
  %y = lit.var.decl "y" var : !lit.ref<!lit.struct<@Pinned>, mut p>
  %xi = lit.ref.immut %x : <!lit.struct<@Pinned>, mut o>
  lit.call @copy_pinned[muttoimm o, mut p](%xi, %y) : !zado.generator<!lit.generator<[2]("s": !lit.ref<!lit.struct<@Pinned>, imm *[0,0]> read_mem, "d": !lit.ref<!lit.struct<@Pinned>, mut *[0,1]> byref_result) -> ()>>
  hlcf.if %b {
    hlcf.yield
  } else {
    hlcf.yield
  }
  lit.ownership.use %y : !lit.ref<!lit.struct<@Pinned>, mut p>
  zado.return
}
