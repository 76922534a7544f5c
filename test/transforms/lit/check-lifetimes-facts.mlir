// The `where` clauses of the checked function count as facts: they decide
// a struct's conditional conformance to ImplicitlyDeletable (also when they
// only imply its condition), and traits they state for a type parameter
// count as if written on the parameter.
// RUN: zado-opt --check-lifetimes --split-input-file --verify-diagnostics %s | FileCheck %s

lit.struct.decl @Box<n: index> memory_only attributes {linearTypeErrorMsg = "close the box"} {
  lit.struct.field v : i32
  zado.conformance @"Box::ImplicitlyDeletable" {
    zado.witness "__del__" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Box<:index n>, <"n": index>>, mut *[0,0]> mut) -> ()>> = #zado.symbol.constant<@"Box::__del__">
  } where #zado.constraint<eq(n, 1), loc(unknown)>
}

// CHECK-LABEL: lit.fn @restated
// CHECK:         lit.ownership.use %[[X:.*]] :
// CHECK-NEXT:    lit.call @"Box::__del__"[mut o](%[[X]])
lit.fn @restated<m: index, {#zado.constraint<eq(m, 1), loc(unknown)>}>(%p: !lit.ref<!lit.struct<@Box<:index m>, <"n": index>>, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Box<:index m>, <"n": index>>, mut o>
  lit.memcpy %p, %x : <!lit.struct<@Box<:index m>, <"n": index>>, imm a> -> <!lit.struct<@Box<:index m>, <"n": index>>, mut o>
  lit.ownership.use %x : !lit.ref<!lit.struct<@Box<:index m>, <"n": index>>, mut o>
  zado.return
}

// The condition follows from a conjunction of the facts.
// CHECK-LABEL: lit.fn @implied
// CHECK:         lit.ownership.use %[[X:.*]] :
// CHECK-NEXT:    lit.call @"Box::__del__"[mut o](%[[X]])
lit.fn @implied<m: index, k: index, {#zado.constraint<eq(k, 2), loc(unknown)>, #zado.constraint<and(eq(k, 2), eq(m, 1)), loc(unknown)>}>(%p: !lit.ref<!lit.struct<@Box<:index m>, <"n": index>>, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Box<:index m>, <"n": index>>, mut o>
  lit.memcpy %p, %x : <!lit.struct<@Box<:index m>, <"n": index>>, imm a> -> <!lit.struct<@Box<:index m>, <"n": index>>, mut o>
  lit.ownership.use %x : !lit.ref<!lit.struct<@Box<:index m>, <"n": index>>, mut o>
  zado.return
}

// A parameter value that satisfies the condition needs no facts.
// CHECK-LABEL: lit.fn @concrete
// CHECK:         lit.call @"Box::__del__"
lit.fn @concrete(%p: !lit.ref<!lit.struct<@Box<:index 1>, <"n": index>>, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Box<:index 1>, <"n": index>>, mut o>
  lit.memcpy %p, %x : <!lit.struct<@Box<:index 1>, <"n": index>>, imm a> -> <!lit.struct<@Box<:index 1>, <"n": index>>, mut o>
  lit.ownership.use %x : !lit.ref<!lit.struct<@Box<:index 1>, <"n": index>>, mut o>
  zado.return
}

// -----

lit.struct.decl @Box<n: index> memory_only attributes {linearTypeErrorMsg = "close the box"} {
  lit.struct.field v : i32
  zado.conformance @"Box::ImplicitlyDeletable" {
    zado.witness "__del__" : !zado.generator<!lit.generator<[1]("self": !lit.ref<!lit.struct<@Box<:index n>, <"n": index>>, mut *[0,0]> mut) -> ()>> = #zado.symbol.constant<@"Box::__del__">
  } where #zado.constraint<eq(n, 1), loc(unknown)>
}

// Facts about another parameter do not establish it.
lit.fn @unrelated<m: index, k: index, {#zado.constraint<eq(k, 1), loc(unknown)>}>(%p: !lit.ref<!lit.struct<@Box<:index m>, <"n": index>>, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Box<:index m>, <"n": index>>, mut o>
  lit.memcpy %p, %x : <!lit.struct<@Box<:index m>, <"n": index>>, imm a> -> <!lit.struct<@Box<:index m>, <"n": index>>, mut o>
  // expected-error @+1 {{'x' abandoned without being explicitly destroyed: close the box}}
  lit.ownership.use %x : !lit.ref<!lit.struct<@Box<:index m>, <"n": index>>, mut o>
  zado.return
}

// -----

lit.trait.decl @ImplicitlyDeletable<_Self: type> {
  lit.fn @__del__[mut a](%self: !lit.ref<:!zado.type _Self, mut a> deinit_mem) attributes {specialFnKind = 5 : i8} {
    zado.unreachable
  }
}
lit.trait.decl @Lin<_Self: type> attributes {linearTypeErrorMsg = "consume it first"} {}
lit.trait.decl @Plain<_Self: type> {}

// A `where` clause adding an ordinary trait makes it deletable through the
// parameter's witness.
// CHECK-LABEL: lit.fn @widened
// CHECK:         lit.ownership.use %[[X:.*]] :
// CHECK-NEXT:    lit.call[{{.*}}: #zado.get_witness<:trait<@Lin> T, "ImplicitlyDeletable", "__del__">][mut o](%[[X]])
lit.fn @widened<T: !lit.trait<@Lin>, {#zado.constraint<#zado.type_conforms_to_trait<#zado.param.decl.ref<"T"> : !lit.trait<@Lin>, [@Plain]>, loc(unknown)>}>(%m: !lit.ref<:!lit.trait<@Lin> T, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<:!lit.trait<@Lin> T, mut o>
  lit.memcpy %m, %x : <:!lit.trait<@Lin> T, imm a> -> <:!lit.trait<@Lin> T, mut o>
  lit.ownership.use %x : !lit.ref<:!lit.trait<@Lin> T, mut o>
  zado.return
}

// -----

lit.trait.decl @ImplicitlyDeletable<_Self: type> {
  lit.fn @__del__[mut a](%self: !lit.ref<:!zado.type _Self, mut a> deinit_mem) attributes {specialFnKind = 5 : i8} {
    zado.unreachable
  }
}
lit.trait.decl @Lin<_Self: type> attributes {linearTypeErrorMsg = "consume it first"} {}
lit.trait.decl @Plain<_Self: type> {}

// A parameter bound only by a linear trait cannot be destroyed implicitly.
lit.fn @bound<T: !lit.trait<@Lin>>(%m: !lit.ref<:!lit.trait<@Lin> T, imm a> read_mem) {
  %x = lit.var.decl "x" var : !lit.ref<:!lit.trait<@Lin> T, mut o>
  lit.memcpy %m, %x : <:!lit.trait<@Lin> T, imm a> -> <:!lit.trait<@Lin> T, mut o>
  // expected-error @+2 {{'x' abandoned without being explicitly destroyed: consume it first}}
  // expected-note @+1 {{consider adding trait conformance to ImplicitlyDeletable}}
  lit.ownership.use %x : !lit.ref<:!lit.trait<@Lin> T, mut o>
  zado.return
}

