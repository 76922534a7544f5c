// List operations over literal lists fold when they are read, from text and
// from bytecode alike.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// A count of zero is the empty list.
// CHECK: {v = #zado.param_list<> : !zado.param_list<i32>}
"test.hold"() {v = #zado.param_list.tabulate<0 : index, #zado.unknown : !zado.generator<<index> i32>> : !zado.param_list<i32>} : () -> ()
// CHECK: {v = 5 : index}
"test.hold"() {v = #zado.param_list.get<:!zado.param_list<index> [4, 5, 6], 1> : index} : () -> ()
// An index out of range stays an access.
// CHECK: {v = #zado.param_list.get<:param_list<index> [4, 5, 6], 3> : index}
"test.hold"() {v = #zado.param_list.get<:!zado.param_list<index> [4, 5, 6], 3> : index} : () -> ()
// CHECK: {v = #zado.param_list<1, 2, 3> : !zado.param_list<index>}
"test.hold"() {v = #zado.param_list.concat<#zado.param_list<[1], [2, 3]> : !zado.param_list<!zado.param_list<index>>> : !zado.param_list<index>} : () -> ()

// Casts fold away at their own type, collapse when nested, and retype type
// values; witness lookups look through one upcast and one downcast.
// CHECK: {v = #zado.param.decl.ref<"V"> : !zado.type}
"test.hold"() {v = #zado.upcast<#zado.param.decl.ref<"V"> : !zado.type> : !zado.type} : () -> ()
// CHECK: {v = #zado.param.decl.ref<"V"> : !zado.non_struct_type}
"test.hold"() {v = #zado.upcast<#zado.upcast<#zado.param.decl.ref<"V"> : !zado.non_struct_type> : !zado.type> : !zado.non_struct_type} : () -> ()
// CHECK: {v = #zado.type<i32> : !zado.type}
"test.hold"() {v = #zado.upcast<#zado.type<i32> : !zado.non_struct_type> : !zado.type} : () -> ()
// CHECK: {v = #zado.get_witness<:non_struct_type W, "T", "e"> : !zado.type}
"test.hold"() {v = #zado.get_witness<upcast(:!zado.non_struct_type W), "T", "e"> : !zado.type} : () -> ()
// CHECK: {v = #zado.get_witness<W, "T", "e"> : !zado.type}
"test.hold"() {v = #zado.get_witness<upcast(:!zado.non_struct_type downcast(:!zado.type W)), "T", "e"> : !zado.type} : () -> ()

// A list of one repeated value has it at any position; access moves inside
// an upcast of a list.
// CHECK: {v = 7 : index}
"test.hold"() {v = #zado.param_list.get<:!zado.param_list<index> [7, 7, 7], N> : index} : () -> ()
// CHECK: {v = #zado.param_list.get<:param_list<index> [7, 8], N> : index}
"test.hold"() {v = #zado.param_list.get<:!zado.param_list<index> [7, 8], N> : index} : () -> ()
// CHECK: {v = #zado.upcast<#zado.param_list.get<:param_list<non_struct_type> L, 1> : !zado.non_struct_type> : !zado.type}
"test.hold"() {v = #zado.param_list.get<:!zado.param_list<!zado.type> upcast(:!zado.param_list<!zado.non_struct_type> L), 1> : !zado.type} : () -> ()
// Not when the elements differ in being lists: that access stays as written.
// CHECK: {v = #zado.param_list.get<:param_list<param_list<type>> upcast(:param_list<non_struct_type> L), 1> : !zado.param_list<type>}
"test.hold"() {v = #zado.param_list.get<:!zado.param_list<!zado.param_list<!zado.type>> upcast(:!zado.param_list<!zado.non_struct_type> L), 1> : !zado.param_list<!zado.type>} : () -> ()

// A type value that only wraps a parameter of its own type is that parameter,
// whether written as an attribute or inside an expression; of another type it
// stays a type value.
// CHECK: {v = #zado.param.decl.ref<"T"> : !zado.type}
"test.hold"() {v = #zado.type<!zado.param<T>> : !zado.type} : () -> ()
// CHECK: {v = #zado.type<!zado.param<T>> : !zado.non_struct_type}
"test.hold"() {v = #zado.type<!zado.param<T>> : !zado.non_struct_type} : () -> ()
// CHECK: {v = #zado.get_witness<T, "T", "e"> : !zado.type}
"test.hold"() {v = #zado.get_witness<[!zado.param<T>], "T", "e"> : !zado.type} : () -> ()
