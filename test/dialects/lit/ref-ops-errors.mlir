// RUN: zado-opt %s -split-input-file -verify-diagnostics

"test.body"() ({
^bb0(%r: !lit.ref<i32, mut o>):
  // expected-error @+1 {{'lit.ref.load' op failed to verify that reference element type}}
  %0 = "lit.ref.load"(%r) : (!lit.ref<i32, mut o>) -> i64
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%r: i32):
  // expected-error @+1 {{'lit.ref.load' op operand #0 must be pointer type that tracks an origin, but got 'i32'}}
  %0 = "lit.ref.load"(%r) : (i32) -> i32
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%r: !lit.ref<i32, mut o>, %v: i64):
  // expected-error @+1 {{'lit.ref.store' op failed to verify that reference element type}}
  "lit.ref.store"(%v, %r) : (i64, !lit.ref<i32, mut o>) -> ()
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%s: !lit.ref<!lit.struct<@m::@S>, mut o>):
  // expected-error @+1 {{'lit.ref.struct.ger' op must have exactly one of 'field' or 'index' attribute}}
  %0 = "lit.ref.struct.ger"(%s) <{field = "x", index = 0 : index}> : (!lit.ref<!lit.struct<@m::@S>, mut o>) -> !lit.ref<i32, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%s: !lit.ref<!lit.struct<@m::@S>, mut o>):
  // expected-error @+1 {{'lit.ref.struct.ger' op must have exactly one of 'field' or 'index' attribute}}
  %0 = "lit.ref.struct.ger"(%s) : (!lit.ref<!lit.struct<@m::@S>, mut o>) -> !lit.ref<i32, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%s: !lit.ref<i32, mut o>):
  // expected-error @+1 {{'lit.ref.struct.ger' op field access requires container to be a reference to a struct type}}
  %0 = "lit.ref.struct.ger"(%s) <{field = "x"}> : (!lit.ref<i32, mut o>) -> !lit.ref<i32, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%s: !lit.ref<!lit.struct<@m::@S>, mut o>):
  // expected-error @+1 {{'lit.ref.struct.ger' op invalid origin or address space}}
  %0 = "lit.ref.struct.ger"(%s) <{field = "x"}> : (!lit.ref<!lit.struct<@m::@S>, mut o>) -> !lit.ref<i32, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%s: !lit.ref<i32, mut o>):
  // expected-error @+1 {{'lit.ref.struct.ger' op index access requires container to be a reference to a struct or parametric type}}
  %0 = "lit.ref.struct.ger"(%s) <{index = 0 : index}> : (!lit.ref<i32, mut o>) -> !lit.ref<i32, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%s: !lit.ref<!lit.struct<@m::@S>, mut o>):
  // expected-error @+1 {{'lit.ref.struct.ger' op attribute 'index' failed to satisfy constraint: TypedAttr instance index}}
  %0 = "lit.ref.struct.ger"(%s) <{index = 0 : i64}> : (!lit.ref<!lit.struct<@m::@S>, mut o>) -> !lit.ref<i32, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

lit.file_module @m {
  lit.struct.decl @S {
    lit.struct.field x : i32
  }
}
"test.body"() ({
^bb0(%s: !lit.ref<!lit.struct<@m::@S>, mut o>, %t: !lit.ref<!lit.struct<@m::@T>, mut o>):
  // expected-error @+1 {{'lit.ref.struct.ger' op struct @m::@S has no field named "z"}}
  %0 = lit.ref.struct.ger %s[z] : <!lit.struct<@m::@S>, mut o> -> i32
  "test.end"() : () -> ()
}) : () -> ()

// -----

