// The pop types read and print in their canonical form, also through the
// zado pretty keywords, and survive bytecode; literal values are written
// in parameter expressions in their own short forms.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK: "test.types"() : () -> (!pop.array<3, si32>, !pop.array<N, T>, !pop.array<2, f32>, !pop.int_literal, !pop.float_literal)
"test.types"() : () -> (!pop.array<3, si32>, !pop.array<N, !zado.param<T>>, !zado.array<2, f32>, !pop.int_literal, !pop.float_literal)
// A union is its list of types; a known list written as an expression
// prints as the list, and an empty union is allowed.
// CHECK: "test.types"() : () -> (!pop.union<si32, f32, si32>, !pop.union<i32>, !pop.union<>, !pop.union<[U]>, !pop.union<f32>)
"test.types"() : () -> (!pop.union<si32, f32, si32>, !pop.union<[#zado.param_list<#zado.type<i32> : !zado.type> : !zado.param_list<!zado.type>]>, !pop.union<>, !pop.union<[U]>, !zado.union<f32>)

// CHECK: zado.param.constant: !pop.int_literal = <-16>
%0 = zado.param.constant: !pop.int_literal = <-0x10>
// CHECK: zado.param.constant: array<2, si32> = <[1, 2]>
%1 = zado.param.constant: !pop.array<2, si32> = <[1, 2]>
// CHECK: zado.param.constant: array<0, f32> = <[]>
%2 = zado.param.constant: !zado.array<0, f32> = <[]>
// CHECK: zado.param.constant: union<si32, f32> = <{:si32 5}>
%3 = zado.param.constant: !pop.union<si32, f32> = <{:si32 5}>
// A union whose types are not known yet takes any value.
// CHECK: zado.param.constant: union<[U]> = <{:i32 5}>
%4 = zado.param.constant: !pop.union<[U]> = <{:i32 5}>
// CHECK: zado.param.constant: array<N, si32> = <X>
%5 = zado.param.constant: !pop.array<N, si32> = <X>
