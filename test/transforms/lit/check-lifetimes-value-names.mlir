// The names the lifetime checker gives values that carry none of their
// own, one for each kind of operation that makes such a value.
// RUN: zado-opt --check-lifetimes --verify-diagnostics %s
// RUN: zado-opt --check-lifetimes --mlir-disable-threading --verify-diagnostics %s

lit.struct.decl @Lin memory_only attributes {linearTypeErrorMsg = "close it"} {
  lit.struct.field v : i32
}
lit.fn @make() -> !lit.struct<@Lin> {
  zado.unreachable
}

lit.fn @unnamed(%m: !lit.ref<!lit.struct<@Lin>, imm a> read_mem, %b: !zado.scalar<bool>) {
  // expected-error @+1 {{'(call result)' abandoned without being explicitly destroyed: close it}}
  %r = lit.call @make() : !zado.generator<!lit.generator<() -> !lit.struct<@Lin>>>
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Lin>, mut o>
  lit.memcpy %m, %x : <!lit.struct<@Lin>, imm a> -> <!lit.struct<@Lin>, mut o>
  // expected-error @+1 {{'(anonymous value)' abandoned without being explicitly destroyed: close it}}
  %v = lit.load.consume %x : !lit.ref<!lit.struct<@Lin>, mut o>
  // expected-error @+1 {{'(if result)' abandoned without being explicitly destroyed: close it}}
  %i = hlcf.if %b -> !lit.struct<@Lin> {
    %t = lit.call @make() : !zado.generator<!lit.generator<() -> !lit.struct<@Lin>>>
    hlcf.yield %t : !lit.struct<@Lin>
  } else {
    %e = lit.call @make() : !zado.generator<!lit.generator<() -> !lit.struct<@Lin>>>
    hlcf.yield %e : !lit.struct<@Lin>
  }
  zado.return
}

// Memory reached through a pointer is owned when it ends uninitialised.
lit.fn @from_pointer(%p: !zado.pointer<!lit.struct<@Lin>>, %m: !lit.ref<!lit.struct<@Lin>, imm a> read_mem) {
  %r = lit.ref.from_pointer %p end_uninit : <!lit.struct<@Lin>, mut *[0,0]>
  // expected-error @+1 {{'(reference value)' abandoned without being explicitly destroyed: close it}}
  lit.memcpy %m, %r : <!lit.struct<@Lin>, imm a> -> <!lit.struct<@Lin>, mut *[0,0]>
  zado.return
}
