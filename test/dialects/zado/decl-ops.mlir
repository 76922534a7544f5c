// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s --mlir-print-op-generic | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// A missing meta type is "type" and is not written; an empty body is not
// written either.
// CHECK: zado.struct.generator @S<T: type, N> = struct_inst<"S"[T, N]<:type T, N>(x: T, y: i32)>{{$}}
zado.struct.generator @S<T: !zado.type, N: index> = !zado.struct_inst<"S"[T, N]<:!zado.type T, N>(x: T, y: i32)>

// CHECK: zado.struct.generator @M<T: type> : non_struct_type = struct<(i32)> {
// CHECK-NEXT: zado.conformance @c {
// CHECK-NEXT: zado.witness "w" : index = 3
// CHECK-NEXT: } attributes {immediateParents = #V<symbols[]>}{{$}}
// CHECK-NEXT: } attributes {extra}
zado.struct.generator @M<T: !zado.type> : !zado.non_struct_type = !zado.struct<(i32)> {
  zado.conformance @c {
    zado.witness "w" : index = 3
  }
} attributes {extra}

// CHECK: zado.struct.instance @I = struct_inst<"I"(x: i32)>{{$}}
zado.struct.instance @I = !zado.struct_inst<"I"(x: i32)>

// A conformance with a condition writes it after "where"; its trait and
// immediate parents stay in the dictionary.
// CHECK: zado.conformance @c1 {
// CHECK-NEXT: zado.witness "size" : index = 4
// CHECK-NEXT: zado.witness "elt" : type = i32
// CHECK-NEXT: } where #zado.constraint<eq(:scalar<index> from_builtin(N), 1), {{.*}}> attributes {immediateParents = #V<symbols[@P, @Q::@R]>, traitRef = @Trait}
zado.conformance @c1 {
  zado.witness "size" : index = 4
  zado.witness "elt" : !zado.type = i32
} where #zado.constraint<eq(N, 1), loc("f.zelk":1:2)> attributes {immediateParents = #V<symbols[@P, @Q::@R]>, traitRef = @Trait}

// An unconditional conformance writes no constraint, whatever location
// its condition carries; its parents are written even when there are none.
// CHECK: zado.conformance @c2 {
// CHECK-NEXT: } attributes {immediateParents = #V<symbols[]>}{{$}}
zado.conformance @c2 {
} where #zado.constraint<true, loc("f.zelk":3:4)>
