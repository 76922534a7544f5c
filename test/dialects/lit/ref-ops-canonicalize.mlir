// RUN: zado-opt %s --canonicalize --split-input-file --verify-diagnostics | FileCheck %s --strict-whitespace

lit.file_module @m {
  lit.struct.decl @S {
    lit.struct.field x : i32
    lit.struct.field y : i64
  }
}

// CHECK-LABEL: test.fold
"test.fold"() ({
^bb0(%i: !lit.ref<i32, imm o>, %r: !lit.ref<i32, mut o>, %s: !lit.ref<!lit.struct<@m::@S>, mut o>, %q: !lit.ref<!zado.param<T>, mut o>, %sv: !lit.struct<@m::@S>, %v: i32, %p: !zado.pointer<i32>):
  // An immutable reference needs no cast; a mutable one keeps it.
  // CHECK-NEXT: ^bb0
  // CHECK-NEXT: %[[M:.*]] = lit.ref.immut %{{.*}} : <i32, mut o>
  // CHECK-NEXT: "test.use"(%{{.*}}, %[[M]])
  %0 = lit.ref.immut %i : <i32, imm o>
  %1 = lit.ref.immut %r : <i32, mut o>
  "test.use"(%0, %1) : (!lit.ref<i32, imm o>, !lit.ref<i32, muttoimm o>) -> ()
  // Positions into a declared struct become field names; a parametric
  // container stays positional.
  // CHECK-NEXT: %[[Y:.*]] = lit.ref.struct.ger %{{.*}}[y] : <!S, mut o> -> i64
  // CHECK-NEXT: %[[Q:.*]] = lit.ref.struct.ger %{{.*}}[idx 0]
  // CHECK-NEXT: "test.use"(%[[Y]], %[[Q]])
  %2 = lit.ref.struct.ger %s[idx 1] : <!lit.struct<@m::@S>, mut o> -> <i64, mut o->y>
  %3 = lit.ref.struct.ger %q[idx 0] : <!zado.param<T>, mut o> -> <i32, mut o>
  "test.use"(%2, %3) : (!lit.ref<i64, mut o->y>, !lit.ref<i32, mut o>) -> ()
  // Reading back a field just written gives the written value.
  // CHECK-NEXT: "test.use"(%{{.*}}) : (i32)
  %4 = lit.struct.insert %v, %sv[x] : i32 into <@m::@S>
  %5 = lit.struct.extract %4[x] : i32 from <@m::@S>
  "test.use"(%5) : (i32) -> ()
  // Pure conversions without uses go; loads stay.
  // CHECK-NEXT: lit.ref.load
  // CHECK-NEXT: "test.end"
  %6 = lit.ref.to_zado_ptr %r : <i32, mut o> -> <i32>
  %7 = lit.ref.from_zado_ptr %p : <i32> -> <i32, mut o>
  %8 = lit.ref.load %r : <i32, mut o>
  "test.end"() : () -> ()
}) : () -> ()

// -----

lit.file_module @m {
  lit.struct.decl @S {
    lit.struct.field x : i32
  }
}

"test.oob"() ({
^bb0(%s: !lit.ref<!lit.struct<@m::@S>, mut o>):
  // expected-error @+1 {{'lit.ref.struct.ger' op field index 1 is out of bounds}}
  %0 = lit.ref.struct.ger %s[idx 1] : <!lit.struct<@m::@S>, mut o> -> <i64, mut o>
  "test.use"(%0) : (!lit.ref<i64, mut o>) -> ()
  "test.end"() : () -> ()
}) : () -> ()

// -----

lit.file_module @m {
  lit.struct.decl @S {
    lit.struct.field x : i32
  }
}

"test.wrap"() ({
^bb0(%s: !lit.ref<!lit.struct<@m::@S>, mut o>, %t: !lit.ref<!lit.struct<@m::@T>, mut o>):
  // A position is taken as 32 bits, so -1 is the last one there is.
  // expected-error @+1 {{'lit.ref.struct.ger' op field index 4294967295 is out of bounds}}
  %0 = lit.ref.struct.ger %s[idx -1] : <!lit.struct<@m::@S>, mut o> -> <i64, mut o>
  // expected-error @+1 {{'lit.ref.struct.ger' op could not find struct declaration for @m::@T}}
  %1 = lit.ref.struct.ger %t[idx 0] : <!lit.struct<@m::@T>, mut o> -> <i64, mut o>
  "test.use"(%0, %1) : (!lit.ref<i64, mut o>, !lit.ref<i64, mut o>) -> ()
  "test.end"() : () -> ()
}) : () -> ()