lit.file_module @m {
  lit.struct.decl @S {
    lit.struct.field x : i32
  }
}
"test.body"() ({
^bb0(%s: !lit.ref<!lit.struct<@m::@S>, mut o>):
  // expected-error @+1 {{'lit.ref.struct.ger' op cannot extract value of type 'i64' from struct field "x" which has type 'i32'}}
  %0 = lit.ref.struct.ger %s[x] : <!lit.struct<@m::@S>, mut o> -> i64
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%t: !lit.ref<!lit.struct<@m::@T>, mut o>):
  // expected-error @+2 {{'lit.ref.struct.ger' op expected to find a struct decl for '!lit.struct<@m::@T>'}}
  // expected-error @+1 {{'lit.ref.struct.ger' op struct @m::@T cannot be found}}
  %0 = lit.ref.struct.ger %t[x] : <!lit.struct<@m::@T>, mut o> -> i32
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%s: !lit.ref<!lit.struct<@m::@S>, mut o>):
  // expected-error @+1 {{expected valid keyword}}
  %0 = lit.ref.struct.ger %s[] : <!lit.struct<@m::@S>, mut o> -> i32
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%r: !lit.ref<i32, mut o>):
  // expected-error @+1 {{'lit.ref.to_pointer' op failed to verify that reference as pointer type}}
  %0 = "lit.ref.to_pointer"(%r) : (!lit.ref<i32, mut o>) -> !zado.pointer<i64>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%p: !zado.pointer<i32>):
  // expected-error @+1 {{'lit.ref.from_pointer' op failed to verify that reference as pointer type}}
  %0 = "lit.ref.from_pointer"(%p) : (!zado.pointer<i32>) -> !lit.ref<i64, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%p: !zado.pointer<i32>):
  // expected-error @+1 {{'lit.ref.from_pointer.repl' op requires attribute 'name'}}
  %0 = "lit.ref.from_pointer.repl"(%p) : (!zado.pointer<i32>) -> !lit.ref<i32, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%r: !lit.ref<i32, mut o>):
  // expected-error @+1 {{'lit.ref.to_zado_ptr' op address space mismatch: ref has address space 0 but result has 1}}
  %0 = lit.ref.to_zado_ptr %r : <i32, mut o> -> <i32, 1>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%r: !lit.ref<i32, mut o>, %s: !lit.ref<i64, mut p>):
  // expected-error @+1 {{'lit.ref.pack.create' op operand #1 should have type '!lit.ref<i64, mut o>' but got '!lit.ref<i64, mut p>'}}
  %0 = "lit.ref.pack.create"(%r, %s) : (!lit.ref<i32, mut o>, !lit.ref<i64, mut p>) -> !lit.ref.pack<:!zado.param_list<!zado.type> [i32, i64], mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%r: !lit.ref<i32, mut o>):
  // expected-error @+1 {{'lit.ref.pack.create' op expected 2 operands, but got 1}}
  %0 = "lit.ref.pack.create"(%r) : (!lit.ref<i32, mut o>) -> !lit.ref.pack<:!zado.param_list<!zado.type> [i32, i64], mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
  // expected-error @+1 {{'lit.ref.pack.create' op cannot create pack with parametric element types}}
  %0 = "lit.ref.pack.create"() : () -> !lit.ref.pack<Ts, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
  // expected-error @+1 {{operand types cannot be inferred for resulting pack type '!lit.ref.pack<Ts, mut o>'}}
  %0 = lit.ref.pack.create() : !lit.ref.pack<Ts, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%pk: !lit.ref.pack<:!zado.param_list<!zado.type> [i32], mut o>):
  // expected-error @+1 {{'lit.ref.pack.extract' op attribute 'index' failed to satisfy constraint: TypedAttr instance index}}
  %0 = "lit.ref.pack.extract"(%pk) <{index = 0 : i64}> : (!lit.ref.pack<:!zado.param_list<!zado.type> [i32], mut o>) -> !lit.ref<i32, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%r: !lit.ref<i32, mut o>):
  // expected-error @+1 {{'lit.materialize_into' op failed to verify that reference element type}}
  lit.materialize_into %r[3 : index] : <i32, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%r: !lit.ref<i32, mut o>, %s: !lit.ref<i64, mut o>):
  // expected-error @+1 {{'lit.memcpy' op failed to verify that all of {src, dst} have same element types}}
  lit.memcpy %r, %s : <i32, mut o> -> <i64, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

lit.file_module @m {
  lit.struct.decl @S {
    lit.struct.field x : i32
  }
}
"test.body"() ({
^bb0(%sv: !lit.struct<@m::@S>, %v: i64):
  // expected-error @+1 {{'lit.struct.insert' op cannot insert value of type 'i64' into struct field "x" which expected 'i32'}}
  %0 = lit.struct.insert %v, %sv[x] : i64 into <@m::@S>
  "test.end"() : () -> ()
}) : () -> ()

// -----

"test.body"() ({
^bb0(%sv: !lit.struct<@m::@T>):
  // expected-error @+2 {{'lit.struct.extract' op expected to find a struct decl for '!lit.struct<@m::@T>'}}
  // expected-error @+1 {{'lit.struct.extract' op struct @m::@T cannot be found}}
  %0 = lit.struct.extract %sv[x] : i32 from <@m::@T>
  "test.end"() : () -> ()
}) : () -> ()

// -----

// An insert reports the missing declaration both where it looks it up and
// where it fails.
"test.body"() ({
^bb0(%sv: !lit.struct<@m::@T>, %v: i32):
  // expected-error @+1 {{'lit.struct.insert' op expected to find a struct decl for '!lit.struct<@m::@T>'}}
  %0 = lit.struct.insert %v, %sv[x] : i32 into <@m::@T>
  "test.end"() : () -> ()
}) : () -> ()

// -----

// A field whose type uses a struct parameter is checked with the struct's
// value substituted.
lit.file_module @m {
  lit.struct.decl @Box<T: type> {
    lit.struct.field v : !zado.param<T>
  }
}
"test.body"() ({
^bb0(%b: !lit.ref<!lit.struct<@m::@Box<:!zado.type i32>, <"T": !zado.type>>, mut o>, %bv: !lit.struct<@m::@Box<:!zado.type i32>, <"T": !zado.type>>, %v: i64):
  %0 = lit.ref.struct.ger %b[v] : <!lit.struct<@m::@Box<:!zado.type i32>, <"T": !zado.type>>, mut o> -> i32
  %1 = lit.struct.extract %bv[v] : i32 from <@m::@Box<:!zado.type i32>, <"T": !zado.type>>
  // expected-error @+1 {{'lit.struct.insert' op cannot insert value of type 'i64' into struct field "v" which expected 'i32'}}
  %2 = lit.struct.insert %v, %bv[v] : i64 into <@m::@Box<:!zado.type i32>, <"T": !zado.type>>
  "test.end"() : () -> ()
}) : () -> ()

// -----

// Sugar is looked through, not ignored: the alias stands for i32.
"test.body"() ({
^bb0(%p: !zado.pointer<:!zado.type #zado<sugar alias, !zado.type, T, i32>>):
  // expected-error @+1 {{'lit.ref.from_pointer' op failed to verify that reference as pointer type}}
  %0 = lit.ref.from_pointer %p : <i64, mut o> from !zado.pointer<:!zado.type #zado<sugar alias, !zado.type, T, i32>>
  "test.end"() : () -> ()
}) : () -> ()
