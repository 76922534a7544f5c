// Compile-time questions about names and types, answered from the
// elaboration's instances and generators.
// RUN: not zado-opt --allow-unregistered-dialect --split-input-file --elaborate-generators %s 2>/dev/null | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --elaborate-generators %s -o /dev/null
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --elaborate-generators --mlir-disable-threading %s -o /dev/null

// Builtin types print by their short names unless qualified names are asked
// for; other structs print dotted, with their parameter values.
// CHECK-LABEL: zado.func @"show,T=#zado.instref<{{.*}}pkg::box::Box
// CHECK-NEXT:    "test.hold"() {a = "pkg.box.Box[Int, True, 5]" : !zado.string, b = "pkg.box.Box[std.builtin.int.Int, True, 5]" : !zado.string, c = true, d = "box::Box" : !zado.string, e = false}
// CHECK-LABEL: zado.func @"show,T=#zado.instref<{{.*}}std::builtin::int::Int
// CHECK-NEXT:    "test.hold"() {a = "Int" : !zado.string, b = "std.builtin.int.Int" : !zado.string, c = true, d = "builtin::int::Int" : !zado.string, e = false}
// CHECK-LABEL: zado.func export @main() {
// CHECK-NEXT:    "test.hold"() {l = "named,N=3" : !zado.string, s = "named_in_source" : !zado.string}
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.struct.generator @"std::builtin::int::Int" = !zado.struct_inst<"Int"(x: index)>
  zado.struct.generator @"pkg::box::Box"<T: !zado.type, B: i1, N: index> = !zado.struct_inst<"Box"[T]<:!zado.type T>(x: T)>
  zado.generator @named<N: index>() attributes {sourceName = "named_in_source"} {
    zado.return
  }
  zado.generator @show<T: !zado.type>() {
    "test.hold"() {a = #zado.get_type_name<T, false> : !zado.string, b = #zado.get_type_name<T, true> : !zado.string, c = #zado.is_struct_type<T> : i1, d = #zado.get_base_type_name<T> : !zado.string, e = #zado.fn_type_is_cabi<T> : i1} : () -> ()
    zado.return
  }
  zado.generator export @main() {
    "test.hold"() {l = #zado.get_linkage_name<current_target(), #zado.symbol.constant<@named<3>> : !zado.generator<<index>() -> ()>> : !zado.string, s = #zado.get_source_name<#zado.symbol.constant<@named<3>> : !zado.generator<<index>() -> ()>> : !zado.string} : () -> ()
    zado.call @show<:!zado.type #zado.genref<@"std::builtin::int::Int">>() : <!zado.type>() -> ()
    zado.call @show<:!zado.type #zado.genref<@"pkg::box::Box"<:!zado.type #zado.genref<@"std::builtin::int::Int">, :i1 1, 5>>>() : <!zado.type>() -> ()
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @named<N: index>() {
    zado.return
  }
  zado.generator export @unbound() {
    // expected-error @+1 {{'get_linkage_name' function is not fully bound: named missing 1 parameter binding(s)}}
    "test.hold"() {l = #zado.get_linkage_name<current_target(), #zado.symbol.constant<@named> : !zado.generator<<index>() -> ()>> : !zado.string} : () -> ()
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @named<N: index>() {
    zado.return
  }
  zado.generator export @unnamed() {
    // expected-error @+1 {{function 'named' has no source name}}
    "test.hold"() {s = #zado.get_source_name<#zado.symbol.constant<@named<3>> : !zado.generator<<index>() -> ()>> : !zado.string} : () -> ()
    zado.return
  }
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  // expected-note @+1 {{function instantiation failed}}
  zado.generator @show<T: !zado.type>() {
    // expected-note @+1 {{'get_type_name' requires a concrete type, got #zado.get_type_name<i32, false> : !zado.string}}
    "test.hold"() {a = #zado.get_type_name<T, false> : !zado.string} : () -> ()
    zado.return
  }
  zado.generator export @main() {
    // expected-error @+1 {{call expansion failed}}
    zado.call @show<:!zado.type i32>() : <!zado.type>() -> ()
    zado.return
  }
}
