// Every pop attribute reads, prints and survives bytecode; expressions over
// constants fold as they are built, so the folded form is what prints.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// Enumerations print in the angle form with their keyword; fast-math flags
// print as "none", "fast" or the set flags in a fixed order.
// CHECK: v = #pop<fmf none>
"test.hold"() {v = #pop<fmf none>} : () -> ()
// CHECK: v = #pop<fmf nnan|ninf|reassoc>
"test.hold"() {v = #pop<fmf reassoc|ninf|nnan>} : () -> ()
// CHECK: v = #pop<fmf fast>
"test.hold"() {v = #pop<fmf nnan|ninf|nsz|arcp|contract|afn|reassoc>} : () -> ()
// CHECK: v = #pop<atomic_ordering seq_cst>
"test.hold"() {v = #pop<atomic_ordering "seq_cst">} : () -> ()
// CHECK: v = #pop<bin_op raz>, w = #pop<global_alloc_addr_space gpu_shared>
"test.hold"() {v = #pop<bin_op raz>, w = #pop<global_alloc_addr_space gpu_shared>} : () -> ()
// CHECK: v = #pop<int_literal.bin_kind pow>, w = #pop<int_literal.cmp_pred ge>
"test.hold"() {v = #pop<int_literal.bin_kind pow>, w = #pop<int_literal.cmp_pred ge>} : () -> ()
// CHECK: v = #pop<float_literal.special_values neg_zero>, w = #pop<float_literal.bin_kind floordiv>, x = #pop<float_literal.cmp_pred ne>
"test.hold"() {v = #pop<float_literal.special_values neg_zero>, w = #pop<float_literal.bin_kind floordiv>, x = #pop<float_literal.cmp_pred ne>} : () -> ()

// Literals are exact: integers of any width, floats as reduced fractions
// with a positive denominator, or a special value.
// CHECK: v = #pop.int_literal<-123456789012345678901234567890> : !pop.int_literal
"test.hold"() {v = #pop.int_literal<-123456789012345678901234567890>} : () -> ()
// CHECK: v = #pop.float_literal<-3|4> : !pop.float_literal, w = #pop.float_literal<nan> : !pop.float_literal
"test.hold"() {v = #pop.float_literal<6|-8>, w = #pop.float_literal<nan>} : () -> ()
// CHECK: v = #pop.float_literal<0|1> : !pop.float_literal, w = #pop.float_literal<neg_zero> : !pop.float_literal
"test.hold"() {v = #pop.float_literal<0|-5>, w = #pop.float_literal<neg_zero>} : () -> ()

// Literal arithmetic over constants folds.
// CHECK: v = #pop.int_literal<1267650600228229401496703205376> : !pop.int_literal
"test.hold"() {v = #pop.int_literal_bin<pow #pop.int_literal<2>, #pop.int_literal<100>>} : () -> ()
// CHECK: v = #pop.int_literal<-4> : !pop.int_literal, w = #pop.int_literal<3> : !pop.int_literal
"test.hold"() {v = #pop.int_literal_bin<floordiv #pop.int_literal<-7>, #pop.int_literal<2>>, w = #pop.int_literal_bin<mod #pop.int_literal<-7>, #pop.int_literal<5>>} : () -> ()
// CHECK: v = true, w = false
"test.hold"() {v = #pop.int_literal_cmp<lt 1, 2>, w = #pop.int_literal_cmp<ge -1, 2>} : () -> ()
// CHECK: v = #pop.float_literal<1|3> : !pop.float_literal, w = true, x = true
"test.hold"() {v = #pop.float_literal_bin<truediv #pop.float_literal<1|1>, #pop.float_literal<3|1>>, w = #pop.float_literal_cmp<lt #pop.float_literal<1|3>, #pop.float_literal<1|2>>, x = #pop.float_literal_isa<nan #pop.float_literal<nan>>} : () -> ()
// A float literal divided by zero, or an infinity by zero, is NaN.
// CHECK: v = #pop.float_literal<nan> : !pop.float_literal, w = #pop.float_literal<nan> : !pop.float_literal, x = #pop.float_literal<nan> : !pop.float_literal, y = #pop.float_literal<nan> : !pop.float_literal
"test.hold"() {v = #pop.float_literal_bin<truediv #pop.float_literal<1|1>, #pop.float_literal<0|1>>, w = #pop.float_literal_bin<truediv #pop.float_literal<-1|1>, #pop.float_literal<neg_zero>>, x = #pop.float_literal_bin<truediv #pop.float_literal<inf>, #pop.float_literal<0|1>>, y = #pop.float_literal_bin<floordiv #pop.float_literal<1|1>, #pop.float_literal<0|1>>} : () -> ()
// CHECK: v = #pop.float_literal<7|1> : !pop.float_literal, w = #pop.int_literal<-3> : !pop.int_literal
"test.hold"() {v = #pop.int_to_float_literal<7>, w = #pop.float_to_int_literal<#pop.float_literal<-7|2>>} : () -> ()
// An operand that is not a constant keeps the expression.
// CHECK: v = #pop.int_literal_bin<add #zado.param.decl.ref<"N"> : !pop.int_literal, #pop.int_literal<3> : !pop.int_literal> : !pop.int_literal
"test.hold"() {v = #pop.int_literal_bin<add #zado.param.decl.ref<"N"> : !pop.int_literal, #pop.int_literal<3>>} : () -> ()

// Conversions of literals to SIMD types round to nearest even and wrap
// integers to the lane width.
// CHECK: v = #zado<simd "0.099976"> : !zado.scalar<f16>, w = #zado<simd "0.1001"> : !zado.scalar<bf16>, x = #zado<simd "+Inf"> : !zado.simd<2, f64>
"test.hold"() {v = #pop.float_literal_convert<#pop.float_literal<1|10>> : !zado.scalar<f16>, w = #pop.float_literal_convert<#pop.float_literal<1|10>> : !zado.scalar<bf16>, x = #pop.float_literal_convert<#pop.float_literal<inf>> : !zado.simd<2, f64>} : () -> ()
// CHECK: v = #zado<simd 44> : !zado.scalar<si8>, w = #zado<simd 65535> : !zado.scalar<ui16>, x = #zado<simd true> : !zado.scalar<bool>, y = #zado<simd "3"> : !zado.scalar<f32>
"test.hold"() {v = #pop.int_literal_convert<300> : !zado.scalar<si8>, w = #pop.int_literal_convert<-1> : !zado.scalar<ui16>, x = #pop.int_literal_convert<3> : !zado.scalar<bool>, y = #pop.int_literal_convert<3> : !zado.scalar<f32>} : () -> ()
// A conversion to a type it cannot produce stays unfolded.
// CHECK: v = #pop.float_literal_convert<#pop.float_literal<1|10>> : f16
"test.hold"() {v = #pop.float_literal_convert<#pop.float_literal<1|10>> : f16} : () -> ()

// Strings and data types.
// CHECK: v = 5 : index, w = "abcd" : !zado.string
"test.hold"() {v = #pop.string_size<"hello">, w = #pop.string_concat<"ab", "cd">} : () -> ()
// CHECK: v = 139 : ui8, w = #zado.dtype.constant<si32> : !zado.dtype
"test.hold"() {v = #pop.dtype_to_ui8<si32>, w = #pop.dtype_from_ui8<139 : ui8>} : () -> ()
// Any byte makes a DType; one that names none (an integer code of a width
// beyond 256 bits, with the width's high bit, a complex form of an unknown
// code, an unknown float index) prints as its code, which reads back.
// CHECK: v = #zado.dtype.constant<eltType<unknown157>> : !zado.dtype, w = #zado.dtype.constant<eltType<unknown193>> : !zado.dtype, x = #zado.dtype.constant<eltType<unknown119>> : !zado.dtype, y = #zado.dtype.constant<eltType<unknown83>> : !zado.dtype, z = #zado.dtype.constant<complex<f32>> : !zado.dtype
"test.hold"() {v = #pop.dtype_from_ui8<157 : ui8>, w = #pop.dtype_from_ui8<193 : ui8>, x = #pop.dtype_from_ui8<119 : ui8>, y = #pop.dtype_from_ui8<83 : ui8>, z = #pop.dtype_from_ui8<113 : ui8>} : () -> ()

// Union and array constants, and the array a literal variadic list makes.
// CHECK: v = #pop.union<:si32 5> : !pop.union<si32, f32>
"test.hold"() {v = #pop.union<:si32 5> : !pop.union<si32, f32>} : () -> ()
// CHECK: v = #pop.array<1, 2, 3> : !pop.array<3, si32>, w = #pop.array<> : !pop.array<0, f32>
"test.hold"() {v = #pop.array<1, 2, 3> : !pop.array<3, si32>, w = #pop.array<> : !pop.array<0, f32>} : () -> ()
// CHECK: v = #pop.array<1, 2> : !pop.array<2, si32>
"test.hold"() {v = #pop.variadic_to_array<:!zado.param_list<si32> [1, 2]>} : () -> ()
// CHECK: v = #pop.variadic_to_array<:param_list<si32> V> : !pop.array<#zado.param_list.size<:param_list<si32> V>, si32>
"test.hold"() {v = #pop.variadic_to_array<:!zado.param_list<si32> V>} : () -> ()

// SIMD expressions: constants fold lane by lane; the arithmetic ones over
// symbols become zado operator expressions, the others stay themselves.
// CHECK: v = #zado.simd<1, -2> : !zado.simd<2, si8>, w = #zado.simd<2, 4> : !zado.simd<2, si8>
"test.hold"() {v = #pop.simd_neg<#zado.simd<-1, 2> : !zado.simd<2, si8>>, w = #pop.simd_add<#zado.simd<1, 2> : !zado.simd<2, si8>, #zado.simd<1, 2> : !zado.simd<2, si8>>} : () -> ()
// CHECK: v = #zado.simd<2, 0> : !zado.simd<2, si8>, w = #zado<simd -4> : !zado.simd<2, si8>
"test.hold"() {v = #pop.simd_shl<#zado.simd<1, 2> : !zado.simd<2, si8>, #zado.simd<1, 9> : !zado.simd<2, si8>>, w = #pop.simd_floordiv<#zado.simd<-7, 7> : !zado.simd<2, si8>, #zado.simd<2, -2> : !zado.simd<2, si8>>} : () -> ()
// CHECK: v = #zado.simd<"2", "-0"> : !zado.simd<2, f32>, w = #zado.simd<"2", "-3"> : !zado.simd<2, f32>, x = #zado.simd<"1", "-2"> : !zado.simd<2, f32>
"test.hold"() {v = #pop.simd_round<#zado.simd<"2.5", "-0.5"> : !zado.simd<2, f32>>, w = #pop.simd_floor<#zado.simd<"2.5", "-2.5"> : !zado.simd<2, f32>>, x = #pop.simd_trunc<#zado.simd<"1.5", "-2.5"> : !zado.simd<2, f32>>} : () -> ()
// CHECK: v = #zado.simd<true, false> : !zado.simd<2, bool>, w = #zado<simd true> : !zado.scalar<bool>, x = #zado<simd false> : !zado.scalar<bool>
"test.hold"() {v = #pop.simd_cmp<lt, #zado.simd<1, 5> : !zado.simd<2, si8>, #zado.simd<3, 3> : !zado.simd<2, si8>> : !zado.simd<2, bool>, w = #pop.simd_reduce_or<#zado.simd<true, false> : !zado.simd<2, bool>> : !zado.scalar<bool>, x = #pop.simd_reduce_and<#zado.simd<true, false> : !zado.simd<2, bool>> : !zado.scalar<bool>} : () -> ()
// CHECK: v = #zado.simd<1, -2> : !zado.simd<2, si32>
"test.hold"() {v = #pop.cast<#zado.simd<"1.5", "-2.5"> : !zado.simd<2, f32>> : !zado.simd<2, si32>} : () -> ()
// CHECK: v = #pop.simd_neg<#zado.param.decl.ref<"x"> : !zado.simd<2, f32>> : !zado.simd<2, f32>
"test.hold"() {v = #pop<simd_neg<#zado.param.decl.ref<"x"> : !zado.simd<2, f32>>>} : () -> ()
// CHECK: v = #zado.param.expr<add, #zado.param.decl.ref<"x"> : !zado.simd<2, si8>, #zado.simd<1, 2> : !zado.simd<2, si8>> : !zado.simd<2, si8>
"test.hold"() {v = #pop.simd_add<#zado.param.decl.ref<"x"> : !zado.simd<2, si8>, #zado.simd<1, 2> : !zado.simd<2, si8>>} : () -> ()
// Subtraction of signed lanes becomes an addition of the negated operand.
// CHECK: v = #zado.param.expr<add, #zado.param.decl.ref<"x"> : !zado.simd<2, si8>, #zado.simd<-1, -2> : !zado.simd<2, si8>> : !zado.simd<2, si8>
"test.hold"() {v = #pop.simd_sub<#zado.param.decl.ref<"x"> : !zado.simd<2, si8>, #zado.simd<1, 2> : !zado.simd<2, si8>>} : () -> ()
