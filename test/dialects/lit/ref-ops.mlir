// References, reference packs and value movement read and print in their
// custom forms and survive a trip through bytecode.
// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt --emit-bytecode %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

lit.file_module @m {
  lit.struct.decl @S {
    lit.struct.field x : i32
    lit.struct.field y : i64
    lit.struct.field idx : i32
  }
}

// CHECK-LABEL: test.refs
"test.refs"() ({
^bb0(%r: !lit.ref<i32, mut o>, %i: !lit.ref<i32, imm o>, %p: !zado.pointer<i32>, %s: !lit.ref<!lit.struct<@m::@S>, mut o>, %q: !lit.ref<!zado.param<T>, mut o>, %pk: !lit.ref.pack<:!zado.param_list<!zado.type> [i32, i64], mut o>, %zs: !zado.struct<(index)>, %sv: !lit.struct<@m::@S>, %v: i32, %r64: !lit.ref<i64, mut o>):
  // The result types follow from the written reference types.
  // CHECK: %[[L:.*]] = lit.ref.load %{{.*}} : <i32, mut o>
  %0 = lit.ref.load %r : !lit.ref<i32, mut o>
  // CHECK-NEXT: lit.ref.store %[[L]], %{{.*}} : <i32, mut o>
  lit.ref.store %0, %r : <i32, mut o>
  // CHECK-NEXT: lit.ref.immut %{{.*}} : <i32, mut o>
  %1 = lit.ref.immut %r : <i32, mut o>
  // CHECK-NEXT: lit.ref.struct.ger %{{.*}}[y] : <!S, mut o> -> i64
  %2 = lit.ref.struct.ger %s[y] : <!lit.struct<@m::@S>, mut o> -> i64
  // A bracket with only the word idx names a field.
  // CHECK-NEXT: lit.ref.struct.ger %{{.*}}[idx] {{.*}} -> i32
  %3 = lit.ref.struct.ger %s[idx] {note} : <!lit.struct<@m::@S>, mut o> -> i32
  // CHECK-NEXT: lit.ref.struct.ger %{{.*}}[idx 1] : <T, mut o> -> <i64, mut o>
  %4 = lit.ref.struct.ger %q[idx 1] : <!zado.param<T>, mut o> -> <i64, mut o>
  // CHECK-NEXT: lit.ref.to_pointer %{{.*}} : <i32, mut o>
  %5 = lit.ref.to_pointer %r : <i32, mut o>
  // CHECK-NEXT: lit.ref.from_pointer %{{.*}} start_uninit end_uninit : <i32, mut o>
  %6 = lit.ref.from_pointer %p start_uninit end_uninit : <i32, mut o>
  // CHECK-NEXT: lit.ref.from_pointer %{{.*}} : <i32, mut o>
  %7 = lit.ref.from_pointer %p : <i32, mut o>
  // CHECK-NEXT: lit.ref.from_pointer.repl %{{.*}} : <i32, mut o> {name = "x"}
  %8 = lit.ref.from_pointer.repl %p : <i32, mut o> {name = "x"}
  // CHECK-NEXT: lit.ref.to_zado_ptr %{{.*}} : <i32, mut o> -> <i64>
  %9 = lit.ref.to_zado_ptr %r : <i32, mut o> -> <i64>
  // CHECK-NEXT: lit.ref.from_zado_ptr %{{.*}} : <i32> -> <i64, mut o>
  %10 = lit.ref.from_zado_ptr %p : <i32> -> <i64, mut o>
  // CHECK-NEXT: lit.ref.pack.create(%{{.*}}, %{{.*}}) : !lit.ref.pack<:param_list<type> [i32, i64], mut o>
  %11 = lit.ref.pack.create(%r, %r64) : !lit.ref.pack<:!zado.param_list<!zado.type> [i32, i64], mut o>
  // CHECK-NEXT: lit.ref.pack.create() : !lit.ref.pack<:param_list<type> [], mut o>
  %12 = lit.ref.pack.create() : !lit.ref.pack<:!zado.param_list<!zado.type> [], mut o>
  // CHECK-NEXT: %[[E:.*]] = lit.ref.pack.extract %{{.*}}[1] : <:param_list<type> [i32, i64], mut o>
  %13 = lit.ref.pack.extract %pk[1] : <:!zado.param_list<!zado.type> [i32, i64], mut o>
  // CHECK-NEXT: lit.ref.load %[[E]] : <i64, mut o>
  %14 = lit.ref.load %13 : <i64, mut o>
  // CHECK-NEXT: lit.ref.pack.from_pointer_pack %{{.*}} : <(index)> -> <:param_list<type> [i32], mut o>
  %15 = lit.ref.pack.from_pointer_pack %zs : <(index)> -> <:!zado.param_list<!zado.type> [i32], mut o>
  // CHECK-NEXT: lit.load.consume %{{.*}} : !lit.ref<i32, mut o>
  %16 = lit.load.consume %r : !lit.ref<i32, mut o>
  // CHECK-NEXT: lit.materialize_into %{{.*}}[3 : i32] : <i32, mut o>
  lit.materialize_into %r[3 : i32] : <i32, mut o>
  // CHECK-NEXT: lit.memcpy %{{.*}}, %{{.*}} : <i32, mut o> -> <i32, imm o>
  lit.memcpy %r, %i : <i32, mut o> -> <i32, imm o>
  // CHECK-NEXT: %[[X:.*]] = lit.struct.extract %{{.*}}[x] : i32 from {{.*}}
  %17 = lit.struct.extract %sv[x] : i32 from <@m::@S>
  // CHECK-NEXT: lit.struct.insert %[[X]], %{{.*}}[x] : i32 into {{.*}}
  %18 = lit.struct.insert %17, %sv[x] : i32 into !lit.struct<@m::@S>
  "test.end"() : () -> ()
}) : () -> ()

// A pointer whose element type is written with sugar makes a reference to
// the type it stands for; the pointer's own spelling is written after
// `from`, so the operand reads back with its type.
// CHECK-LABEL: test.sugared
"test.sugared"() ({
^bb0(%p: !zado.pointer<:!zado.type #zado<sugar alias, !zado.type, T, i32>>):
  // CHECK: lit.ref.from_pointer %{{.*}} end_uninit : <i32, mut o> from !zado.pointer<#alias_T>{{$}}
  %0 = lit.ref.from_pointer %p end_uninit : <i32, mut o> from !zado.pointer<:!zado.type #zado<sugar alias, !zado.type, T, i32>>
  "test.end"() : () -> ()
}) : () -> ()
