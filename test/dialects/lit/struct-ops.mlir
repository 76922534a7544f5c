// Structs with their fields, traits and extensions read and print in their
// custom forms and survive a trip through bytecode.
// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt --emit-bytecode %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

lit.file_module @m {
  // A struct that names no trait prints no parentheses, a memory-only one no
  // convention, and one without initialisers or decorators no clauses.
  // CHECK-LABEL: lit.struct.decl @Plain {
  // CHECK-NEXT:    lit.struct.field x : i32
  // CHECK-NEXT:    lit.struct.field y {isDocHidden} : !lit.unresolved
  // CHECK-NEXT:  }
  lit.struct.decl @Plain memory_only {
    lit.struct.field x : i32
    lit.struct.field y {isDocHidden} : !lit.unresolved
  }

  // CHECK-LABEL: lit.struct.decl @Full<T: type>(trait<@Tr>) register_passable attributes {docString = #{{.*}}, minAlignment = 8 : index, synthetic}{{$}}
  // CHECK-NEXT:   move :() -> () @mv{{$}}
  // CHECK-NEXT:   copy :() -> () @cp{{$}}
  // CHECK-NEXT:   decorators <N> {
  lit.struct.decl @Full<T: type>(!lit.trait<@Tr>) register_passable attributes {synthetic, docString = #lit.doc.string<"d">, minAlignment = 8 : index}
      move :() -> () @mv
      copy :() -> () @cp
      decorators <N> {
    lit.struct.field v : !zado.param<T>
  }

  // A field name stands bare when it is an identifier; one that is not (a
  // backtick name may hold blanks or quotes) is quoted, in the declaration
  // and wherever a value operation names it, and reads back either way.
  // CHECK-LABEL: lit.struct.decl @Names {
  // CHECK-NEXT:    lit.struct.field plain : i32
  // CHECK-NEXT:    lit.struct.field "my field" : i32
  // CHECK-NEXT:    lit.struct.field "a\22b" : i32
  // CHECK-NEXT:    lit.struct.field idx : i32
  lit.struct.decl @Names memory_only {
    lit.struct.field "plain" : i32
    lit.struct.field "my field" : i32
    lit.struct.field "a\"b" : i32
    lit.struct.field idx : i32
  }

  // CHECK-LABEL: lit.fn @names
  // CHECK:         lit.struct.extract %{{.*}}["my field"] : i32 from !Names
  // CHECK-NEXT:    lit.struct.insert %{{.*}}, %{{.*}}["a\22b"] : i32 into !Names
  // CHECK-NEXT:    lit.struct.extract %{{.*}}[plain] : i32 from !Names
  // CHECK-NEXT:    lit.ref.struct.ger %{{.*}}["my field"] : <!Names, mut o> -> i32
  // CHECK-NEXT:    lit.ref.struct.ger %{{.*}}[idx] : <!Names, mut o> -> i32
  lit.fn @names<o: !lit.origin<true>>(%v: !lit.struct<@m::@Names>, %r: !lit.ref<!lit.struct<@m::@Names>, mut o>) {
    %0 = lit.struct.extract %v["my field"] : i32 from !lit.struct<@m::@Names>
    %1 = lit.struct.insert %0, %v["a\"b"] : i32 into !lit.struct<@m::@Names>
    %2 = lit.struct.extract %1["plain"] : i32 from !lit.struct<@m::@Names>
    %3 = lit.ref.struct.ger %r["my field"] : <!lit.struct<@m::@Names>, mut o> -> i32
    %4 = lit.ref.struct.ger %r[idx] : <!lit.struct<@m::@Names>, mut o> -> i32
    lit.end_fn
  }

  // A convention that is not memory-only stands after two spaces.
  // CHECK-LABEL: lit.trait.decl @Tr<_Self: type>  unspecified attributes {immediateParents = #V<symbols[@Base]>} {
  lit.trait.decl @Tr<_Self: type> unspecified attributes {immediateParents = #V<symbols[@Base]>} {
  }
  // CHECK-LABEL: lit.trait.decl @Base<_Self: type>  {
  lit.trait.decl @Base<_Self: type> {}

  // CHECK-LABEL: lit.extension.decl @ext attributes {targetStruct = @m::@Plain, targetStructName = "Plain"} {
  // CHECK-NEXT:    lit.fn @f() {
  lit.extension.decl @ext attributes {targetStructName = "Plain", targetStruct = @m::@Plain} {
    lit.fn @f() {
      lit.end_fn
    }
  }
}
