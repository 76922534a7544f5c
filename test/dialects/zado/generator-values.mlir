// Values of function generator types are written as a function's symbol with
// its parameter values, or as the quoted name of an operation with its
// attributes; the generator type comes from where the value stands.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s --emit-bytecode | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// The generic attribute form reads back as the short form; an empty
// attribute dictionary is left out.
// CHECK: "test.hold"() {v = #zado.param_list<@f<4>, @g, @a::@b<:i32 3>, "arith.addi" {overflowFlags = 1 : i32}, "arith.muli", @h> : !zado.param_list<() -> index>} : () -> ()
"test.hold"() {v = #zado.param_list<@f<4>, @g, @a::@b<:i32 3>, "arith.addi" {overflowFlags = 1 : i32}, "arith.muli" {}, #zado.symbol.constant<@h> : !zado.generator<() -> index>> : !zado.param_list<!zado.generator<() -> index>>} : () -> ()
